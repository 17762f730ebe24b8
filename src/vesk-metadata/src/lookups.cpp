// Catalogue lookups: base chains, effective members, property and type name resolution and the
// per-type Chinese-name maps. Nothing is cached; the chains are a handful of types long.
#include "vesk-metadata/lookups.h"

#include <unicode/uchar.h>

#include "vesk-metadata/catalog.h"
#include "vesk-metadata/names.h"
#include "vesk-pal/text.h"

namespace vesk_metadata {

namespace {

// Answers questions about types and their members by walking the base chain in the shared
// catalogue anew on each call. metadata_type_chain puts the root first, and the member lists are
// built by going down that chain, so derived types are applied after their bases. The returned
// pointers and views refer to the catalogue itself and must not be freed or changed. The functions
// for Chinese names join these lists with the name tables, which they make sure are loaded first.
template <class Def>
void merge_replacing(std::vector<const Def*>& out, const std::vector<Def>& own) {
  for (const Def& def : own) {
    bool replaced = false;
    // Taken by reference so that the slot itself is rewritten. An overriding definition keeps the
    // position of the one it replaces: [A, B] merged with own [B, C] gives A, the new B, then C.
    for (const Def*& have : out) {
      if (have->name == def.name) {
        have = &def;
        replaced = true;
        break;
      }
    }
    if (!replaced) out.push_back(&def);
  }
}

}  // namespace

// Takes a type name as declared and returns null for an unknown one. Aliases are not resolved
// here, so a name written by a user goes through metadata_resolve_alias first.
const ComponentType* type_table_get(std::string_view type) {
  const ComponentCatalog& catalog = component_catalog();
  auto it = catalog.types.find(type);
  return it == catalog.types.end() ? nullptr : &it->second;
}

// With C based on B and B based on A, the walk collects C, B, A and the result is A, B, C. An
// unknown type gives an empty chain, and so empty member lists.
std::vector<const ComponentType*> metadata_type_chain(std::string_view type) {
  std::vector<const ComponentType*> chain;
  const ComponentType* t = type_table_get(type);
  while (t) {
    chain.push_back(t);
    // The loader refuses cycles, so the walk ends; the bound is only a guard.
    if (!t->base || chain.size() > component_catalog().types.size()) break;
    t = type_table_get(*t->base);
  }
  return {chain.rbegin(), chain.rend()};
}

std::vector<const PropertyDef*> metadata_type_properties(std::string_view type) {
  std::vector<const PropertyDef*> out;
  for (const ComponentType* t : metadata_type_chain(type)) merge_replacing(out, t->properties);
  return out;
}

std::vector<const MethodDef*> metadata_type_methods(std::string_view type) {
  std::vector<const MethodDef*> out;
  for (const ComponentType* t : metadata_type_chain(type)) merge_replacing(out, t->methods);
  return out;
}

// Here the declaration nearest the root stays: a derived type that repeats an event name does not
// replace it, unlike properties and methods.
std::vector<const EventDef*> metadata_type_events(std::string_view type) {
  std::vector<const EventDef*> out;
  for (const ComponentType* t : metadata_type_chain(type)) {
    for (const EventDef& e : t->events) {
      bool seen = false;
      for (const EventDef* have : out) seen = seen || have->name == e.name;
      if (!seen) out.push_back(&e);
    }
  }
  return out;
}

// Behaviors are simply joined, root first. One that has the same name in a base and in a derived
// type appears twice.
std::vector<const BehaviorDef*> metadata_type_behaviors(std::string_view type) {
  std::vector<const BehaviorDef*> out;
  for (const ComponentType* t : metadata_type_chain(type)) {
    for (const BehaviorDef& b : t->behaviors) out.push_back(&b);
  }
  return out;
}

// The effective definition of a name is the most derived one, so the walk goes from the type
// towards the root and stops at the first type that declares the name. This is the hot lookup
// of property defaults, so it builds no lists.
const PropertyDef* metadata_find_property(std::string_view type, std::string_view property) {
  const ComponentCatalog& catalog = component_catalog();
  const ComponentType* t = type_table_get(type);
  for (size_t steps = 0; t && steps <= catalog.types.size(); ++steps) {
    for (const PropertyDef& p : t->properties) {
      if (p.name == property) return &p;
    }
    t = t->base ? type_table_get(*t->base) : nullptr;
  }
  return nullptr;
}

// Each pass covers all properties before the next, looser one starts. If one property is named
// Caption and an earlier one has the alias caption, the text "caption" yields Caption, because
// real names are tried before aliases. The result points into the catalogue, so it outlives the
// local list.
std::optional<std::string_view> metadata_canonical_property_name(std::string_view type,
                                                                 std::string_view written) {
  std::vector<const PropertyDef*> props = metadata_type_properties(type);
  for (const PropertyDef* p : props) {
    if (p->name == written) return std::string_view(p->name);
  }
  for (const PropertyDef* p : props) {
    if (vesk_pal::ascii_iequals(p->name, written)) return std::string_view(p->name);
  }
  for (const PropertyDef* p : props) {
    for (const std::string& alias : p->aliases) {
      if (vesk_pal::ascii_iequals(alias, written)) return std::string_view(p->name);
    }
  }
  return std::nullopt;
}

// A declared type name wins over any alias. Text that matches neither comes back unchanged, so a
// caller still has to test whether the type exists.
std::string metadata_resolve_alias(std::string_view written) {
  const ComponentCatalog& catalog = component_catalog();
  if (catalog.types.find(written) != catalog.types.end()) return std::string(written);
  for (const auto& [alias, target] : catalog.aliases) {
    if (vesk_pal::ascii_iequals(alias, written)) return target;
  }
  return std::string(written);
}

// The chain includes the type itself, so a known type derives from itself. An unknown type derives
// from nothing, not even its own name.
bool metadata_type_derives_from(std::string_view type, std::string_view ancestor) {
  for (const ComponentType* t : metadata_type_chain(type)) {
    if (t->name == ancestor) return true;
  }
  return false;
}

bool metadata_is_control(std::string_view written) {
  std::string type = metadata_resolve_alias(written);
  // Types missing from the catalogue count as controls; only known types are tested for the
  // Control base.
  if (!type_table_get(type)) return true;
  return metadata_type_derives_from(type, "Control");
}

std::map<std::string, std::string> metadata_property_names_zh(std::string_view type) {
  ensure_names_loaded();
  std::vector<const PropertyDef*> props = metadata_type_properties(type);
  std::map<std::string, std::string> out;
  // The name table drives the outer loop, so when two properties of the type share a Chinese word,
  // the one listed first in the table keeps it.
  for (const auto& [name, zh] : name_tables().properties) {
    for (const PropertyDef* p : props) {
      if (p->name == name) {
        out.emplace(zh, name);  // keeps an earlier entry for the same Chinese word
        break;
      }
    }
  }
  return out;
}

std::map<std::string, std::string> metadata_method_names_zh(std::string_view type) {
  ensure_names_loaded();
  std::vector<const ComponentType*> chain = metadata_type_chain(type);
  std::vector<const MethodDef*> methods = metadata_type_methods(type);
  std::map<std::string, std::string> out;
  // Keys have the form owner.method. Button.click splits at position 6 into Button and click. The
  // owner may be an alias, and it may be any type in the chain, so an entry written for a base
  // also serves the types derived from it.
  for (const auto& [key, zh] : name_tables().methods) {
    size_t dot = key.find('.');
    if (dot == std::string::npos) continue;  // a global function
    std::string owner = metadata_resolve_alias(std::string_view(key).substr(0, dot));
    bool in_chain = false;
    for (const ComponentType* t : chain) in_chain = in_chain || t->name == owner;
    if (!in_chain) continue;
    std::string_view method = std::string_view(key).substr(dot + 1);
    for (const MethodDef* m : methods) {
      if (m->name == method) {
        out[zh] = m->name;  // a later entry for the same Chinese word replaces it
        break;
      }
    }
  }
  return out;
}

// Turns an event name into snake case without its prefix: on_click and onClick both give click,
// and ValueChanged gives value_changed. The longer prefix is tested first, otherwise on_click
// would keep its underscore.
std::string event_behavior_name(std::string_view event) {
  std::string_view rest = event;
  if (rest.substr(0, 3) == "on_") {
    rest.remove_prefix(3);
  } else if (rest.substr(0, 2) == "on") {
    rest.remove_prefix(2);
  }
  std::string out;
  size_t pos = 0;
  bool first = true;
  while (pos < rest.size()) {
    size_t start = pos;
    char32_t cp = vesk_pal::utf8_next(rest, pos);
    std::optional<char32_t> lower;
    if (cp >= 'A' && cp <= 'Z') {
      lower = cp + 32;
    } else if (cp >= 0xC0 && u_isupper(static_cast<UChar32>(cp))) {
      lower = static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
    }
    if (lower) {
      // Each capital except a leading one starts a new word, so onURLLoad becomes u_r_l_load.
      if (!first) out.push_back('_');
      vesk_pal::utf8_append(out, *lower);
    } else {
      // Copies the original bytes of the character and does not encode it again, so whatever is
      // not lowered passes through unaltered.
      out.append(rest.substr(start, pos - start));
    }
    first = false;
  }
  return out;
}

// Pairs each Chinese word with the event exactly as passed in, in the caller's order. Events
// without a table entry are left out, and two events may share a word because the result is a list
// and not a map.
std::vector<std::pair<std::string, std::string>> event_names_zh(
    const std::vector<std::string>& events) {
  ensure_names_loaded();
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& event : events) {
    std::string_view key = event;
    if (key.substr(0, 3) == "on_") key.remove_prefix(3);
    for (const auto& [name, zh] : name_tables().events) {
      if (vesk_pal::ascii_iequals(name, key)) {
        out.emplace_back(zh, event);
        break;
      }
    }
  }
  return out;
}

}  // namespace vesk_metadata
