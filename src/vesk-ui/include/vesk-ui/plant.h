// The plant and media faces' geometry and resolved looks, shared by the faces, the frame tick,
// hit testing and the state dump: instrument geometry, pipe routes and styles, device looks and
// pictures, video overlays and the per-kind face state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-render/path.h"
#include "vesk-ui/form.h"

namespace vesk_ui {

class Catalog;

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

struct ResolvedPipeStyle {
  std::string alarm_state, quality;  // lower-cased
  float width = 12, corner_radius = 12;
  ArgbColor color = 0, flow_color = 0;
  float flow_speed = 40;
  bool steel = false, miter = false, flow_active = false, reverse = false;
};
ResolvedPipeStyle pipe_style_resolve(const FormState& form, const Catalog& catalog,
                                     const ControlNode& pipe);

// An anchor text: "Target at u,v" (fractions of the target), "Target at port", "at x,y"
// (parent coordinates).
struct PipeAnchor {
  std::string target;  // empty: a free point
  std::string port;    // a device port
  float x = 0, y = 0;
};
std::optional<PipeAnchor> pipe_anchor_parse(std::string_view text);

struct PipeRoute {
  std::vector<vesk_render::Point> points;  // form coordinates
  bool start_broken = false, end_broken = false;
};
PipeRoute pipe_route_points(const FormState& form, const Catalog& catalog, const ControlPath& path);

// ---- devices -----------------------------------------------------------------------------------

struct DeviceLook {
  std::string effect = "none";
  ArgbColor color = 0xFF9AA0A6;
  bool blink = false;
  std::string image, animation;
  int64_t frames = 0;
  float fps = 10;
};
DeviceLook device_state_look(const Json* states, std::string_view state);

// (visible, frame index) at the control's animation time.
std::pair<bool, size_t> device_blink_frame(const FormState& form, const ControlNode& device,
                                           const DeviceLook& look);
// The picture rectangle: the picture's aspect fitted and centred when "keep_aspect".
ChildRect device_image_rect(const FormState& form, const Catalog& catalog, const ControlNode& device,
                            const ChildRect& rect);
// Loads (once) a picture split into `frames` equal frames; true when it has frames.
bool device_image_ensure(const FormState& form, std::string_view path, int64_t frames, float fps);
vesk_render::SharedImage device_image_frame(const FormState& form, std::string_view path, int64_t frames,
                                            float fps, size_t index);
enum class DeviceVariant : uint8_t { Tint, Gray, Shape };
vesk_render::SharedImage device_image_variant(const FormState& form, std::string_view path,
                                              int64_t frames, float fps, size_t index,
                                              DeviceVariant effect, ArgbColor color);
// The recoloured pixels of one straight-alpha or premultiplied RGBA8 picture (premultiplied in
// and out).
vesk_render::SharedImage image_recolor(const vesk_render::CanvasImage& image, DeviceVariant effect,
                                       ArgbColor color);
std::optional<vesk_render::Point> device_port_point(const FormState& form, const Catalog& catalog,
                                                    const ControlPath& device,
                                                    std::string_view port);

// ---- video -------------------------------------------------------------------------------------

// Straight pixel layouts a video frame arrives in.
enum class VideoPixelFormat : uint8_t { Gray, Bgr, Rgb, Bgra, Rgba };
std::optional<VideoPixelFormat> video_pixel_format_parse(std::string_view text);

// Stores a frame for the control (converted to premultiplied RGBA); false when the size and the
// byte count do not agree.
bool video_show_frame(FormState& form, std::string_view control, std::span<const uint8_t> bytes,
                      uint32_t width, uint32_t height, VideoPixelFormat format, float fps);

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
