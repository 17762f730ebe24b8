// The form core's view of the component catalogue: per type, whether it is a visual control and
// the default of every effective property, built once so that a property read costs two hash
// look-ups at most.
#include <charconv>
#include <limits>
#include <unordered_map>

#include "util.h"
#include "vesk-metadata/catalog.h"
#include "vesk-metadata/lookups.h"
#include "vesk-pal/text.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace detail {

// Reads a number only when the whole text is one. No space is trimmed, and from_chars takes "inf"
// and "nan", so a caller that needs a finite value has to test for it.
std::optional<double> parse_f64(std::string_view text) {
  std::string_view t = text;
  // from_chars takes no "+"; a sign after it would be a second sign.
  if (!t.empty() && t[0] == '+') {
    t.remove_prefix(1);
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) return std::nullopt;
  }
  if (t.empty()) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Leftover characters refuse the text, so "12px" is no number rather than 12. Tested before the
  // range error, this refuses "1e999x" as well.
  if (end != t.data() + t.size()) return std::nullopt;
  // Out-of-range values read as infinity or zero, as the usual float parsers give them.
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves v unset on a range error, so the result is picked from the text: "1e-400"
    // gives 0, "-1e400" gives minus infinity.
    bool negative = t[0] == '-';
    size_t e = t.find_first_of("eE");
    bool tiny = e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-';
    return tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::string trim_lower(std::string_view text) { return vesk_pal::ascii_lower(vesk_pal::trim(text)); }

// NaN counts as fully opaque. Otherwise the value is clamped to 0..1 and rounded, so 0.5 becomes
// 127.5 and then 128.
uint8_t unit_to_alpha(float v) {
  float c = std::fmax(std::fmin(v, 1.0f), 0.0f);
  if (std::isnan(v)) c = 1;
  return static_cast<uint8_t>(std::clamp(std::round(c * 255.0f), 0.0f, 255.0f));
}

int64_t saturating_i64(double d) {
  if (std::isnan(d)) return 0;
  // The literal rounds to 2^63 as a double, one past the largest int64, so >= is needed: casting
  // that value would be undefined behaviour.
  if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(d);
}

// Fractions are cut towards zero (2.9 gives 2) and values past the int64 range stop at its ends.
// Strings, booleans and null give nullopt.
std::optional<int64_t> json_integer_saturating(const Json& v) {
  // Unsigned first: nlohmann counts an unsigned value as an integer too.
  if (v.is_number_unsigned())
    return static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), std::numeric_limits<int64_t>::max()));
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) return saturating_i64(v.get<double>());
  return std::nullopt;
}

}  // namespace detail

namespace {

// With std::equal_to<>, lets the maps be searched by string_view without building a std::string.
// The standard guarantees that a string and a view of it hash alike.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct PropertyEntry {
  // Borrowed from the metadata, not owned; find_property hands this pointer on to callers.
  const vesk_metadata::PropertyDef* def = nullptr;
  Json value;
};

struct TypeInfo {
  bool is_control = true;
  std::unordered_map<std::string, PropertyEntry, NameHash, std::equal_to<>> properties;
};

}  // namespace

// Filled in the Catalog constructor and not changed afterwards, so pointers to its entries stay
// valid as long as the Catalog lives.
struct Catalog::Tables {
  std::unordered_map<std::string, TypeInfo, NameHash, std::equal_to<>> types;

  const TypeInfo* type(std::string_view name) const {
    auto it = types.find(name);
    return it == types.end() ? nullptr : &it->second;
  }
  const PropertyEntry* property(std::string_view type_name, std::string_view name) const {
    const TypeInfo* t = type(type_name);
    // A kind the catalogue does not know is drawn as a control, so it reads a control's
    // defaults (visible, enabled, opacity…) rather than none, which would hide it.
    if (!t && vesk_metadata::metadata_is_control(type_name)) t = type("Control");
    // A known type that lacks the property also ends in null below; the Control fallback is for
    // unknown kinds.
    if (!t) return nullptr;
    auto it = t->properties.find(name);
    return it == t->properties.end() ? nullptr : &it->second;
  }
};

Json prop_default_from_text(std::string_view declared_type, std::string_view text) {
  if (declared_type == "Float" || declared_type == "Integer") {
    // An Integer property's default reads as a whole number, as its own values do ("0", not 0.0).
    if (declared_type == "Integer")
      if (auto i = vesk_pal::parse_i64(text)) return Json(*i);
    // Also reached by Integer text that parse_i64 refuses. A non-finite number becomes JSON null,
    // since JSON has no infinity or NaN.
    if (auto v = detail::parse_f64(text)) return std::isfinite(*v) ? Json(*v) : Json(nullptr);
    if (vesk_pal::trim_unicode(text).empty()) return Json(0);
    return Json(std::string(text));
  }
  // The match is exact: "True" or an empty text reads as false.
  if (declared_type == "Boolean") return Json(text == "true");
  // The declared text is ignored; an array property starts out empty.
  if (declared_type.starts_with("Array")) return Json::array();
  return Json(std::string(text));
}

Catalog::Catalog() : tables_(std::make_unique<Tables>()) {
  const vesk_metadata::ComponentCatalog& catalog = vesk_metadata::component_catalog();
  for (const auto& [name, type] : catalog.types) {
    TypeInfo info;
    info.is_control = vesk_metadata::metadata_is_control(name);
    for (const vesk_metadata::PropertyDef* def : vesk_metadata::metadata_type_properties(name))
      info.properties[def->name] = {def, prop_default_from_text(def->type, def->default_value)};
    tables_->types.emplace(name, std::move(info));
  }
}

// Defined here because the unique_ptr needs the complete Tables type to delete it.
Catalog::~Catalog() = default;

// Built on the first call and shared from then on; C++ makes that initialisation thread-safe.
const Catalog& Catalog::builtin() {
  static const Catalog catalog;
  return catalog;
}

// Null means no such property. A default that is itself JSON null comes back as a valid pointer,
// so test the pointer before the value.
const Json* Catalog::property_default(std::string_view type, std::string_view property) const {
  const PropertyEntry* e = tables_->property(type, property);
  return e ? &e->value : nullptr;
}

const vesk_metadata::PropertyDef* Catalog::find_property(std::string_view type,
                                                         std::string_view property) const {
  const PropertyEntry* e = tables_->property(type, property);
  return e ? e->def : nullptr;
}

bool Catalog::is_control(std::string_view type) const {
  if (const TypeInfo* t = tables_->type(type)) return t->is_control;
  return vesk_metadata::metadata_is_control(type);
}

std::string Catalog::resolve_alias(std::string_view written) const {
  return vesk_metadata::metadata_resolve_alias(written);
}

std::optional<std::string> Catalog::canonical_property_name(std::string_view type,
                                                            std::string_view written) const {
  if (tables_->property(type, written)) return std::string(written);
  // An unknown control kind gets this far when the name is not an exact Control property; its
  // other spellings are not looked up.
  if (!tables_->type(type)) return std::nullopt;
  auto name = vesk_metadata::metadata_canonical_property_name(type, written);
  if (!name) return std::nullopt;
  return std::string(*name);
}

std::string Catalog::list_key_field(std::string_view type, std::string_view property) const {
  const vesk_metadata::PropertyDef* def = find_property(type, property);
  if (!def) return "name";
  std::string_view model = def->type;
  // Both tests together ensure at least seven characters, so the length cannot underflow:
  // "Array<Foo>" has 10 and keeps the 3 of "Foo".
  if (model.starts_with("Array<") && model.ends_with(">"))
    model = model.substr(6, model.size() - 7);
  const auto& models = vesk_metadata::component_catalog().models;
  auto it = models.find(std::string(model));
  if (it == models.end() || it->second.title_key.empty()) return "name";
  return it->second.title_key;
}

// Returns a copy the caller may change without touching the shared table.
std::optional<Json> prop_catalogue_default(const Catalog& catalog, std::string_view type,
                                           std::string_view property) {
  const Json* v = catalog.property_default(type, property);
  if (!v) return std::nullopt;
  return *v;
}

}  // namespace vesk_ui
