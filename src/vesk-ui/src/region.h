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

// The pieces (local units) joined, stroked with round caps and joins, and mapped from the
// Region's local box (size `rs`) onto its rectangle `r`.
std::optional<vesk_render::Path> region_stroked_polyline(const std::vector<std::vector<vesk_render::Point>>& pieces,
                                                         float stroke_width, const ChildRect& r, const Size& rs);
// The box of a Pipe's route, grown by half its width and 8; none: its laid-out rectangle.
std::optional<ChildRect> pipe_route_box(const FormState& form, const Catalog& catalog,
                                        const ControlPath& path);

}  // namespace vesk_ui
