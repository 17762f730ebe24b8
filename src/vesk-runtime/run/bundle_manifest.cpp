// Reading the runtime manifest of a published bundle: the object form with exact keys, or the
// array form in field order.
#include "vesk-runtime/bundle_manifest.h"

#include <limits>
#include <set>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesk_runtime {

namespace {

using Json = nlohmann::ordered_json;
using vesk_pal::fail;
using vesk_pal::Result;
using vesk_pal::Status;

// Gives the stored number unchanged when the parser kept it as unsigned, which it does for plain
// literals such as 7. The signed branch takes values held as signed but not negative: "-0" parses
// that way and yields 0, while -1 is refused. Floating-point values fail both tests, so 3.0 and
// 1e3 are refused, and so is an integer too large for 64 bits, which the parser turns into a
// double.
Result<uint64_t> read_u64(const Json& v, std::string_view field) {
  if (!v.is_number_unsigned()) {
    if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
    return fail(std::string(field) + ": expected a non-negative integer");
  }
  return v.get<uint64_t>();
}

Result<std::string> read_text(const Json& v, std::string_view field) {
  if (!v.is_string()) return fail(std::string(field) + ": expected a string");
  return v.get<std::string>();
}

// One element that is not a string fails the whole list, and the error names the field but not the
// position. An empty array gives an empty list; null is not an array and is refused.
Result<std::vector<std::string>> read_texts(const Json& v, std::string_view field) {
  if (!v.is_array()) return fail(std::string(field) + ": expected an array of strings");
  std::vector<std::string> out;
  for (const Json& e : v) out.push_back(VESK_TRY(read_text(e, field)));
  return out;
}

Result<SignatureState> read_signature(const Json& v) {
  std::string text;
  // Two spellings are taken: the plain string "unsigned", or an object with that single key and a
  // null value, {"unsigned": null}. The comparison below is exact, including case.
  if (v.is_string()) {
    text = v.get<std::string>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    text = v.begin().key();
  } else {
    return fail("signature_state: expected a string");
  }
  if (text == "signed-valid") return SignatureState::SignedValid;
  if (text == "unsigned") return SignatureState::Unsigned;
  if (text == "invalidated-after-embedding") return SignatureState::InvalidatedAfterEmbedding;
  return fail("signature_state: unknown variant `" + text + "`");
}

// Reads the named fields of an object or the positions of an array into `slots`; `required`
// leading fields must be there.
Status read_fields(const Json& value, const std::vector<std::string_view>& keys, size_t required,
                   std::vector<const Json*>& slots, std::string_view what) {
  // The slots point into `value` and copy nothing, so the document must outlive them unchanged. A
  // null slot means the field is absent; an explicit JSON null still fills its slot and is then
  // refused by the field's own reader.
  slots.assign(keys.size(), nullptr);
  if (value.is_array()) {
    // With 12 keys and 10 required, lengths 10, 11 and 12 pass while 9 and 13 fail. A length of 11
    // leaves the last slot null.
    if (value.size() < required || value.size() > keys.size())
      return fail("invalid length " + std::to_string(value.size()) + ", expected " + std::string(what) +
                  " with " + std::to_string(required) + " elements");
    for (size_t i = 0; i < value.size(); ++i) slots[i] = &value[i];
    return {};
  }
  if (!value.is_object()) return fail("expected " + std::string(what));
  // A key that is not in `keys` matches no slot and is passed over without an error.
  for (auto it = value.begin(); it != value.end(); ++it)
    for (size_t i = 0; i < keys.size(); ++i)
      if (it.key() == keys[i]) slots[i] = &it.value();
  for (size_t i = 0; i < required; ++i)
    if (!slots[i]) return fail("missing field `" + std::string(keys[i]) + "`");
  return {};
}

Result<ProvenanceEntry> read_provenance(const Json& v) {
  // The order matters twice: it is the position in the array form and the index used for `s`
  // below. All five fields are required in both forms.
  static const std::vector<std::string_view> keys = {"module", "source_kind", "location", "symbol", "reason"};
  std::vector<const Json*> s;
  VESK_TRY(read_fields(v, keys, keys.size(), s, "struct ProvenanceEntry"));
  ProvenanceEntry e;
  e.module = VESK_TRY(read_text(*s[0], keys[0]));
  e.source_kind = VESK_TRY(read_text(*s[1], keys[1]));
  e.location = VESK_TRY(read_text(*s[2], keys[2]));
  e.symbol = VESK_TRY(read_text(*s[3], keys[3]));
  e.reason = VESK_TRY(read_text(*s[4], keys[4]));
  return e;
}

}  // namespace

Result<BundleVeskRtManifest> read_bundle_manifest(std::span<const uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The parser keeps the last of two equal keys; a manifest that says one thing twice is refused.
  std::vector<std::set<std::string>> open_objects;
  // Holds the first repeated key found. Keys are compared only within the innermost open object,
  // so {"a":{"x":1},"b":{"x":2}} passes while {"a":{"x":1,"x":2}} is refused, even where the field
  // around it is otherwise ignored.
  std::string duplicate;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) {
      open_objects.emplace_back();
    } else if (event == Json::parse_event_t::object_end) {
      if (!open_objects.empty()) open_objects.pop_back();
    } else if (event == Json::parse_event_t::key && !open_objects.empty() && duplicate.empty()) {
      const std::string key = parsed.get<std::string>();
      if (!open_objects.back().insert(key).second) duplicate = key;
    }
    // The callback only observes: true keeps every value. The refusal therefore comes after the
    // parse, and a syntax error is reported ahead of a duplicate.
    return true;
  };
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end(), watch);
  } catch (const Json::exception& e) {
    return fail(std::string(e.what()));
  }
  if (!duplicate.empty()) return fail("duplicate field `" + duplicate + "`");

  // The index of a name here is its array position, its slot number below and its entry in the
  // list of required indexes, so a change of order must be made in all of them.
  static const std::vector<std::string_view> keys = {
      "format_version", "target_id", "direct_modules", "required_modules", "required_features",
      "template_build_id", "template_available_modules", "exact_trim", "payload_sha256",
      "signature_state", "external_dependencies", "provenance"};
  std::vector<const Json*> s;
  if (doc.is_object()) {
    // Required fields in the object form are all but the three lists.
    for (size_t i : {0, 1, 2, 3, 5, 6, 7, 8, 9})
      if (!doc.contains(keys[i])) return fail("missing field `" + std::string(keys[i]) + "`");
    // Zero is passed because the loop above has already checked the required names:
    // required_features, index 4, may be missing here, which a count of leading fields cannot
    // express.
    VESK_TRY(read_fields(doc, keys, 0, s, "struct BundleVeskRtManifest"));
  } else {
    // The array form: ten required positions (required_features among them), two optional.
    VESK_TRY(read_fields(doc, keys, 10, s, "struct BundleVeskRtManifest"));
  }
  BundleVeskRtManifest m;
  const uint64_t version = VESK_TRY(read_u64(*s[0], keys[0]));
  // Checked before the narrowing cast, which would turn 4294967296 into 0.
  if (version > std::numeric_limits<uint32_t>::max()) return fail("format_version: out of range");
  m.format_version = static_cast<uint32_t>(version);
  m.target_id = VESK_TRY(read_text(*s[1], keys[1]));
  m.direct_modules = VESK_TRY(read_u64(*s[2], keys[2]));
  m.required_modules = VESK_TRY(read_u64(*s[3], keys[3]));
  // Null only when the object form left the field out; the member then keeps its initial value.
  if (s[4]) m.required_features = VESK_TRY(read_texts(*s[4], keys[4]));
  m.template_build_id = VESK_TRY(read_text(*s[5], keys[5]));
  m.template_available_modules = VESK_TRY(read_u64(*s[6], keys[6]));
  if (!s[7]->is_boolean()) return fail("exact_trim: expected a boolean");
  m.exact_trim = s[7]->get<bool>();
  m.payload_sha256 = VESK_TRY(read_text(*s[8], keys[8]));
  m.signature_state = VESK_TRY(read_signature(*s[9]));
  if (s[10]) m.external_dependencies = VESK_TRY(read_texts(*s[10], keys[10]));
  if (s[11]) {
    if (!s[11]->is_array()) return fail("provenance: expected an array");
    for (const Json& e : *s[11]) m.provenance.push_back(VESK_TRY(read_provenance(e)));
  }
  return m;
}

}  // namespace vesk_runtime
