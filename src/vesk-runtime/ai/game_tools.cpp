// The game tools on the main thread: the live physics world of a form's game view, instructions
// to a running 2D game (the hero's AI mode, an impulse, a reset) and the headless play test.
#include <charconv>
#include <cmath>

#include "vesk-pal/text.h"
#include "vesk-runtime/ai_tools.h"
#include "vesk-runtime/desktop_body.h"
#include "veskgame/scene.h"
#include "vesk-ui/form.h"
#include "vesk-ui/game.h"
#include "vesk-ui/props.h"
#include "vesk-ui/snapshots.h"

namespace vesk_runtime {
namespace {

using vesk_pal::cat;

// Answers one game tool call against a form of the body. run_game_tool finds the form, chooses the
// work by tool name and sends a single reply, whichever way the call ends; inspection and actions
// settle on their view through choose_view. Inspection prefers the live scene state, and without
// one describes a 2D view from its control and gives a 3D view only a status. Arguments arrive as
// loose JSON, so the small readers turn a missing or mistyped value into a default. Failures
// travel back as ordinary answer text.
std::string compact(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Absent and mistyped look the same to the caller: a number given for "view" counts as no view at
// all.
std::optional<std::string> arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Integers and fractions both pass, but a number written as a string, such as "6", gives the
// fallback.
double number_arg(const Json& args, std::string_view key, double fallback) {
  if (!args.is_object()) return fallback;
  auto it = args.find(key);
  return it != args.end() && it->is_number() ? it->get<double>() : fallback;
}

// A float as its shortest decimal, so 9.81f shows as 9.81.
Json f32(float v) {
  // JSON has no notation for NaN or infinity, so those become null before any digits are written.
  if (!std::isfinite(v)) return Json(nullptr);
  char buf[32];
  // The float overload writes the fewest digits that read back as the same float. Widening 9.81f
  // straight to double would instead print as about 9.81000042.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return Json(std::stod(std::string(buf, r.ptr)));
}

std::string shortest(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

struct GameView {
  std::string name, type;
};

// The view named by "view", else the form's first game view.
std::optional<GameView> choose_view(const vesk_ui::FormState& form, const Json& args) {
  std::vector<GameView> views;
  for (const auto& [name, type] : vesk_ui::form_list_controls(form))
    if (type == "GameView2D" || type == "GameView3D") views.push_back({name, type});
  if (views.empty()) return std::nullopt;
  if (std::optional<std::string> wanted = arg(args, "view"); wanted && !wanted->empty())
    for (const GameView& v : views)
      if (v.name == *wanted) return v;
  // Also reached when the wanted name matches no game view, so a misspelt name selects the first
  // view; game_inspect reports the view it used.
  return views.front();
}

std::string game_inspect(const vesk_ui::Catalog& catalog, vesk_ui::FormState& form, const Json& args) {
  std::optional<GameView> view = choose_view(form, args);
  if (!view) return compact(Json{{"error", "当前窗体上没有 GameView2D 或 GameView3D 游戏视口"}});
  Json out = Json::object();
  out["view"] = view->name;
  if (view->type == "GameView2D") {
    out["kind"] = "GameView2D";
    if (const vesk_ui::GameView2DState* scene = vesk_ui::live_game_view_2d(form, view->name)) {
      const auto& world = scene->world;
      out["gravity"] = Json::array({f32(world.gravity.x), f32(world.gravity.y)});
      // The hero is held as an optional handle and looked up on each call, so the pointer is null
      // both when no hero is set and when its body is no longer in the world.
      const veskphy2d::Body2D* hero = scene->hero ? world.bodies.get(*scene->hero) : nullptr;
      Json h = Json::object();
      h["name"] = scene->hero_name;
      h["pos"] = hero ? Json::array({f32(vesk_ui::snapshot_r2(hero->position.x)),
                                     f32(vesk_ui::snapshot_r2(hero->position.y))})
                      : Json(nullptr);
      // Without a hero body the position is null, but the velocity still has a value, taken from
      // the scene's own stored copy.
      const veskgeom::Vec2 vel = hero ? hero->velocity : scene->hero_velocity;
      h["vel"] = Json::array({f32(vesk_ui::snapshot_r2(vel.x)), f32(vesk_ui::snapshot_r2(vel.y))});
      h["grounded"] = scene->grounded;
      h["ai_mode"] = veskgame::ai_mode_name(static_cast<veskgame::AiMode>(scene->ai_mode));
      h["ai_target"] = scene->ai_target;
      out["hero"] = std::move(h);
      Json bodies = Json::array();
      // A handle that yields no snapshot is skipped, which is why the count below is taken from
      // the list built here and not from the handles.
      for (veskgeom::BodyHandle handle : world.bodies.handles())
        if (auto b = vesk_ui::game_body2d_snapshot(*scene, handle)) bodies.push_back(std::move(*b));
      // The count has to be read before the list is moved into the answer on the next step.
      out["body_count"] = bodies.size();
      out["bodies"] = std::move(bodies);
      out["physics_fm"] = world.physics2d_snapshot_text();
      return compact(out);
    }
    // With no live scene the view is described as designed: its gravity_y property and its direct
    // children, by name and type only.
    std::optional<vesk_ui::ControlPath> path = vesk_ui::find_control_path(form, view->name);
    const vesk_ui::ControlNode& node = vesk_ui::control_at_path(form, *path);
    out["gravity_y"] = f32(vesk_ui::prop_number(node, catalog, "gravity_y"));
    Json children = Json::array();
    for (const vesk_ui::ControlNode& c : node.children) children.push_back(Json{{"name", c.name}, {"type", c.type_name}});
    out["children"] = std::move(children);
    return compact(out);
  }
  out["kind"] = view->type;
  if (const vesk_ui::GameView3DState* scene = vesk_ui::live_game_view_3d(form, view->name)) {
    const auto& world = scene->world;
    out["gravity"] = Json::array({f32(world.gravity.x), f32(world.gravity.y), f32(world.gravity.z)});
    Json bodies = Json::array();
    for (veskgeom::BodyHandle handle : world.bodies.handles())
      if (auto b = vesk_ui::game_body3d_snapshot(*scene, handle)) bodies.push_back(std::move(*b));
    out["body_count"] = bodies.size();
    out["bodies"] = std::move(bodies);
    out["physics_fm"] = world.snapshot_text();
    return compact(out);
  }
  // A 3D view has no such fallback, so the caller gets only the kind and this status.
  out["status"] = "initializing";
  return compact(out);
}

std::string game_action(DesktopBody& body, vesk_ui::FormState& form, const Json& args) {
  const std::string action = arg(args, "action").value_or("");
  std::optional<GameView> view = choose_view(form, args);
  if (!view) return "当前窗体上没有 GameView2D 或 GameView3D";
  if (view->type == "GameView2D") {
    auto running = form.game.views_2d.find(view->name);
    // Live means that the view has a running state and the form is not in design mode; the AI mode
    // is written straight into that state, so it needs both.
    const bool live = running != form.game.views_2d.end() && !form.design_mode;
    if (action == "set_ai_mode" && live) {
      vesk_ui::GameView2DState& scene = running->second;
      // The answer names the parsed mode and not the caller's text, so it shows what was really
      // stored. A missing mode is read as manual.
      const veskgame::AiMode mode = veskgame::parse_ai_mode(arg(args, "mode").value_or("manual"));
      scene.ai_mode = static_cast<uint8_t>(mode);
      if (std::optional<std::string> target = arg(args, "target"); target && !target->empty())
        scene.ai_target = *target;
      return cat("已将 ", view->name, " 角色 AI 模式设为 ", veskgame::ai_mode_name(mode));
    }
    if (action == "apply_impulse") {
      const std::string target = arg(args, "body").value_or("");
      // Each axis has its own default: {"x": 2} gives the impulse (2, 6), and no numbers at all
      // give (0, 6).
      const double x = number_arg(args, "x", 0), y = number_arg(args, "y", 6);
      auto r = vesk_ui::game_command(form, *body.catalogue, view->name, "apply_impulse", Json::array({target, x, y}));
      if (!r) return r.error();
      return cat("已对 ", target, " 施加冲量 (", shortest(x), ", ", shortest(y), ")");
    }
    if (action == "reset") {
      // Erasing by key does nothing when the view has no entry. The iterator found above must not
      // be used after this.
      form.game.views_2d.erase(view->name);
      return cat("已重置 2D 游戏场景 ", view->name);
    }
  }
  return cat("已执行游戏指令 ", action, " (", view->name, ")");
}

}  // namespace

uint64_t playtest_frames(const Json& args) {
  constexpr uint64_t kDefault = 120, kMost = 3600;  // a minute at 60 Hz
  if (!args.is_object()) return kDefault;
  auto it = args.find("frames");
  // The library keeps signed and unsigned integers apart, so both are tested. With the limits
  // above, 5000 becomes 3600, 0 stays 0, and -5 or 60.5 gives 120.
  if (it == args.end() || !(it->is_number_unsigned() || (it->is_number_integer() && it->get<int64_t>() >= 0)))
    return kDefault;
  // Any non-negative count is taken as given (the play test itself keeps its run within its
  // own bounds); only a count beyond a minute of frames is cut, as the run holds the main thread.
  return std::min(it->get<uint64_t>(), kMost);
}

void run_game_tool(DesktopBody& body, ToolJob job) {
  // The index is tested before the slot is read, since the form may have closed by the time the
  // job runs.
  if (job.form >= body.forms.size() || !body.forms[job.form].state) {
    job.reply.send("窗体已经关了");
    return;
  }
  vesk_ui::FormState& form = *body.forms[job.form].state;
  std::string answer;
  if (job.tool == "game_inspect") {
    answer = game_inspect(*body.catalogue, form, job.args);
  } else if (job.tool == "game_action") {
    answer = game_action(body, form, job.args);
    body_request_form_redraw(body, job.form);
  } else if (job.tool == "game_playtest") {
    const std::optional<std::string> timeline = arg(job.args, "timeline_fm");
    const std::optional<std::string> view = arg(job.args, "view");
    auto report = vesk_ui::run_headless_playtest(form, *body.catalogue, view, timeline, playtest_frames(job.args));
    // Report and error are both text, so either one becomes the answer.
    answer = report ? std::move(*report) : std::move(report).error();
  } else {
    answer = cat("未知游戏 AI 工具 ", job.tool);
  }
  job.reply.send(std::move(answer));
}

}  // namespace vesk_runtime
