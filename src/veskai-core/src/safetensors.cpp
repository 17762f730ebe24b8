// Reading and writing the safetensors layout, and SHA-256 digests.
//
// Reading trusts nothing in the file: the header length is checked against the file, the
// JSON header is parsed with a nesting limit, every entry's offsets are checked against the
// data section, its shape's element count is computed with overflow checks before anything
// is allocated, and the tensors together may not hold more bytes than the data section.
#include "veskai-core/safetensors.h"

#include <openssl/evp.h>

#include <bit>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>
#include <vector>

#include "file_io.h"
#include "safetensors_layout.h"
#include "tensor_access.h"
#include "vesk-pal/text.h"

namespace veskai_core {

using json = nlohmann::ordered_json;
using vesk_pal::cat;
using vesk_pal::fail;

static_assert(std::endian::native == std::endian::little,
              "tensor data is copied as little-endian f32 bytes");

namespace {

constexpr std::string_view kMetadataKey = "__metadata__";
constexpr int kMaxHeaderDepth = 128;

std::string hex_digits(const unsigned char* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out(2 * n, '0');
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.hex();
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr);
}
Sha256::~Sha256() {
  EVP_MD_CTX_free(ctx_);
}
void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(ctx_, bytes.data(), bytes.size());
}
std::string Sha256::hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_, md, &len);
  return hex_digits(md, len);
}

std::string_view tensor_bytes(const Tensor& t) {
  return {reinterpret_cast<const char*>(t.data().data()), t.data().size() * sizeof(float)};
}

// The header is written member by member: the names come in order and unique from their maps,
// and an ordered JSON object would look each new one up among all before it (quadratic in the
// number of tensors). Each name and value is still written by the JSON writer, so the text is
// exactly its compact form of the whole object.
Result<std::string> safetensors_prefix(const TensorMap& tensors,
                                       const std::optional<SafetensorsMetadata>& metadata) {
  std::string text = "{";
  auto member = [&](std::string_view name, const json& value) {
    if (text.size() > 1) text += ',';
    text += json(name).dump();
    text += ':';
    text += value.dump();
  };
  try {
    if (metadata) {
      std::string members = "{";
      for (const auto& [key, value] : *metadata) {
        if (members.size() > 1) members += ',';
        members += json(key).dump() + ':' + json(value).dump();
      }
      text += json(kMetadataKey).dump() + ':' + members + '}';
    }
    uint64_t offset = 0;
    for (const auto& [name, t] : tensors) {
      // The reader takes this member for the metadata: such a name could not come back.
      if (name == kMetadataKey)
        return fail(cat("safetensors header encode: tensor name '", name, "' is reserved"));
      uint64_t begin = offset;
      offset += tensor_bytes(t).size();
      member(name, json{{"dtype", "F32"}, {"shape", t.shape()}, {"data_offsets", {begin, offset}}});
    }
  } catch (const json::exception& e) {
    return fail(cat("safetensors json serialize: ", e.what()));
  }
  text += '}';
  text.append((8 - text.size() % 8) % 8, ' ');
  std::string prefix(8, '\0');
  uint64_t n = text.size();
  std::memcpy(prefix.data(), &n, 8);
  prefix += text;
  return prefix;
}

Result<std::string> safetensors_serialize(const TensorMap& tensors,
                                          const std::optional<SafetensorsMetadata>& metadata) {
  std::string out = VESK_TRY(safetensors_prefix(tensors, metadata));
  size_t total = out.size();
  for (const auto& entry : tensors) total += tensor_bytes(entry.second).size();
  out.reserve(total);
  for (const auto& entry : tensors) out += tensor_bytes(entry.second);
  return out;
}

namespace {

// Header parsing problems found by the parser callback.
struct HeaderRefused {
  std::string message;
};
struct EntryRefused {
  std::string name;
  std::string message;
};

struct EntryMeta {
  std::string dtype;
  Shape shape;
  uint64_t begin = 0, end = 0;
};

bool is_size(const json& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0);
}

bool read_sizes(const json& v, std::vector<uint64_t>& out) {
  if (!v.is_array()) return false;
  out.clear();
  out.reserve(v.size());
  for (const json& item : v) {
    if (!is_size(item)) return false;
    out.push_back(item.is_number_unsigned() ? item.get<uint64_t>()
                                            : static_cast<uint64_t>(item.get<int64_t>()));
  }
  return true;
}

// An entry is an object with the members dtype, shape and data_offsets (others ignored), or
// an array of exactly those three values in that order.
Result<EntryMeta> decode_entry(const json& v, const std::string* repeated) {
  const json *dtype = nullptr, *shape = nullptr, *offsets = nullptr;
  if (v.is_object()) {
    if (repeated) return fail(cat("duplicate field '", *repeated, "'"));
    for (const char* name : {"dtype", "shape", "data_offsets"})
      if (!v.contains(name)) return fail(cat("missing field '", name, "'"));
    dtype = &v["dtype"];
    shape = &v["shape"];
    offsets = &v["data_offsets"];
  } else if (v.is_array()) {
    if (v.size() != 3) return fail(cat("expected an array of 3 elements, got ", v.size()));
    dtype = &v[0];
    shape = &v[1];
    offsets = &v[2];
  } else {
    return fail(cat("expected an object or an array, got ", v.type_name()));
  }
  EntryMeta meta;
  if (!dtype->is_string()) return fail("'dtype' must be a string");
  meta.dtype = dtype->get<std::string>();
  if (!read_sizes(*shape, meta.shape))
    return fail("'shape' must be an array of non-negative integers");
  std::vector<uint64_t> pair;
  if (!read_sizes(*offsets, pair) || pair.size() != 2)
    return fail("'data_offsets' must be an array of 2 non-negative integers");
  meta.begin = pair[0];
  meta.end = pair[1];
  return meta;
}

// The parser's own texts start with "[json.exception.parse_error.101] "; the rest says it.
std::string parser_text(const json::exception& e) {
  std::string_view text = e.what();
  if (text.starts_with("[json.exception.")) {
    size_t close = text.find("] ");
    if (close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return std::string(text);
}

}  // namespace

Result<LoadedSafetensors> safetensors_parse(std::string_view bytes) {
  LoadedSafetensors out;
  out.sha256 = sha256_hex(bytes);
  if (bytes.size() < 8) return fail("safetensors file too short (< 8 bytes)");
  uint64_t n = 0;
  std::memcpy(&n, bytes.data(), 8);
  if (n > UINT64_MAX - 8) return fail("safetensors header length overflow");
  if (bytes.size() - 8 < n)
    return fail(cat("safetensors header length ", n, " exceeds file size ", bytes.size()));
  std::string_view header_text = bytes.substr(8, n);
  std::string_view data = bytes.substr(8 + n);

  // Repeated fields of an entry object are found while parsing: the parsed object keeps only
  // one of them. `repeated` maps a tensor name to the first field given twice.
  std::map<std::string, std::string> repeated;
  std::string member;
  std::set<std::string> fields;
  // The members of the header object, taken out of it as each is complete (in the order of
  // the file, a repeated name keeping its first place and its last value): an ordered JSON
  // object looks each new key up among all before it, which made headers of many entries
  // quadratic to read.
  std::vector<std::pair<std::string, json>> members;
  std::unordered_map<std::string, size_t> member_at;
  bool top_is_object = false;
  auto take_member = [&](json& value) {
    auto [at, fresh] = member_at.try_emplace(member, members.size());
    if (fresh) members.emplace_back(member, std::move(value));
    else members[at->second].second = std::move(value);
  };
  auto watch = [&](int depth, json::parse_event_t event, json& parsed) -> bool {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        if (depth >= kMaxHeaderDepth)
          throw HeaderRefused{cat("nesting deeper than ", kMaxHeaderDepth, " levels")};
        if (depth == 0) top_is_object = event == json::parse_event_t::object_start;
        break;
      case json::parse_event_t::value:
        // No entry is a bare value; told at once, so that such members never pile up.
        if (depth == 1 && top_is_object && member != kMetadataKey)
          throw EntryRefused{member, cat("expected an object or an array, got ", parsed.type_name())};
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        // A member of the header is complete: kept aside, left out of the parsed object.
        if (depth == 1 && top_is_object) {
          take_member(parsed);
          return false;
        }
        break;
      case json::parse_event_t::key:
        if (depth == 1) {
          member = parsed.get<std::string>();
          fields.clear();
          repeated.erase(member);
        } else if (depth == 2 && !fields.insert(parsed.get<std::string>()).second) {
          const std::string& field = parsed.get_ref<const std::string&>();
          if ((field == "dtype" || field == "shape" || field == "data_offsets") &&
              !repeated.contains(member))
            repeated.emplace(member, field);
        }
        break;
      default:
        break;
    }
    return true;
  };
  json header;
  try {
    header = json::parse(header_text.begin(), header_text.end(), watch);
  } catch (const HeaderRefused& e) {
    return fail("invalid safetensors JSON header: " + e.message);
  } catch (const EntryRefused& e) {
    return fail(cat("invalid tensor entry '", e.name, "': ", e.message));
  } catch (const json::exception& e) {
    return fail("invalid safetensors JSON header: " + parser_text(e));
  }
  if (!header.is_object())
    return fail(
        cat("invalid safetensors JSON header: expected an object, got ", header.type_name()));

  uint64_t decoded = 0;  // bytes of tensor data taken so far
  for (const auto& [name, value] : members) {
    if (name == kMetadataKey) {
      if (value.is_object())
        for (const auto& [key, v] : value.items())
          if (v.is_string()) out.metadata[key] = v.get<std::string>();
      continue;
    }
    auto found = repeated.find(name);
    Result<EntryMeta> decoded_meta =
        decode_entry(value, found != repeated.end() ? &found->second : nullptr);
    if (!decoded_meta)
      return fail(cat("invalid tensor entry '", name, "': ", decoded_meta.error()));
    const EntryMeta& meta = *decoded_meta;
    if (meta.dtype != "F32")
      return fail(cat("unsupported safetensors dtype '", meta.dtype, "' for tensor '", name,
                      "' (V1.0 Native supports F32)"));
    if (!(meta.begin <= meta.end && meta.end <= data.size() && (meta.end - meta.begin) % 4 == 0))
      return fail(
          cat("invalid data_offsets [", meta.begin, ", ", meta.end, "] for tensor '", name, "'"));
    uint64_t length = meta.end - meta.begin;
    // Overlapping regions are read, but never into more tensor data than the file holds.
    decoded += length;
    if (decoded > data.size())
      return fail(cat("safetensors tensors overlap: ", decoded,
                      " bytes of tensor data in a data section of ", data.size(), " bytes"));
    uint64_t count = VESK_TRY(numel(meta.shape));
    if (count != length / 4)
      return fail(cat("tensor shape ", shape_text(meta.shape), " expects ", count,
                      " elements, got ", length / 4));
    std::vector<float> values(count);
    std::memcpy(values.data(), data.data() + meta.begin, length);
    out.tensors.insert_or_assign(name, TensorAccess::make(meta.shape, std::move(values)));
  }
  return out;
}

Result<LoadedSafetensors> safetensors_load(const std::string& path) {
  std::string bytes = VESK_TRY(read_file(path));
  return safetensors_parse(bytes);
}

}  // namespace veskai_core
