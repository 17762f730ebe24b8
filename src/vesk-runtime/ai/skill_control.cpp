// The VeskSkill control: composes one prompt from a skill, its target control and the script's
// input, reports the steps as form events and hands the prompt to an AI client of the form.
#include "skill-defs/skill_defs.h"
#include "vesk-comm/convert.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/ai_form.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

using skill_defs::SkillDef;
using skill_defs::SkillGate;
using skill_defs::SkillStep;
using vesk_pal::cat;

// Turns a skill into one Markdown prompt and runs it for a VeskSkill control. builtin_skills
// supplies the built-in definitions, compose_prompt lays one of them out with the target control's
// properties and the caller's input, and veskskill_method handles the control's run and cancel
// calls. A run finds the skill, composes the prompt, reports start and steps as form events, and
// then passes the prompt to the named AI client or, without a usable one, returns the prompt
// itself. Progress lives in the control's own properties (busy, current_step, last_error,
// last_result), which are set before the event that reports them.
SkillStep step(std::string id, std::string title, std::string instructions, std::optional<SkillGate> gate,
               bool confirm = false) {
  return SkillStep{std::move(id), std::move(title), std::move(instructions), std::move(gate), confirm};
}
SkillGate gate(SkillGate::Kind kind, std::string text = {}) { return SkillGate{kind, std::move(text)}; }

skill_defs::SkillProp prop(std::string name, std::string zh, std::string type, Json def,
                           std::vector<std::string> options) {
  return skill_defs::SkillProp{std::move(name), std::move(zh), std::move(type), std::move(def), std::move(options)};
}

// The four skills every project has; a project skill with the same id replaces one.
skill_defs::SkillCatalogue builtin_skills() {
  using K = SkillGate::Kind;
  // Shared by the blueprint and the lighting skill, so both offer the same styles and a change
  // here reaches both.
  const std::vector<std::string> presets = {"industrial_golden_hour", "clean_daylight", "night_scada"};
  skill_defs::SkillCatalogue out;

  SkillDef blueprint;
  // The id is the key that a control's skill_id is looked up by, so changing it cuts off the forms
  // that use it.
  blueprint.id = "scene3d.blueprint_to_aaa_3d";
  blueprint.name = "2D 图纸转精准 3D";
  blueprint.version = "1.1.0";
  blueprint.summary =
      "严格忠实于 2D 工业图纸：先判定对象尺度（单体设备 / 撬装单元 / 厂区总图），再按 1:1 几何结构与工业 PBR "
      "质感精准还原 3D 模型，严禁脑补图中不存在的物体。";
  blueprint.phase = skill_defs::SkillMode::Design;
  blueprint.applies_to = {"BlueprintTo3D", "Scene3D"};
  blueprint.required_props = {"blueprint"};
  blueprint.props = {prop("style_preset", "美术风格", "Scene3DStylePreset", "industrial_golden_hour", presets),
                     prop("execution_mode", "执行模式", "String", "auto", {"auto", "confirm_blockout"})};
  // The order here is the order of the numbered steps in the prompt and of the on_step events, and
  // each step's id is what current_step shows.
  blueprint.steps = {
      step("step_1_scope_and_inventory", "图纸尺度判定与严格部件清点（零脑补闸门）",
           "仔细查看附带的 `blueprint` 2D 图像，先明确判定图纸属于哪一类：\n"
           "1. 单体零部件或单台设备（如单个换热器、阀门、泵）：只清点该设备自身的几何部件（壳体、管口、法兰、支座、"
           "接管等），严禁脑补厂房、围墙、道路、绿化树、水池、泵组、中控室或无关设备；\n"
           "2. 撬装单元或工艺单元：只清点图中画出的设备及其连接管线；\n"
           "3. 厂区总图：清点图中画出的建构筑物、道路与比例尺。\n"
           "输出与图纸 1:1 严格对应的部件清单，标明相对坐标与尺寸比例，不得虚构任何位号或设施。",
           gate(K::Custom, "部件清单 100% 来自图纸实际可见内容，无任何脑补设施或虚构位号")),
      step("step_2_scale_matched_lighting", "匹配对象尺度的 PBR 光影配置",
           "为目标 Scene3D 配置 `shading=\"pbr\"`、`shadow=\"map\"`、`hdr=True`、`tone_mapping=\"aces\"` 与 "
           "`fxaa=True`：\n"
           "- 单体设备：使用影棚三点布光与干净的深色背景，不加厂区装饰，不开距离雾；\n"
           "- 厂区总图：按 `style_preset` 配置天空渐变、距离雾、低角度太阳与局部点光源。",
           gate(K::Check)),
      step("step_3_blockout_align", "1:1 精确几何建模与 2D 底图对位",
           "保持 `blueprint_visible=True`，严格对照 2D 底图的轮廓、长宽比、对称轴、管口数量与方位，在目标 Scene3D "
           "内逐部件精确建模：\n"
           "- 单体设备必须还原真实结构细节（如管壳式换热器的壳体、封头、管箱、管口与鞍座，阀门的阀体、法兰、阀杆与"
           "手轮），不得用粗糙方块代替，也不得添加外部建筑；\n"
           "- 厂区总图必须让每个建构筑物与底图对齐，液面保持在池壁以内。",
           gate(K::Compare), true),
      step("step_4_industrial_pbr_materials", "工业级 PBR 材质精修",
           "按真实工业材质设置 `color`、`metalness`、`roughness` 与 `clearcoat`：拉丝不锈钢或碳钢壳体取 metalness "
           "0.82、roughness 0.28，铸铁法兰取 metalness 0.65、roughness 0.45，使焊缝、法兰边缘与管口清晰可辨。",
           gate(K::Check)),
      step("step_5_restrained_callouts", "克制精准的标注（严禁虚构位号）",
           "只有图纸带有文字或位号、或属于厂区总图时，才用原生 `Label3D` 的 callout 样式并开启避让进行标注；没有文字"
           "的单体设备图保持画面干净，至多标注其真实接口名称；严禁虚构 `CCR`、`P-101`、`V-101` 等位号，严禁在窗体上"
           "添加 2D 按钮或控制面板。",
           gate(K::Check)),
      step("step_6_overlay_audit", "2D/3D 叠图精度验收",
           "先在 `blueprint_visible=True` 下截取俯视/正视叠图与立体视角截图，逐项核对：\n"
           "1. 轮廓、管口数量与法兰位置与底图重合；\n"
           "2. 没有图纸之外的虚构物体。\n"
           "若有偏差或多余物体必须立刻修正并复拍。",
           gate(K::ScreenshotAudit)),
  };
  // These are printed ahead of the steps, one bullet each, under a heading that gives them the
  // highest priority.
  blueprint.rules = {
      "【工业准确性第一红线】图上有什么就只建什么，严禁脑补！如果 2D 图纸画的是单个换热器、单个阀门或单台设备，就只能"
      "精准建模该单体设备本身，严禁私自扩建成换热站、厂房、围墙、道路、水池、绿化树、中控室或额外泵罐！",
      "【严禁越权改动窗体】本 Skill 只修改目标 `Scene3D` 内部的三维节点与渲染属性，严禁擅自在窗体上新增 2D 按钮、控制"
      "台面板或修改无关控件。",
      "【数量与方位 1:1 严格对齐】管口数量、法兰位置、主体长宽比与对称关系必须与 2D 底图严格一致，不得凭空增删部件或"
      "虚构位号标签。",
      "若需标注，必须使用 Vesk3D 原生 `Label3D (style=\"callout\")`；若需相机转场，必须使用原生 `fly_to(...)`。",
      "必须开启 PBR + HDR + ACES + FXAA，确保工业金属与几何轮廓清晰准确。",
  };
  // The definition is moved into the catalogue, so it must be complete by now; the local must not
  // be read afterwards.
  out.push_back(std::move(blueprint));

  SkillDef polish;
  polish.id = "scene3d.aaa_lighting_polish";
  polish.name = "一键 AAA 光影与材质美化";
  polish.version = "1.0.0";
  polish.summary =
      "无需 2D 图纸，直接为现有 Scene3D 升级 HDR/ACES/Bloom/距离雾/夕阳冷暖光、局部点光源与湿路面/水面 Clearcoat。";
  polish.applies_to = {"BlueprintTo3D", "Scene3D"};
  polish.props = {prop("style_preset", "美术风格", "Scene3DStylePreset", "industrial_golden_hour", presets)};
  // This skill sets no rules, so compose_prompt leaves the rules section out of its prompt
  // altogether.
  polish.steps = {
      step("step_1_hdr_fog_sky", "开启 HDR/ACES/Bloom/FXAA 与大气雾",
           "为 Scene3D 配置 HDR、ACES 色调映射、泛光、FXAA、大气距离雾与自定义天空环境色。", gate(K::Check)),
      step("step_2_lights_clearcoat", "补齐暖冷主光、局部点光与 Clearcoat",
           "调整主光角度与暖色温，补充关键区域 PointLight，为路面和水面添加 `clearcoat`。", gate(K::Check)),
      step("step_3_audit", "截图对比验收", "截取主视角与近景截图，核查曝光、阴影、雾效与高光层次。",
           gate(K::ScreenshotAudit)),
  };
  out.push_back(std::move(polish));

  SkillDef callouts;
  callouts.id = "scene3d.upgrade_native_callouts";
  callouts.name = "升级原生 60fps 标牌与飞行";
  callouts.version = "1.0.0";
  callouts.summary = "将传统慢速标牌和 Python 相机轮询一键迁移为 Vesk3D 原生 60fps Callout 标牌与原生 `fly_to`。";
  callouts.applies_to = {"BlueprintTo3D", "Scene3D"};
  callouts.steps = {
      step("step_1_replace_badges", "替换为原生 Label3D Callout",
           "移除冗余的假 3D 标牌壳体与 Python 布局状态，改为声明式 `Label3D (style=\"callout\", avoid_overlap=True)`。",
           gate(K::Check)),
      step("step_2_native_flight", "切换原生 60fps fly_to",
           "将视角切换逻辑迁移到 `scene.fly_to(...)`，删除 Python 定时器逐帧写相机代码。", gate(K::ScreenshotAudit)),
  };
  out.push_back(std::move(callouts));

  SkillDef diagnosis;
  diagnosis.id = "plant.runtime_diagnosis";
  diagnosis.name = "运行期工艺智能诊断";
  diagnosis.version = "1.0.0";
  diagnosis.summary =
      "作为非可视化 VeskSkill 控件绑定到 Scene3D / Equipment / Trend，在运行期分析实时工况并触发告警高亮与诊断回调。";
  diagnosis.phase = skill_defs::SkillMode::Both;
  diagnosis.applies_to = {"Scene3D", "Equipment", "Trend"};
  diagnosis.props = {prop("focus_on_alarm", "告警自动聚焦", "Boolean", true, {}),
                     prop("report_language", "报告语言", "String", "zh-CN", {"zh-CN", "en-US"})};
  // These names match the events that veskskill_method sends, so renaming one means changing both
  // places.
  diagnosis.events = {{"on_start", "开始执行", {}},
                      {"on_step", "步骤推进", {"step_id", "title"}},
                      {"on_complete", "执行完成", {"result"}},
                      {"on_error", "执行出错", {"error"}}};
  // Neither step has a gate, so their text in the prompt ends with the instructions and no
  // acceptance line follows.
  diagnosis.steps = {
      step("step_1_collect", "采集绑定控件实时状态", "读取目标控件的实时设备状态、报警位与工艺数值。", std::nullopt),
      step("step_2_analyze", "生成根因诊断与处置建议",
           "结合工艺规则与大模型输出异常根因、风险等级与建议操作，通过 `on_complete(result)` 回传给窗体脚本。",
           std::nullopt),
  };
  diagnosis.rules = {"运行期诊断为只读建议，未经操作员二次确认不得直接启停现场高危设备。"};
  out.push_back(std::move(diagnosis));
  return out;
}

// Only the Custom kind uses the gate's own text; the other three print fixed wording, and text
// given to them would not show.
std::string gate_text(const SkillGate& g) {
  switch (g.kind) {
    case SkillGate::Kind::Compare: return "调用 `/api/v1/scene/compare` 验证所有 Mark 偏差 `within == true`";
    case SkillGate::Kind::Check: return "运行 `--check` 确保 0 个错误";
    case SkillGate::Kind::ScreenshotAudit: return "调用 `/api/v1/scene/screenshot` 截取多视角图片并做视觉质量自检";
    case SkillGate::Kind::Custom: return g.text;
  }
  // Reached only by a value outside the named kinds. The switch has no default, so a compiler can
  // warn when a new kind is not handled.
  return g.text;
}

// Builds the text from its arguments alone, without touching the form. Sections for properties,
// rules and input appear only when they have something to say, while the heading, the target and
// the steps heading are written each time.
std::string compose_prompt(const SkillDef& skill, const std::string& target_type, const std::string& target,
                                     const Json& props, const std::string& input) {
  std::string out = cat("# VeskSkill 执行任务：", skill.name, " (`", skill.id, "` v", skill.version, ")\n\n");
  out += cat("- **目标控件**：`", target_type, " ", target, "`\n- **技能说明**：", skill.summary, "\n");
  if (props.is_object() && !props.empty()) {
    out += "\n## 当前控件关键属性\n";
    // Of all the target's properties only these reach the prompt, in this order. A property that a
    // skill should see has to be added here.
    for (const char* key : {"blueprint", "blueprint_scale", "blueprint_visible", "style_preset", "target", "ai_client",
                            "params"}) {
      auto it = props.find(key);
      // Null and empty strings are left out, but false and 0 are real settings and are printed.
      // The string test must come first, since get_ref throws on another type.
      if (it == props.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty()))
        continue;
      out += cat("- `", key, "` = ", vesk_comm::compact_json(*it), "\n");
    }
  }
  if (!skill.rules.empty()) {
    out += "\n## 不可违背的红线规则（最高优先级）\n";
    for (const std::string& rule : skill.rules) out += cat("- ", rule, "\n");
  }
  out += "\n## 固化执行步骤（必须严格按序完成每一步的验收门禁）\n";
  size_t n = 0;
  for (const SkillStep& s : skill.steps) {
    // The number is raised before it is printed, so the first step is Step 1 whatever its id says.
    out += cat("\n### Step ", ++n, ". ", s.title, " (`", s.id, "`)\n", s.instructions, "\n");
    if (s.gate) out += cat("- **验收门禁**：", gate_text(*s.gate), "\n");
    // Printed for a confirm step in any mode, as the sentence itself carries the condition.
    if (s.confirm_point) out += "- **可选确认点**：若模式为 `confirm_blockout`，完成本步后暂停向用户展示确认。\n";
  }
  if (!input.empty()) out += cat("\n## 本次运行输入\n", input, "\n");
  return out;
}

}  // namespace

// Returns no value when the form is gone or the object is not a VeskSkill, meaning the call was
// not for this control. Once the type matches, each path gives a reply, including the one for an
// unknown method.
std::optional<Json> veskskill_method(DesktopBody& body, const MethodCall& c) {
  if (c.form >= body.forms.size() || !body.forms[c.form].state) return std::nullopt;
  vesk_ui::FormState& state = *body.forms[c.form].state;
  const vesk_ui::Catalog& catalog = *body.catalogue;
  auto path = vesk_ui::find_control_path(state, c.object);
  if (!path || path->empty() || vesk_ui::control_at_path(state, *path).type_name != "VeskSkill") return std::nullopt;

  // A property that cannot be read comes back as null, which the callers below treat as not set.
  auto get = [&](std::string_view p) {
    return vesk_ui::form_get_object_prop(state, catalog, c.object, p).value_or(Json());
  };
  // A value that is not a string reads as empty, so a mistyped skill_id ends in the
  // skill-not-found answer.
  auto text = [&](std::string_view p) {
    const Json v = get(p);
    return v.is_string() ? v.get<std::string>() : std::string();
  };
  auto set = [&](std::string_view p, Json v) { vesk_ui::form_set_object_prop(state, catalog, c.object, p, std::move(v)); };
  // The event carries only the values passed in, so a property changed through set reaches the
  // script's message only if it is also listed in the send call.
  auto send = [&](std::string_view event, Json changed) {
    Json message = body_ui_event(state.name, c.object, event);
    message["state"] = std::move(changed);
    body_send_script_message(body, message);
  };

  // Cancel only clears the progress properties and redraws. It sends no event, and last_error and
  // last_result keep their values.
  if (c.method == "cancel") {
    set("busy", false);
    set("current_step", "");
    body_request_form_redraw(body, c.form);
    return host_reply_ok(c.id, nullptr);
  }
  if (c.method != "run") return host_reply_error(c.id, cat("VeskSkill ", c.object, " 没有方法 ", c.method));

  // Only an explicit false disables the skill; a missing or non-boolean value lets it run. The
  // call itself then succeeds with the result false, and the reason is in last_error and the
  // on_error event.
  if (const Json enabled = get("enabled"); enabled.is_boolean() && !enabled.get<bool>()) {
    set("last_error", "技能已禁用");
    send("on_error", Json{{"last_error", "技能已禁用"}});
    return host_reply_ok(c.id, false);
  }
  const std::string skill_id = text("skill_id"), target = text("target"), client = text("ai_client");
  // Only the first argument counts, and only if it is a string. Input that trims down to nothing
  // leaves the input section out of the prompt.
  const std::string input = !c.args.empty() && c.args[0].is_string()
                                ? std::string(vesk_pal::trim_unicode(c.args[0].get<std::string>()))
                                : std::string();
  // Stays in place when no target is set or the target is not found; in the second case the prompt
  // still shows the name that was asked for.
  std::string target_type = "Form";
  Json props = Json::object();
  if (!target.empty())
    if (auto t = vesk_ui::find_control_path(state, target); t && !t->empty()) {
      const vesk_ui::ControlNode& node = vesk_ui::control_at_path(state, *t);
      target_type = node.type_name;
      for (const auto& [k, v] : node.props) props[k] = v;  // the map is in name order
    }
  // Set after the target's properties are copied, so the skill control's own params replace any
  // the target has. The other listed values come from the target alone.
  if (const Json params = get("params"); !params.is_null()) props["params"] = params;

  skill_defs::SkillCatalogue skills = builtin_skills();
  // Must follow the built-in skills, since a project skill can replace one only if it is already
  // in the catalogue.
  skill_defs::load_skill(skills, body.project_dir / "skills");
  // The pointer refers to an entry of the catalogue, so the catalogue must stay alive and
  // unchanged until the step loop is done.
  const SkillDef* skill = skill_defs::skill_catalogue_find(skills, skill_id);
  if (!skill) {
    const std::string message = cat("未找到技能 ", skill_id);
    set("last_error", message);
    send("on_error", Json{{"last_error", message}});
    // Unlike a disabled skill, an unknown one is answered as an error. busy has not been set yet,
    // so there is nothing to undo.
    return host_reply_error(c.id, message);
  }
  const std::string prompt = compose_prompt(*skill, target_type, target, props, input);
  set("busy", true);
  set("last_error", "");
  send("on_start", Json{{"busy", true}, {"skill_id", skill_id}});
  // All step events go out in a row before the prompt is handed over, so they announce the plan
  // and not finished work. The built-in blueprint skill sends six of them.
  for (const SkillStep& s : skill->steps) {
    set("current_step", s.id);
    send("on_step", Json{{"current_step", s.id}, {"title", s.title}});
  }
  // Only an AIClient or an AIChat takes the prompt (an AIChat answers that it has no "ask").
  std::optional<Json> reply;
  // With no client named, a name not found or a control of another type, reply stays empty and the
  // prompt becomes the result.
  if (auto p = client.empty() ? std::nullopt : vesk_ui::find_control_path(state, client); p && !p->empty()) {
    const std::string& type = vesk_ui::control_at_path(state, *p).type_name;
    if (type == "AIClient" || type == "AIChat")
      reply = ai_control_method(body, nullptr, MethodCall{c.form, client, "ask", Json::array({prompt}), c.id, c.ai_call});
  }
  set("busy", false);
  set("current_step", "");
  set("last_result", prompt);
  // With a client reply the event names the client; otherwise it carries the prompt. last_result
  // holds the prompt in both cases, not the client's answer.
  if (reply) send("on_complete", Json{{"busy", false}, {"ai_client", client}});
  else send("on_complete", Json{{"busy", false}, {"last_result", prompt}});
  body_request_form_redraw(body, c.form);
  // The client was called with this call's own id, so its reply can be passed on unchanged as the
  // reply to run, an error included.
  return reply ? *reply : host_reply_ok(c.id, prompt);
}

}  // namespace vesk_runtime
