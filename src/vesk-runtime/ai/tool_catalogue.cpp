// The tools a form offers the model: the built-in catalogue by the controls the form holds and
// the permission, then the form's script-defined tools. Names, descriptions and schemas are the
// model's vocabulary and go out exactly as written here.
#include <algorithm>
#include <set>

#include "vesk-core/equipment/model.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/object_model.h"
#include "vesk-ui/form.h"

namespace vesk_runtime {
namespace {

// One parameter: "type", then "enum" or "items" where given, then "description" where given.
struct Param {
  // Plain members with no defaults; the three helpers below fill them by position, so a new member
  // has to be added to each of their return statements.
  std::string name, type;
  // An unset optional keeps "enum" out of the schema, while a set one is written even if its array
  // is empty.
  std::optional<Json> enum_values;
  std::optional<Json> items;
  std::string description;
};

// For a parameter described by its type alone, with neither "enum" nor "items" in its schema.
Param p(std::string name, std::string type, std::string description = {}) {
  return Param{std::move(name), std::move(type), std::nullopt, std::nullopt, std::move(description)};
}
// The type is fixed to "string", so the JSON array in values should hold strings.
Param p_enum(std::string name, Json values, std::string description = {}) {
  return Param{std::move(name), "string", std::move(values), std::nullopt, std::move(description)};
}
// Here items is the schema of one element, not a list of elements.
Param p_array(std::string name, Json items, std::string description = {}) {
  return Param{std::move(name), "array", std::nullopt, std::move(items), std::move(description)};
}

// Builds the JSON Schema object of one tool. With a single string parameter "object" and required
// {"object"}, parameters becomes
// {"type":"object","properties":{"object":{"type":"string"}},"required":["object"]}. The names in
// required are not compared with params, so the two lists must be kept in step by hand.
vesk_llm::ToolSchema tool(std::string name, std::string description, const std::vector<Param>& params,
                          const std::vector<std::string>& required = {}) {
  Json properties = Json::object();
  for (const Param& param : params) {
    Json schema = Json::object();
    schema["type"] = param.type;
    if (param.enum_values) schema["enum"] = *param.enum_values;
    if (param.items) schema["items"] = *param.items;
    if (!param.description.empty()) schema["description"] = param.description;
    // Keyed by name: a second parameter with the same name would replace the first.
    properties[param.name] = std::move(schema);
  }
  Json parameters = Json::object();
  parameters["type"] = "object";
  parameters["properties"] = std::move(properties);
  // A tool whose parameters are all optional has no "required" key at all, instead of an empty
  // array.
  if (!required.empty()) parameters["required"] = Json(required);
  return vesk_llm::ToolSchema{std::move(name), std::move(description), std::move(parameters)};
}

// Shared by several tools so that they explain an omitted control name in the same words.
const char* const kViewOfOne = "三维视图的名字；窗体上只有一个时不用写";
const char* const kStationOfOne = "视觉工位的名字；窗体上只有一个时不用写";

}  // namespace

// Returns two lists: schemas, which holds the definitions of built-in and script tools alike, and
// script_tools, which holds what the executor needs to run the declared ones. Built-in tools are
// added first, so the two lists do not line up by index; the executor finds a script tool by its
// name.
ToolList builtin_tool_schemas(const DesktopBody& body, size_t form, std::string_view control,
                              std::string_view permission) {
  ToolList out;
  auto& tools = out.schemas;
  // Only the exact text "read" restricts. It withholds robot_move, suggest_action and the script
  // tools marked suggest; an empty or different permission leaves them in.
  const bool read_only = permission == "read";

  std::vector<std::string> names;
  if (body.objects) {
    // The lock covers only the copying of the names; the schemas are built from that copy after it
    // is released.
    std::lock_guard lock(body.objects->mutex);
    names = vesk_core::equipment_names(body.objects->model);
  }
  // These names become the "enum" of the device parameters, so the model picks from the objects
  // that exist when the list is built. The vector is kept as well, because its emptiness decides
  // on suggest_action.
  const Json devices(names);

  // A set, because a form may hold several controls of one type and the tools depend only on
  // whether the type is present. std::less<> lets has() look up a string_view without building a
  // std::string.
  std::set<std::string, std::less<>> types;
  // The bounds test must come first, since it guards the indexing after it. An index out of range
  // counts as a form that is not open: the set stays empty and no control-dependent tool is
  // offered.
  const bool open = form < body.forms.size() && body.forms[form].state;
  if (open)
    for (auto& [name, type] : vesk_ui::form_list_controls(*body.forms[form].state)) types.insert(type);
  // True when at least one of the wanted types is on the form. A form with a Query but no Database
  // therefore still gets both database tools.
  auto has = [&](std::initializer_list<std::string_view> wanted) {
    return std::any_of(wanted.begin(), wanted.end(), [&](std::string_view t) { return types.count(t) > 0; });
  };

  tools.push_back(tool("describe_device",
                       "读一个设备对象的语义：设备、状态、值、故障、报警、工艺、上下游，每个操作的预计影响、风险等级和此刻能不能做。",
                       {p_enum("device", devices, "设备对象的名字")}, {"device"}));
  tools.push_back(tool("read_point", "读工程级对象的一个点位的当前值，例如 plc1.level。",
                       {p("object", "string"), p("point", "string")}, {"object", "point"}));
  if (has({"Scene3D"})) {
    tools.push_back(tool(
        "scene_devices",
        "三维视图里的设备：名字、位号、在哪里（米，场景的坐标）、大小、此刻的参数和状态（running、fault、alarm、level……）。state 写一个状态名（比如 fault、alarm）就只列这个状态为真的。问“哪台在报警、哪台停了”时先用它。",
        {p("state", "string", "只列这个状态为真的设备，比如 fault、alarm、running；不写列出全部"),
         p("view", "string", kViewOfOne)}));
    // The braces around "type" and "string" build the object {"type":"string"}, because the JSON
    // library reads a list of pairs that start with a string as an object. It is the schema for
    // each element of devices.
    tools.push_back(tool(
        "scene_highlight",
        "在三维视图里把设备高亮（发亮），并把镜头对准它们，给看屏幕的人指出来；只改画面，不动设备。devices 给空列表就取消高亮、镜头回到原来的位置。",
        {p_array("devices", Json{{"type", "string"}}, "设备的名字（scene_devices 里的 name）"),
         p("focus", "boolean", "镜头对准它们，默认是"), p("view", "string", kViewOfOne)},
        {"devices"}));
  }
  if (has({"VisionStation"})) {
    tools.push_back(tool(
        "vision_inspect",
        "读取视觉工位（VisionStation）的完整状态与最新结果：配方、采集源、标定状态、硬件加速后端、检出零件坐标/物理毫米/旋转角度、几何量测、条码/二维码、AI检测结果与 Pass/Fail 判定。",
        {p("station", "string", kStationOfOne)}));
    tools.push_back(tool("vision_trigger",
                         "触发一次视觉工位检测（多零件匹配、几何量测、条码/二维码或AI模型推理）并返回最新结构化结果。",
                         {p("station", "string", kStationOfOne)}));
  }
  if (has({"GameView2D", "GameView3D"})) {
    tools.push_back(tool(
        "game_inspect",
        "读取游戏视口（GameView2D/GameView3D）的实时物理世界状态：角色坐标/速度/接地/AI模式、所有刚体与触发器位置、以及物理引擎 .fm 快照。",
        {p("view", "string", "游戏视口名字；窗体上只有一个时不用写")}));
    tools.push_back(tool(
        "game_action",
        "向运行中的游戏视口下达 AI 指令：切换角色 AI 模式（set_ai_mode: manual/patrol/chase/flee/goal_seek）、施加冲量（apply_impulse）、重置场景（reset）。",
        {p_enum("action", Json::array({"set_ai_mode", "apply_impulse", "reset"})), p("mode", "string"),
         p("target", "string"), p("body", "string"), p("x", "number"), p("y", "number"), p("view", "string")},
        {"action"}));
    tools.push_back(tool(
        "game_playtest",
        "在 1000x 无头确定性物理引擎中自动试玩当前 2D 游戏关卡，返回 .fm 诊断报告（验证角色能否到达目标、有没有穿模或卡关）。",
        {p("frames", "integer", "仿真帧数，默认 120"), p("timeline_fm", "string", "可选的 InputTimeline .fm 按键序列"),
         p("view", "string")}));
  }
  if (has({"Database", "Query"})) {
    tools.push_back(tool("db_schema", "查看窗体上已打开的 SQLite 数据库（Database）的表结构与列名。",
                         {p("database", "string", "Database 控件名；只有一个时可不写")}));
    tools.push_back(tool(
        "db_query",
        "在已打开的数据库上执行只读 SELECT 查询（最多返回 100 行，禁止写入/删表），用于统计不良率、生产批次与历史记录。",
        {p("sql", "string", "只读 SELECT SQL 语句"), p("database", "string")}, {"sql"}));
  }
  if (has({"Trend", "History"}))
    tools.push_back(tool("trend_analyze", "分析窗体趋势图（Trend）各曲线的点数、最小值、最大值、均值、最新值与变化趋势。",
                         {p("trend", "string", "Trend 控件名；不写分析全部")}));
  if (has({"RobotArm3D"})) {
    tools.push_back(tool("robot_inspect",
                         "读取六轴机械臂（RobotArm3D）的完整位姿快照：6 个关节角、TCP 末端坐标(mm/deg)、夹爪状态与运行状态。",
                         {p("robot", "string", "RobotArm3D 控件名；只有一个时可不写")}));
    // The item schema of args is an empty object, which accepts any value, because the elements
    // differ by method: six numbers for move_j, a boolean for set_gripper. The executor refuses
    // this tool for a "read" permission too, so the two checks belong together.
    if (!read_only)
      tools.push_back(tool(
          "robot_move",
          "控制六轴机械臂（RobotArm3D）执行安全运动：home（回零）、move_j（关节角 [j1..j6]）、move_l（直线到 [x,y,z,rx,ry,rz]）、set_gripper（true/false）、estop（急停）。",
          {p_enum("method", Json::array({"home", "move_j", "move_l", "set_gripper", "estop"})),
           p_array("args", Json::object()), p("robot", "string")},
          {"method"}));
  }
  if (has({"VoraRa"}))
    tools.push_back(tool("vorara_inspect", "读取窗体上 VoraRa 嵌入式控制器的串口/调试方式、程序文件与当前 IO 状态。",
                         {p("controller", "string")}));
  if (has({"SerialPort", "ModbusRtu", "ModbusTcp", "MqttClient", "TcpClient", "UdpSocket", "VeskBusSerial"}))
    tools.push_back(tool("comm_diagnose",
                         "诊断窗体上所有工业通讯控件（串口、Modbus、MQTT、TCP/UDP、VeskBus）的连接参数、打开状态与异常信息，辅助现场排障。",
                         {}));
  // This tool and remote_inspect stand outside the control checks, so they are offered even when
  // the form is not open.
  tools.push_back(tool("ui_inspect", "读取当前运行窗体的业务界面摘要：标题、文本/标签/开关/下拉框状态，以及 DataGrid 表格列头与数据行预览。",
                       {p("control", "string", "可选：只读取指定控件名")}));
  tools.push_back(tool("remote_inspect", "读取运行时环境、远程设备端点与近期错误/异常日志（用于远程节点与脚本排错）。", {}));
  // With no device objects there would be nothing to choose from, so the tool is left out; the
  // same happens for a "read" permission.
  if (!read_only && !names.empty())
    tools.push_back(tool(
        "suggest_action",
        "建议设备对象执行一个操作（例如 pump1 的 start）。不会马上执行：先查设备的运行规则，再由人看了操作、原因、预计影响、风险等级以后决定，结果会告诉你。",
        {p_enum("device", devices), p("action", "string", "设备声明的操作，例如 start、stop、reset"),
         p("reason", "string", "为什么要这样做，给确认的人看")},
        {"device", "action", "reason"}));

  // Script tools run in the form's script, which exists only for a shown or embedded form.
  const bool shown = open && (body.forms[form].window_slot || body.embedded_forms.count(form));
  // From here on only script tools are added, so returning early still delivers the complete
  // built-in list.
  if (!shown || !body.ai) return out;
  auto declared = body.ai->tool_declarations.find(form);
  if (declared == body.ai->tool_declarations.end()) return out;
  for (const AiToolDeclaration& d : declared->second) {
    // An empty clients list opens the tool to every control; otherwise control must match one
    // entry exactly.
    if (!d.clients.empty() && std::find(d.clients.begin(), d.clients.end(), control) == d.clients.end()) continue;
    // A suggest-level tool is a proposal for an operator to confirm, which a read-only client may
    // not make.
    if (d.suggest && read_only) continue;
    // Both pushes are needed for each tool: without the schema the model never hears of it, and
    // without the ScriptAiTool entry the executor answers that the tool no longer exists.
    tools.push_back(vesk_llm::ToolSchema{d.tool, d.description, d.parameters});
    out.script_tools.push_back(ScriptAiTool{d.tool, d.function, d.impact, d.risk, d.suggest});
  }
  return out;
}

}  // namespace vesk_runtime
