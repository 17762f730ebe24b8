// Building a form from its parsed definition (controls, literals, values blocks, the layout
// pass that gives every control the size its parent lays it out at, Region effect states) and
// the look-ups by name and path.
#include <charconv>

#include "util.h"
#include "vesk-fm/document.h"
#include "vesk-pal/text.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

using vesk_fm::FmLiteralKind;

// The node enters by its address and the two 32-bit sizes are packed into one word, width in the
// upper half. The final shift folds high bits into the low ones, which hash tables commonly use to
// pick a bucket.
size_t LayoutKeyHash::operator()(const LayoutKey& k) const {
  uint64_t h = reinterpret_cast<uintptr_t>(k.node) * 0x9E3779B97F4A7C15ull;
  h ^= (uint64_t{k.width_bits} << 32 | k.height_bits) * 0xBF58476D1CE4E5B9ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

// The match is exact and case-sensitive. Any other text gives None, which form_from_definition
// takes as a Region without an effect state.
RegionEffect region_effect_parse(std::string_view text) {
  if (text == "blink") return RegionEffect::Blink;
  if (text == "pulse") return RegionEffect::Pulse;
  if (text == "fade") return RegionEffect::Fade;
  if (text == "flow") return RegionEffect::Flow;
  return RegionEffect::None;
}

namespace {

// The text is a plain decimal integer (sign and digits only).
bool integer_syntax(std::string_view text) {
  // One sign at most is dropped: "-5" passes, "+-5" fails on its second sign, and a lone "+"
  // leaves nothing and is refused.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// An optional sign and decimal digits fitting a signed 64-bit integer; any other text stays
// text (hexadecimal and "$" literals therefore stay strings).
Json integer_literal(const std::string& text) {
  if (!integer_syntax(text)) return Json(text);
  std::string_view digits = text;
  // std::from_chars accepts a leading minus but not a plus, so "+12" would fail to parse without
  // this step.
  if (digits[0] == '+') digits.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // The digits are already checked, so this catches overflow: 9223372036854775807 becomes a
  // number, 9223372036854775808 stays text.
  if (ec != std::errc() || end != digits.data() + digits.size()) return Json(text);
  return Json(v);
}

}  // namespace

Json literal_to_json(const vesk_fm::FmLiteral& literal) {
  switch (literal.kind) {
    case FmLiteralKind::Null: return Json(nullptr);
    // Any text other than "true", in whatever letter case, gives false.
    case FmLiteralKind::Bool: return Json(vesk_pal::ascii_iequals(literal.text, "true"));
    case FmLiteralKind::Integer: return integer_literal(literal.text);
    case FmLiteralKind::Float: {
      // The reader files a decimal integer too long for 64 bits as a float; it is an integer
      // literal that overflows, and so stays text.
      if (integer_syntax(literal.text)) return integer_literal(literal.text);
      auto v = detail::parse_f64(literal.text);
      // A float that cannot be parsed keeps its text instead of turning into zero or null.
      return v ? Json(*v) : Json(literal.text);
    }
    default: return Json(literal.text);
  }
}

// Turns nested items into an array that may mix strings and objects. A bare item A becomes "A";
// with a bare child B it becomes an object holding "A" under key_field and ["B"] under "children".
// The recursion passes the same key_field to each depth.
Json values_block_to_json(const std::vector<vesk_fm::FmItem>& items, std::string_view key_field) {
  Json out = Json::array();
  for (const vesk_fm::FmItem& item : items) {
    if (item.fields.empty() && item.children.empty()) {
      out.push_back(item.title);
      continue;
    }
    Json entry = Json::object();
    entry[std::string(key_field)] = item.title;
    // Fields whose value is a block are left out. A literal field named like key_field replaces
    // the title, and "children" is written last, so real children replace a field of that name.
    for (const vesk_fm::FmProperty& field : item.fields)
      if (field.value.is_literal()) entry[field.name] = literal_to_json(field.value.literal);
    if (!item.children.empty()) entry["children"] = values_block_to_json(item.children, key_field);
    out.push_back(std::move(entry));
  }
  return out;
}

// Builds a control and, by recursion, its whole subtree. The type alias is resolved first because
// property names and list keys are looked up by the resolved type, and the properties must be in
// place before the caret and size are read from them.
ControlNode build_control(const Catalog& catalog, std::string_view type_name,
                          std::string_view control_name, const vesk_fm::FmBody& block,
                          uint64_t line) {
  ControlNode node;
  node.type_name = catalog.resolve_alias(type_name);
  node.name = std::string(control_name);
  node.line = line;
  for (const vesk_fm::FmProperty& p : block.properties) {
    // A property the catalog does not know keeps the name it was written with.
    std::string name = catalog.canonical_property_name(node.type_name, p.name).value_or(p.name);
    Json value = p.value.is_block()
                     ? values_block_to_json(p.value.items, catalog.list_key_field(node.type_name, name))
                     : literal_to_json(p.value.literal);
    // Two spellings of one property end up under the same canonical name, and the later one wins.
    node.props.insert_or_assign(std::move(name), std::move(value));
  }
  const bool form = node.type_name == "Form";
  // Skipping these keeps them out of the children, so they take no index in any ControlPath. The
  // test holds for the Form itself; deeper nodes of these kinds are built as controls.
  for (const vesk_fm::FmNode& child : block.children) {
    // A form's Property, Event and Method blocks declare its script members.
    if (form && (child.kind == "Property" || child.kind == "Event" || child.kind == "Method"))
      continue;
    node.children.push_back(build_control(catalog, child.kind, child.name, child.body, child.line + 1));
  }
  // Caret and anchor both start at the end of the text, so nothing is selected.
  node.caret = node.anchor = prop_text(node, "text").size();
  // A provisional size. form_from_definition later overwrites size for children that the layout
  // places, while designed_size keeps this value. The root keeps it as its size too, and the
  // layout pass starts from it.
  node.size = node.designed_size = control_effective_size(node, catalog);
  return node;
}

namespace {

// Lists parts and devices of a scene. A Group is searched but not listed itself, and the children
// of a Part or Device3D are not visited.
void list_scene_nodes(const ControlNode& node, std::vector<std::pair<std::string, std::string>>& out) {
  for (const ControlNode& child : node.children) {
    if (child.type_name == "Part" || child.type_name == "Device3D")
      out.emplace_back(child.name, child.type_name);
    else if (child.type_name == "Group")
      list_scene_nodes(child, out);
  }
}

// A parent is listed before its children. Below a Scene3D the walk changes to list_scene_nodes, so
// other kinds of node in a scene do not appear.
void list_controls_in(const ControlNode& node, std::vector<std::pair<std::string, std::string>>& out) {
  for (const ControlNode& child : node.children) {
    out.emplace_back(child.name, child.type_name);
    if (child.type_name == "Scene3D")
      list_scene_nodes(child, out);
    else
      list_controls_in(child, out);
  }
}

// Depth-first search in which the first match wins. The index is pushed before the test and popped
// on failure, so a hit leaves the full path in place and a miss leaves path as it came. The third
// child of the root's first child gives {0, 2}. Scenes are searched too, so parts can be found by
// name.
bool find_control_path_in(const ControlNode& node, std::string_view name, ControlPath& path) {
  for (size_t i = 0; i < node.children.size(); ++i) {
    path.push_back(i);
    if (node.children[i].name == name || find_control_path_in(node.children[i], name, path))
      return true;
    path.pop_back();
  }
  return false;
}

bool moving_kind(std::string_view type) {
  for (std::string_view k : {"Pipe", "Device", "Trend", "Region", "Scene3D", "AIObserver", "GameView2D", "GameView3D",
                             "RobotArm3D"})
    if (type == k) return true;
  return false;
}

// Pre-order like list_controls_in; a Scene3D's nodes are parts of its scene, never such controls.
void collect_moving(const ControlNode& node, ControlPath& path, std::vector<MovingControl>& out) {
  for (size_t i = 0; i < node.children.size(); ++i) {
    const ControlNode& child = node.children[i];
    path.push_back(i);
    // The entry takes its own copy of the path, as the shared one is popped again below.
    if (moving_kind(child.type_name)) out.push_back({path, child.name, child.type_name});
    if (child.type_name != "Scene3D") collect_moving(child, path, out);
    path.pop_back();
  }
}

// Whether every kept entry still names the control at its path and the form's own children are
// those the list was made from (the tree kept its shape).
bool moving_still_valid(const FormState& form, const MovingControls& kept) {
  // The kept address is compared but not dereferenced, so it may belong to storage that is already
  // gone. This cheap test comes before the walk along each kept path.
  if (kept.root_children != form.root.children.data() || kept.root_count != form.root.children.size()) return false;
  for (const MovingControl& m : kept.controls) {
    const ControlNode* node = &form.root;
    for (size_t i : m.path) {
      // The tree may have shrunk since the list was made, so a kept index is checked before use.
      if (i >= node->children.size()) return false;
      node = &node->children[i];
    }
    if (node->name != m.name || node->type_name != m.type) return false;
  }
  return true;
}

// Every control a frame-tick Region may name, found like form_list_controls walks.
void collect_regions(const ControlNode& node, std::vector<const ControlNode*>& out) {
  for (const ControlNode& child : node.children) {
    if (child.type_name == "Region") out.push_back(&child);
    if (child.type_name != "Scene3D") collect_regions(child, out);
  }
}

}  // namespace

// The steps depend on each other: the tree is built with provisional sizes, the layout pass
// replaces them from the root down, and the Region states are then read from the finished tree.
FormState form_from_definition(const Catalog& catalog, std::string_view form_name,
                               const vesk_fm::FmDocument& document,
                               std::optional<FormLayers> layers) {
  FormState form;
  form.name = std::string(form_name);
  std::string_view declared = document.root;
  // "Form Main" becomes "Main". Text without that prefix is kept whole, apart from the trimming.
  if (declared.starts_with("Form ")) declared.remove_prefix(5);
  form.declared_name = std::string(vesk_pal::trim_unicode(declared));
  form.root = build_control(catalog, "Form", form_name, document.body, 1);
  form.layers = std::move(layers);

  // Every control records the size its parent lays it out at.
  struct Step {
    ControlPath path;
    float width, height;
  };
  // Each step carries the size its control was given, so a parent's size is settled before its own
  // children are laid out.
  std::vector<Step> stack;
  stack.push_back({{}, form.root.size.width, form.root.size.height});
  while (!stack.empty()) {
    // The step is moved out before the pop, because the pushes below may reallocate the stack.
    Step step = std::move(stack.back());
    stack.pop_back();
    const std::vector<ChildRect> rects =
        layout_children(form, catalog, control_at_path(form, step.path), step.width, step.height);
    // Rectangle i is taken to belong to child i, and control_at_path_mut does not check the index,
    // so the layout must not return more rectangles than there are children.
    for (size_t i = 0; i < rects.size(); ++i) {
      ControlPath child_path = step.path;
      child_path.push_back(i);
      ControlNode& child = control_at_path_mut(form, child_path);
      float h = rects[i].height;
      // An Expander takes its own height when the layout gives none (NaN) or a smaller one. With
      // an own height of 120, a laid-out 30 becomes 120, while 200 stays 200. The result goes on
      // to the children's layout as well.
      if (child.type_name == "Expander") {
        const float own = prop_number(child, catalog, "height");
        if (std::isnan(h) || own > h) h = own;
      }
      child.size = {rects[i].width, h};
      stack.push_back({std::move(child_path), rects[i].width, h});
    }
  }

  std::vector<const ControlNode*> regions;
  collect_regions(form.root, regions);
  for (const ControlNode* region : regions) {
    RegionEffectState state;
    state.effect = region_effect_parse(prop_text_or_default(*region, catalog, "effect"));
    if (state.effect == RegionEffect::None) continue;
    // Keeps the period within 0.1 to 60: 0 becomes 0.1 and 90 becomes 60. std::fmax returns the
    // other operand for NaN, so a NaN period becomes 0.1.
    state.period = std::fmin(std::fmax(prop_number(*region, catalog, "period"), 0.1f), 60.0f);
    state.intensity = prop_number(*region, catalog, "intensity");
    // States are keyed by control name, so of two Regions sharing a name the later one's state
    // remains.
    form.region_effects[region->name] = state;
  }
  return form;
}

std::optional<ControlPath> find_control_path(const FormState& form, std::string_view name) {
  ControlPath path;
  // The empty path stands for the form itself. Its name is tested first and so wins over a child
  // with the same name.
  if (name == form.name) return path;
  if (find_control_path_in(form.root, name, path)) return path;
  return std::nullopt;
}

// Indexes are not checked: the path must come from this form in its present shape. An empty path
// gives the root.
const ControlNode& control_at_path(const FormState& form, const ControlPath& path) {
  const ControlNode* node = &form.root;
  for (size_t i : path) node = &node->children[i];
  return *node;
}

// As with control_at_path, the path must fit the tree. The reference ends its life when a children
// vector along the path reallocates.
ControlNode& control_at_path_mut(FormState& form, const ControlPath& path) {
  ControlNode* node = &form.root;
  for (size_t i : path) node = &node->children[i];
  return *node;
}

// The form itself is not in the list, since the walk begins with its children.
std::vector<std::pair<std::string, std::string>> form_list_controls(const FormState& form) {
  std::vector<std::pair<std::string, std::string>> out;
  list_controls_in(form.root, out);
  return out;
}

// The list is cached on the form and rebuilt when moving_still_valid rejects it. Callers hold it
// through a shared pointer, so a list already handed out outlives a rebuild.
std::shared_ptr<const std::vector<MovingControl>> form_moving_controls(const FormState& form) {
  if (!form.moving_controls || !moving_still_valid(form, *form.moving_controls)) {
    auto found = std::make_shared<MovingControls>();
    found->root_children = form.root.children.data();
    found->root_count = form.root.children.size();
    ControlPath path;
    collect_moving(form.root, path, found->controls);
    form.moving_controls = std::move(found);
  }
  // The aliasing constructor shares ownership of the whole MovingControls while pointing at its
  // controls member.
  return {form.moving_controls, &form.moving_controls->controls};
}

// Gives null when nothing has the focus. A stored focus path must still fit the tree, as it is
// followed unchecked.
const ControlNode* form_focused_control(const FormState& form) {
  return form.focus_path ? &control_at_path(form, *form.focus_path) : nullptr;
}

// A control counts as visible when it and every ancestor up to the form are visible. Unlike
// control_at_path, a path that no longer fits is tolerated and gives false.
bool control_path_visible(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  const ControlNode* node = &form.root;
  if (!prop_bool(*node, catalog, "visible")) return false;
  for (size_t i : path) {
    if (i >= node->children.size()) return false;
    node = &node->children[i];
    if (!prop_bool(*node, catalog, "visible")) return false;
  }
  return true;
}

bool form_wants_pointer(const FormState& form, const Catalog& catalog) {
  // The popup search runs last, when neither a capture nor an open menu has settled the answer.
  return form.capture_path || form.open_menu || !open_popup_paths(form, catalog).empty();
}

std::optional<Json> form_get_object_prop(const FormState& form, const Catalog& catalog,
                                         std::string_view object, std::string_view property) {
  auto path = find_control_path(form, object);
  if (!path) return std::nullopt;
  const ControlNode& node = control_at_path(form, *path);
  // A value resolved on the control itself comes before anything a built scene holds for it.
  if (const Json* v = prop_resolved(node, catalog, property)) return *v;
  if (node.type_name == "Part" || node.type_name == "Device3D") {
    for (const auto& [scene, built] : form.built_scenes) {
      auto n = built.node_props.find(object);
      // A scene that lacks the object or the property does not end the search; the first one
      // holding both supplies the value.
      if (n == built.node_props.end()) continue;
      auto p = n->second.find(property);
      if (p != n->second.end()) return p->second;
    }
  }
  return std::nullopt;
}

// Copies what defines a control, down through its children. State such as size, caret and anchor
// is left behind, so a control rebuilt from the copy needs those set anew.
ControlDefinition control_subtree_copy(const ControlNode& node) {
  ControlDefinition d;
  d.type_name = node.type_name;
  d.name = node.name;
  d.props = node.props;
  d.line = node.line;
  d.children.reserve(node.children.size());
  for (const ControlNode& child : node.children) d.children.push_back(control_subtree_copy(child));
  return d;
}

std::string form_window_title(const FormState& form) {
  std::string title = prop_text(form.root, "title");
  // The fallback is the name from the definition's first line, not form.name.
  return title.empty() ? form.declared_name : title;
}

// Changes the first layer with this name and stops. An unknown name changes nothing and returns an
// error that quotes it.
vesk_pal::Status form_layer_set_visible(FormLayers& layers, std::string_view name, bool visible) {
  for (FormLayer& layer : layers.layers) {
    if (layer.name == name) {
      layer.visible = visible;
      return {};
    }
  }
  return vesk_pal::fail(vesk_pal::cat("未知图层：", name));
}

std::string json_text_or_empty(const Json* value) {
  if (!value) return {};
  return json_value_text(*value);
}

}  // namespace vesk_ui
