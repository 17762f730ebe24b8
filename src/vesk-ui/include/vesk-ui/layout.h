// Where controls sit: the default and effective sizes of control kinds, the container layout
// (absolute with anchors and docking, rows, columns and grids), its helpers (insets, padding,
// content size, auto height, justify and cross-axis offsets), scrolling, the form's live and
// content sizes and its run-mode scaling, and the absolute rectangle of a control.
//
// Rectangles are (left, top, width, height) in form units, f32. Within one draw of a form the
// layout of each container and size is computed once (FormState::layout_memo).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-ui/form.h"

namespace vesk_ui {

class Catalog;

// The built-in size of a kind; 120 × 60 for a name the table does not list.
Size default_control_size(std::string_view type);
// "width"/"height" when above 0, else the kind's default; 64 × 56 for a non-visual component;
// a collapsed Expander is at most 32 high.
Size control_effective_size(const ControlNode& node, const Catalog& catalog);

// "padding" and "margin": a number, or a text of 1, 2 or 4 numbers (brackets and parentheses
// around it ignored); anything else, including a JSON array, gives zeros.
EdgeInsets prop_edge_insets(const PropMap& props, std::string_view name);
// "padding"; for the form's root also the safe area and, in run mode, the bottom inset.
EdgeInsets container_padding(const FormState& form, const Catalog& catalog,
                             const ControlNode& node);
// Visible (or design mode), a visual control, and not a Popup, Pipe or Region.
bool participates_in_layout(const FormState& form, const Catalog& catalog,
                            const ControlNode& child);

enum class ScrollMode : uint8_t { None = 0, Vertical = 1, Horizontal = 2, Both = 3 };
// The own "scrollable", trimmed and lower-cased.
ScrollMode scroll_mode(const PropMap& props);

enum class Justify : uint8_t { Start, Center, End, SpaceBetween, SpaceAround, SpaceEvenly };
enum class CrossAlign : uint8_t { Stretch, Start, Center, End };
Justify justify_from_text(std::string_view text);
CrossAlign cross_align_from_text(std::string_view text);
// (leading offset, extra gap after each item).
std::pair<float, float> justify_offsets(Justify mode, float free_space, size_t count);
float cross_align_offset(CrossAlign mode, float room, float size);
// The "anchors" names: a text split at "," (brackets removed) or an array, lower-cased;
// "left" and "top" for any other value.
std::vector<std::string> anchor_names(const Json* value);
bool anchor_list_contains(const std::vector<std::string>& anchors, std::string_view side);

// Children first get their own rectangles, then the flow or docking places the participants.
// One rectangle per child, in child order, relative to the container's top left before scrolling.
std::vector<ChildRect> layout_children(const FormState& form, const Catalog& catalog,
                                       const ControlNode& node, float width, float height);
// (content width, content height) of a container laid out at that size.
Size container_content_size(const FormState& form, const Catalog& catalog,
                            const ControlNode& node, float width, float height);
// The height a row, column or grid gives a control at that width: text estimates for labels
// and check boxes, content height for containers, limited by min_height and max_height.
float measure_auto_height(const FormState& form, const Catalog& catalog, const ControlNode& node,
                          float width);
// Whether a control's children are laid out and drawn: never for a Scene3D, "expanded" for an
// Expander.
bool control_shows_children(const Catalog& catalog, const ControlNode& node);
// A Popup's rectangle relative to its parent.
ChildRect popup_placement_rect(const FormState& form, const Catalog& catalog,
                               const ControlNode& popup, bool parent_is_root, float parent_width,
                               float parent_height);

// The size override, else the root's effective size.
Size form_live_size(const FormState& form, const Catalog& catalog);
// The designed size in run mode under "fit" or "fill" scaling, else the live size.
Size form_content_size(const FormState& form, const Catalog& catalog);

struct ViewTransform {
  float scale = 1, offset_x = 0, offset_y = 0;
};
// The run-mode scaling of "scale_mode" "fit" (smaller ratio) or "fill" (larger ratio), centred.
ViewTransform form_view_transform(const FormState& form, const Catalog& catalog);

// The stored scroll offset of a scrollable container, clamped to its content.
std::pair<float, float> container_scroll_offset(const FormState& form, const Catalog& catalog,
                                                const ControlPath& path, const ControlNode& node,
                                                float width, float height);
// The rectangle of a control in form coordinates from its ancestors' layouts.
ChildRect control_abs_rect(const FormState& form, const Catalog& catalog, const ControlPath& path);
// control_abs_rect, with a Region mapped through its image registration.
ChildRect control_rect_at_path(const FormState& form, const Catalog& catalog,
                               const ControlPath& path);

// The drop-down list of a ComboBox: below it, or above when it would pass the form's bottom and
// there is room above.
ChildRect dropdown_rect(const FormState& form, const Catalog& catalog, const ControlPath& path);
// Every visible, open Popup, topmost (last in pre-order) first.
std::vector<ControlPath> open_popup_paths(const FormState& form, const Catalog& catalog);

// The drawing order of top-level controls: by Form.layers, the layer listed first on top.
std::vector<size_t> child_draw_order(const FormState& form,
                                     const std::vector<ControlNode>& children);
// The control's "layer_name", or the default layer.
std::string_view control_layer_name(const ControlNode& node);
bool form_layer_visible(const FormState& form, const ControlNode& node);

}  // namespace vesk_ui
