// Host information built from the component catalogue: per member its properties under their own
// names, aliases and Chinese names, and its methods under their own and Chinese names.
#include "vorara/hostinfo.h"

#include <unordered_map>

#include "vesk-metadata/catalog.h"
#include "vesk-metadata/lookups.h"

namespace vorara {

namespace {

bool ascii_equal_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The catalogue type a written type name stands for: itself when the type table holds it, else
// the target of an alias equal to it apart from ASCII case, else the name unchanged.
std::string catalogue_type(const vesk_metadata::ComponentCatalog& catalog, const std::string& written) {
  if (catalog.types.count(written)) return written;
  for (const auto& [alias, target] : catalog.aliases)
    if (ascii_equal_ignore_case(alias, written)) return target;
  return written;
}

MemberInfo describe_type(const std::string& type) {
  MemberInfo m;
  for (const vesk_metadata::PropertyDef* p : vesk_metadata::metadata_type_properties(type)) {
    PropertyInfo info;
    info.name = p->name;
    info.type_text = p->type;
    info.writable = p->writable;
    info.static_type = property_static_type(p->type);
    m.properties.emplace(p->name, info);
    for (const std::string& alias : p->aliases) m.properties.emplace(alias, info);
  }
  for (const auto& [zh, property] : vesk_metadata::metadata_property_names_zh(type)) {
    auto it = m.properties.find(property);
    if (it != m.properties.end()) m.properties.emplace(zh, PropertyInfo(it->second));
  }
  for (const vesk_metadata::MethodDef* d : vesk_metadata::metadata_type_methods(type)) {
    const MethodInfo info{d->name, d->params};
    m.methods.emplace(d->name, info);
    if (!d->zh.empty()) m.methods.emplace(d->zh, info);
  }
  for (const auto& [zh, method] : vesk_metadata::metadata_method_names_zh(type)) {
    auto it = m.methods.find(method);
    if (it != m.methods.end()) m.methods.emplace(zh, MethodInfo(it->second));
  }
  return m;
}

// The members of every catalogue type, worked out once per process and read-only after: a form
// names the same few types for all its controls, and every form a session opens asks again.
const std::unordered_map<std::string, MemberInfo>& described_types(const vesk_metadata::ComponentCatalog& catalog) {
  static const std::unordered_map<std::string, MemberInfo> described = [&] {
    std::unordered_map<std::string, MemberInfo> out;
    for (const auto& [type, definition] : catalog.types) out.emplace(type, describe_type(type));
    return out;
  }();
  return described;
}

MemberInfo describe(const vesk_metadata::ComponentCatalog& catalog, const std::string& type_name) {
  const std::string type = catalogue_type(catalog, type_name);
  const auto& described = described_types(catalog);
  auto it = described.find(type);
  MemberInfo m = it != described.end() ? it->second : describe_type(type);
  m.type_name = type_name;
  return m;
}

}  // namespace

uint8_t property_static_type(std::string_view type_text) {
  if (type_text == "Boolean") return 1;
  if (type_text == "Integer") return 2;
  if (type_text == "Float") return 5;
  if (type_text == "String" || type_text == "Text" || type_text == "Color") return 6;
  const auto& enums = vesk_metadata::component_catalog().enums;
  if (enums.find(std::string(type_text)) != enums.end()) return 6;
  return kNoStaticType;
}

HostInfo build_host_info(std::string form_class_name, std::string form_name,
                         const std::vector<std::pair<std::string, std::string>>& controls) {
  const vesk_metadata::ComponentCatalog& catalog = vesk_metadata::component_catalog();
  HostInfo host;
  host.form_class_name = std::move(form_class_name);
  host.form_name = std::move(form_name);
  host.members.emplace(host.form_name, describe(catalog, "Form"));
  for (const auto& [name, type] : controls) host.members.emplace(name, describe(catalog, type));
  return host;
}

}  // namespace vorara
