// Reading graphs and edits from JSON: every field checked, unknown fields refused, so that a
// typo in a test file is an error instead of a default.
#include "graph_json.h"

#include <cmath>
#include <set>

#include "vesk-pal/text.h"

namespace tolva_ai {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// The fields of one JSON object, read by name; `done` refuses the ones nobody asked for.
class Fields {
 public:
  // The object is kept by reference, so it must outlive this reader. The second argument is the
  // word that opens the error texts, as in "edge: missing field 'id'".
  Fields(const Json& j, std::string what) : j_(j), what_(std::move(what)) {}

  // Run before the reads. On a value that is not an object, find simply reports nothing found, and
  // a number in place of a node would be called a missing field.
  Status check_object() const {
    if (!j_.is_object()) return fail(cat(what_, ": expected an object"));
    return {};
  }

  // The name is recorded even when the field is absent, so asking is what makes a field known to
  // done. An explicit null counts as absent: "submodel_group": null reads like no submodel_group.
  // The pointer leads into the JSON object and lives no longer than it.
  const Json* find(const char* name) {
    seen_.insert(name);
    auto it = j_.find(name);
    return it == j_.end() || it->is_null() ? nullptr : &*it;
  }

  Result<const Json*> need(const char* name) {
    const Json* v = find(name);
    if (!v) return fail(cat(what_, ": missing field '", name, "'"));
    return v;
  }

  Result<std::string> text(const char* name) {
    const Json* v = VESK_TRY(need(name));
    if (!v->is_string()) return fail(cat(what_, ": '", name, "' must be a string"));
    return v->get<std::string>();
  }
  // The fallback covers an absent or null field. A value of the wrong type is still an error, so
  // "label": 5 is refused and not replaced by "".
  Result<std::string> text_or(const char* name, const char* fallback) {
    if (!find(name)) return std::string(fallback);
    return text(name);
  }

  Result<uint64_t> size(const char* name) { return as_size(*VESK_TRY(need(name)), name); }
  // Absent or null gives an empty optional, while a present value must still pass as_size. A
  // negative index is therefore an error and not "no index".
  Result<std::optional<uint64_t>> optional_size(const char* name) {
    const Json* v = find(name);
    if (!v) return std::optional<uint64_t>();
    return std::optional<uint64_t>(VESK_TRY(as_size(*v, name)));
  }

  Result<float> real(const char* name) { return as_real(*VESK_TRY(need(name)), name); }

  Result<bool> flag(const char* name) {
    const Json* v = VESK_TRY(need(name));
    if (!v->is_boolean()) return fail(cat(what_, ": '", name, "' must be true or false"));
    return v->get<bool>();
  }

  Result<std::vector<uint64_t>> sizes(const char* name) {
    const Json* v = VESK_TRY(need(name));
    if (!v->is_array()) return fail(cat(what_, ": '", name, "' must be an array"));
    std::vector<uint64_t> out;
    for (const Json& item : *v) out.push_back(VESK_TRY(as_size(item, name)));
    return out;
  }

  Result<std::vector<std::string>> texts(const char* name) {
    const Json* v = VESK_TRY(need(name));
    if (!v->is_array()) return fail(cat(what_, ": '", name, "' must be an array"));
    std::vector<std::string> out;
    for (const Json& item : *v) {
      if (!item.is_string()) return fail(cat(what_, ": '", name, "' must hold strings"));
      out.push_back(item.get<std::string>());
    }
    return out;
  }

  // The size is tested before the two elements are indexed. Whole numbers are accepted too, so [3,
  // 4.5] gives 3 and 4.5.
  Result<std::array<float, 2>> pair(const char* name) {
    const Json* v = VESK_TRY(need(name));
    if (!v->is_array() || v->size() != 2)
      return fail(cat(what_, ": '", name, "' must be an array of 2 numbers"));
    return std::array<float, 2>{VESK_TRY(as_real((*v)[0], name)), VESK_TRY(as_real((*v)[1], name))};
  }

  // Must come after the last read, since a field is known once some read has asked for it. With
  // {"op": "Relu", "p": 0.5} only "op" was asked for, and the result is "kind: unknown field 'p'".
  // Calling it earlier would refuse valid fields.
  Status done() const {
    for (const auto& item : j_.items())
      if (!seen_.contains(item.key()))
        return fail(cat(what_, ": unknown field '", item.key(), "'"));
    return {};
  }

  const std::string& what() const { return what_; }

 private:
  // Goes by the stored number type and not by the value: -1 is a signed integer and 3.0 a
  // floating-point number, so both are refused although 3.0 is whole.
  Result<uint64_t> as_size(const Json& v, const char* name) const {
    if (v.is_number_unsigned()) return v.get<uint64_t>();
    return fail(cat(what_, ": '", name, "' must be a non-negative integer"));
  }
  // Any JSON number will do, whole or not. It is read as a double and then rounded to the nearest
  // float, so 16777217 becomes 16777216.
  Result<float> as_real(const Json& v, const char* name) const {
    if (!v.is_number()) return fail(cat(what_, ": '", name, "' must be a number"));
    return static_cast<float>(v.get<double>());
  }

  const Json& j_;
  std::string what_;
  // Names asked for so far, found or not; done compares the object's keys with these.
  std::set<std::string> seen_;
};

// The "op" text picks the branch, and the branch decides which further fields are asked for. Names
// match exactly, so "relu" is an unknown op. Values are checked for presence and type, not for
// range: a kernel_size of 0 is read as given.
Result<OpKind> kind_from_json(const Json& j) {
  Fields f(j, "kind");
  VESK_TRY(f.check_object());
  std::string op = VESK_TRY(f.text("op"));
  OpKind kind;
  if (op == "Input") {
    kind = op::Input{VESK_TRY(f.size("features"))};
  } else if (op == "InputImage") {
    // Elements in braces are evaluated left to right, so when several fields are missing the error
    // names the first in this order, here "channels".
    kind = op::InputImage{VESK_TRY(f.size("channels")), VESK_TRY(f.size("height")),
                          VESK_TRY(f.size("width"))};
  } else if (op == "Output") {
    kind = op::Output{};
  } else if (op == "Linear") {
    kind = op::Linear{VESK_TRY(f.size("in_features")), VESK_TRY(f.size("out_features"))};
  } else if (op == "Conv2d") {
    // Trying inside the braces works for this operation because its members are plain integers: an
    // early return leaves no destructor to skip. A member that owns memory needs the locals used
    // for NeuronMask.
    kind = op::Conv2d{VESK_TRY(f.size("in_channels")), VESK_TRY(f.size("out_channels")),
                      VESK_TRY(f.size("kernel_size")), VESK_TRY(f.size("stride")),
                      VESK_TRY(f.size("padding"))};
  } else if (op == "MaxPool2d") {
    kind = op::MaxPool2d{VESK_TRY(f.size("kernel_size")), VESK_TRY(f.size("stride"))};
  } else if (op == "AvgPool2d") {
    kind = op::AvgPool2d{VESK_TRY(f.size("kernel_size")), VESK_TRY(f.size("stride"))};
  } else if (op == "Flatten") {
    kind = op::Flatten{};
  } else if (op == "Dropout") {
    kind = op::Dropout{VESK_TRY(f.real("p")), VESK_TRY(f.size("seed"))};
  } else if (op == "Relu") {
    kind = op::Relu{};
  } else if (op == "Sigmoid") {
    kind = op::Sigmoid{};
  } else if (op == "GaussianNoise") {
    kind = op::GaussianNoise{VESK_TRY(f.real("std")), VESK_TRY(f.size("seed"))};
  } else if (op == "NeuronMask") {
    // Fields go into locals first: a failing VESK_TRY inside the braces would leak the list.
    const auto ratio = VESK_TRY(f.real("ratio"));
    auto indices = VESK_TRY(f.sizes("indices"));
    const auto seed = VESK_TRY(f.size("seed"));
    kind = op::NeuronMask{ratio, std::move(indices), seed};
  } else if (op == "ActivationScale") {
    kind =
        op::ActivationScale{VESK_TRY(f.real("factor")), VESK_TRY(f.optional_size("neuron_index"))};
  } else {
    return fail(cat("kind: unknown op '", op, "'"));
  }
  // Stands after the branches because the set of known fields depends on the op that was read.
  VESK_TRY(f.done());
  return kind;
}

Result<GraphNode> node_from_json(const Json& j) {
  Fields f(j, "node");
  VESK_TRY(f.check_object());
  GraphNode node;
  node.id = VESK_TRY(f.text("id"));
  // The nested object gets a Fields of its own, so its names are recorded apart from the node's.
  // Its errors start with "kind:" and not with "node:".
  node.kind = VESK_TRY(kind_from_json(*VESK_TRY(f.need("kind"))));
  // Asking with find first leaves the member at the value GraphNode gives it when the field is
  // absent or null. The second lookup inside pair does the type check.
  if (f.find("layout_2d")) node.layout_2d = VESK_TRY(f.pair("layout_2d"));
  if (f.find("submodel_group")) node.submodel_group = VESK_TRY(f.text("submodel_group"));
  VESK_TRY(f.done());
  return node;
}

Result<GraphEdge> edge_from_json(const Json& j) {
  Fields f(j, "edge");
  VESK_TRY(f.check_object());
  GraphEdge edge;
  edge.id = VESK_TRY(f.text("id"));
  edge.from_node = VESK_TRY(f.text("from_node"));
  // A short edge {"id": "e1", "from_node": "a", "to_node": "b"} thus runs from port "out" of a to
  // port "in" of b.
  edge.from_port = VESK_TRY(f.text_or("from_port", "out"));
  edge.to_node = VESK_TRY(f.text("to_node"));
  edge.to_port = VESK_TRY(f.text_or("to_port", "in"));
  VESK_TRY(f.done());
  return edge;
}

Result<SubModel> submodel_from_json(const Json& j) {
  Fields f(j, "submodel");
  VESK_TRY(f.check_object());
  SubModel group;
  group.group_id = VESK_TRY(f.text("group_id"));
  group.label = VESK_TRY(f.text_or("label", ""));
  if (f.find("folded")) group.folded = VESK_TRY(f.flag("folded"));
  VESK_TRY(f.done());
  return group;
}

// Reads an array by handing its elements, in order, to item, which returns a Result of T. The
// caller's Fields is taken by reference so that the name is recorded there and its done accepts
// it. An absent or null array gives an empty list; the first element that fails ends the whole
// read.
template <class T, class F>
Result<std::vector<T>> list_from_json(Fields& f, const char* name, F item) {
  std::vector<T> out;
  const Json* v = f.find(name);
  if (!v) return out;
  if (!v->is_array()) return fail(cat(f.what(), ": '", name, "' must be an array"));
  for (const Json& x : *v) out.push_back(VESK_TRY(item(x)));
  return out;
}

}  // namespace

// No field is required: {} reads as a graph with the model id "model" and three empty lists. Links
// between the lists, such as an edge naming a node, are not looked at here.
Result<ModelGraph> graph_from_json(const Json& j) {
  Fields f(j, "graph");
  VESK_TRY(f.check_object());
  ModelGraph g;
  if (f.find("schema_version")) {
    uint64_t version = VESK_TRY(f.size("schema_version"));
    // Without this bound the cast below would wrap: 4294967297 would silently become version 1.
    if (version > UINT32_MAX) return fail("graph: 'schema_version' is too large");
    g.schema_version = static_cast<uint32_t>(version);
  }
  g.model_id = VESK_TRY(f.text_or("model_id", "model"));
  g.nodes = VESK_TRY(list_from_json<GraphNode>(f, "nodes", node_from_json));
  g.edges = VESK_TRY(list_from_json<GraphEdge>(f, "edges", edge_from_json));
  g.submodels = VESK_TRY(list_from_json<SubModel>(f, "submodels", submodel_from_json));
  VESK_TRY(f.done());
  return g;
}

// "edit" picks the variant, and each branch asks for that variant's fields before done refuses the
// rest. Ids are read as plain text; no graph is at hand here to look them up in.
Result<GraphEdit> edit_from_json(const Json& j) {
  Fields f(j, "edit");
  VESK_TRY(f.check_object());
  std::string name = VESK_TRY(f.text("edit"));
  GraphEdit e;
  // Each field is taken into a local before the edit is built: a failing VESK_TRY inside the
  // braces would skip the destructors of the texts already made there.
  if (name == "InsertOnEdge") {
    std::string edge = VESK_TRY(f.text("edge_id"));
    // The new node passes through the same reader as a node of a graph file, with the same
    // defaults and the same refusal of unknown fields.
    GraphNode node = VESK_TRY(node_from_json(*VESK_TRY(f.need("new_node"))));
    std::string new_edge = VESK_TRY(f.text("new_edge_id"));
    e = edit::InsertOnEdge{std::move(edge), std::move(node), std::move(new_edge)};
  } else if (name == "ReplaceOp") {
    std::string id = VESK_TRY(f.text("node_id"));
    OpKind kind = VESK_TRY(kind_from_json(*VESK_TRY(f.need("new_kind"))));
    e = edit::ReplaceOp{std::move(id), std::move(kind)};
  } else if (name == "RemovePassThrough") {
    // A single text can be tried inside the braces, as no earlier member exists yet that an early
    // return could lose.
    e = edit::RemovePassThrough{VESK_TRY(f.text("node_id"))};
  } else if (name == "ShapeLinearWidth") {
    std::string id = VESK_TRY(f.text("node_id"));
    const auto width = VESK_TRY(f.size("new_out_features"));
    e = edit::ShapeLinearWidth{std::move(id), width};
  } else if (name == "MoveLayout") {
    std::string id = VESK_TRY(f.text("node_id"));
    const auto pos = VESK_TRY(f.pair("pos"));
    e = edit::MoveLayout{std::move(id), pos};
  } else if (name == "AddEdge") {
    e = edit::AddEdge{VESK_TRY(edge_from_json(*VESK_TRY(f.need("edge"))))};
  } else if (name == "GroupSubModel") {
    std::string id = VESK_TRY(f.text("group_id"));
    std::string label = VESK_TRY(f.text_or("label", ""));
    auto nodes = VESK_TRY(f.texts("node_ids"));
    e = edit::GroupSubModel{std::move(id), std::move(label), std::move(nodes)};
  } else if (name == "UngroupSubModel") {
    e = edit::UngroupSubModel{VESK_TRY(f.text("group_id"))};
  } else if (name == "SetSubModelFolded") {
    std::string id = VESK_TRY(f.text("group_id"));
    const bool folded = VESK_TRY(f.flag("folded"));
    e = edit::SetSubModelFolded{std::move(id), folded};
  } else {
    return fail(cat("edit: unknown edit '", name, "'"));
  }
  VESK_TRY(f.done());
  return e;
}

nlohmann::ordered_json check_to_json(const GraphCheck& check) {
  // Made as an object, and the dimensions below as arrays, because a default JSON value is null:
  // with nothing to add, the output is {} or [] and not null.
  nlohmann::ordered_json shapes = nlohmann::ordered_json::object();
  for (const auto& [id, shape] : check.shapes) {
    nlohmann::ordered_json dims = nlohmann::ordered_json::array();
    // A dimension without a value is printed as null and keeps its place, so an unset first
    // dimension followed by 784 gives [null, 784].
    for (const auto& d : shape.dims) dims.push_back(d ? nlohmann::ordered_json(*d) : nullptr);
    shapes[id] = std::move(dims);
  }
  return {
      {"order", check.order}, {"shapes", std::move(shapes)}, {"param_count", check.param_count}};
}

}  // namespace tolva_ai
