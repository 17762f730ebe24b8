// The mix-graph layout of an AIObserver and the header switch: shared by the face, which draws
// them, and the pointer handler, which selects by the boxes' keys.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "vesk-ui/observer.h"

namespace vesk_ui {

// Places the nodes of a graph as boxes on a grid that runs back and forth inside the given
// rectangle, and turns edges into links between box keys. Members of a collapsed group share one
// box, and the map from node id to box key, filled in the same pass, lets edges find it. Grid size
// is worked out only after folding, because it depends on the number of boxes left. The other two
// functions find the boxes of one submodel and place the header switch.
MixGraphLayout mix_graph_layout(const ChildRect& rect, const AiModelState& graph) {
  std::map<std::string, const AiGraphGroup*, std::less<>> folded;
  for (const AiGraphGroup& g : graph.groups)
    if (g.collapsed) folded[g.id] = &g;
  MixGraphLayout out;
  std::map<std::string, std::string, std::less<>> key_of;
  std::set<std::string, std::less<>> boxed;
  for (const AiGraphNode& n : graph.nodes) {
    auto f = n.group ? folded.find(*n.group) : folded.end();
    if (f != folded.end()) {
      const std::string key = "submodel:" + f->first;
      // Recorded for each folded member, even when the box exists already; otherwise edges of
      // later members would be lost. The box takes the place of the first member met.
      key_of[n.id] = key;
      if (boxed.insert(f->first).second) {
        MixGraphBox b;
        b.key = key;
        b.lines = {key, "[+] " + f->second->label,
                   "SubModel · " + std::to_string(f->second->members) + " nodes (点击展开)"};
        b.color = 0xFF8B5CF6;
        b.submodel = true;
        out.boxes.push_back(std::move(b));
      }
      continue;
    }
    key_of[n.id] = n.id;
    MixGraphBox b;
    b.key = n.id;
    b.lines = {n.id, n.op, n.title};
    b.marker = n.intervened;
    b.color = n.intervened                          ? 0xFFFB923C
              : n.op == "input" || n.op == "output" ? 0xFF10B981
              : n.op == "hook"                      ? 0xFFEC4899
                                                    : 0xFF38BDF8;
    out.boxes.push_back(std::move(b));
  }
  // Counts at least one box, so an empty graph cannot make the column count 0 and divide by it
  // below.
  const size_t n = std::max<size_t>(out.boxes.size(), 1);
  const float u = std::max(rect.width - 36, 80.0f);
  // A width of 400 gives u = 364 and 3 columns, each (364 - 44) / 3, about 107 wide. Results under
  // 3 become 2, and there are no more columns than boxes.
  size_t c = static_cast<size_t>(std::max(std::floor(u / 118), 0.0f));
  if (c < 3) c = 2;
  c = std::min(c, n);
  const size_t r = (n + c - 1) / c;
  const float fc = static_cast<float>(c), fr = static_cast<float>(r);
  const float w = std::clamp((u - 22 * (fc - 1)) / fc, 84.0f, 148.0f);
  // Centres the rows in the height left after 74, or starts them 40 below the top when they don't
  // fit. Height 400 with 2 rows leaves 190, so y0 is top + 135. The row pitch of 82 below is 54 of
  // box plus 28 of gap.
  const float y0 = std::max(rect.height - 74 - 28 * (fr - 1) - 54 * fr, 0.0f) / 2 + rect.top + 40;
  for (size_t j = 0; j < out.boxes.size(); ++j) {
    const size_t row = j / c, i = j % c;
    // Odd rows run right to left: with 3 columns box 3 lands in column 2, right under box 2, so
    // neighbours in order stay adjacent.
    const size_t column = row % 2 == 0 ? i : c - 1 - i;
    out.boxes[j].rect = {rect.left + 18 + static_cast<float>(column) * (w + 22), y0 + 82 * static_cast<float>(row), w, 54};
  }
  for (const auto& [from, to] : graph.edges) {
    auto a = key_of.find(from), b = key_of.find(to);
    // Drops edges with an unknown end and those whose ends share a box, such as edges inside a
    // folded submodel. Parallel links are kept.
    if (a != key_of.end() && b != key_of.end() && a->second != b->second) out.links.push_back({a->second, b->second});
  }
  return out;
}

// Returns indexes into `boxes`, matching the first line of a box against node ids. A folded box
// starts with its "submodel:" key there, not with a member's id, so call this with the group
// unfolded to get its members.
std::vector<size_t> mix_graph_submodel_boxes(const std::vector<MixGraphBox>& boxes, const AiModelState& graph,
                                             const AiGraphGroup& submodel) {
  std::vector<size_t> out;
  for (size_t i = 0; i < boxes.size(); ++i) {
    auto node = std::find_if(graph.nodes.begin(), graph.nodes.end(),
                             [&](const AiGraphNode& n) { return n.id == boxes[i].lines[0]; });
    if (node != graph.nodes.end() && node->group == submodel.id) out.push_back(i);
  }
  return out;
}

ChildRect animation_toggle_rect(const ChildRect& rect) {
  // For a width of 300 the clamp gives 148, so the switch starts 50 from the left edge.
  return {rect.left + rect.width - std::clamp(rect.width - 20, 80.0f, 148.0f) - 102, rect.top + 8, 88, 22};
}

}  // namespace vesk_ui
