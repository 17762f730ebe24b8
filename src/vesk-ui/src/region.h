// What the form core needs of Region and Pipe controls: applying Region properties, the
// rectangle of a Region registered to an image, and the box of a Pipe's route. The Region and
// Pipe family fills these in; until then a Region stores what it is given, and both keep the
// rectangle their container lays them out at.
#pragma once

#include <optional>
#include <string_view>

#include "vesk-ui/form.h"

namespace vesk_ui {

// Validates and applies Region properties and registrations.
void region_apply_props(FormState& form, const Catalog& catalog, std::string_view name,
                        const PropMap& props);
// The Region's rectangle mapped through its target image; none: its laid-out rectangle.
std::optional<ChildRect> region_rect_at_path(const FormState& form, const Catalog& catalog,
                                             const ControlPath& path);
// The box of a Pipe's route, grown by its width; none: its laid-out rectangle.
std::optional<ChildRect> pipe_route_box(const FormState& form, const Catalog& catalog,
                                        const ControlPath& path);

}  // namespace vesk_ui
