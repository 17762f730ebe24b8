// Regions over base pictures: the point-list text, the one checker of Region property writes,
// registration to an Image and the outline, the effect states and the flow dash, and the one
// checked entry through which scripts, the Studio and bindings write control properties.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-render/path.h"
#include "vesk-ui/form.h"

namespace vesk_ui {

class Catalog;

// ---- point lists -------------------------------------------------------------------------------

inline constexpr size_t kMaxRegionPoints = 2048;

// "x, y; x, y" with any whitespace around items and numbers; the first bad item fails.
vesk_pal::Result<std::vector<vesk_render::Point>> parse_point_list(std::string_view text);
// ", " inside a point, "; " between points, each number the shortest text that reads back to
// the same float, never with an exponent.
std::string format_point_list(const std::vector<vesk_render::Point>& points);
// The shortest fixed-point text of a float or a double (no exponent).
std::string shortest_f32_text(float v);
std::string shortest_f64_text(double v);

// ---- the checker -------------------------------------------------------------------------------

// The value the Region would have: the override, its own value, 120 × 80 for width and height,
// else the catalogue default (a number when its text is one); "" for an unknown name.
Json region_prop_value(const PropMap& overrides, const ControlNode& node, const Catalog& catalog,
                       std::string_view name);
// Checks proposed values against a Region; the accepted map (keys under their catalogue names,
// plus a rewritten "path" when the rules make one) or the first failure's message.
vesk_pal::Result<PropMap> validate_region_props(const Catalog& catalog, const ControlNode& node,
                                                const PropMap& overrides);

// ---- registration and outline ------------------------------------------------------------------

struct BaseImage {
  ChildRect display;          // where the picture is drawn, form units
  float natural_width = 0;    // pixels
  float natural_height = 0;
};
vesk_pal::Result<BaseImage> resolve_base_image(const FormState& form, const Catalog& catalog,
                                               const ControlPath& region, std::string_view image);
// "W, H" of a natural size (each saturated to an unsigned 32-bit integer).
std::string region_size_text(float width, float height);
// The Region's rectangle in form units; zero when its registration does not hold.
ChildRect region_rect(const FormState& form, const Catalog& catalog, const ControlPath& path);
std::optional<std::string> region_registration_error(const FormState& form, const Catalog& catalog,
                                                     const ControlPath& path);
std::optional<std::string> region_registration_error_cached(const FormState& form,
                                                            const Catalog& catalog,
                                                            const ControlPath& path);
std::vector<vesk_render::Point> region_mapped_points(const FormState& form, const Catalog& catalog,
                                                     const ControlPath& path);
// Drops a Region's entries from the outline and registration caches.
void region_caches_forget(const FormState& form, std::string_view region);

// ---- effects -----------------------------------------------------------------------------------

// "blink" 1, "pulse" 2, "fade" 3, "flow" 4, anything else 0.
uint8_t effect_kind(std::string_view text);
// The effect state after a Region's effect, period or intensity changed from `old` to `next`.
struct RegionEffectProps {
  std::string effect;
  double period = 1;
  double intensity = 0;
};
void region_effect_state_put(FormState& form, std::string_view region, const RegionEffectProps& old,
                             const RegionEffectProps& next);
// The point at distance `d` along a polyline, wrapping at `total`.
vesk_render::Point polyline_point_at(const std::vector<vesk_render::Point>& points,
                                     const std::vector<float>& lengths, float total, float d);
// The pieces of the flow dash (local units) at time `t` of `period`: a quarter of the path long,
// wrapping from the last point to the first.
std::vector<std::vector<vesk_render::Point>> region_flow_pieces(const std::vector<vesk_render::Point>& points,
                                                                float t, float period);

// ---- the checked write entry -------------------------------------------------------------------

// Applies new property values to the control (or, by the form's own name, to the form) after
// every check; on failure nothing has changed and the message is returned.
vesk_pal::Status control_apply_props(FormState& form, const Catalog& catalog, std::string_view name,
                                     const PropMap& props);
// The first control of the subtree, depth first, whose own text layer_name is not in the list:
// "{control} 引用了未知图层：{layer}".
std::optional<std::string> check_layer_names(const ControlNode& subtree, const std::vector<FormLayer>& layers);
// Checks a key of a Part or Device3D against the parameters the form's 3D scenes declare for a
// device of that name: a general object property, or a declared parameter or state whose type
// the value converts to and whose bounds it keeps. No scene declaring the device: every key.
std::optional<std::string> check_scene_part_prop(const FormState& form, const Catalog& catalog,
                                                 std::string_view control, std::string_view key,
                                                 const Json& value);
// The checks of a layer list: 1 to 8 layers, names non-empty, without surrounding whitespace
// and unique, the default layer and the current layer present.
vesk_pal::Status validate_form_layers(const FormLayers& layers);
bool layer_list_contains(const std::vector<FormLayer>& layers, std::string_view name);

}  // namespace vesk_ui
