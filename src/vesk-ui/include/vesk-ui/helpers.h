// Small operations the form's drawing and the runtime's control code share: ellipses in paths,
// the frame around a Trend chart, image fitting, the form's accent colour, the filters of the
// assistant's scene tools, the Trend series palette, lenient host-call arguments and the
// commands of a menu tree. None of them keeps state; none fails.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-render/path.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/props.h"
#include "vesk-ui/standard2.h"
#include "vesk-ui/trend.h"

namespace vesk_ui {

// ---- drawing -----------------------------------------------------------------------------------

// The ellipse inscribed in the rectangle as one closed contour from the middle of the right
// side through the bottom, left and top middles; nothing for an empty rectangle.
vesk_render::PathBuilder& path_push_oval(vesk_render::PathBuilder& builder, float left, float top, float right,
                                         float bottom);

// What a Trend's drawing reads of its properties.
struct TrendView {
  std::string title, mode, layout;
  std::vector<TrendLimit> limits;
  std::optional<ArgbColor> background;
  std::optional<ArgbColor> backdrop;  // what shows through a chart without a background (the form's)
  double time_span = 600;
  bool show_legend = true, show_grid = true, show_axes = true, design = false;
};
// The settings of one drawing from the control's properties. The layout is the control's own
// text only: an unset layout is the empty text, which the chart reads as automatic lanes.
TrendView trend_view_settings(const ControlNode& node, const Catalog& catalog, bool design);
// The chart itself (header, axes, series, limits, readout) into the box; the layout it drew.
std::optional<TrendDrawRecord> draw_trend(DrawContext& ctx, const ChildRect& box, const TrendState& state,
                                          const TrendView& view, double now, double tz_offset);

TrendState trend_state_new();
// The chart in the rectangle, clipped to it, over the background colour when that is not fully
// transparent; below 40 × 30 nothing is drawn. The state's cached layout becomes what was drawn.
void draw_trend_control(DrawContext& ctx, const ChildRect& rect, TrendState& state, const TrendView& view,
                        double now, double tz_offset);
void trend_state_drop(TrendState&& state);

// Where an image of iw × ih shows in the box: its natural size at the corner (cut to the box),
// the largest centred copy that keeps its aspect, or the whole box.
ChildRect image_fit_rect(const ChildRect& box, float iw, float ih, bool stretch, bool keep_aspect);

// The theme's accent, else 0xFF2F5BEA without style settings, else the style's accent.
ArgbColor form_accent_color(const FormState& form);

// ---- the assistant's scene tools ---------------------------------------------------------------

// One element of a Scene3D's dump "items", with the control it came from.
struct SceneToolItem {
  std::string control;
  Json item;
};
// The items' "path" texts in order (items without a text path skipped).
std::vector<std::string> scene_item_paths(std::span<const SceneToolItem> items);
// The requested paths that no item carries, in request order.
std::vector<std::string> paths_without_item(std::span<const std::string> requested, std::span<const SceneToolItem> items);
// The requested paths that an item of that control carries, in request order.
std::vector<std::string> paths_on_control(std::span<const std::string> requested, std::span<const SceneToolItem> items,
                                          std::string_view control);

// ---- control helpers for the runtime -----------------------------------------------------------

// (trend_series_palette, the colours series take in turn, is in vesk-ui/trend.h.)
// The index of the series of exactly that name; a missing one is appended with the palette
// colour of its position.
uint32_t trend_series_find_or_add(TrendState& state, std::string_view name);

// Positional arguments of a host call, read leniently: a string's text (else ""), a number's
// value (else none), and that value as a 32-bit count (clamped, truncated; else 0).
std::string call_arg_text(std::span<const Json> args, uint32_t index);
std::optional<double> call_arg_f64(std::span<const Json> args, uint32_t index);
uint32_t call_arg_u32(std::span<const Json> args, uint32_t index);

// Appends each distinct non-empty command of the tree once, in the order of a depth-first walk
// (an item before its children); commands already in the list are not added again.
void menu_item_commands_collect(std::span<const MenuItem> items, std::vector<std::string>& commands);

}  // namespace vesk_ui
