// The game views' services above the per-frame tick: the key table that turns keyboard names
// into game actions, the tests that decide whether a form's keys go to its game, the keyboard
// route into the form's game input, the audio engine (a shared mixer played by an output
// thread) each view owns, the effects' random generator, and the lenient readers of script
// method arguments.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-ui/form.h"
#include "vesk-ui/tick.h"
#include "vesk-ui/views.h"
#include "vesksound/output.h"
#include "vesksound/shared.h"

namespace vesk_ui {

class Catalog;
class DrawContext;

// ---- keys --------------------------------------------------------------------------------------

// The game action of a key name ("left", "right", "forward", "backward", "jump", "nitro"); the
// names are compared exactly, so "Up" or "KeyW" give none.
std::optional<std::string_view> key_to_action(std::string_view key);
// TextBox, Memo and AIChat take typed keys themselves.
bool is_text_input_type(std::string_view type_name);
// Not in design mode, and some GameView2D or GameView3D has `visible` true.
bool form_has_visible_game_view(const FormState& form, const Catalog& catalog);
// A visible game view, and the focused control (if any) is not a text input.
bool game_view_takes_keys(const FormState& form, const Catalog& catalog);

// What a key did to the form's game input, with the script events it raised in order.
struct GameKeyOutcome {
  bool used = false;
  std::vector<TickEvent> events;
};
// A key went down or up: a table key sets its action in the form's game input; "r"/"R" holds
// "reset" and, going down, removes every 2D game state so the next tick rebuilds it. Scripts
// learn of the reset: each removed view's pending events, then its "on_trigger" with
// `last_trigger` "reset", come back in the outcome.
GameKeyOutcome game_key_event(FormState& form, bool down, std::string_view key);

// ---- the effects' random generator ---------------------------------------------------------------

// A 32-bit xorshift step giving a number in [0, 1) (never 1); a zero state counts as 1.
inline float next_unit_random(uint32_t& state) { return xorshift_next(state); }

// ---- audio -------------------------------------------------------------------------------------

// The output thread playing a shared mixer; dropping the engine stops and joins it.
class AudioEngine {
 public:
  AudioEngine(vesksound::StopFlag stop, vesksound::MixingFlag mixing, std::thread thread)
      : stop_(std::move(stop)), mixing_(std::move(mixing)), thread_(std::move(thread)) {}
  AudioEngine(AudioEngine&&) = default;
  AudioEngine& operator=(AudioEngine&& other) noexcept;
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;
  ~AudioEngine() { vesksound::audio_output_stop(stop_, thread_); }
  // Whether the thread is mixing on an open device now: while it is, the mixing moves the
  // voices on, and nobody else may (they would run at twice their speed). False once it found
  // no device and ended.
  bool mixing() const { return mixing_ && mixing_->load(std::memory_order_acquire); }

 private:
  vesksound::StopFlag stop_;
  vesksound::MixingFlag mixing_;
  std::thread thread_;
};

// Starts the output thread ("vesksound-waveout") at the mixer's rate. None, with the reason in
// the log, when the mixer is poisoned or no thread starts; the mixer then still takes and counts
// sounds, unheard.
std::optional<AudioEngine> audio_engine_start(const vesksound::SharedMixer& mixer);

// ---- script methods ----------------------------------------------------------------------------

// Runs a script method of a GameView2D, GameView3D or SoundPlayer control: its JSON result
// (null for methods without one), or the error text for an unknown control, a control of
// another type, an unknown method or a body the view does not hold. Every other problem is
// silent: wrongly typed arguments take their defaults, unknown bodies give null.
vesk_pal::Result<Json> game_command(FormState& form, const Catalog& catalog, std::string_view control,
                                    std::string_view method, const Json& args);

// The mixer the form's SoundPlayer controls play through, with its engine when one started.
struct SoundPlayerAudio {
  vesksound::SharedMixer mixer;
  std::optional<AudioEngine> engine;
};

// ---- the headless 2D play test -----------------------------------------------------------------

// Plays the 2D game of a GameView2D (the named control, else the form's first GameView2D) from
// a scene written fresh from its children, replaying the input timeline (an `.fm` text; the
// built-in one when absent or blank) for `frames` fixed frames of 1/60 s, clamped to 10 … 600.
// The report text, or the error text; the form is only read.
vesk_pal::Result<std::string> run_headless_playtest(const FormState& form, const Catalog& catalog,
                                                    std::optional<std::string_view> view,
                                                    std::optional<std::string_view> timeline, uint64_t frames);

// ---- the 3D game-view painter ------------------------------------------------------------------

// One face of the painter's list (four screen points, depth along the camera's forward axis)
// and the camera it is projected with: the software views share both.
using GameFace = views::CameraFace;
using GameCamera = views::Camera;

// The running game state of a view as the faces see it: none in design mode or before the
// view's first tick.
const GameView2DState* live_game_view_2d(const FormState& form, std::string_view name);
const GameView3DState* live_game_view_3d(const FormState& form, std::string_view name);

// Where a GameView3D looks from and how wide (vertical field of view, degrees).
struct GameViewLook {
  Vec3 eye, target;
  float fov_deg = 60;
};
// A view with its own 3D world takes that world's camera as it stands. Otherwise `fov_deg` is
// kept within 30 … 110 and `camera_distance` within 4 … 40: a view synced to a 2D scene looks at
// (t, 0.9, 0), t a quarter of the live hero's x (else 0); a view with neither at (0, 0.8, 0).
GameViewLook game_view_look(const FormState& form, const Catalog& catalog, const ControlNode& node);
// The look of a view with neither: its `fov_deg` and `camera_distance` around (0, 0.8, 0). A
// view's own world starts with this camera, so that it shows what its properties ask for until
// a script or the game moves it.
GameViewLook game_view_idle_look(const Catalog& catalog, const ControlNode& node);
// The camera of a look over a view rectangle: centre (left + w/2, top + 0.52 h), the focal length
// of the field of view over the height, near limit 0.3.
GameCamera game_camera(const GameViewLook& look, float left, float top, float width, float height);
// The painter's light direction, normalise(0.45, 0.82, 0.5).
Vec3 game_light();
// Hidden (none) unless the point lies more than 0.3 ahead of the eye.
std::optional<views::ScreenPoint> game_project_point(const GameCamera& camera, Vec3 p);
// The visible faces of a box given by its eight corners (0–3 at +z, 4–7 at −z): a face is kept
// when it faces the eye, its centroid lies more than 0.35 and at most 240 ahead, and all four
// corners project; shaded max(n · light, 0) × 0.64 + 0.36 with alpha 0xEE.
void game_box_faces(std::vector<GameFace>& faces, const std::array<Vec3, 8>& corners, ArgbColor fill,
                    bool outlined, ArgbColor outline, const GameCamera& camera, Vec3 light);
// A box of size (w, h, d) turned by `rotation` around `centre`, through game_box_faces.
void game_box_corners(std::vector<GameFace>& faces, Vec3 centre, Quat rotation, Vec3 size, ArgbColor fill,
                      bool outlined, ArgbColor outline, const GameCamera& camera, Vec3 light);
// The painter's order: farthest first, equal depths in queue order.
void game_sort_faces(std::vector<GameFace>& faces);
// Sorts the faces into the painter's order, then fills each and strokes the outlined ones at
// width 1.1.
void game_draw_faces(DrawContext& ctx, std::vector<GameFace>& faces);
// A local point of a 2D body turned by its angle and moved to its position.
Vec2 rotate_point_2d(Vec2 position, float angle, Vec2 local);

// The minimap square of an own 3D world and its mapping of ribbon points (x, z).
struct GameMinimap {
  float left = 0, top = 0, side = 0;  // the square
  float cx = 0, cz = 0, scale = 0;    // the map centre and pixels per metre
};
// The square at the top right of a view (side min(0.35 h, 100), 12 in from the edges) centred on
// the ribbons' centre lines at 0.78 × side / max(larger extent, 20); none without ribbon points.
std::optional<GameMinimap> game_minimap(const std::vector<RibbonPath>& ribbons, float left, float top, float width,
                                        float height);
views::ScreenPoint game_map_2d(const GameMinimap& map, float x, float z);

// A body of the set as bodies_with_box_overlap finds it.
struct BodyOverlap {
  std::string_view name;
  BodyHandle handle;
  Vec2 position;
  bool overlaps = false;
};
// For each handle of the set (in its order) that names a live body: whether the body's shape box
// overlaps `query`. Touching boxes overlap; a coordinate that is not a number never does; stale
// handles are skipped. (The arena's `iter()` is the walk over live slots.)
std::vector<BodyOverlap> bodies_with_box_overlap(const std::set<BodyHandle>& handles,
                                                 const veskgeom::SlotArena<veskphy2d::Body2D>& bodies,
                                                 const veskgeom::Aabb2& query);

// ---- script method arguments -------------------------------------------------------------------

// Readers of argument i; a missing or wrongly typed argument gives the default.
std::string arg_text(const Json& args, size_t i);
float arg_f32(const Json& args, size_t i);
float arg_f32_or(const Json& args, size_t i, float fallback);
// A boolean, or a number that is not 0 (NaN counts as true); else false.
bool arg_bool(const Json& args, size_t i);
// A non-negative integer: its low 32 bits as ARGB. A text: trimmed, leading "$", "#" and "0x"
// stripped, read as hexadecimal; three digits mean RGB (each digit doubled), and fewer than 7
// digits get alpha FF. Anything else gives the fallback.
ArgbColor arg_color(const Json& args, size_t i, ArgbColor fallback);
// The elements of the array at i that are arrays of at least two numbers, as (first, second).
std::vector<std::pair<float, float>> arg_points(const Json& args, size_t i);

}  // namespace vesk_ui
