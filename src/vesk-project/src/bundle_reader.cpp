// Reading a publish bundle: trailer, index JSON and entry region, from a buffer, a resource or
// the end of a file; entry lookup and the form-key iterator.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "bundle_layout.h"
#include "platform-pe/pe_resources.h"
#include "vesk-pal/strict_json.h"
#include "vesk-pal/text.h"
#include "vesk-project/bundle.h"

namespace vesk_project {

namespace {

using json = nlohmann::json;

// Nesting limit handed to the strict JSON parser. An index of the shape lay_out_bundle writes
// needs just a few levels: the outer object, its "files" array and the item objects.
constexpr int kMaxIndexDepth = 128;

// Builds the value byte by byte, lowest byte first, so neither the host's byte order nor the
// alignment of `p` matters. The hex bytes 10 01 00 00 give 16 + 256 = 272. No length is checked
// here: the caller must have four readable bytes at `p`.
uint32_t read_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The low half comes first, as put_u64 in the writer lays it out; eight bytes must be readable at
// `p`.
uint64_t read_u64(const uint8_t* p) {
  return uint64_t(read_u32(p)) | uint64_t(read_u32(p + 4)) << 32;
}

using vesk_pal::Result;

// Looks at the magic alone. Version and length are judged afterwards by trailer_payload_len, so
// read_appended_bundle can report a bundle of another version as an error instead of as "no
// bundle".
bool has_magic(const uint8_t* trailer) {
  return std::memcmp(trailer, kBundleMagic.data(), kBundleMagic.size()) == 0;
}

// The payload length a trailer that carries the magic states, when its version is ours and the
// payload fits in the `before` bytes in front of the trailer.
Result<uint64_t> trailer_payload_len(const uint8_t* trailer, uint64_t before) {
  // The version is at bytes 8 to 11 and is checked before the length at 12 to 19 is used.
  if (const uint32_t version = read_u32(trailer + 8); version != kBundleVersion)
    return vesk_pal::fail(vesk_pal::cat("发布包的版本是 ", version, "，这个运行时只认版本 ", kBundleVersion));
  const uint64_t len = read_u64(trailer + 12);
  // Callers compute the payload's start as `before` minus this length, so the check also keeps
  // that subtraction from wrapping: a stated 300 bytes with 200 in front is refused.
  if (len > before) return vesk_pal::fail(vesk_pal::cat("发布包声明的长度 ", len, " 字节超出了文件"));
  return len;
}

// Takes a kind as plain text, "code", or as an object with that one name and a null value,
// {"code": null}. The match is exact, case included; an unknown kind gives none, which makes the
// item invalid.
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
  // The pointers lead into `v` and own nothing, so `v` must outlive the result. For an array the
  // keys play no part: the position alone decides which field a value fills.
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
  // The types are settled here because get() throws on a mismatch. is_number_unsigned turns away
  // negative and fractional numbers such as -1 or 4.5, so offset and len are whole and at least 0.
  if (!path->is_string() || !offset->is_number_unsigned() || !len->is_number_unsigned() ||
      !sealed->is_boolean())
    return std::nullopt;
  auto k = kind_from_json(*kind);
  if (!k) return std::nullopt;
  return Entry{path->get<std::string>(), offset->get<uint64_t>(), len->get<uint64_t>(), *k,
               sealed->get<bool>()};
}

// A bundle whose index carries this writer's digest is read only when every byte of its index
// and its entries is as written; a changed byte of a script, a form or the index would
// otherwise run, or read as some other project. Bundles without a digest read as they are.
Result<void> check_digest(const json& index, std::string_view text, std::span<const uint8_t> region) {
  // An index given as an array has no named members, so it counts as one without a digest.
  if (!index.is_object()) return {};
  auto it = index.find(std::string(kBundleDigestKey));
  if (it == index.end()) return {};
  const std::string* want = it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  // The digest must close the text in exactly the writer's spelling, since the blanking below
  // finds it by position. The same key anywhere else in the index, or followed by a space or
  // another member, is refused even when its value would be right.
  const std::string tail = want ? vesk_pal::cat(",\"", kBundleDigestKey, "\":\"", *want, "\"}") : std::string();
  if (!want || want->size() != kBundleDigestLength || !text.ends_with(tail))
    return vesk_pal::fail("发布包的校验和写得不对：发布包已损坏，请重新发布");
  std::string blanked(text);
  // The value ends two characters before the end of the text, in front of the closing quote and
  // brace, so it starts 64 characters before that. Writing "0" over it restores the text the
  // writer hashed.
  blanked.replace(blanked.size() - 2 - kBundleDigestLength, kBundleDigestLength, kBundleDigestLength, '0');
  const std::span<const uint8_t> pieces[] = {region};
  if (bundle_digest(blanked, pieces) != *want)
    return vesk_pal::fail("发布包的内容与它的校验和不符：发布包已损坏或被改动过，请重新发布");
  return {};
}

// Steps after the trailer: index length, index, entry region.
Result<PublishBundle> parse_payload(std::span<const uint8_t> payload) {
  if (payload.size() < 4) return vesk_pal::fail("发布包太短，放不下它的索引");
  // The sum is kept as `n > size - 4` rather than `n + 4 > size`; the subtraction cannot wrap
  // because shorter payloads have already been refused.
  const uint64_t n = read_u32(payload.data());
  if (n > payload.size() - 4) return vesk_pal::fail("发布包索引的长度超出了发布包");
  auto index = vesk_pal::parse_strict_json(
      std::string_view(reinterpret_cast<const char*>(payload.data()) + 4, n), kMaxIndexDepth);
  if (!index) return vesk_pal::fail("发布包的索引不是有效的 JSON");
  auto f = record_fields<2>(*index, {"name", "files"});
  if (!f) return vesk_pal::fail("发布包的索引缺少 name 或 files");
  auto [name, files] = *f;
  if (!name->is_string() || !files->is_array()) return vesk_pal::fail("发布包索引的 name 或 files 类型不对");

  PublishBundle bundle;
  bundle.name = name->get<std::string>();
  size_t number = 0;
  for (const auto& item : *files) {
    // Counted from 1, for the error text.
    ++number;
    auto entry = entry_from_json(item);
    if (!entry) return vesk_pal::fail(vesk_pal::cat("发布包索引的第 ", number, " 项写得不对"));
    // A path that could leave the folder it is extracted to makes the whole bundle suspect.
    if (!is_safe_bundle_path(entry->path))
      return vesk_pal::fail(vesk_pal::cat("发布包里的路径“", entry->path, "”不安全，已拒绝"));
    // The key is copied out before the entry is moved into the map. Offset and length are not
    // compared with the region at this point; bundle_read_entry does that when the entry is read.
    std::string key = entry->path;
    bundle.index.insert_or_assign(std::move(key), std::move(*entry));  // the later one wins
  }
  // Whatever follows the index is the region, copied so that the bundle does not depend on the
  // payload buffer. With 100 payload bytes and n = 60 it is bytes 64 to 99. The digest check needs
  // it, hence the order.
  bundle.region.assign(payload.begin() + 4 + n, payload.end());
  VESK_TRY(check_digest(*index, std::string_view(reinterpret_cast<const char*>(payload.data()) + 4, n), bundle.region));
  return bundle;
}

// Turns a failure into "no bundle" for the callers that have no way to pass on a reason.
std::optional<PublishBundle> without_reason(Result<PublishBundle> r) {
  if (!r) return std::nullopt;
  return std::move(*r);
}

// The spelling is compared first, then the canonical forms, so that a relative path or a link to
// the running program is recognised too.
bool names_running_executable(const std::filesystem::path& path) {
  const auto self = platform_pe::running_executable_path();
  if (path == self) return true;
  std::error_code a, b;
  auto pa = std::filesystem::canonical(path, a);
  auto pb = std::filesystem::canonical(self, b);
  if (a && b) return true;
  return !a && !b && pa == pb;
}

// Whether the last kBundleProbeBytes of the file hold the bundle magic.
bool magic_near_end(std::ifstream& in, std::streamoff size) {
  // A file shorter than the probe is searched from its start, so the offset does not go below 0.
  const std::streamoff from = std::max<std::streamoff>(0, size - std::streamoff(kBundleProbeBytes));
  std::string tail(static_cast<size_t>(size - from), '\0');
  // A failed read leaves the stream in an error state in which seeking and reading do nothing;
  // clearing it lets the probe run after such a read.
  in.clear();
  in.seekg(from);
  if (!in.read(tail.data(), std::streamsize(tail.size()))) return false;
  return tail.find(kBundleMagic) != std::string::npos;
}

// Tells three outcomes apart: an empty optional when the path is no readable regular file or shows
// no sign of a bundle, an error when a bundle is there but damaged or of another version, and the
// bundle itself.
Result<std::optional<PublishBundle>> read_appended_bundle(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::optional<PublishBundle>();
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::optional<PublishBundle>();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return std::optional<PublishBundle>();
  uint8_t trailer[kBundleTrailerSize];
  const bool whole_trailer = size >= std::streamoff(kBundleTrailerSize) &&
                             in.seekg(size - std::streamoff(kBundleTrailerSize)) &&
                             in.read(reinterpret_cast<char*>(trailer), kBundleTrailerSize);
  if (!whole_trailer || !has_magic(trailer)) {
    // Without the magic in its proper place, a magic elsewhere near the end still points to a
    // bundle, one that was cut short or had bytes added behind it. Reporting that keeps a damaged
    // program from being taken for one without a bundle.
    if (magic_near_end(in, size))
      return vesk_pal::fail("文件末尾的发布包尾部不完整：文件可能被截断了，或发布包后面又多了数据");
    return std::optional<PublishBundle>();
  }
  const uint64_t before = uint64_t(size) - kBundleTrailerSize;
  const uint64_t len = VESK_TRY(trailer_payload_len(trailer, before));
  std::vector<uint8_t> payload(len);
  // The payload ends where the trailer starts. With 980 bytes before the trailer and a length of
  // 300, reading starts at 680.
  in.seekg(std::streamoff(before - len));
  if (!in.read(reinterpret_cast<char*>(payload.data()), std::streamsize(len)))
    return vesk_pal::fail("读不出发布包的内容");
  PublishBundle bundle = VESK_TRY(parse_payload(payload));
  bundle.appended_len = len + kBundleTrailerSize;
  return std::optional<PublishBundle>(std::move(bundle));
}

}  // namespace

// The bundle is expected at the end of `bytes`; anything in front of the payload is ignored. Every
// failure, from a missing magic to a wrong digest, gives none.
std::optional<PublishBundle> read_bundle_from_memory(std::span<const uint8_t> bytes) {
  if (bytes.size() < kBundleTrailerSize) return std::nullopt;
  const size_t before = bytes.size() - kBundleTrailerSize;
  if (!has_magic(bytes.data() + before)) return std::nullopt;
  auto p = trailer_payload_len(bytes.data() + before, before);
  if (!p) return std::nullopt;
  return without_reason(parse_payload(bytes.subspan(before - *p, *p)));
}

std::optional<std::vector<uint8_t>> load_bundle_resource() {
  return platform_pe::load_own_resource(platform_pe::kRtRcdata, kBundleResourceId);
}

std::optional<std::vector<uint8_t>> load_bundle_resource(const std::filesystem::path& module) {
  return platform_pe::load_file_resource(module, platform_pe::kRtRcdata, kBundleResourceId);
}

vesk_pal::Result<std::optional<PublishBundle>> read_bundle_from_file_checked(const std::filesystem::path& path) {
  // The running program's own resource is loaded through a call of its own; other files go through
  // the loader that takes a path.
  auto resource =
      names_running_executable(path) ? load_bundle_resource() : load_bundle_resource(path);
  if (resource) {
    // A resource that does not parse as a bundle is passed over without an error, and the end of
    // the file gets its turn.
    if (auto bundle = read_bundle_from_memory(*resource)) return bundle;
  }
  return read_appended_bundle(path);
}

std::optional<PublishBundle> read_bundle_from_file(const std::filesystem::path& path) {
  auto checked = read_bundle_from_file_checked(path);
  if (!checked) return std::nullopt;
  return std::move(*checked);
}

std::optional<std::vector<uint8_t>> bundle_read_entry(const PublishBundle& bundle,
                                                      std::string_view path) {
  // The lookup normalises the asked path, not the keys, so "./forms\Main\Main.fm" finds the key
  // "forms/Main/Main.fm".
  auto it = bundle.index.find(normalize_bundle_path(path));
  if (it == bundle.index.end()) return std::nullopt;
  const Entry& e = it->second;
  const uint64_t region = bundle.region.size();
  // Written so that a huge offset plus length cannot wrap around. In a region of 100 bytes, offset
  // 90 with length 20 fails because 20 is more than the 10 left.
  if (e.offset > region || e.len > region - e.offset) return std::nullopt;
  std::vector<uint8_t> bytes(bundle.region.begin() + e.offset,
                             bundle.region.begin() + e.offset + e.len);
  // The XOR stream undoes itself when applied again with the same key, which is the normal path
  // the writer used. It works on the copy, so the region stays sealed and the entry can be read
  // again.
  if (e.sealed) scramble_sealed(e.path, bytes);
  return bytes;
}

std::optional<EntryKind> bundle_entry_kind(const std::map<std::string, Entry>& index,
                                           std::string_view path) {
  auto it = index.find(normalize_bundle_path(path));
  if (it == index.end()) return std::nullopt;
  return it->second.kind;
}

// Finds the next key of the form "forms/X/X.fm", starting at `it`. The caller keeps `it` between
// calls and calls until none comes back; `end` must belong to the same map.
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
    // For "forms/Main/Main.fm" the folder is "Main" and the file "Main.fm": 7 characters = 4 + 3.
    // "forms/Main/Other.fm" fails, as does a file one folder deeper, which the slash test above
    // drops.
    if (file.size() != folder.size() + 3 || file.substr(0, folder.size()) != folder ||
        file.substr(folder.size()) != ".fm")
      continue;
    std::string found(key);
    // Stepping past the match before returning keeps the next call from finding the same form
    // again.
    ++it;
    return found;
  }
  return std::nullopt;
}

}  // namespace vesk_project
