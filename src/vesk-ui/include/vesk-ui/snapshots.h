// Views of the view states as small JSON objects: the snapshots that tools, the inspector and
// the game-view commands read (fixed keys, order and rounding), what a state dump shows of a
// view face, and the reading of view states from a JSON description (tools and fixtures).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-ui/form.h"

namespace vesk_ui {

// round(v × 100) / 100 in f32, and round(v × 1000) / 1000 in f64; halves away from zero.
float snapshot_r2(float v);
double snapshot_r3(double v);

// {"name","pos","vel","is_trigger","is_hero"}; none when the handle names no body.
std::optional<Json> game_body2d_snapshot(const GameView2DState& scene, BodyHandle body);
// {"name","pos","vel"}; none when the handle names no body.
std::optional<Json> game_body3d_snapshot(const GameView3DState& scene, BodyHandle body);

// One item of a 3D scene: its view's name and its JSON description.
struct SceneItem {
  std::string view;
  Json description;
};
// The first item (with a key: the first whose "values" holds the key with a non-empty text, a
// non-zero number or true) as {"view","name","tag","at","size","values"}.
std::optional<Json> scene_item_snapshot(const std::vector<SceneItem>& items, std::string_view key);

// The four values rounded to whole numbers, in order.
Json rect_to_json(const std::array<float, 4>& rect);
// The first value that is an array starting with two numbers gives them as f32.
std::optional<std::pair<float, float>> first_number_pair(const std::vector<Json>& values);

// What the state dump shows of a view face: {"source":"viewport"|"preview"} of a Scene3D,
// {"source":"viewport"|"software"} of a RobotArm3D, {"pad":[x,y,side]} of a digit-pad
// AIObserver, {"cards":[[x,y,w,h],…]} of a fork-tree AIObserver; none for other kinds.
std::optional<Json> view_face_state(const FormState& form, const Catalog& catalog,
                                    const ControlPath& path);

// Adds the states a JSON object describes, keyed by control name, each {"kind": "game2d" |
// "game3d" | "robot" | "ai_model", …}; an entry of another kind is an error naming it.
vesk_pal::Status view_states_from_json(FormState& form, const Json& description);

}  // namespace vesk_ui
