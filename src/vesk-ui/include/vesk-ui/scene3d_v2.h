// The v2 mode of a Scene3D control: an imperative World3D with its own orbit camera, clock and
// display switches, filled from one of nine built-in showcase scenes or left blank for JSON
// actions; and the command surface scripts and the assistant reach a Scene3D through (the v2
// commands, camera flights, highlighting, focusing and playback, then the scene queries, dumps,
// picking and the check report). Everything runs on the form's thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-ui/form.h"
#include "vesk3d/world/anim.h"
#include "vesk3d/world/batch.h"
#include "vesk3d/world/material.h"
#include "vesk3d/world/skin.h"
#include "vesk3d/world/world.h"

namespace vesk3d {
struct CompiledScene;
struct RenderFrame;
}  // namespace vesk3d

namespace vesk_ui {

class Catalog;

// ---- the v2 state ------------------------------------------------------------------------------

enum class V2Kind : uint8_t {
  Custom = 0,  // made by v2_action on a control without a v2 scene
  Showcase = 1,
  Basic = 2,
  Neural = 3,
  PbrGallery = 4,
  Skinned = 5,
  Particles = 6,
  Game = 7,
  CustomShader = 8,
};

struct V2Neural {
  std::vector<uint8_t> activity = std::vector<uint8_t>(8192, 0);  // 2048 f32 the tick fills
  size_t batch = 0;  // index of the neuron batch in the world's instanced batches
  uint32_t activity_values = 2048;
  uint64_t neurons = 0, synapses = 0;
};

struct V2Camera {
  float yaw = 0, pitch = 0, distance = 1;  // degrees, world units
  vesk3d::Vec3 target{0, 0, 0};
};

// What the tick animates besides the clock: two objects of the scene, the skinned mesh and the
// keyframe mixer.
struct V2Animated {
  std::optional<vesk3d::ObjectId> a, b;
  std::optional<vesk3d::ObjectId> skinned;
  vesk3d::Skeleton skeleton;
  vesk3d::SkinnedMesh skin;
  vesk3d::AnimationMixer mixer;
};

struct V2State {
  std::string preset;  // canonical name, "custom" for the blank scene
  vesk3d::World3D world;
  V2Kind kind = V2Kind::Custom;
  std::optional<V2Neural> neural;
  V2Camera default_camera;
  vesk3d::FogSettings saved_fog;
  float time = 0;
  V2Camera camera;
  float saved_bloom = 0;
  bool paused = false;
  bool wireframe = false;
  V2Animated animated;
};

// The nine presets: canonical name, its aliases and its kind, in table order.
struct V2PresetInfo {
  std::string_view name;
  std::array<std::string_view, 2> aliases;
  V2Kind kind;
};
std::span<const V2PresetInfo> v2_presets();

// The preset of a requested name (trimmed, ASCII lower-cased, canonical names and aliases), or
// the unknown-preset text naming the lowered name and the nine canonical names.
vesk_pal::Result<V2State> build_v2_preset(std::string_view name);
// The neural-network view of n neurons in 8 layers and s synapses, through one instanced batch
// and one line batch.
vesk_pal::Result<V2State> build_neural_demo(uint64_t neurons, uint64_t synapses);
// The blank "custom" scene v2_action starts from.
V2State v2_blank_scene();

// The world's camera from the state's orbit values.
void v2_update_camera(V2State& state);
// {"preset", "paused", "time", "bloom", "fxaa", "fog", "skybox", "wireframe", "yaw", "pitch",
// "distance", "neurons", "synapses"}.
Json v2_stats(const V2State& state);
// The v2 frame for a viewport of that size: aspect max(width / max(height, 1), 0.2), every draw
// item wireframe when the switch is on.
vesk3d::RenderFrame v2_frame(V2State& state, float width, float height);
// One frame of the v2 clock and its animations; false (and nothing done) while paused.
bool v2_tick(V2State& state, float dt);

// The custom-shader material of a pixel body: {name, shader text, "vs_custom", "ps_custom"}.
vesk3d::CustomShader make_custom_shader(std::string name, std::string_view body);
// The four bodies of the showcase scenes by name ("holo_fresnel", "animated_water",
// "holo_scanner", "energy_shield"); empty for another name.
std::string_view v2_shader_body(std::string_view name);
// 64 × 64 RGBA in 16-pixel cells: dark (38, 44, 56) when bit 4 of x equals bit 4 of y.
std::vector<uint8_t> checker_texture_64();
// (terrain_height of the game scene is the tick's, vesk-ui/tick.h.)
// xorshift64 (13, 7, 17) on the state; the value is the new state's top 24 bits / 2^24.
float xorshift_next(uint64_t& state);
// An f32 as the JSON number of its shortest decimal form (0.3f is 0.3); null when not finite.
Json f32_json(float v);
std::string batch_error_text(const vesk3d::BatchError& error);
// The names of a JSON array, every element a text; else "{action} 要名字或名字的列表".
vesk_pal::Result<std::vector<std::string>> v2_action_names(std::string_view action, const Json& names);

// ---- the command surface -----------------------------------------------------------------------

// The first half: v2_preset, v2_action, v2_toggle, v2_reset_camera, v2_set_paused, fly_to,
// play, highlight and focus on a Scene3D control. None when the request is not handled here
// (another command, no such control, another type).
std::optional<vesk_pal::Result<Json>> scene3d_v2_action(FormState& form, const Catalog& catalog,
                                                        std::string_view control, std::string_view command,
                                                        const Json& args);
// The second half, which always answers: v2_stats, v2_raycast, dump, dump_text, check,
// where_is, gap, overlaps, above, nearest, contains.
vesk_pal::Result<Json> scene3d_command(FormState& form, const Catalog& catalog, std::string_view control,
                                       std::string_view command, const Json& args);

enum class SceneNameKind : uint8_t { Device, Thing };
// The first argument as a list of names, each a device (or any named node) of the scene; the
// first unknown one fails with a "是不是 …？" hint when a candidate is close.
vesk_pal::Result<std::vector<std::string>> resolve_scene_names(const Json& args, SceneNameKind kind,
                                                               std::string_view command,
                                                               const vesk3d::CompiledScene& scene,
                                                               std::string_view control);
// The name must be a node of the scene: "{control} 里没有叫 {name} 的东西{hint}" otherwise.
vesk_pal::Result<size_t> require_scene_node(const vesk3d::CompiledScene& scene, std::string_view control,
                                            std::string_view name);
// Argument i when it is a JSON string.
std::optional<std::string> command_text_arg(const Json& args, size_t i);
// round(x × 1000) / 1000, halves away from zero.
Json rounded3(double x);

// Whether some Scene3D or AIObserver of the form needs drawing every frame.
bool form_animates_3d(const FormState& form, const Catalog& catalog);

// The check report of a compiled scene with the control's current variables: compile problems
// first, then placement, overlap, expression, pipe, wall, mark, unit and assertion findings,
// each {"severity", "code", "node", "line", "message", "hint"}.
Json scene3d_check_report(const FormState& form, std::string_view control, const vesk3d::CompiledScene& scene);

}  // namespace vesk_ui
