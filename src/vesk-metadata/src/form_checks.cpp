// Form documents against the catalogue: every property a control block writes must be one its
// type has (as the form builder resolves names: exact, ASCII case, legacy aliases), and a literal
// value must be one the property's type accepts. The form builder keeps what it does not know,
// so without this a misspelt name is a silently ignored line.
#include "vesk-metadata/form_checks.h"

#include <optional>
#include <string_view>

#include "vesk-fm/document.h"
#include "vesk-fm/strict.h"
#include "vesk-metadata/catalog.h"
#include "vesk-metadata/lookups.h"
#include "vesk-metadata/value_checks.h"
#include "vesk-pal/text.h"

namespace vesk_metadata {

namespace {

using vesk_pal::cat;

// Only what the form's readers would misread is refused: a number property whose text reads as 0,
// and a flag that reads as false. Colours, enums and lists have readers more lenient than the
// catalogue's own grammar (colour words, any letter case, JSON texts), so they are left alone.
std::optional<std::string> refused_value(const ComponentCatalog& catalog, std::string_view type,
                                         std::string_view value) {
  if (type == "Integer" || type == "Float") {
    if (vesk_pal::Status s = check_property_value(catalog, "Float", value); !s) return s.error();
    return std::nullopt;
  }
  if (type == "Boolean" && !value.empty() && !vesk_pal::ascii_iequals(value, "true") && !vesk_pal::ascii_iequals(value, "false"))
    return std::string("只能是 true 或 false");
  return std::nullopt;
}

void check_block(const ComponentCatalog& catalog, std::string_view written_type, std::string_view name,
                 const vesk_fm::FmBody& body, std::vector<std::string>& out) {
  const std::string type = metadata_resolve_alias(written_type);
  // Extension controls take their own parameters, a 3D view's settings and nodes are the scene
  // language's (checked when its scene is built), and types the catalogue lacks are not ours.
  if (type == "CustomControl" || type == "Scene3D" || !type_table_get(type)) return;
  const std::vector<const PropertyDef*> properties = metadata_type_properties(type);
  std::vector<std::string_view> names;
  for (const PropertyDef* p : properties) names.push_back(p->name);
  const std::string block = cat(written_type, " ", name);
  for (const vesk_fm::FmProperty& p : body.properties) {
    const std::string prefix = cat("第 ", p.line + 1, " 行：");
    const auto canonical = metadata_canonical_property_name(type, p.name);
    // Layout sizes every block from its width and height, components without a face too; an
    // extension control's own form names its palette icon and title at its root.
    if (!canonical && (p.name == "width" || p.name == "height")) continue;
    if (!canonical && type == "Form" && (p.name == "icon" || p.name == "display_name")) continue;
    if (!canonical) {
      out.push_back(cat(prefix, block, " 没有 ", p.name, vesk_fm::fields_suggestion(p.name, names)));
      continue;
    }
    if (p.value.is_block()) continue;
    const PropertyDef* def = metadata_find_property(type, *canonical);
    if (!def) continue;
    if (auto refused = refused_value(catalog, def->type, p.value.text()))
      out.push_back(cat(prefix, block, " 的 ", p.name, " ", *refused));
  }
  for (const vesk_fm::FmNode& child : body.children) {
    // The form's Property, Param, State, Event and Method blocks declare members, not controls.
    if (type == "Form" && (child.kind == "Property" || child.kind == "Param" || child.kind == "State" ||
                           child.kind == "Event" || child.kind == "Method"))
      continue;
    check_block(catalog, child.kind, child.name, child.body, out);
  }
}

}  // namespace

std::optional<std::string> refused_property_text(std::string_view type, std::string_view text) {
  if (type == "Boolean") {
    if (text == "true" || text == "false") return std::nullopt;
    return std::string("只能是 true 或 false");
  }
  return refused_value(component_catalog(), type, text);
}

std::vector<std::string> check_form_properties(const vesk_fm::FmDocument& document) {
  std::vector<std::string> out;
  const std::string_view root = document.root;
  if (!root.starts_with("Form ")) return out;
  const std::string_view name = vesk_pal::trim(root.substr(5));
  check_block(component_catalog(), "Form", name, document.body, out);
  return out;
}

}  // namespace vesk_metadata
