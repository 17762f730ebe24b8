// Recipe documents: the revision's metadata, then one block per node, edge and SubModel,
// written with the `.fm` value forms and published once.
#include "veskai-core/recipe.h"

#include <sys/stat.h>

#include "file_io.h"
#include "fm_lines.h"
#include "number_text.h"
#include "overload.h"

namespace veskai_core {

using vesk_pal::fail;

namespace {

// The fields of an operation, one line each, at the node's field depth.
void kind_fields(FmLines& w, const OpKind& kind) {
  // Nodes are written at depth 1, so their fields sit one level below, at depth 2, the same depth
  // recipe_text uses for "op" and "layout_2d".
  constexpr int d = 2;
  // Both pooling operations carry the same two fields; sharing the writer keeps their names and
  // order identical.
  auto pool = [&](uint64_t kernel_size, uint64_t stride) {
    w.number("kernel_size", kernel_size, d);
    w.number("stride", stride, d);
  };
  // Overload resolution prefers a handler that names the exact type over the generic one at the
  // end. An operation type without its own handler therefore still compiles and writes no fields,
  // so a new operation with parameters needs a handler here or its values are left out of the
  // recipe.
  std::visit(Overload{
                 [&](const op::Input& o) { w.number("features", o.features, d); },
                 [&](const op::InputImage& o) {
                   w.number("channels", o.channels, d);
                   w.number("height", o.height, d);
                   w.number("width", o.width, d);
                 },
                 [&](const op::Linear& o) {
                   w.number("in_features", o.in_features, d);
                   w.number("out_features", o.out_features, d);
                 },
                 [&](const op::Conv2d& o) {
                   w.number("in_channels", o.in_channels, d);
                   w.number("out_channels", o.out_channels, d);
                   w.number("kernel_size", o.kernel_size, d);
                   w.number("stride", o.stride, d);
                   w.number("padding", o.padding, d);
                 },
                 [&](const op::MaxPool2d& o) { pool(o.kernel_size, o.stride); },
                 [&](const op::AvgPool2d& o) { pool(o.kernel_size, o.stride); },
                 [&](const op::Dropout& o) {
                   w.real("p", o.p, d);
                   w.number("seed", o.seed, d);
                 },
                 [&](const op::GaussianNoise& o) {
                   w.real("std", o.std, d);
                   w.number("seed", o.seed, d);
                 },
                 [&](const op::NeuronMask& o) {
                   w.real("ratio", o.ratio, d);
                   w.numbers("indices", o.indices, d);
                   w.number("seed", o.seed, d);
                 },
                 [&](const op::ActivationScale& o) {
                   w.real("factor", o.factor, d);
                   // An unset index leaves the line out altogether, so absence is what tells "no
                   // single neuron" from index 0.
                   if (o.neuron_index) w.number("neuron_index", *o.neuron_index, d);
                 },
                 [](const auto&) {},  // Output, Flatten, Relu, Sigmoid
             },
             kind);
}

}  // namespace

// Builds the whole document in memory and touches no file. Depth carries the nesting: 0 for the
// recipe header, 1 for its metadata and block headers, 2 for the fields inside a block. Nodes,
// edges and submodels keep the order of their vectors, so equal revisions give equal text.
std::string recipe_text(const RecipeRevision& rev) {
  FmLines w;
  w.header("Recipe", rev.rev_id, 0);
  w.number("schema_version", rev.schema_version, 1);
  w.text("model_id", rev.model_id, 1);
  // Optional values are dereferenced inside their own test; a revision without a parent gets no
  // parent_rev line.
  if (rev.parent_rev) w.text("parent_rev", *rev.parent_rev, 1);
  w.text("summary", rev.summary, 1);
  w.flag("requires_retrain", rev.requires_retrain, 1);
  w.list("invalidated_param_nodes", rev.invalidated_param_nodes, 1);
  for (const GraphNode& node : rev.nodes) {
    w.header("Node", node.id, 1);
    w.raw("op", op_recipe_name(node.kind), 2);
    kind_fields(w, node.kind);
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
  // take() is called on an rvalue, which gives up the writer's text; w must not be used
  // afterwards.
  return std::move(w).take();
}

// Refuses an occupied path in two places: the early lstat avoids building the text for nothing,
// and the result of write_file_once covers a path that became occupied after that check. Both
// report the same message, while other write errors pass through VESK_TRY unchanged.
Status write_recipe(const RecipeRevision& revision, const std::string& path) {
  std::string refusing = "refusing to overwrite immutable recipe " + path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return fail(refusing);  // anything, a dangling link too
  bool written = VESK_TRY(write_file_once(path, recipe_text(revision)));
  if (!written) return fail(refusing);
  return {};
}

}  // namespace veskai_core
