// Loading and validation of the component catalogue text, and the process-wide catalogue.
//
// The load runs in fixed steps (enums, models, types, aliases, then the cross checks) and stops
// at the first failure; every message is prefixed with the file name. Line numbers come from a
// table of declaration lines that lives only for the load.
#include <array>
#include <mutex>
#include <set>
#include <unordered_map>

#include "embedded.h"
#include "fatal_error.h"
#include "vesk-fm/document.h"
#include "vesk-fm/strict.h"
#include "vesk-metadata/catalog.h"
#include "vesk-metadata/value_checks.h"
#include "vesk-pal/text.h"

namespace vesk_metadata {

namespace {

using vesk_fm::Fields;
using vesk_fm::FmNode;
using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;
using vesk_pal::Status;

// Turns catalogue text into a ComponentCatalog and publishes one shared instance of it. The read_
// functions copy each parsed block into a LoadState and judge it on its own, so a block may name a
// type, enum or model that is declared further down. References between blocks are settled by the
// check_ functions, which need the type map complete and find their line numbers in the side
// tables of LoadState. Errors travel upwards as Status or Result values; only build_catalog, which
// loads the embedded text, turns a failure into the end of the process.
constexpr std::array<std::string_view, 7> kCategories = {"Core",       "Standard", "Data", "Comm",
                                                         "Industrial", "AI",       "Game"};

std::string line_prefix(size_t line_1based) {
  return cat("第 ", line_1based, " 行：");
}
size_t line_of(const FmNode& node) {
  return node.line + 1;
}

// Child blocks are not allowed inside these blocks.
Status no_children(const FmNode& node, std::string_view context) {
  VESK_TRY(vesk_fm::fields_check_children(node.body.children, context, {}));
  return {};
}

// Keeps the relative order of the input. The pointers are borrowed from the parsed document, which
// has to outlive the returned list.
std::vector<const FmNode*> children_of_kind(const std::vector<const FmNode*>& nodes,
                                            std::string_view kind) {
  std::vector<const FmNode*> out;
  for (const FmNode* n : nodes) {
    if (n->kind == kind) out.push_back(n);
  }
  return out;
}

// The 1-based declaration lines of a Type block and of its Property blocks, for the checks
// that run after every block has been read.
struct TypeLines {
  size_t block = 0;
  // Entry i belongs to properties[i] of the same ComponentType. read_type appends to both lists in
  // one branch, and check_type indexes them together, so neither may be filtered or sorted alone.
  std::vector<size_t> properties;
};

// Everything the readers hand on to the checks. Only `catalog` leaves the load; the line tables
// are keyed by the names used in the catalogue, and the checks fetch them with at(), so a reader
// that stores a type or model must store its lines too.
struct LoadState {
  ComponentCatalog catalog;
  std::vector<ComponentType> types;  // text order, moved into the map before the checks
  std::unordered_map<std::string, TypeLines> type_lines;
  std::vector<std::pair<std::string, size_t>> alias_lines;           // text order
  std::unordered_map<std::string, std::vector<size_t>> field_lines;  // model -> field lines
};

Status read_enum(LoadState& st, const FmNode& node) {
  std::string context = cat("Enum ", node.name);
  Fields fields = VESK_TRY(Fields::of(node.body, context, {"values"}));
  VESK_TRY(no_children(node, context));
  std::vector<std::string> values = VESK_TRY(vesk_fm::fields_list(fields, "values"));
  if (values.empty()) {
    return fail(cat(line_prefix(line_of(node)), "Enum ", node.name, " 没有 values"));
  }
  // Holds views into the strings of `values`, which stay untouched until the loop is done. For [a,
  // b, a] the third insert reports false and the load fails.
  std::set<std::string_view> seen;
  for (const std::string& v : values) {
    if (!seen.insert(v).second) {
      return fail(cat(line_prefix(line_of(node)), "Enum ", node.name, " 的 ", v, " 写了两次"));
    }
  }
  st.catalog.enums[node.name] = std::move(values);
  return {};
}

Status read_model(LoadState& st, const FmNode& node) {
  std::string context = cat("Model ", node.name);
  Fields fields = VESK_TRY(
      Fields::of(node.body, context, {"zh", "entry_zh", "entry_prefix", "title_key", "children"}));
  std::vector<const FmNode*> kids =
      VESK_TRY(vesk_fm::fields_check_children(node.body.children, context, {"Field"}));
  ModelDef model;
  model.name = node.name;
  model.zh = VESK_TRY(vesk_fm::fields_text(fields, "zh"));
  model.entry_zh = VESK_TRY(vesk_fm::fields_text(fields, "entry_zh"));
  model.entry_prefix = VESK_TRY(vesk_fm::fields_text(fields, "entry_prefix"));
  model.title_key = VESK_TRY(vesk_fm::fields_text(fields, "title_key"));
  model.children = VESK_TRY(vesk_fm::fields_bool(fields, "children", false));
  // Indexing creates the entry even for a model without any Field. check_models calls at() for
  // each model, which would throw if the entry were missing.
  std::vector<size_t>& lines = st.field_lines[node.name];
  for (const FmNode* f : kids) {
    std::string fcontext = cat("Model ", node.name, " 的 Field ", f->name);
    Fields ff = VESK_TRY(Fields::of(f->body, fcontext, {"zh", "type", "default", "required"}));
    VESK_TRY(no_children(*f, fcontext));
    FieldDef field;
    field.name = f->name;
    field.zh = VESK_TRY(vesk_fm::fields_text(ff, "zh"));
    field.type = VESK_TRY(vesk_fm::fields_text(ff, "type"));
    // A missing default is stored as empty text, which check_models reads as "no default" and
    // skips. A Property is stricter: read_property refuses a missing default.
    field.default_value = VESK_TRY(vesk_fm::fields_raw_text(ff, "default")).value_or("");
    field.required = VESK_TRY(vesk_fm::fields_bool(ff, "required", false));
    model.fields.push_back(std::move(field));
    lines.push_back(line_of(*f));
  }
  st.catalog.models[node.name] = std::move(model);
  return {};
}

// visible_when = {property: [value, ...], ...}
Status read_visible_when(const Fields& fields, const std::string& context, PropertyDef& prop) {
  std::optional<vesk_fm::FmValue> value =
      VESK_TRY(vesk_fm::fields_collection(fields, "visible_when"));
  // Without the key the map stays empty, so check_type has no condition to verify for this
  // property.
  if (!value) return {};
  if (!value->is_map()) {
    return fail(cat(line_prefix(*vesk_fm::fields_line(fields, "visible_when")), context,
                    " 的 visible_when 要写成 {属性: [值, …]}"));
  }
  for (const vesk_fm::FmMapEntry& entry : value->entries) {
    std::string label = cat(context, " 的 visible_when.", entry.key);
    if (!entry.value.is_list()) return fail(cat(label, " 要写成列表，比如 [a, b]"));
    std::vector<std::string> words;
    // The words are kept as plain text, because the property named by the key may not have been
    // read yet. {Kind: [a, b]} is stored as visible_when["Kind"] = {"a", "b"}, and check_type
    // later tests both words against the type of Kind.
    for (const vesk_fm::FmValue& item : entry.value.items) {
      if (!item.is_scalar()) return fail(cat(label, " 只能是一列词，比如 [a, b]"));
      words.push_back(item.text);
    }
    prop.visible_when[entry.key] = std::move(words);
  }
  return {};
}

// Reads one Property block without looking at other blocks. Whether the type name exists and
// whether the default fits it is decided in check_type, once enums, models and types are all
// known.
Result<PropertyDef> read_property(const std::string& type_name, const FmNode& node) {
  std::string context = cat("Type ", type_name, " 的 Property ", node.name);
  Fields fields =
      VESK_TRY(Fields::of(node.body, context,
                          {"zh", "type", "default", "category", "bindable", "writable", "serialize",
                           "aliases", "advanced", "checked_write", "visible_when"}));
  VESK_TRY(no_children(node, context));
  PropertyDef prop;
  prop.name = node.name;
  VESK_TRY(read_visible_when(fields, context, prop));
  prop.zh = VESK_TRY(vesk_fm::fields_text(fields, "zh"));
  prop.type = VESK_TRY(vesk_fm::fields_text(fields, "type"));
  std::optional<std::string> def = VESK_TRY(vesk_fm::fields_raw_text(fields, "default"));
  if (!def) return fail(cat(line_prefix(line_of(node)), context, " 缺少 default"));
  prop.default_value = std::move(*def);
  prop.category = VESK_TRY(vesk_fm::fields_opt_text(fields, "category")).value_or("");
  // The last argument is the value of an omitted flag. A property that writes none of them is
  // writable and serialized, but not bindable, advanced or checked_write.
  prop.bindable = VESK_TRY(vesk_fm::fields_bool(fields, "bindable", false));
  prop.writable = VESK_TRY(vesk_fm::fields_bool(fields, "writable", true));
  prop.serialize = VESK_TRY(vesk_fm::fields_bool(fields, "serialize", true));
  prop.aliases = VESK_TRY(vesk_fm::fields_list(fields, "aliases"));
  prop.advanced = VESK_TRY(vesk_fm::fields_bool(fields, "advanced", false));
  prop.checked_write = VESK_TRY(vesk_fm::fields_bool(fields, "checked_write", false));
  return prop;
}

// interval_ms: an integer literal of at least 0 (decimal, or hexadecimal without a sign).
std::optional<uint64_t> non_negative_integer(const vesk_fm::FmProperty& entry) {
  if (entry.value.kind() != vesk_fm::FmLiteralKind::Integer) return std::nullopt;
  std::string_view t = entry.value.text();
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  // Decimal is tried first, and a negative number is refused right here. Text that does not parse
  // as decimal goes on to the prefix tests below, and without a hexadecimal prefix it is refused
  // as well.
  if (auto v = vesk_pal::parse_i64(t)) {
    if (*v >= 0) return static_cast<uint64_t>(*v);
    return std::nullopt;
  }
  std::string_view hex = t;
  // substr(0, n) shortens itself to the text available, so these tests also hold for empty or
  // one-character text.
  if (hex.substr(0, 1) == "$") {
    hex.remove_prefix(1);
  } else if (hex.substr(0, 2) == "0x" || hex.substr(0, 2) == "0X") {
    hex.remove_prefix(2);
  } else {
    return std::nullopt;
  }
  // Sixteen hexadecimal digits fill exactly 64 bits, so the sum below cannot overflow. Leading
  // zeros count towards the limit, and a prefix with no digits after it is refused.
  if (hex.empty() || hex.size() > 16) return std::nullopt;
  uint64_t v = 0;
  for (char c : hex) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (d < 0) return std::nullopt;
    // For $1F, v goes from 0 to 1 and then to 1 * 16 + 15 = 31.
    v = v * 16 + static_cast<uint64_t>(d);
  }
  return v;
}

// Reads a Type block with its members in text order. The base is only noted here, since the block
// that declares it may come later in the text.
Status read_type(LoadState& st, const FmNode& node) {
  std::string context = cat("Type ", node.name);
  Fields fields = VESK_TRY(Fields::of(
      node.body, context, {"zh", "base", "category", "project_only", "palette", "checked_writes"}));
  ComponentType type;
  type.name = node.name;
  type.zh = VESK_TRY(vesk_fm::fields_text(fields, "zh"));
  type.base = VESK_TRY(vesk_fm::fields_opt_text(fields, "base"));
  type.category = VESK_TRY(vesk_fm::fields_opt_text(fields, "category")).value_or("");
  // An empty category means none was given and is accepted. Past this test the field must have
  // been written, which is what lets the error below dereference its line.
  if (!type.category.empty()) {
    bool known = false;
    for (std::string_view c : kCategories) known = known || c == type.category;
    if (!known) {
      std::vector<std::string> names(kCategories.begin(), kCategories.end());
      return fail(cat(line_prefix(*vesk_fm::fields_line(fields, "category")), context, " 的分类 ",
                      type.category, " 不认识（可以用：", vesk_pal::join(names, "、"), "）"));
    }
  }
  type.project_only = VESK_TRY(vesk_fm::fields_bool(fields, "project_only", false));
  type.palette = VESK_TRY(vesk_fm::fields_bool(fields, "palette", true));
  type.checked_writes = VESK_TRY(vesk_fm::fields_bool(fields, "checked_writes", false));

  TypeLines lines;
  lines.block = line_of(node);
  std::vector<const FmNode*> kids = VESK_TRY(vesk_fm::fields_check_children(
      node.body.children, context, {"Property", "Event", "Method", "Behavior"}));
  for (const FmNode* kid : kids) {
    if (kid->kind == "Property") {
      type.properties.push_back(VESK_TRY(read_property(node.name, *kid)));
      lines.properties.push_back(line_of(*kid));
    } else if (kid->kind == "Event") {
      std::string econtext = cat(context, " 的 Event ", kid->name);
      Fields ef = VESK_TRY(Fields::of(kid->body, econtext, {"zh"}));
      VESK_TRY(no_children(*kid, econtext));
      std::string zh = VESK_TRY(vesk_fm::fields_text(ef, "zh"));
      // Events are stored under their snake case name, unlike the other members, which keep the
      // name as written. Lookups by event name have to use the converted form.
      type.events.push_back({vesk_fm::event_name_to_snake_case(kid->name), std::move(zh)});
    } else if (kid->kind == "Method") {
      std::string mcontext = cat(context, " 的 Method ", kid->name);
      Fields mf = VESK_TRY(Fields::of(kid->body, mcontext, {"zh", "params"}));
      VESK_TRY(no_children(*kid, mcontext));
      MethodDef method;
      method.name = kid->name;
      method.zh = VESK_TRY(vesk_fm::fields_text(mf, "zh"));
      method.params = VESK_TRY(vesk_fm::fields_list(mf, "params"));
      type.methods.push_back(std::move(method));
    } else {
      // Behavior is the one kind left here, because fields_check_children was given just these
      // four kinds. A fifth kind added to that list needs its own branch above, or it would be
      // read as a Behavior.
      std::string bcontext = cat(context, " 的 Behavior ", kid->name);
      Fields bf = VESK_TRY(Fields::of(kid->body, bcontext, {"zh", "interval_ms"}));
      VESK_TRY(no_children(*kid, bcontext));
      BehaviorDef behavior;
      behavior.name = kid->name;
      behavior.zh = VESK_TRY(vesk_fm::fields_text(bf, "zh"));
      // An absent interval_ms leaves the optional empty, which is different from a written 0. A
      // value that is written but unusable is an error and does not fall back to empty.
      if (const vesk_fm::FmProperty* entry = vesk_fm::fields_find(bf, "interval_ms")) {
        behavior.interval_ms = non_negative_integer(*entry);
        if (!behavior.interval_ms) {
          return fail(vesk_fm::fields_error(bf, *entry, " 要写一个不小于 0 的整数"));
        }
      }
      type.behaviors.push_back(std::move(behavior));
    }
  }
  st.type_lines[node.name] = std::move(lines);
  // Types wait in a vector so that load can record their text order before moving them into the
  // map.
  st.types.push_back(std::move(type));
  return {};
}

// Stores the target unchecked. The name goes into both the alias map and alias_lines, so the at()
// in check_aliases finds every alias it visits.
Status read_alias(LoadState& st, const FmNode& node) {
  std::string context = cat("Alias ", node.name);
  Fields fields = VESK_TRY(Fields::of(node.body, context, {"type"}));
  VESK_TRY(no_children(node, context));
  st.catalog.aliases[node.name] = VESK_TRY(vesk_fm::fields_text(fields, "type"));
  st.alias_lines.emplace_back(node.name, line_of(node));
  return {};
}

// An alias must not hide a type, and its target must itself be a Type. An alias that points to
// another alias is therefore refused, which lets metadata_resolve_alias stop after a single step.
Status check_aliases(const LoadState& st) {
  for (const auto& [alias, line] : st.alias_lines) {
    if (st.catalog.types.count(alias)) {
      return fail(cat(line_prefix(line), "Alias ", alias, " 和一个 Type 同名"));
    }
    const std::string& target = st.catalog.aliases.at(alias);
    if (!st.catalog.types.count(target)) {
      return fail(cat(line_prefix(line), "Alias ", alias, " 指向的 ", target, " 没有声明"));
    }
  }
  return {};
}

// Checks one type against the complete catalogue: its base, then each property's type name,
// default and visible_when. The order matters, since the search for visible_when names climbs the
// base chain and relies on the cycle test having passed.
Status check_type(const LoadState& st, const ComponentType& t) {
  const TypeLines& lines = st.type_lines.at(t.name);
  if (t.base && !st.catalog.types.count(*t.base)) {
    return fail(cat(line_prefix(lines.block), "Type ", t.name, " 的 base ", *t.base, " 没有声明"));
  }
  // The base walk: reaching a visited type is a cycle; an undeclared base ends the walk (that
  // type reports its own error in its turn).
  std::set<std::string_view> visited = {t.name};
  // With A based on B and B based on A, checking A starts from {A}, adds B, then fails to add A
  // again. A type whose chain merely leads into such a circle is refused too.
  for (const ComponentType* cur = &t; cur->base;) {
    auto it = st.catalog.types.find(*cur->base);
    if (it == st.catalog.types.end()) break;
    if (!visited.insert(it->first).second) {
      return fail(cat(line_prefix(lines.block), "Type ", t.name, " 的 base 绕成了圈"));
    }
    cur = &it->second;
  }
  for (size_t i = 0; i < t.properties.size(); ++i) {
    const PropertyDef& p = t.properties[i];
    size_t line = lines.properties[i];
    std::string where = cat(t.name, ".", p.name);
    if (Status s = check_type_name(st.catalog, p.type); !s) {
      return fail(cat(line_prefix(line), where, " 的类型 ", s.error()));
    }
    if (Status s = check_property_value(st.catalog, p.type, p.default_value); !s) {
      return fail(cat(line_prefix(line), where, " 的默认值 ", p.default_value, "：", s.error()));
    }
    for (const auto& [key, values] : p.visible_when) {
      const PropertyDef* named = nullptr;
      // Searches the type itself first and then its bases, so the nearest declaration supplies the
      // type used below. metadata_find_property applies the same rule at run time.
      for (const ComponentType* owner = &t; owner && !named;) {
        for (const PropertyDef& q : owner->properties) {
          if (q.name == key) {
            named = &q;
            break;
          }
        }
        if (!owner->base) break;
        auto it = st.catalog.types.find(*owner->base);
        owner = it == st.catalog.types.end() ? nullptr : &it->second;
      }
      if (!named) {
        return fail(cat(line_prefix(line), where, " 的 visible_when 提到的属性 ", key, " 不存在"));
      }
      for (const std::string& v : values) {
        // The word is a value of the property named by the key, so it is tested against that
        // property's type and not against the type of p.
        if (Status s = check_property_value(st.catalog, named->type, v); !s) {
          return fail(
              cat(line_prefix(line), where, " 的 visible_when.", key, " 的 ", v, "：", s.error()));
        }
      }
    }
  }
  return {};
}

Status check_models(const LoadState& st) {
  for (const auto& [name, model] : st.catalog.models) {
    const std::vector<size_t>& lines = st.field_lines.at(name);
    for (size_t i = 0; i < model.fields.size(); ++i) {
      const FieldDef& f = model.fields[i];
      if (Status s = check_type_name(st.catalog, f.type); !s) {
        return fail(cat(line_prefix(lines[i]), name, ".", f.name, " 的类型 ", s.error()));
      }
      // Empty text stands for a default that was not written, and it might not be a valid value of
      // the field's type.
      if (f.default_value.empty()) continue;
      if (Status s = check_property_value(st.catalog, f.type, f.default_value); !s) {
        return fail(cat(line_prefix(lines[i]), name, ".", f.name, " 的默认值 ", f.default_value,
                        "：", s.error()));
      }
    }
  }
  return {};
}

// The node pointers in `blocks` point into `doc`, so the document has to stay alive until the last
// reader has run. The finished catalogue holds its own copies of names and texts.
Result<ComponentCatalog> load(std::string_view text) {
  vesk_fm::FmDocument doc = VESK_TRY(vesk_fm::fm_parse_document(text));
  if (doc.root != "Components") return fail(std::string("第一行应该是 Components:"));
  // Called for its error alone: the empty list of names means the root takes no fields of its own.
  VESK_TRY(Fields::of(doc.body, "Components", {}));
  std::vector<const FmNode*> blocks = VESK_TRY(vesk_fm::fields_check_children(
      doc.body.children, "Components", {"Type", "Enum", "Alias", "Model"}));

  LoadState st;
  for (const FmNode* n : children_of_kind(blocks, "Enum")) VESK_TRY(read_enum(st, *n));
  for (const FmNode* n : children_of_kind(blocks, "Model")) VESK_TRY(read_model(st, *n));
  for (const FmNode* n : children_of_kind(blocks, "Type")) VESK_TRY(read_type(st, *n));
  for (const FmNode* n : children_of_kind(blocks, "Alias")) VESK_TRY(read_alias(st, *n));

  // The checks below look types up by name; the map is filled now and moved out at the end.
  for (ComponentType& t : st.types) {
    st.catalog.type_order.push_back(t.name);
    // The key gets its own copy of the name, because t is moved from in the same call.
    std::string name = t.name;
    st.catalog.types.emplace(std::move(name), std::move(t));
  }
  st.types.clear();
  VESK_TRY(check_aliases(st));
  // Going through type_order reports the first faulty type in text order.
  for (const std::string& name : st.catalog.type_order) {
    VESK_TRY(check_type(st, st.catalog.types.at(name)));
  }
  VESK_TRY(check_models(st));
  // The catalogue is a member of st and not a local variable of its own, so without std::move the
  // return would copy it.
  return std::move(st.catalog);
}

}  // namespace

// Adds the file name to every failure of load, so messages made further down must not carry it
// themselves.
Result<ComponentCatalog> load_components_from_text(std::string_view text) {
  Result<ComponentCatalog> loaded = load(text);
  if (!loaded) return fail(cat(kComponentsFile, "：", loaded.error()));
  return loaded;
}

Result<ComponentCatalog> load_components() {
  return load_components_from_text(embedded::components_fm());
}

namespace {

// Built on first use behind a once-guard and read-only afterwards, so readers need no lock.
const ComponentCatalog* g_catalog = nullptr;
std::once_flag g_catalog_once;

// Runs inside std::call_once. Nothing reached from here may call component_catalog(), since it
// would wait for the very call it is part of; this is why the checks receive the catalogue as an
// argument.
void build_catalog() {
  Result<ComponentCatalog> loaded = load_components();
  if (!loaded) fatal_internal_error(loaded.error());
  // The static object keeps its address after this function returns. g_catalog and the pointers
  // handed out by the lookups depend on that.
  static ComponentCatalog catalog = std::move(loaded).value();
  g_catalog = &catalog;
}

}  // namespace

void ensure_components_loaded() {
  std::call_once(g_catalog_once, build_catalog);
}

// g_catalog cannot be null here: build_catalog either sets it or ends the process.
const ComponentCatalog& component_catalog() {
  ensure_components_loaded();
  return *g_catalog;
}

}  // namespace vesk_metadata
