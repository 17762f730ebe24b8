// The view controls whose pictures come from other subsystems (Scene3D, the game views, the
// robot arm, the AIObserver): the runtime states the form keeps for them by control name, the
// rendered viewport images they compose, and the small geometry their faces draw with.
// The services that run games, robots and models fill these maps; the faces only read them,
// and each face draws its fallback when its entry is missing or of another kind.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vesk-render/canvas.h"
#include "vesk-render/layers.h"
#include "vesk-ui/scene3d_state.h"
#include "veskgeom/handle.h"
#include "veskgeom/math.h"
#include "veskphy2d/world.h"
#include "veskgame/scene.h"
#include "veskphy3d/world.h"

namespace vesksound {
class SharedMixer;
}

namespace vesk_ui {

class AudioEngine;  // the output thread playing a view's mixer (vesk-ui/game.h)

using vesk_render::ArgbColor;
using veskgeom::BodyHandle;
using veskgeom::Mat3;
using veskgeom::Quat;
using veskgeom::Vec2;
using veskgeom::Vec3;

// A rendered viewport (or network picture) handed over as a texture of the frame; `pixels`
// keeps its CPU copy (a vector, or the soft texture itself) alive while `texture.cpu_pixels`
// points into it.
struct ViewportImage {
  vesk_render::TextureSource texture;
  std::shared_ptr<const void> pixels;
};

// A viewport image over premultiplied RGBA8 rows, as texture `index` of the frame.
ViewportImage viewport_image_from_pixels(int32_t width, int32_t height, uint64_t index,
                                         std::vector<uint8_t> pixels);

// A script event raised by a simulation during a frame tick, with the property values to write
// into the object before the event is sent; the body takes them out after the tick.
struct TickEvent {
  std::string object;
  std::string event;  // with the "on_" prefix
  std::vector<std::pair<std::string, nlohmann::ordered_json>> state;
};

// Fixed simulation steps out of frame time: at most `max_steps` per frame, and never more time
// kept than those steps take, so a long pause cannot run away.
struct FixedStepClock {
  float step = 1.0f / 60;
  uint32_t max_steps = 6;
  float accumulator = 0;
  // Adds the frame's time and answers the number of steps to take now.
  uint32_t advance(float dt);
};
// The clock of a view's "fixed_hz": rounded, kept within 20 ..= 240 steps a second.
FixedStepClock fixed_step_clock(float hz);

// ---- 2D game -----------------------------------------------------------------------------------

struct GameParticle2D {
  float x = 0, y = 0, vx = 0, vy = 0;  // metres, metres per second
  float life = 0, max_life = 0;
  float size = 0;  // pixels
  ArgbColor color = 0xFFFFFFFF;
};

// A 2D platform game: the world built from the view's children on its first tick, the hero
// (its `Character2D`), the trigger bodies and the sound clips, stepped by the frame tick.
struct GameView2DState {
  veskphy2d::PhysicsWorld2D world{{0, -9.81f}};  // its arena holds the bodies
  uint64_t frame = 0;
  std::optional<BodyHandle> hero;
  std::string hero_name = "hero";
  std::string ai_target;
  float facing = 1;  // −1 or +1
  float squash = 0;
  float shake = 0;
  std::map<BodyHandle, ArgbColor> body_colors;  // per-body overrides
  std::set<BodyHandle> triggers;           // sensor bodies from "is_trigger" children
  std::set<BodyHandle> touching;           // triggers the hero overlapped at the last step
  std::vector<GameParticle2D> particles;   // at most 240
  std::string caption;     // the last sound ("SFX: jump" …)
  float caption_time = 0;  // seconds left; the caption shows while above 0
  std::optional<FixedStepClock> clock;  // set from "fixed_hz" on the first tick
  uint64_t step_count = 0;
  double sim_time = 0;
  std::vector<TickEvent> events;
  // The clips and voices, shared with the output that plays them; none in a bare world.
  std::shared_ptr<vesksound::SharedMixer> audio;
  std::shared_ptr<AudioEngine> engine;  // the view's output, when one started
  Vec2 hero_velocity;  // wanted, m/s
  float move_speed = 6, jump_speed = 9, max_slope_deg = 45;
  float elapsed = 0;         // seconds of ticks
  uint32_t rng = 0x51A2F00Du;  // particle generator
  float spare_timer = 0;       // a countdown the game commands own
  float flash = 0;             // seconds left of the hit effect
  float collision_cooldown = 0;
  bool grounded = false, was_grounded = false;
  uint8_t ai_mode = 0;  // veskgame::AiMode
};

// ---- the ray-cast vehicle ---------------------------------------------------------------------

struct WheelDef {
  Vec3 mount;  // in the body's frame
  float rest = 0.3f, radius = 0.35f;
  bool steered = false;
};
struct WheelState {
  float compression = 0;
  Vec3 center;
  float steer = 0, spin = 0;
  bool contact = false;
};
struct VehicleState {
  float throttle = 0, brake = 0, steer = 0;
  bool handbrake = false, nitro = false;
  float steer_angle = 0, speed = 0, speed_kmh = 0, rpm = 0, drift_deg = 0;
  float nitro_tank = 100;
  std::array<WheelDef, 4> wheel_defs{};
  float spring = 38000, damping = 3200;
  float anti_roll = 6000;  // stored with the tuning; the roll damping of the tick does not read it
  float max_steer_deg = 32, engine_force = 9000, brake_force = 14000, nitro_force = 6000;
  float max_speed = 40;                      // m/s
  std::array<float, 2> grip{{12, 3.5f}};     // without and with the handbrake
  std::array<WheelState, 4> wheels{};
  uint8_t gear = 1;
  bool drifting = false, nitro_active = false;
};
// ---- 3D game -----------------------------------------------------------------------------------

// A strip along a closed centre line on the ground, drawn and used for path follows and bounds.
struct RibbonPath {
  std::vector<Vec2> points;  // (x, z), a closed loop
  float half_width = 3;
  ArgbColor surface = 0xFF334155, edge = 0xFFF8FAFC;
};

// A box that is drawn and never simulated.
struct DecorBox {
  Vec3 position, size{1, 1, 1};
  ArgbColor outline = 0xFF162033, fill = 0xFF64748B;
};

struct GameVehicle3D {
  BodyHandle chassis;
  float speed_kmh = 0;
  float nitro = 0;  // 0..100
  int32_t gear = 1;
  bool boost = false;
  ArgbColor color = 0xFFEF4444;
  std::array<Vec3, 4> wheels{};  // positions
};

struct GameParticle {
  Vec3 position, velocity;
  float life = 0, max_life = 0;
  float size = 0;  // pixels
  ArgbColor color = 0xFFFFFFFF;
};

// A body driven along a ribbon at a speed, off its centre line by a lane offset (metres).
struct PathFollow {
  std::string body;
  size_t ribbon = 0;
  float speed = 0, lane_offset = 0;
};

struct GameView3DState {
  veskphy3d::PhysicsWorld3D world{{0, -9.81f, 0}};
  int32_t sky_mode = 0;  // 1: sky, horizon and ground bands
  ArgbColor sky = 0xFF0B1220, horizon = 0xFF1E3A5F, ground = 0xFF111827;
  Vec3 eye{8, 6, 10}, target{0, 0, 0};
  float fov = 60;  // degrees, vertical
  std::vector<RibbonPath> ribbons;
  std::vector<DecorBox> decor_boxes;
  std::map<BodyHandle, ArgbColor> body_colors;
  std::map<std::string, GameVehicle3D, std::less<>> vehicles;
  std::vector<GameParticle> particles;
  bool minimap = false;
  std::optional<std::string> follow;  // the body the chase camera follows
  uint64_t frame = 0;
  // The simulation the frame tick runs; the game commands set vehicles, followers and camera.
  std::map<std::string, VehicleState, std::less<>> vehicle_models;  // by body name
  std::map<std::string, float, std::less<>> boosts;  // seconds left
  std::vector<PathFollow> path_follows;
  std::optional<std::pair<size_t, float>> ribbon_bounds;  // ribbon index, margin
  std::optional<std::string> input_binding;               // the vehicle the held actions drive
  float follow_distance = 8, follow_height = 3, follow_fov = 60;
  std::optional<FixedStepClock> clock;  // set from "fixed_hz" on the first tick
  uint64_t step_count = 0;
  double sim_time = 0;
  uint32_t rng = 0xC0DE1234u;
  float shake_timer = 0, collision_cooldown = 0;
  std::vector<TickEvent> events;
  std::shared_ptr<vesksound::SharedMixer> audio;
  std::shared_ptr<AudioEngine> engine;  // the view's output, when one started
};


// ---- robot arm ---------------------------------------------------------------------------------

struct RobotSpark {
  Vec3 position;  // view axes, metres
  Vec3 velocity;
  float life = 0, max_life = 0;
  ArgbColor color = 0xFFFBBF24;
};

// Joint limits and speeds (degrees, degrees per second) and link lengths (mm) of an arm.
struct KinematicPreset {
  std::array<float, 6> min_deg{}, max_deg{}, speed_deg{};
  float d1 = 450, a1 = 155, a2 = 614, a3 = 200, d4 = 640, d6 = 100, tool_z = 95;
};
using RobotKinematics = KinematicPreset;

// A queued motion: joint (degrees), linear or circular (mm, robot axes, unit orientations).
struct RobotMotion {
  enum class Kind : uint8_t { Joint, Linear, Circular };
  Kind kind = Kind::Joint;
  float duration = 0, elapsed = 0;  // seconds
  std::array<float, 6> start_joints{}, end_joints{};
  Vec3 start, via, end;
  Quat start_orientation, end_orientation;
};

struct RobotArmState {
  std::string name;
  std::string brand = "yaskawa";
  std::string tool = "gripper";
  std::deque<Vec3> trail;  // TCP points, mm, robot axes (z up), oldest first, at most 360
  std::vector<RobotSpark> sparks;
  std::string status;
  std::array<float, 6> joints{};  // degrees
  RobotKinematics preset;
  float spindle_angle = 0;  // radians
  float gripper_opening = 1;  // 1 open, 0 closed
  float camera_yaw = 38, camera_pitch = 24, camera_distance = 2.6f;
  // The last pointer point while a press orbits the arm's view.
  std::optional<std::pair<float, float>> view_drag;
  bool tool_active = false;
  bool singular = false;
  uint8_t warnings = 0;  // bit k: joint-limit warning of moving part k + 1
  // Where the kinematics put the tool: the TCP and flange (mm, robot axes) and the TCP
  // orientation (robot axes), as the robot service computes them each step.
  Vec3 tcp, flange;
  Mat3 tcp_rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  // Motion, kept by the frame tick.
  std::deque<RobotMotion> motions;
  std::vector<TickEvent> events;
  std::optional<std::array<float, 6>> seen_joints;  // joint properties last taken over
  std::optional<std::array<float, 3>> seen_camera;
  uint32_t rng = 0x6A09E667u;  // the spark generator
  bool paused = false, estopped = false;
};

// ---- AI model ----------------------------------------------------------------------------------

struct AiHistoryEntry {
  uint64_t epoch = 0;
  float train_loss = 0, val_loss = 0, val_accuracy = 0;
};
struct AiLayerTrace {
  std::string name;
  uint64_t index = 0;
  float mean = 0, stddev = 0, l2 = 0, zero_fraction = 0;
  bool intervened = false;
};
struct AiGraphNode {
  std::string id, op, title;
  std::optional<std::string> group;
  bool intervened = false;
};
struct AiGraphGroup {
  std::string id, label;
  uint64_t members = 0;
  bool collapsed = false;
};
struct AiRevision {
  std::string id, summary;
  std::optional<std::string> parent;
  int32_t validation_state = 0;  // 1: measured
  float val_accuracy = 0;
  bool has_loss = false;
  float loss = 0;
  uint64_t parameters = 0;
  bool head = false;
};
struct AiPrediction {
  std::string label;
  float probability = 0;
};

// A weighted link into a layer from the layer before it: neuron indices in the two layers, the
// weight and its strength (0..1) among the layer's links.
struct AiLinkRecord {
  uint32_t from = 0, to = 0;
  float weight = 0, strength = 0;
};

struct AiModelState {
  std::vector<AiHistoryEntry> history;  // oldest first
  std::vector<AiLayerTrace> traces;
  // The latest trace per neuron, as (layer name, payload) records in neuron order: the values a
  // layer's neurons took and the links into it. The 3D network view picks a layer's own.
  std::vector<std::pair<std::string, float>> activation_records;
  std::vector<std::pair<std::string, AiLinkRecord>> link_records;
  std::vector<AiGraphNode> nodes;
  std::vector<std::pair<std::string, std::string>> edges;  // from, to node ids
  std::vector<AiGraphGroup> groups;
  std::vector<AiRevision> revisions;
  std::vector<std::string> cuts, boosts, patches;  // node ids of the interventions
  std::vector<float> pad;                          // 28 × 28, row-major, 0..1
  std::vector<AiPrediction> predictions;
  std::string predicted;
  std::optional<std::string> true_label;
  std::optional<std::string> selected;
};

struct SoundPlayerAudio;  // the game services' mixer and engine of SoundPlayer controls

// ---- the form's game block -----------------------------------------------------------------------

// The game views' states by control name, the form's game input and the SoundPlayer audio. One
// user at a time — a command, the key route or the tick — borrows the block for the length of
// its use; a second borrow while one is held is a programming error.
struct FormGameState {
  std::map<std::string, GameView2DState, std::less<>> views_2d;
  std::map<std::string, GameView3DState, std::less<>> views_3d;
  // The keys and axes the game views read, filled by the keyboard and the game commands.
  veskgame::GameInput input;
  // Made by the first SoundPlayer call; the form's SoundPlayer controls all play through it.
  std::shared_ptr<SoundPlayerAudio> sound_player_audio;
  bool borrowed = false;

  // Holds the block's borrow until it goes out of scope.
  class Borrow {
   public:
    explicit Borrow(FormGameState& block) : block_(block) {
      assert(!block_.borrowed && "the form's game block is already borrowed");
      block_.borrowed = true;
    }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    ~Borrow() { block_.borrowed = false; }

   private:
    FormGameState& block_;
  };
  [[nodiscard]] Borrow borrow() { return Borrow(*this); }
  // Whether the view of that name has a game state of either kind.
  bool contains(std::string_view name) const { return views_2d.contains(name) || views_3d.contains(name); }
};

// ---- the form's view maps, keyed by control name
// -------------------------------------------------

// What an AIObserver's network picture carries over it: the labels of the frame it was rendered
// from, the matrix that places their anchors (projection × view) and the eye they are measured
// from. Set with the picture by the 3D pass, so the two always belong to one frame.
struct NeuralOverlay {
  SceneLabelData labels;
  std::optional<vesk3d::Vec3> eye;
};

struct ViewStates {
  std::map<std::string, ViewportImage, std::less<>> viewport_images;
  std::map<std::string, RobotArmState, std::less<>> robot_states;
  std::map<std::string, AiModelState, std::less<>> ai_models;
  std::map<std::string, ViewportImage, std::less<>> neural_images;  // AIObserver networks
  std::map<std::string, NeuralOverlay, std::less<>> neural_overlays;  // and their labels
};

// ---- geometry the view faces draw with ---------------------------------------------------------

namespace views {

struct ScreenPoint {
  float x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

// Red, green and blue multiplied by k and saturated at 255, alpha kept.
ArgbColor argb_scale_rgb(ArgbColor color, float k);
// The colour's red, green and blue with the given alpha.
inline ArgbColor argb_with_alpha(ArgbColor color, uint8_t alpha) {
  return (color & 0xFFFFFFu) | (static_cast<ArgbColor>(alpha) << 24);
}

// The preview cube's projection in a w × h rectangle at (x, y), seen from yaw and pitch
// (radians) with the focal length of a 0.9 rad vertical field.
ScreenPoint project_preview_point(Vec3 p, float yaw, float pitch, float x, float y, float w,
                                  float h);

// A look-at camera of the software views.
struct Camera {
  Vec3 eye, forward, right, up;
  float cx = 0, cy = 0, focal = 0;
  float near_depth = 0.3f;  // a point at this depth or nearer does not project
};
// forward, right and up of a camera looking from eye at target.
Camera camera_look_at(Vec3 eye, Vec3 target, float cx, float cy, float focal, float near_depth);
std::optional<ScreenPoint> project_camera_point(const Camera& camera, Vec3 p);

// One face of the painter's list: a quadrilateral (or, with triangle set, its first three
// points) with an optional outline.
struct CameraFace {
  bool outline = false;
  ArgbColor outline_color = 0;
  float depth = 0;
  std::array<ScreenPoint, 4> points{};
  ArgbColor fill = 0;
  bool triangle = false;
};

// The six faces of a solid of eight corners (0–3 one end, 4–7 the other), culled and shaded
// under `light` with the given alpha and depth window.
struct SolidStyle {
  ArgbColor fill = 0, outline_color = 0;
  bool outline = false;
  uint8_t alpha = 0xEE;
  float min_depth = 0.35f, max_depth = 240;  // kept when min < depth <= max
};
void add_prism_faces(std::vector<CameraFace>& faces, const std::array<Vec3, 8>& corners,
                     const SolidStyle& style, const Camera& camera, Vec3 light);
// A box of `size` turned by `rotation` and centred at `center`.
void add_cuboid(std::vector<CameraFace>& faces, Vec3 center, Quat rotation, Vec3 size,
                const SolidStyle& style, const Camera& camera, Vec3 light);
// The same with a 3×3 rotation (the robot's outlined boxes: depth above 0.12, alpha 0xF5).
void push_box_faces(std::vector<CameraFace>& faces, Vec3 center, const Mat3& rotation, Vec3 size,
                      ArgbColor fill, ArgbColor outline, const Camera& camera, Vec3 light);
// A box from a to b with the given cross-section; nothing when shorter than 1e-4.
void push_segment_box(std::vector<CameraFace>& faces, Vec3 a, Vec3 b, float size_y, float size_z,
              ArgbColor fill, ArgbColor outline, const Camera& camera, Vec3 light);

// The ten points of a five-pointed star, the first at the top, every 36° clockwise after it.
std::array<ScreenPoint, 10> star_points(float cx, float cy, float outer, float inner);

// (x, y, side) of the AIObserver digit pad inside a rectangle.
std::array<float, 3> digit_pad_layout(float x, float y, float w, float h);
// The fork tree's card rectangles (x, y, w, h) and the index of each card's revision.
struct ForkCard {
  float x = 0, y = 0, w = 0, h = 0;
  size_t revision = 0;
};
std::vector<ForkCard> revision_rows_layout(float x, float y, float w, float h, size_t revisions);
// The training-curve chart's x of point i of n and y of value v on `scale`.
float chart_x(size_t i, size_t n, float left, float width);
float chart_y(float v, float scale, float top, float height);

}  // namespace views

}  // namespace vesk_ui
