// JSON views of the catalogue: the whole text as loaded, or one type with inheritance resolved.
#include "vesk-metadata/catalog_json.h"

#include <nlohmann/json.hpp>

#include "vesk-metadata/catalog.h"
#include "vesk-metadata/lookups.h"
#include "vesk-pal/text.h"

namespace vesk_metadata {

namespace {

using Json = nlohmann::ordered_json;

// visible starts as an object so that a property without conditions shows {} and not null. The
// default is written as its catalogue text, not converted to the property's type.
Json property_json(const PropertyDef& p) {
  Json visible = Json::object();
  for (const auto& [key, values] : p.visible_when) visible[key] = values;
  return Json{{"name", p.name},         {"zh", p.zh},
              {"type", p.type},         {"default", p.default_value},
              {"category", p.category}, {"bindable", p.bindable},
              {"writable", p.writable}, {"serialize", p.serialize},
              {"advanced", p.advanced}, {"checked_write", p.checked_write},
              {"aliases", p.aliases},   {"visible_when", visible}};
}

Json event_json(const EventDef& e) {
  return Json{{"name", e.name}, {"zh", e.zh}};
}

Json method_json(const MethodDef& m) {
  return Json{{"name", m.name}, {"zh", m.zh}, {"params", m.params}};
}

// The interval_ms key is present even without an interval, as null, so readers need not test for a
// missing key.
Json behavior_json(const BehaviorDef& b) {
  Json j{{"name", b.name}, {"zh", b.zh}};
  j["interval_ms"] = b.interval_ms ? Json(*b.interval_ms) : Json(nullptr);
  return j;
}

// The leading keys shared by both views. They come from the type's own block, with nothing
// inherited, and a root type has a null base.
Json type_head_json(const ComponentType& t) {
  return Json{{"name", t.name},
              {"zh", t.zh},
              {"base", t.base ? Json(*t.base) : Json(nullptr)},
              {"category", t.category},
              {"project_only", t.project_only},
              {"palette", t.palette},
              {"checked_writes", t.checked_writes}};
}

// Serves both views: the full catalogue passes vectors of definitions, the single-type view passes
// vectors of pointers from the lookups. Pointers must not be null, as they are dereferenced
// unchecked.
template <class Def, class ToJson>
Json list_json(const std::vector<Def>& defs, ToJson to_json) {
  // An explicit array, so an empty list is written as [] and not null.
  Json out = Json::array();
  for (const auto& d : defs) {
    // Must be decided at compile time: dereferencing a plain definition would not compile, and the
    // branch not taken is never instantiated.
    if constexpr (std::is_pointer_v<Def>) {
      out.push_back(to_json(*d));
    } else {
      out.push_back(to_json(d));
    }
  }
  return out;
}

}  // namespace

std::string catalogue_json() {
  const ComponentCatalog& c = component_catalog();
  Json types = Json::object();
  // Walks type_order because the types map is unordered; the ordered JSON object then keeps this
  // sequence. Each name must be a key of types, or at() throws.
  for (const std::string& name : c.type_order) {
    const ComponentType& t = c.types.at(name);
    Json j = type_head_json(t);
    j["properties"] = list_json(t.properties, property_json);
    j["events"] = list_json(t.events, event_json);
    j["methods"] = list_json(t.methods, method_json);
    j["behaviors"] = list_json(t.behaviors, behavior_json);
    types[name] = std::move(j);
  }
  Json enums = Json::object();
  // Enum names come out sorted, since they are map keys, while the values of each enum keep their
  // written order.
  for (const auto& [name, values] : c.enums) enums[name] = values;
  Json models = Json::object();
  for (const auto& [name, m] : c.models) {
    Json fields = Json::array();
    for (const FieldDef& f : m.fields) {
      fields.push_back(Json{{"name", f.name},
                            {"zh", f.zh},
                            {"type", f.type},
                            {"default", f.default_value},
                            {"required", f.required}});
    }
    models[name] = Json{{"zh", m.zh},
                        {"entry_zh", m.entry_zh},
                        {"entry_prefix", m.entry_prefix},
                        {"title_key", m.title_key},
                        {"children", m.children},
                        {"fields", std::move(fields)}};
  }
  Json aliases = Json::object();
  for (const auto& [alias, target] : c.aliases) aliases[alias] = target;
  Json out{{"types", std::move(types)},
           {"enums", std::move(enums)},
           {"models", std::move(models)},
           {"aliases", std::move(aliases)}};
  // Indented by two spaces and ended with a newline. dump throws if a string is not valid UTF-8.
  return out.dump(2) + "\n";
}

// Resolves the name first and uses the result for every lookup, so a legacy name gives the same
// JSON as its current one.
vesk_pal::Result<std::string> catalogue_type_json(std::string_view written) {
  std::string name = metadata_resolve_alias(written);
  const ComponentType* t = type_table_get(name);
  // Quotes the name as the caller wrote it, not the resolved form.
  if (!t) return vesk_pal::fail(vesk_pal::cat("没有 Type ", written));
  Json j = type_head_json(*t);
  Json chain = Json::array();
  // Runs from the root to the type itself, so a type without a base has a chain of one name.
  for (const ComponentType* c : metadata_type_chain(name)) chain.push_back(c->name);
  j["chain"] = std::move(chain);
  // Unlike the full catalogue, these lists include inherited members, so a property redefined by a
  // derived type appears once, in its derived form.
  j["properties"] = list_json(metadata_type_properties(name), property_json);
  j["events"] = list_json(metadata_type_events(name), event_json);
  j["methods"] = list_json(metadata_type_methods(name), method_json);
  j["behaviors"] = list_json(metadata_type_behaviors(name), behavior_json);
  return j.dump(2) + "\n";
}

}  // namespace vesk_metadata
