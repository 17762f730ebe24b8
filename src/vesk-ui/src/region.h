// What the form core needs of Region and Pipe controls: applying Region properties, the
// rectangle of a Region registered to an image, its outline and light effects, and the box of
// a Pipe's route.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "vesk-render/path.h"

#include "vesk-ui/form.h"

namespace vesk_ui {

// Validates and applies Region properties and registrations.
void region_apply_props(FormState& form, const Catalog& catalog, std::string_view name,
                        const PropMap& props);
// The Region's rectangle mapped through its target image; none: its laid-out rectangle.
std::optional<ChildRect> region_rect_at_path(const FormState& form, const Catalog& catalog,
                                             const ControlPath& path);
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
// The box of a Pipe's route, grown by half its width and 8; none: its laid-out rectangle.
std::optional<ChildRect> pipe_route_box(const FormState& form, const Catalog& catalog,
                                        const ControlPath& path);

}  // namespace vesk_ui
