// Reading a publish bundle: trailer, index JSON and entry region, from a buffer, a resource or
// the end of a file; entry lookup and the form-key iterator.
#include <cstring>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform-pe/pe_resources.h"
#include "vesk-pal/strict_json.h"
#include "vesk-project/bundle.h"

namespace vesk_project {

namespace {

using json = nlohmann::json;

constexpr int kMaxIndexDepth = 128;

uint32_t read_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t read_u64(const uint8_t* p) {
  return uint64_t(read_u32(p)) | uint64_t(read_u32(p + 4)) << 32;
}

// The payload length a trailer states, when its magic and version are right.
std::optional<uint64_t> trailer_payload_len(const uint8_t* trailer) {
  if (std::memcmp(trailer, kBundleMagic.data(), kBundleMagic.size()) != 0) return std::nullopt;
  if (read_u32(trailer + 8) != kBundleVersion) return std::nullopt;
  return read_u64(trailer + 12);
}

std::optional<EntryKind> kind_from_json(const json& v) {
  const std::string* text = nullptr;
  if (v.is_string())
    text = v.get_ptr<const std::string*>();
  else if (v.is_object() && v.size() == 1 && v.begin().value().is_null())
    text = &v.begin().key();
  if (!text) return std::nullopt;
  for (auto kind : {EntryKind::Text, EntryKind::Code, EntryKind::Binary, EntryKind::Template})
    if (*text == entry_kind_text(kind)) return kind;
  return std::nullopt;
}

// The named members of a record given as an object (all required, others ignored) or as an
// array of exactly that many values in order.
template <size_t N>
std::optional<std::array<const json*, N>> record_fields(const json& v,
                                                        const std::array<const char*, N>& keys) {
  std::array<const json*, N> out{};
  if (v.is_array()) {
    if (v.size() != N) return std::nullopt;
    for (size_t i = 0; i < N; ++i) out[i] = &v[i];
    return out;
  }
  if (!v.is_object()) return std::nullopt;
  for (size_t i = 0; i < N; ++i) {
    auto it = v.find(keys[i]);
    if (it == v.end()) return std::nullopt;
    out[i] = &*it;
  }
  return out;
}

std::optional<Entry> entry_from_json(const json& v) {
  auto f = record_fields<5>(v, {"path", "offset", "len", "kind", "sealed"});
  if (!f) return std::nullopt;
  auto [path, offset, len, kind, sealed] = *f;
  if (!path->is_string() || !offset->is_number_unsigned() || !len->is_number_unsigned() ||
      !sealed->is_boolean())
    return std::nullopt;
  auto k = kind_from_json(*kind);
  if (!k) return std::nullopt;
  return Entry{path->get<std::string>(), offset->get<uint64_t>(), len->get<uint64_t>(), *k,
               sealed->get<bool>()};
}

// Steps after the trailer: index length, index, entry region.
std::optional<PublishBundle> parse_payload(std::span<const uint8_t> payload) {
  if (payload.size() < 4) return std::nullopt;
  const uint64_t n = read_u32(payload.data());
  if (n > payload.size() - 4) return std::nullopt;
  auto index = vesk_pal::parse_strict_json(
      std::string_view(reinterpret_cast<const char*>(payload.data()) + 4, n), kMaxIndexDepth);
  if (!index) return std::nullopt;
  auto f = record_fields<2>(*index, {"name", "files"});
  if (!f) return std::nullopt;
  auto [name, files] = *f;
  if (!name->is_string() || !files->is_array()) return std::nullopt;

  PublishBundle bundle;
  bundle.name = name->get<std::string>();
  for (const auto& item : *files) {
    auto entry = entry_from_json(item);
    // A path that could leave the folder it is extracted to makes the whole bundle suspect.
    if (!entry || !is_safe_bundle_path(entry->path)) return std::nullopt;
    std::string key = entry->path;
    bundle.index.insert_or_assign(std::move(key), std::move(*entry));  // the later one wins
  }
  bundle.region.assign(payload.begin() + 4 + n, payload.end());
  return bundle;
}

bool names_running_executable(const std::filesystem::path& path) {
  const auto self = platform_pe::running_executable_path();
  if (path == self) return true;
  std::error_code a, b;
  auto pa = std::filesystem::canonical(path, a);
  auto pb = std::filesystem::canonical(self, b);
  if (a && b) return true;
  return !a && !b && pa == pb;
}

std::optional<PublishBundle> read_appended_bundle(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < std::streamoff(kBundleTrailerSize)) return std::nullopt;
  uint8_t trailer[kBundleTrailerSize];
  in.seekg(size - std::streamoff(kBundleTrailerSize));
  if (!in.read(reinterpret_cast<char*>(trailer), kBundleTrailerSize)) return std::nullopt;
  auto p = trailer_payload_len(trailer);
  const uint64_t before = uint64_t(size) - kBundleTrailerSize;
  if (!p || *p > before) return std::nullopt;
  std::vector<uint8_t> payload(*p);
  in.seekg(std::streamoff(before - *p));
  if (!in.read(reinterpret_cast<char*>(payload.data()), std::streamsize(*p))) return std::nullopt;
  auto bundle = parse_payload(payload);
  if (bundle) bundle->appended_len = *p + kBundleTrailerSize;
  return bundle;
}

}  // namespace

std::optional<PublishBundle> read_bundle_from_memory(std::span<const uint8_t> bytes) {
  if (bytes.size() < kBundleTrailerSize) return std::nullopt;
  const size_t before = bytes.size() - kBundleTrailerSize;
  auto p = trailer_payload_len(bytes.data() + before);
  if (!p || *p > before) return std::nullopt;
  return parse_payload(bytes.subspan(before - *p, *p));
}

std::optional<std::vector<uint8_t>> load_bundle_resource() {
  return platform_pe::load_own_resource(platform_pe::kRtRcdata, kBundleResourceId);
}

std::optional<std::vector<uint8_t>> load_bundle_resource(const std::filesystem::path& module) {
  return platform_pe::load_file_resource(module, platform_pe::kRtRcdata, kBundleResourceId);
}

std::optional<PublishBundle> read_bundle_from_file(const std::filesystem::path& path) {
  auto resource =
      names_running_executable(path) ? load_bundle_resource() : load_bundle_resource(path);
  if (resource) {
    if (auto bundle = read_bundle_from_memory(*resource)) return bundle;
  }
  return read_appended_bundle(path);
}

std::optional<std::vector<uint8_t>> bundle_read_entry(const PublishBundle& bundle,
                                                      std::string_view path) {
  auto it = bundle.index.find(normalize_bundle_path(path));
  if (it == bundle.index.end()) return std::nullopt;
  const Entry& e = it->second;
  const uint64_t region = bundle.region.size();
  if (e.offset > region || e.len > region - e.offset) return std::nullopt;
  std::vector<uint8_t> bytes(bundle.region.begin() + e.offset,
                             bundle.region.begin() + e.offset + e.len);
  if (e.sealed) scramble_sealed(e.path, bytes);
  return bytes;
}

std::optional<EntryKind> bundle_entry_kind(const std::map<std::string, Entry>& index,
                                           std::string_view path) {
  auto it = index.find(normalize_bundle_path(path));
  if (it == index.end()) return std::nullopt;
  return it->second.kind;
}

std::optional<std::string> next_form_entry_path(std::map<std::string, Entry>::const_iterator& it,
                                                std::map<std::string, Entry>::const_iterator end) {
  for (; it != end; ++it) {
    std::string_view key = it->first;
    constexpr std::string_view prefix = "forms/";
    if (key.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = key.substr(prefix.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) continue;
    std::string_view folder = rest.substr(0, slash);
    std::string_view file = rest.substr(slash + 1);
    if (file.find('/') != std::string_view::npos) continue;
    if (file.size() != folder.size() + 3 || file.substr(0, folder.size()) != folder ||
        file.substr(folder.size()) != ".fm")
      continue;
    std::string found(key);
    ++it;
    return found;
  }
  return std::nullopt;
}

}  // namespace vesk_project
