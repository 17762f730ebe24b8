// The script methods of GameView3D.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "../tick/steps.h"
#include "commands.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {

using veskphy3d::Body3D;

std::optional<BodyHandle> body_named_3d(const GameState3D& game, std::string_view name) {
  for (auto entry : game.world.bodies.iter())
    if (entry.value.name == name) return entry.handle;
  return std::nullopt;
}

GameState3D& state_3d(FormState& form, const Catalog& catalog, const ControlNode& node) {
  auto& states = form.views.game_states;
  auto it = states.find(node.name);
  if (it == states.end() || !std::holds_alternative<GameState3D>(it->second))
    it = states
             .insert_or_assign(node.name, game_view3d_build(prop_number(node, catalog, "gravity_y"),
                                                            prop_number(node, catalog, "fixed_hz")))
             .first;
  return std::get<GameState3D>(it->second);
}

}  // namespace

GameReply game_view3d_command(FormState& form, const Catalog& catalog, const ControlNode& node,
                              std::string_view method, const Json& args, const veskgame::GameInput& input) {
  if (method == "reset") {
    form.views.game_states.erase(node.name);
    return Json(nullptr);
  }
  if (method == "is_key_down") {
    const std::string key = arg_text(args, 0);
    if (key == "r" || key == "R" || key == "reset") return Json(input.held.contains("reset"));
    auto action = key_to_action(key);
    return Json(action && input.held.contains(*action));
  }
  static constexpr std::string_view kMethods[] = {"apply_impulse", "set_velocity", "get_body_pos", "show_minimap",
                                                  "set_camera",    "shake_camera", "snapshot_fm"};
  if (std::find(std::begin(kMethods), std::end(kMethods), method) == std::end(kMethods))
    return vesk_pal::fail("GameView3D 没有方法 " + std::string(method));
  GameState3D& game = state_3d(form, catalog, node);
  if (method == "apply_impulse" || method == "set_velocity") {
    const std::string body = arg_text(args, 0);
    auto handle = body_named_3d(game, body);
    if (!handle) return vesk_pal::fail(no_body_error("GameView3D", node.name, body));
    Body3D& b = *game.world.bodies.get_mut(*handle);
    const Vec3 v{arg_f32(args, 1), arg_f32(args, 2), arg_f32(args, 3)};
    if (method == "set_velocity") {
      b.linear_velocity = v;  // not woken: a sleeping body keeps sleeping until touched
    } else if (b.kind == veskgeom::BodyKind::Dynamic) {
      b.linear_velocity = b.linear_velocity + v * b.inverse_mass;
      b.sleeping = false;
      b.sleep_timer = 0;
    }
    return Json(nullptr);
  }
  if (method == "get_body_pos") {
    auto handle = body_named_3d(game, arg_text(args, 0));
    if (!handle) return Json(nullptr);
    const Vec3 p = game.world.bodies.get(*handle)->position;
    return Json::array({finite_or_null(p.x), finite_or_null(p.y), finite_or_null(p.z)});
  }
  if (method == "show_minimap") {
    game.minimap = arg_bool(args, 0);
    return Json(nullptr);
  }
  if (method == "set_camera") {
    game.followed.reset();
    game.eye = {arg_f32(args, 0), arg_f32(args, 1), arg_f32(args, 2)};
    game.target = {arg_f32(args, 3), arg_f32(args, 4), arg_f32(args, 5)};
    game.fov = std::clamp(arg_f32_or(args, 6, 58), 30.0f, 110.0f);
    return Json(nullptr);
  }
  if (method == "shake_camera") {
    game.shake_timer = std::clamp(arg_f32_or(args, 0, 0.2f), 0.0f, 2.0f);
    return Json(nullptr);
  }
  // snapshot_fm
  std::string text = game.world.snapshot_text();
  if (game.audio) {
    auto mixer = game.audio->lock();
    if (!mixer.poisoned()) text += "\n" + vesksound::audio_snapshot_text(*mixer);
  }
  return Json(std::move(text));
}

}  // namespace vesk_ui
