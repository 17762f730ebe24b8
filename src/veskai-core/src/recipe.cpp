// Recipe documents: the revision's metadata, then one block per node, edge and SubModel,
// written with the `.fm` value forms and published once.
#include "veskai-core/recipe.h"

#include <sys/stat.h>

#include "file_io.h"
#include "number_text.h"
#include "overload.h"
#include "vesk-fm/literal.h"
#include "vesk-fm/writer.h"

namespace veskai_core {

using vesk_fm::FmValue;
using vesk_pal::fail;

namespace {

class RecipeWriter {
 public:
  void header(std::string_view kind, std::string_view name, int depth) {
    indent(depth);
    out_.append(kind).append(" ").append(name).append(":\n");
  }
  void raw(std::string_view key, std::string_view value, int depth) {
    indent(depth);
    out_.append(key).append(" = ").append(value).append("\n");
  }
  void text(std::string_view key, std::string_view value, int depth) {
    raw(key, vesk_fm::fm_write_scalar(value), depth);
  }
  void number(std::string_view key, uint64_t value, int depth) {
    raw(key, std::to_string(value), depth);
  }
  void real(std::string_view key, float value, int depth) {
    raw(key, f32_plain_text(value), depth);
  }
  void flag(std::string_view key, bool value, int depth) {
    raw(key, value ? "true" : "false", depth);
  }
  void list(std::string_view key, std::vector<std::string> items, int depth) {
    std::vector<FmValue> values;
    for (std::string& item : items) values.push_back(FmValue::scalar(std::move(item)));
    raw(key, vesk_fm::fm_write_value(FmValue::list(std::move(values))), depth);
  }

  void kind_fields(const OpKind& kind) {
    constexpr int d = 2;
    std::visit(Overload{
                   [&](const op::Input& o) { number("features", o.features, d); },
                   [&](const op::InputImage& o) {
                     number("channels", o.channels, d);
                     number("height", o.height, d);
                     number("width", o.width, d);
                   },
                   [&](const op::Linear& o) {
                     number("in_features", o.in_features, d);
                     number("out_features", o.out_features, d);
                   },
                   [&](const op::Conv2d& o) {
                     number("in_channels", o.in_channels, d);
                     number("out_channels", o.out_channels, d);
                     number("kernel_size", o.kernel_size, d);
                     number("stride", o.stride, d);
                     number("padding", o.padding, d);
                   },
                   [&](const op::MaxPool2d& o) { pool(o.kernel_size, o.stride); },
                   [&](const op::AvgPool2d& o) { pool(o.kernel_size, o.stride); },
                   [&](const op::Dropout& o) {
                     real("p", o.p, d);
                     number("seed", o.seed, d);
                   },
                   [&](const op::GaussianNoise& o) {
                     real("std", o.std, d);
                     number("seed", o.seed, d);
                   },
                   [&](const op::NeuronMask& o) {
                     real("ratio", o.ratio, d);
                     std::vector<std::string> indices;
                     for (uint64_t i : o.indices) indices.push_back(std::to_string(i));
                     list("indices", std::move(indices), d);
                     number("seed", o.seed, d);
                   },
                   [&](const op::ActivationScale& o) {
                     real("factor", o.factor, d);
                     if (o.neuron_index) number("neuron_index", *o.neuron_index, d);
                   },
                   [](const auto&) {},  // Output, Flatten, Relu, Sigmoid
               },
               kind);
  }

  std::string take() && { return std::move(out_); }

 private:
  void indent(int depth) { out_.append(static_cast<size_t>(depth) * 4, ' '); }
  void pool(uint64_t kernel_size, uint64_t stride) {
    number("kernel_size", kernel_size, 2);
    number("stride", stride, 2);
  }
  std::string out_;
};

}  // namespace

std::string recipe_text(const RecipeRevision& rev) {
  RecipeWriter w;
  w.header("Recipe", rev.rev_id, 0);
  w.number("schema_version", rev.schema_version, 1);
  w.text("model_id", rev.model_id, 1);
  if (rev.parent_rev) w.text("parent_rev", *rev.parent_rev, 1);
  w.text("summary", rev.summary, 1);
  w.flag("requires_retrain", rev.requires_retrain, 1);
  w.list("invalidated_param_nodes", rev.invalidated_param_nodes, 1);
  for (const GraphNode& node : rev.nodes) {
    w.header("Node", node.id, 1);
    w.raw("op", op_recipe_name(node.kind), 2);
    w.kind_fields(node.kind);
    w.list("layout_2d", {f32_plain_text(node.layout_2d[0]), f32_plain_text(node.layout_2d[1])}, 2);
    if (node.submodel_group) w.text("submodel_group", *node.submodel_group, 2);
  }
  for (const GraphEdge& edge : rev.edges) {
    w.header("Edge", edge.id, 1);
    w.text("from_node", edge.from_node, 2);
    w.text("from_port", edge.from_port, 2);
    w.text("to_node", edge.to_node, 2);
    w.text("to_port", edge.to_port, 2);
  }
  for (const SubModel& group : rev.submodels) {
    w.header("SubModel", group.group_id, 1);
    w.text("label", group.label, 2);
    w.flag("folded", group.folded, 2);
  }
  return std::move(w).take();
}

Status write_recipe(const RecipeRevision& revision, const std::string& path) {
  std::string refusing = "refusing to overwrite immutable recipe " + path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return fail(refusing);  // anything, a dangling link too
  bool written = VESK_TRY(write_file_once(path, recipe_text(revision)));
  if (!written) return fail(refusing);
  return {};
}

}  // namespace veskai_core
