// What the form core needs of Region and Pipe controls: applying Region properties, the
// rectangle of a Region registered to an image, its outline and light effects, and the box of
// a Pipe's route.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "vesk-ui/plant.h"

#include "vesk-ui/form.h"

namespace vesk_ui {

// Validates and applies Region properties and registrations.
void region_apply_props(FormState& form, const Catalog& catalog, std::string_view name,
                        const PropMap& props);
// The Region's rectangle mapped through its target image; none: its laid-out rectangle.
std::optional<ChildRect> region_rect_at_path(const FormState& form, const Catalog& catalog,
                                             const ControlPath& path);
// The box of a Pipe's route, grown by half its width and 8; none: its laid-out rectangle.
std::optional<ChildRect> pipe_route_box(const FormState& form, const Catalog& catalog,
                                        const ControlPath& path);

}  // namespace vesk_ui
