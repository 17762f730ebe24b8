// The plant and media faces' geometry and resolved looks, shared by the faces, the frame tick,
// hit testing and the state dump: instrument geometry, pipe routes and styles, device looks and
// pictures, video overlays and the per-kind face state.
#pragma once

#include <cstdint>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-render/path.h"
#include "vesk-ui/form.h"
#include "vesk-ui/media.h"

namespace vesk_ui {

class Catalog;
class DrawContext;

// ---- instruments -------------------------------------------------------------------------------

struct GaugeGeometry {
  float r = 0, tw = 0, cx = 0, cy = 0;
  float start = 0, sweep = 0;  // radians, clockwise on screen
  bool arc = false;            // the half-circle layout
};
GaugeGeometry gauge_geometry(const ControlNode& node, const ChildRect& rect);

enum class GaugeZone : uint8_t { Normal, Warn, Alarm };
GaugeZone gauge_zone(const ControlNode& node, const Catalog& catalog);

struct TankVessel {
  float x = 0, y = 0, w = 0, h = 0;
  bool alarm = false;
};
TankVessel tank_vessel(const ControlNode& node, const Catalog& catalog, const ChildRect& rect);

struct LedGeometry {
  float d = 0, cx = 0, cy = 0;
  float text_x = 0;  // left of the text (with a text)
};
LedGeometry led_geometry(const ControlNode& node, const ChildRect& rect);

// The value text of a range instrument: the value (the minimum when not finite) with the
// control's "decimals" (0 to 6), then " " + "unit" when `with_unit` and the unit is set.
std::string instrument_value_text(const ControlNode& node, const Catalog& catalog, bool with_unit);

// ---- regions ------------------------------------------------------------------------------

// The outline of a Region in form coordinates from "shape"; none when it cannot be built.
std::optional<vesk_render::Path> region_shape_path(const FormState& form, const Catalog& catalog,
                                                   const ControlPath& path);

// One drawable light effect of a Region.
struct RegionEffectItem {
  std::string mode;       // "absorb" erases
  std::string order_key;  // makes the order total
  ControlPath region_path;
  std::optional<vesk_render::Path> geometry;  // form coordinates
  float blur_x = 0, blur_y = 0;
  float strength = 0;                    // intensity or the effect state's value
  uint64_t layer_position = UINT64_MAX;  // in Form.layers; largest when not listed
  int32_t layer_number = 0;
};
// The strength of an effect state at its elapsed time.
float region_effect_value(const RegionEffectState& state);
// The container's Region children registered to `image` that draw (visible, positive strength,
// with an outline), in child order.
std::vector<RegionEffectItem> region_effect_items(const FormState& form, const Catalog& catalog,
                                                  const ControlPath& container, std::string_view image);
// ---- pipes -------------------------------------------------------------------------------------

// Lower-cased and trimmed: water (and empty), hot_water, steam, air, gas, oil, chemical,
// sewage; any other word the neutral slate.
ArgbColor pipe_medium_color(std::string_view medium);
// "auto" in any case, or a text that is not a colour: none.
std::optional<ArgbColor> pipe_color_or_auto(std::string_view text);

// The PipeNet the pipe's trimmed "net" names (type exactly "PipeNet"), if any.
const ControlNode* pipe_net_find(const FormState& form, const ControlNode& pipe);
// A "Net Default" property: the pipe's own text unless blank or "net default", else its net's
// own text when not blank, else the PipeNet catalogue default, else "".
std::string pipe_net_prop_text(const FormState& form, const Catalog& catalog,
                               const ControlNode& pipe, std::string_view name);

struct PipeDrawStyle {
  std::string alarm_state, quality;  // lower-cased
  float width = 12, corner_radius = 12;
  ArgbColor color = 0, flow_color = 0;
  float flow_speed = 40;  // pixels per second
  bool steel = false, miter = false, flowing = false, reverse = false;
};
PipeDrawStyle pipe_style_resolve(const FormState& form, const Catalog& catalog,
                                 const ControlNode& pipe);

// An anchor text: "Target at u,v" (fractions of the target), "Target at port", "at x,y"
// (parent coordinates).
struct PipeAnchor {
  std::string target;  // empty: a free point
  std::string port;    // a device port
  float x = 0, y = 0;
};
std::optional<PipeAnchor> pipe_anchor_parse(std::string_view text);
// The anchor's point in form coordinates; none for a missing target, the form itself, a Pipe
// or a port the device does not declare.
std::optional<vesk_render::Point> pipe_anchor_resolve(const FormState& form, const Catalog& catalog,
                                                      const PipeAnchor& anchor,
                                                      vesk_render::Point parent_origin);

// The next "x,y" item of a ";"-split point list whose two trimmed parts both read as numbers;
// items that do not are skipped. `rest` advances past what was read.
std::optional<vesk_render::Point> pipe_path_next_point(std::string_view& rest);

struct PipeRoute {
  std::vector<vesk_render::Point> points;  // form coordinates
  bool start_broken = false, end_broken = false;
};
PipeRoute pipe_route_points(const FormState& form, const Catalog& catalog, const ControlPath& path);

// The flow phase after `seconds`: moved by the flow speed (backwards for reverse) and kept in
// 0 … 3 × width.
float pipe_flow_phase_step(const PipeDrawStyle& style, float phase, float seconds);
// The Pipe's current flow offset (0 before its first tick).
float pipe_flow_offset(const FormState& form, std::string_view name);
// The distance from a point to the route polyline (infinite without points); a point hits the
// pipe within max(width / 2 + 4, 6).
float pipe_route_distance(const PipeRoute& route, vesk_render::Point p);
bool pipe_hit(const FormState& form, const Catalog& catalog, const ControlPath& path,
              vesk_render::Point p);

// ---- devices -----------------------------------------------------------------------------------

// The resolved look of one device state.
struct DeviceAppearance {
  std::string effect = "none";
  std::string image, animation;
  uint64_t frames = 0;  // sprite-sheet columns; 0 and 1: one frame
  ArgbColor color = 0xFF9AA0A6;
  float fps = 10;
  bool blink = false;
};
DeviceAppearance device_state_appearance(std::string_view state, const Json* states);

// The picture rectangle: the picture's aspect fitted and centred when "keep_aspect".
ChildRect device_image_rect(const FormState& form, const Catalog& catalog, const ControlNode& device,
                            const ChildRect& rect);
// Ensures the picture (all frames of an animation, or a sprite sheet cut into `frames`) is in
// the form's cache, failures included; true when it decoded.
bool device_anim_load(const FormState& form, std::string_view picture, uint64_t frames, float fps);
// Frame `index` of a loaded picture (frame 0 past the end); null when it did not load.
vesk_render::SharedImage device_anim_image(const FormState& form, std::string_view picture,
                                           uint64_t frames, float fps, size_t index);
// (lit, frame index) at the control's device clock.
std::pair<bool, size_t> device_anim_frame(const FormState& form, const ControlNode& device,
                                          const DeviceAppearance& look);
// "tint", "gray", or any other mode: the silhouette in the colour ("shape").
enum class DeviceVariant : uint8_t { Tint, Gray, Shape };
DeviceVariant device_variant_from_mode(std::string_view mode);
// The recoloured frame, cached per form (at most kDeviceTintedFrames, least recently used
// evicted); none for a picture that did not load or an index out of range.
vesk_render::SharedImage device_tinted_frame(const FormState& form, std::string_view picture,
                                             uint64_t frames, float fps, size_t index,
                                             DeviceVariant mode, ArgbColor color);
// The recoloured pixels of one premultiplied RGBA8 picture (premultiplied in and out).
vesk_render::SharedImage image_recolor(const vesk_render::CanvasImage& image, DeviceVariant mode,
                                       ArgbColor color);
std::optional<vesk_render::Point> device_port_point(const FormState& form, const Catalog& catalog,
                                                    const ControlPath& device,
                                                    std::string_view port);
// Not in the designer, not of bad quality, visible, and blinking or animated.
bool device_needs_tick(const FormState& form, const Catalog& catalog, const ControlNode& device);
// The designer hits the rectangle; a running form the picture where frame 0 has alpha > 32.
bool device_hit(const FormState& form, const Catalog& catalog, const ControlNode& device,
                const ChildRect& rect, vesk_render::Point p);

// Marks at the top-right corner of the picture rectangle.
void device_badge_draw(DrawContext& ctx, const ChildRect& picture, ArgbColor color,
                       std::string_view text);
void device_lock_icon_draw(DrawContext& ctx, const ChildRect& picture);
// A canvas image stretched into the rectangle at min(opacity, 1).
void image_draw_opacity(DrawContext& ctx, const vesk_render::SharedImage& image,
                        const ChildRect& rect, float opacity);

// ---- video -------------------------------------------------------------------------------------

// Frames above this on a side, or above kVideoMaxRgbaBytes of RGBA, are refused.
inline constexpr uint32_t kVideoMaxSide = 16384;
inline constexpr uint64_t kVideoMaxRgbaBytes = uint64_t{512} << 20;

// Stores a frame (gray, bgr, rgb, bgra or rgba rows `stride` bytes apart; 0: packed) for a
// Video or VisionView, converted to RGBA (a VisionView's view_mode "gray", "binary" or "edges"
// applied), publishes the pending overlay shapes and updates frame_width, frame_height and fps.
// False, and nothing changed, for an unknown control or format or bytes that do not hold it.
bool video_show_frame(FormState& form, const Catalog& catalog, std::string_view control,
                      uint32_t width, uint32_t height, uint32_t stride, std::string_view format,
                      std::span<const uint8_t> bytes);
VideoViewState& video_state_entry(FormState& form, std::string_view control);
void video_set_matches(FormState& form, std::string_view control, std::vector<VisionMatch> matches);
void video_set_vision_overlays(FormState& form, std::string_view control,
                               std::vector<VisionOverlay> overlays);
void video_set_hand(FormState& form, std::string_view control,
                    std::optional<std::array<std::pair<float, float>, 21>> hand);
// Only when both sides are known.
std::optional<std::pair<uint32_t, uint32_t>> video_frame_size(const FormState& form,
                                                              std::string_view control);
// A control point in frame pixels through the contain fit, clamped to the frame.
std::optional<vesk_render::Point> video_point_to_frame(const FormState& form, std::string_view control,
                                                       const ChildRect& rect, float x, float y);

// One overlay message: "\n"-separated command lines (clear, publish, norm, line, circle, rect,
// poly, text); other commands are ignored. True when it published.
bool video_overlay_apply(FormState& form, std::string_view control, std::string_view message);
float overlay_token_number(std::span<const std::string_view> tokens, size_t i);
std::string_view overlay_token_text(std::span<const std::string_view> tokens, size_t i);
ArgbColor overlay_token_color(std::string_view text);
std::vector<std::pair<float, float>> overlay_point_pairs(std::span<const std::string_view> tokens);

struct OverlayPoint {
  float x = 0, y = 0;
};
OverlayPoint overlay_map_point(float fw, float fh, bool mirrored, float dx, float sx, float dy,
                               float sy, float x, float y, bool normalized);

// ---- the state dump ----------------------------------------------------------------------------

// What a plant face computed for the control at `rect` (Gauge, Tank, Led, Device); none for
// other kinds.
std::optional<Json> plant_face_state(const FormState& form, const Catalog& catalog,
                                     const ControlPath& path, const ChildRect& rect);

}  // namespace vesk_ui
