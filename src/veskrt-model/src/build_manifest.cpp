// The build descriptor: JSON record, stored form and the scan over an executable's bytes.
#include "veskrt-model/build_manifest.h"

#include <array>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "vesk-pal/strict_json.h"

namespace veskrt_model {

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// A valid record needs only two levels, the outer object or array and inside it the feature list
// or an enumeration's one-key object, so this limit only bounds other input that the scan hands to
// the parser.
constexpr int kMaxJsonDepth = 128;

// The position is the bit number in a module mask, so the order is part of the stored format:
// entries 6, 7 and 11 are the three modules whose bits are clear in 0x373F.
constexpr std::array<std::string_view, kModuleCount> kModuleNames = {
    "VeskRT", "VoraRa",  "VeskUI",  "Vesk2D",   "VeskRHI",  "Vesk3D",    "VeskPhy2D",
    "VeskPhy3D", "VeskAI", "VeskBus", "VeskWeb", "VeskGame", "VeskStore", "VeskLLM"};

// In this table and the three after it, the index equals the enumerator's numeric value. Writing
// looks the text up by value and reading casts the found index back, so a new enumerator needs its
// text at the same position.
constexpr std::array<std::string_view, 2> kRenderEngines = {"vesk2d", "none"};
constexpr std::array<std::string_view, 6> kGraphicsModes = {"d3d12", "cpu-software", "web-gl2",
                                                            "gles",  "vulkan",       "none"};
constexpr std::array<std::string_view, 4> kVmProfiles = {"vesk-py-max", "vesk-py-mini",
                                                         "vesk-py-tiny", "external-c-python"};
constexpr std::array<std::string_view, 2> kPayloadModes = {"source-sealed", "vbc-precompiled"};

// The order is fixed three times over: the array form is read by position, from_values picks its
// fields by these indexes, and manifest_object writes the keys in the same sequence.
constexpr std::array<std::string_view, 13> kKeys = {
    "schema_version", "build_id",     "runtime_version",   "target_id",
    "render_engine",  "graphics_mode", "vm_profile",       "payload_mode",
    "vbc_compat",     "available_modules", "available_features", "includes_dev_tools",
    "source_revision"};

// Little-endian, put together byte by byte because a marker can lie at any offset, aligned or not.
// Each byte is widened before its shift so that the top one does not shift into a signed int's
// sign bit.
uint32_t read_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// An enumeration is its text exactly, or a one-key object {"text": null}.
template <size_t N>
std::optional<size_t> enum_index(const json& v, const std::array<std::string_view, N>& texts) {
  // Points into the JSON value instead of copying; it is used only while v is alive.
  const std::string* text = nullptr;
  if (v.is_string()) {
    text = v.get_ptr<const std::string*>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    text = &v.begin().key();
  }
  if (!text) return std::nullopt;
  for (size_t i = 0; i < N; ++i)
    if (*text == texts[i]) return i;
  return std::nullopt;
}

std::optional<std::string> text_field(const json& v) {
  if (!v.is_string()) return std::nullopt;
  return v.get<std::string>();
}

// Only plain JSON integers count: a fraction, an exponent form or a negative number does not.
std::optional<uint64_t> unsigned_field(const json& v) {
  if (!v.is_number_unsigned()) return std::nullopt;
  return v.get<uint64_t>();
}

// The thirteen values in key order, whichever form held them.
std::optional<EmbeddedBuildManifest> from_values(const std::array<const json*, 13>& v) {
  EmbeddedBuildManifest m;
  auto schema = unsigned_field(*v[0]);
  // The range check comes before the narrowing cast, which would otherwise turn 4294967297 into 1.
  // Any schema number that fits is accepted and kept.
  if (!schema || *schema > UINT32_MAX) return std::nullopt;
  m.schema_version = uint32_t(*schema);
  auto build_id = text_field(*v[1]);
  auto runtime_version = text_field(*v[2]);
  auto target_id = text_field(*v[3]);
  auto render = enum_index(*v[4], kRenderEngines);
  auto graphics = enum_index(*v[5], kGraphicsModes);
  auto vm = enum_index(*v[6], kVmProfiles);
  auto payload = enum_index(*v[7], kPayloadModes);
  auto vbc = text_field(*v[8]);
  auto modules = unsigned_field(*v[9]);
  auto revision = text_field(*v[12]);
  // Everything is checked here before the optionals are dereferenced and the flag and list are
  // read below, so one bad field rejects the whole record.
  if (!build_id || !runtime_version || !target_id || !render || !graphics || !vm || !payload ||
      !vbc || !modules || !revision || !v[11]->is_boolean() || !v[10]->is_array())
    return std::nullopt;
  // Order and duplicates are kept, and an empty list is valid.
  for (const auto& feature : *v[10]) {
    if (!feature.is_string()) return std::nullopt;
    m.available_features.push_back(feature.get<std::string>());
  }
  m.build_id = std::move(*build_id);
  m.runtime_version = std::move(*runtime_version);
  m.target_id = std::move(*target_id);
  m.render_engine = RenderEngine(*render);
  m.graphics_mode = GraphicsMode(*graphics);
  m.vm_profile = VmProfile(*vm);
  m.payload_mode = PayloadMode(*payload);
  m.vbc_compat = std::move(*vbc);
  m.available_modules = *modules;
  m.includes_dev_tools = v[11]->get<bool>();
  m.source_revision = std::move(*revision);
  return m;
}

// ordered_json keeps insertion order, where plain json would sort the keys. The order of these
// assignments is therefore the order in the output, and the stored checksum depends on it.
ordered_json manifest_object(const EmbeddedBuildManifest& m) {
  ordered_json o = ordered_json::object();
  o["schema_version"] = m.schema_version;
  o["build_id"] = m.build_id;
  o["runtime_version"] = m.runtime_version;
  o["target_id"] = m.target_id;
  o["render_engine"] = render_engine_text(m.render_engine);
  o["graphics_mode"] = graphics_mode_text(m.graphics_mode);
  o["vm_profile"] = vm_profile_text(m.vm_profile);
  o["payload_mode"] = payload_mode_text(m.payload_mode);
  o["vbc_compat"] = m.vbc_compat;
  o["available_modules"] = m.available_modules;
  o["available_features"] = m.available_features;
  o["includes_dev_tools"] = m.includes_dev_tools;
  o["source_revision"] = m.source_revision;
  return o;
}

std::string dump_compact(const ordered_json& value) {
  // Invalid UTF-8 in a text field becomes U+FFFD rather than an exception.
  return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

template <size_t N>
std::string_view enum_text(const std::array<std::string_view, N>& texts, size_t i) {
  // A value outside the enumeration gives empty text, which enum_index matches to no entry, so a
  // record written with it is not read back.
  return i < N ? texts[i] : std::string_view{};
}

}  // namespace

uint32_t fnv1a32(std::span<const uint8_t> bytes) {
  // The exclusive-or comes before the multiplication, as FNV-1a requires, and the product wraps
  // modulo 2^32. Empty input returns this starting value.
  uint32_t h = 0x811C9DC5u;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x01000193u;
  }
  return h;
}

std::vector<std::string> module_mask_names(uint64_t mask) {
  std::vector<std::string> names;
  // For example, mask 0x41 has bits 0 and 6 set and gives "VeskRT", "VeskPhy2D".
  for (int bit = 0; bit < kModuleCount; ++bit)
    if (mask & (uint64_t(1) << bit)) names.emplace_back(kModuleNames[bit]);
  return names;
}

std::string_view render_engine_text(RenderEngine v) { return enum_text(kRenderEngines, size_t(v)); }
std::string_view graphics_mode_text(GraphicsMode v) { return enum_text(kGraphicsModes, size_t(v)); }
std::string_view vm_profile_text(VmProfile v) { return enum_text(kVmProfiles, size_t(v)); }
std::string_view payload_mode_text(PayloadMode v) { return enum_text(kPayloadModes, size_t(v)); }

std::string build_manifest_json(const EmbeddedBuildManifest& manifest) {
  return dump_compact(manifest_object(manifest));
}

std::optional<EmbeddedBuildManifest> parse_build_manifest_json(std::string_view text) {
  auto value = vesk_pal::parse_strict_json(text, kMaxJsonDepth);
  if (!value) return std::nullopt;
  // These point into the parsed value, which stays alive until from_values has copied what it
  // needs.
  std::array<const json*, 13> fields{};
  if (value->is_array()) {
    if (value->size() != kKeys.size()) return std::nullopt;
    for (size_t i = 0; i < kKeys.size(); ++i) fields[i] = &(*value)[i];
  } else if (value->is_object()) {
    // Object keys may come in any order; a missing one rejects the record, while keys outside the
    // list are not looked at.
    for (size_t i = 0; i < kKeys.size(); ++i) {
      auto it = value->find(std::string(kKeys[i]));
      if (it == value->end()) return std::nullopt;
      fields[i] = &*it;
    }
  } else {
    return std::nullopt;
  }
  return from_values(fields);
}

// The offsets must match those find_build_manifest reads: marker at 0, version at 8, length at 12,
// checksum at 16, JSON from 20.
std::vector<uint8_t> encode_build_manifest(const EmbeddedBuildManifest& manifest) {
  std::string body = build_manifest_json(manifest);
  std::vector<uint8_t> out(kBuildManifestMarker.begin(), kBuildManifestMarker.end());
  put_u32(out, kBuildManifestVersion);
  put_u32(out, uint32_t(body.size()));
  put_u32(out, fnv1a32({reinterpret_cast<const uint8_t*>(body.data()), body.size()}));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::optional<EmbeddedBuildManifest> find_build_manifest(std::span<const uint8_t> bytes) {
  const size_t len = bytes.size();
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), len);
  size_t p = 0;
  // The length test comes first because the subtraction is unsigned and would wrap for a buffer
  // shorter than a header.
  while (len >= kBuildManifestHeaderSize && p <= len - kBuildManifestHeaderSize) {
    size_t m = all.find(kBuildManifestMarker, p);
    // A marker too close to the end for a full header ends the search, since any later one would
    // be closer still.
    if (m == std::string_view::npos || m > len - kBuildManifestHeaderSize) return std::nullopt;
    const uint8_t* head = bytes.data() + m;
    uint32_t version = read_u32(head + 8);
    uint32_t n = read_u32(head + 12);
    uint32_t checksum = read_u32(head + 16);
    const size_t start = m + kBuildManifestHeaderSize;
    // Comparing n with the bytes left avoids a sum that could overflow, and the cheap tests run
    // before any hashing.
    if (version == kBuildManifestVersion && n >= 1 && n <= kBuildManifestMaxJson &&
        n <= len - start) {
      auto body = bytes.subspan(start, n);
      if (fnv1a32(body) == checksum) {
        auto parsed = parse_build_manifest_json(
            std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (parsed) return parsed;
      }
    }
    // Resumes right after the marker, not after the claimed body, because a false marker's length
    // means nothing and the real descriptor may lie within that stretch.
    p = m + kBuildManifestMarker.size();
  }
  return std::nullopt;
}

EmbeddedBuildManifest runtime_build_manifest() {
  EmbeddedBuildManifest m;
  m.schema_version = 1;
  m.target_id = "windows-x64-vesk2d-d3d12";
  char mask[8];
  // The mask 0x373F gives "373f", so the build id becomes "windows-x64-vesk2d-d3d12-m373f".
  // Keeping 16 bits limits the text to four digits, which fit the buffer with their terminator.
  std::snprintf(mask, sizeof mask, "%04llx",
                static_cast<unsigned long long>(kRuntimeModuleMask & 0xFFFF));
  m.build_id = m.target_id + "-m" + mask;
  m.runtime_version = "0.1.0";
  m.render_engine = RenderEngine::Vesk2d;
  // The target id stays the one published programs are checked against; the graphics this
  // build runs its windows on is the CPU renderer.
  m.graphics_mode = GraphicsMode::CpuSoftware;
  m.vm_profile = VmProfile::VeskPyMax;
  m.payload_mode = PayloadMode::SourceSealed;
  m.vbc_compat = "vbc-v1";
  m.available_modules = kRuntimeModuleMask;
  m.available_features = {"render-vesk2d-d3d12", "vesk3d",   "veskai",    "veskai-infer",
                          "ai-train",            "veskbus",  "veskstore", "veskweb",
                          "veskllm",             "dev-tools"};
  m.includes_dev_tools = true;
  m.source_revision = "workspace";
  return m;
}

std::string veskrt_info_json(const EmbeddedBuildManifest& manifest) {
  char mask[24];
  // Two prefix characters, sixteen digits and the terminator take 19 of the 24 bytes; 0x373F
  // prints as "0x000000000000373f".
  std::snprintf(mask, sizeof mask, "0x%016llx",
                static_cast<unsigned long long>(manifest.available_modules));
  ordered_json o = ordered_json::object();
  o["available_mask"] = mask;
  // Bits above 13 show in the mask text but add no name here.
  o["available_modules"] = module_mask_names(manifest.available_modules);
  o["available_features"] = manifest.available_features;
  o["includes_dev_tools"] = manifest.includes_dev_tools;
  o["build_manifest"] = manifest_object(manifest);
  return dump_compact(o);
}

}  // namespace veskrt_model
