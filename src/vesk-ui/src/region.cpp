// Region and Pipe services of the form core, before the Region and Pipe family provides them:
// a Region stores its properties as written, both keep their laid-out rectangles, and no Region
// effect is drawn.
#include "region.h"

#include "vesk-ui/faces.h"

namespace vesk_ui {

void region_apply_props(FormState& form, const Catalog&, std::string_view name,
                        const PropMap& props) {
  auto path = find_control_path(form, name);
  if (!path) return;
  ControlNode& node = control_at_path_mut(form, *path);
  for (const auto& [key, value] : props) node.props.insert_or_assign(key, value);
}

std::optional<ChildRect> region_rect_at_path(const FormState&, const Catalog&, const ControlPath&) {
  return std::nullopt;
}

std::optional<ChildRect> pipe_route_box(const FormState&, const Catalog&, const ControlPath&) {
  return std::nullopt;
}

void draw_region_effects(DrawContext&, const ControlPath&, std::string_view) {}

}  // namespace vesk_ui
