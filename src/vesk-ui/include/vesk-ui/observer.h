// The layouts the 2D modes of an AIObserver share between drawing and pointer handling: the
// mix-graph boxes and links, the animation switch of the header, and the record lookup of the
// network view's traces. (The digit pad, revision rows and curve coordinates are
// views::digit_pad_layout, views::revision_rows_layout, views::chart_x and views::chart_y.)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-ui/form.h"
#include "vesk-ui/views.h"

namespace vesk_ui {

struct MixGraphBox {
  std::string key;  // the node id, or "submodel:" and the id of a folded submodel
  std::array<std::string, 3> lines;
  ChildRect rect;
  ArgbColor color = 0;
  bool submodel = false, marker = false;
};
struct MixGraphLink {
  std::string from, to;  // box keys
};
struct MixGraphLayout {
  std::vector<MixGraphBox> boxes;
  std::vector<MixGraphLink> links;
};
// Boxes in rows of up to floor((width − 36) / 118) columns (at least 2), every other row right
// to left; a folded submodel is one box standing for all its members.
MixGraphLayout mix_graph_layout(const ChildRect& rect, const AiModelState& graph);
// The indices of the boxes whose first line names a node of that submodel, in box order.
std::vector<size_t> mix_graph_submodel_boxes(const std::vector<MixGraphBox>& boxes, const AiModelState& graph,
                                             const AiGraphGroup& submodel);
// The header's animation switch: 88 × 22.
ChildRect animation_toggle_rect(const ChildRect& rect);

// Advances `it` to the next record named `name` and gives its payload; none at the end.
template <typename It>
auto find_record_by_name(It& it, It end, std::string_view name) -> std::optional<decltype(it->second)> {
  for (; it != end; ++it)
    if (it->first == name) return (it++)->second;
  return std::nullopt;
}

}  // namespace vesk_ui
