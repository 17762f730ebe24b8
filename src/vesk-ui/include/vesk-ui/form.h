// The live model of one form: its control tree with each control's properties, its declared
// layers, the interaction state the input handlers leave in it and the per-form caches drawing
// keeps; built once from a parsed `.fm` definition and then changed in place. Everything here
// belongs to the thread that runs the form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vesk-pal/result.h"
#include "vesk-render/canvas.h"
#include "vesk-render/path.h"
#include "vesk-ui/media.h"
#include "vesk-ui/scene3d_state.h"
#include "vesk-ui/trend.h"
#include "vesk-ui/views.h"

namespace vesk_fm {
struct FmBody;
struct FmDocument;
struct FmItem;
struct FmLiteral;
}  // namespace vesk_fm

namespace vesk_ui {

class Catalog;

using Json = nlohmann::ordered_json;
using vesk_render::ArgbColor;

// A control's properties: what its definition wrote and what was set since, ordered by key bytes.
using PropMap = std::map<std::string, Json, std::less<>>;

// Child indexes walked from the form's root; the empty path is the form itself.
using ControlPath = std::vector<size_t>;

// A control that can move by itself, with its path (form_moving_controls).
struct MovingControl {
  ControlPath path;
  std::string name, type;
};
// The list as kept with the form, with what tells whether the tree still has its shape.
struct MovingControls {
  std::vector<MovingControl> controls;
  const void* root_children = nullptr;
  size_t root_count = 0;
};

struct Size {
  float width = 0, height = 0;
  bool operator==(const Size&) const = default;
};

// (left, top, width, height) in form units.
struct ChildRect {
  float left = 0, top = 0, width = 0, height = 0;
  bool operator==(const ChildRect&) const = default;
};

// The input-method composition shown at the caret while the user composes.
struct Preedit {
  std::string text;
  std::optional<uint64_t> cursor;  // byte offset into `text`
};

struct ControlNode {
  PropMap props;
  uint64_t caret = 0;   // byte offset into "text"
  uint64_t anchor = 0;  // the other end of the selection; == caret when nothing is selected
  Size size;            // the size the parent gave it at construction
  Size designed_size;   // its effective size when it was built (anchors compare against it)
  uint64_t line = 1;    // 1-based line of its block in the definition
  std::string type_name;  // canonical (aliases resolved)
  std::string name;
  std::vector<ControlNode> children;  // document order
  std::optional<Preedit> preedit;
  float scroll = 0;  // vertical scroll of the content, pixels
};

struct FormLayer {
  std::string name;
  bool visible = true;
  bool locked = false;
};

inline constexpr std::string_view kDefaultLayerName = "默认层";

struct FormLayers {
  std::vector<FormLayer> layers;  // 1 to 8, names unique
  std::string current_layer = std::string(kDefaultLayerName);
};

enum class RegionEffect : uint8_t { None = 0, Blink = 1, Pulse = 2, Fade = 3, Flow = 4 };

// "blink", "pulse", "fade" and "flow", compared exactly; anything else is no effect.
RegionEffect region_effect_parse(std::string_view text);

struct RegionEffectState {
  float elapsed = 0;  // seconds
  float phase = 0;
  float intensity = 0;
  float period = 1;  // seconds, 0.1 ..= 60
  RegionEffect effect = RegionEffect::None;
};

// The project look of a form, filled by the desktop body from the project's style settings.
// Kind 2 means the project has no style: controls use their own properties and the built-in
// light colours; a form without a theme reads as kind 2.
struct FormTheme {
  ArgbColor background = 0xFFF3F4F6;
  ArgbColor surface = 0xFFFFFFFF;
  ArgbColor border = 0xFFC4C9D2;
  ArgbColor text = 0xFF1B1F24;
  ArgbColor muted_text = 0xFF6B7280;
  ArgbColor accent = 0xFF2F5BEA;
  ArgbColor on_accent = 0xFFFFFFFF;
  ArgbColor accent_soft = 0x332F5BEA;
  float corner_radius = 6;
  float border_width = 1;
  bool shadow = false;   // solid offset shadow under buttons and panels
  bool flat = false;     // no blurred shadow under buttons
  bool outline = false;  // outline around buttons
  uint8_t kind = 2;
};

// Colours that replace the theme's when present.
struct ThemePalette {
  ArgbColor background = 0, surface = 0, surface_hover = 0, border = 0, button_border = 0,
            text = 0, accent = 0, selection = 0;
};

// The menu open on a form.
struct OpenMenu {
  std::optional<std::pair<uint64_t, uint64_t>> hover;  // (level, row) last under the pointer
  ControlPath menubar;
  std::vector<uint64_t> open_path;  // the open item at each level
};

// The runtime state of one built 3D scene that the form model reads: each node's runtime
// properties by node name.
struct BuiltScene {
  std::map<std::string, PropMap, std::less<>> node_props;
};

// One decoded picture of a control (every frame premultiplied, with its display time).
struct FormImage {
  int32_t width = 0, height = 0;
  std::vector<vesk_render::SharedImage> frames;
  std::vector<uint32_t> delays_ms;
};
using SharedFormImage = std::shared_ptr<const FormImage>;

struct EdgeInsets {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const EdgeInsets&) const = default;
};

// Serves relative asset paths from elsewhere (a packed project); none when it has no such asset.
using AssetResolver = std::function<std::optional<std::vector<uint8_t>>(std::string_view)>;

struct LayoutKey {
  const ControlNode* node = nullptr;
  uint32_t width_bits = 0, height_bits = 0;
  bool operator==(const LayoutKey&) const = default;
};
struct LayoutKeyHash {
  size_t operator()(const LayoutKey& k) const;
};
using LayoutMemo = std::unordered_map<LayoutKey, std::vector<ChildRect>, LayoutKeyHash>;

// A drag that began on a part of a control, held from its press to its release.
struct PartDrag {
  enum class Kind : uint8_t { ScrollBarThumb, SplitterResize, ToolBarButton, TrendPan };
  Kind kind = Kind::ScrollBarThumb;
  ControlPath path;    // the ScrollBar, Splitter, ToolBar or Trend
  ControlPath target;  // SplitterResize: the sibling being resized
  float grab = 0;      // ScrollBarThumb: press coordinate minus thumb start along the bar
  float start_size = 0, start_coord = 0;  // SplitterResize, along its axis
  uint64_t index = 0;  // ToolBarButton: the pressed button
  double start_end = 0;  // TrendPan: end of the visible window at the press, seconds
  float press_x = 0;     // TrendPan
  bool moved = false;    // TrendPan
};

// The previous press on an enabled control, for double clicks.
struct LastPress {
  std::optional<ControlPath> path;
  uint64_t time_ms = 0;
  float x = 0, y = 0;
};

// A drag-to-scroll of a scrollable container.
// The orbit drag of a Scene3D or AIObserver view, from the press point on.
struct ViewDrag {
  ControlPath path;
  float last_x = 0, last_y = 0;
  bool moved = false;
};

// The last button press on a Device or Scene3D, kept to recognise the matching release.
struct ButtonPress {
  std::string button;  // "left", "right" or "middle"
  std::string object, node, part;
  bool operator==(const ButtonPress&) const = default;
};

struct ScrollDrag {
  ControlPath path;
  float start_x = 0, start_y = 0;  // the offset at the press
  float press_x = 0, press_y = 0;
  bool moved = false;
};

// A selection drag in a text-entry control; a double click keeps the record without a path.
struct TextDrag {
  std::optional<ControlPath> path;
  float press_x = 0, press_y = 0;
  bool moved = false;
};

// A region of interest being drawn on a VisionView.
struct RoiDrag {
  ControlPath path;
  std::string object;
  ChildRect view;
  float start_x = 0, start_y = 0;  // frame pixels
};

// A place in an AIChat transcript: (message index, paragraph in its text, byte offset in that
// paragraph); ordered as the transcript reads.
using ChatPosition = std::array<uint64_t, 3>;
// A text selection in an AIChat transcript: `anchor` where it started, `focus` the end that
// drags and keys move.
struct ChatSelection {
  std::string object;
  ChatPosition anchor{}, focus{};
};

// Measured widths of texts by (text, 100 × font size), kept for the layouts that run on every
// pointer move without shaping text. Bounded: a form fed ever-changing numbers must not grow
// without end, so past kLimit entries the oldest is dropped (a dropped width is measured again).
class TextWidthCache {
 public:
  static constexpr size_t kLimit = 4096;
  std::optional<float> find(std::string_view text, uint32_t size_key) const;
  void put(std::string_view text, uint32_t size_key, float width);
  size_t size() const { return widths_.size(); }

 private:
  std::unordered_map<std::string, float> widths_;  // key: the size key's 4 bytes, then the text
  std::deque<std::string> order_;                  // keys, oldest first
};

struct FormState {
  std::string name;           // the name the runtime knows the form by; the root's name too
  std::string declared_name;  // the definition's root line without "Form "
  ControlNode root;
  std::optional<FormLayers> layers;

  // Interaction state, written by the input handlers.
  std::optional<ControlPath> focus_path;
  std::optional<ControlPath> pressed_path;
  std::optional<ControlPath> hover_path;
  std::optional<ControlPath> capture_path;  // the ComboBox whose drop-down list is open
  std::optional<OpenMenu> open_menu;
  std::optional<PartDrag> part_drag;
  std::optional<ControlPath> slider_drag_path;
  std::optional<LastPress> last_press;
  std::optional<std::string> key_target;  // the Device or Scene3D that got the last press
  std::optional<ScrollDrag> scroll_drag;
  std::optional<TextDrag> text_drag;
  std::optional<RoiDrag> roi_drag;
  std::optional<ChatSelection> chat_selection;
  std::optional<ViewDrag> view_drag;
  std::optional<ButtonPress> button_press;
  // Per Scene3D name, the node picked by its last primary press (empty: nothing picked).
  std::unordered_map<std::string, std::string> scene_selection;
  // Per Scene3D name, the (node, part) under the pointer at the last move.
  std::map<std::string, std::pair<std::string, std::string>> part_hover;

  // Script events raised as side effects of property writes, taken out by the body.
  std::vector<std::pair<std::string, std::string>> pending_events;

  std::optional<FormTheme> theme;
  std::optional<ThemePalette> palette;

  std::unordered_map<std::string, RegionEffectState> region_effects;
  // By Region name, (key text, value); an entry counts only while its key matches (regions.h).
  mutable std::unordered_map<std::string, std::pair<std::string, std::optional<std::string>>>
      region_registration_cache;
  mutable std::unordered_map<std::string, std::pair<std::string, std::optional<vesk_render::Path>>>
      region_outline_cache;
  // Device blink clocks (seconds, < 60) and AIObserver propagation phases (cycles, < 1).
  std::unordered_map<std::string, float> device_anim;
  // Dash offsets of the Pipes' flow patterns, pixels, < 3 × the pipe width.
  std::unordered_map<std::string, float> pipe_flow_offsets;
  std::unordered_map<std::string, float> presence_values;  // design-mode fade-in, missing = 1
  std::unordered_map<std::string, TrendState> trend_states;
  std::optional<double> trend_now;        // fixes the Trend clock (tools, tests); else the wall clock
  std::optional<double> trend_tz_offset;  // seconds east of UTC; else the process's zone at `now`
  std::unordered_map<std::string, BuiltScene> built_scenes;
  // The Scene3D controls' compiled scenes and runtime states; filled on demand by whoever needs
  // a scene (drawing and frame building included), hence mutable like the image cache.
  mutable Scene3DStates scene3d;
  // The controls selected in the designer, by name (the Studio writes it in design mode).
  std::vector<std::string> design_selection;
  FormGameState game;  // the game views, the game input and the SoundPlayer audio
  ViewStates views;    // robot and model states and rendered viewports, by control name
  std::map<ControlPath, std::pair<float, float>> scroll_offsets;
  std::unordered_map<std::string, VideoViewState> video_views;  // by control name
  mutable DeviceImageCache device_images;  // filled while drawing, like image_cache
  // The raster pixels of the views' static content (a floor grid, the ground), kept from the last
  // frame by a name of the view and its part; filled while drawing, like image_cache.
  mutable std::unordered_map<std::string, vesk_render::RasterKeep> raster_keeps;
  std::unordered_map<std::string, ChatHitLayout> chat_layouts;  // rewritten by every draw
  // The scene generation: grows with the script-path property writes that can change a scene
  // definition (set_control_property); Scene3D caches compare against it.
  uint64_t props_generation = 1;

  std::optional<std::string> base_dir;
  AssetResolver asset_resolver;
  // A form of a project: its pictures come from the resolver alone, by relative paths that stay
  // inside it (no absolute path, no ".."), as the scripts' own paths do.
  bool assets_confined = false;
  // Decoded images by source text; a source that failed is kept as null and not retried.
  mutable std::unordered_map<std::string, SharedFormImage> image_cache;
  mutable TextWidthCache text_widths;
  // Custom controls, filled by the body when the form opens: the error of one that failed to
  // load, and the loaded form of one that did, each by key text.
  std::unordered_map<std::string, std::string> custom_control_errors;
  std::unordered_map<std::string, std::shared_ptr<FormState>> custom_control_forms;
  // Exists only while the form is drawn: container layouts of that frame.
  mutable std::optional<LayoutMemo> layout_memo;
  // The controls that can move by themselves (form_moving_controls), found on first use.
  mutable std::shared_ptr<const MovingControls> moving_controls;

  std::optional<Size> size_override;  // the live client size of the host panel or window
  EdgeInsets safe_area;               // safe-area insets of the window
  float bottom_inset = 0;             // e.g. an on-screen keyboard, run mode only
  bool design_mode = false;
  bool paused_banner = false;
  // Drawn inside a panel of another form (the body marks it): the form's own "opacity" is then
  // applied on the canvas; a form in its own window leaves it to the window.
  bool embedded = false;
};

// ---- construction ------------------------------------------------------------------------------

// Checks Form.layers and the layer_name references, then builds the form; the error is the
// first failed check's Chinese message.
vesk_pal::Result<FormState> load_form_layers(const Catalog& catalog, std::string_view form_name,
                                             const vesk_fm::FmDocument& document);
// Builds the tree, sizes it and creates the Region effect states; never fails.
FormState form_from_definition(const Catalog& catalog, std::string_view form_name,
                               const vesk_fm::FmDocument& document,
                               std::optional<FormLayers> layers);
ControlNode build_control(const Catalog& catalog, std::string_view type_name,
                          std::string_view control_name, const vesk_fm::FmBody& block,
                          uint64_t line);

// One literal as a property value: null, bool, integers (hexadecimal and "$" texts stay
// strings), floats, and everything else as its text.
Json literal_to_json(const vesk_fm::FmLiteral& literal);
// A values block as a JSON array; `key_field` names the member that holds an entry's title.
Json values_block_to_json(const std::vector<vesk_fm::FmItem>& items, std::string_view key_field);

// ---- lookups -----------------------------------------------------------------------------------

// The empty path for the form's own name; else the first control of that exact name, pre-order.
std::optional<ControlPath> find_control_path(const FormState& form, std::string_view name);
const ControlNode& control_at_path(const FormState& form, const ControlPath& path);
ControlNode& control_at_path_mut(FormState& form, const ControlPath& path);
// (name, type) of every control below the root, pre-order; inside a Scene3D its Part and
// Device3D nodes (through Groups) take the place of children.
std::vector<std::pair<std::string, std::string>> form_list_controls(const FormState& form);
// The controls of the kinds that can move by themselves (Pipe, Device, Trend, Region, Scene3D,
// AIObserver, GameView2D, GameView3D, RobotArm3D) with their paths, in form_list_controls
// order. Found by one walk of the tree and kept with the form while the tree keeps its shape,
// so that the frame tick never searches the tree by name. Shared, so that it stays whole while a
// caller walks it.
std::shared_ptr<const std::vector<MovingControl>> form_moving_controls(const FormState& form);
const ControlNode* form_focused_control(const FormState& form);
// The root and every node along the path are visible.
bool control_path_visible(const FormState& form, const Catalog& catalog, const ControlPath& path);
// The form keeps the pointer: a drop-down list, a menu or a visible open Popup.
bool form_wants_pointer(const FormState& form, const Catalog& catalog);
// Own value, else the catalogue default, else (Part and Device3D) the runtime value in a built
// scene; none when no control has the name or nothing gives a value.
std::optional<Json> form_get_object_prop(const FormState& form, const Catalog& catalog,
                                         std::string_view object, std::string_view property);

// A plain definition node of a subtree (the Scene3D builder reads its nodes through it).
struct ControlDefinition {
  std::string type_name;
  std::string name;
  std::vector<ControlDefinition> children;
  PropMap props;
  uint64_t line = 1;
};
ControlDefinition control_subtree_copy(const ControlNode& node);

// ---- title, layers, JSON text ------------------------------------------------------------------

// The form's own "title" when not empty, else its declared name.
std::string form_window_title(const FormState& form);
// Fails with "未知图层：" + name when no layer has exactly that name.
vesk_pal::Status form_layer_set_visible(FormLayers& layers, std::string_view name, bool visible);
// A string's text, any other value's compact JSON, an absent value "".
std::string json_text_or_empty(const Json* value);

// ---- image sources -----------------------------------------------------------------------------

// A source file is read only when it is a regular file of at most this size (the decoder's
// own limit).
inline constexpr uint64_t kMaxImageFileBytes = 536870912;

// A source text that carries its bytes inline as Base64 (a PNG or JPEG signature, or a long
// text without path separators) rather than naming a file.
bool inline_data(std::string_view source);
// Whether a file source names a file inside the folder it is read against: a relative path with
// no ".." segment and no drive or scheme.
bool image_source_stays_inside(std::string_view source);
// The encoded bytes of an image source: inline base64, or a file (the asset resolver first for
// relative paths, then against base_dir); none when it cannot be read.
std::optional<std::vector<uint8_t>> image_source_resolve(const FormState& form,
                                                         std::string_view source);
// Skips line ends, spaces and "="; any other byte outside the alphabet fails the whole text.
std::optional<std::vector<uint8_t>> base64_decode_lenient(std::string_view text);
// The decoded image of a source, from the form's cache (decoded once); null for an empty source
// or one that cannot be read or decoded.
SharedFormImage form_image_get(const FormState& form, std::string_view source);

}  // namespace vesk_ui
