// Assembling a bundle from a list of files: normal paths, AI working data left out, sealed
// items scrambled, compact index, entry region and trailer.
#include <nlohmann/json.hpp>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "bundle_layout.h"
#include "vesk-project/bundle.h"

namespace vesk_project {

namespace {

// Lowest byte first, as read_u32 in the reader expects: 272 is appended as the hex bytes 10 01 00
// 00.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Datasets, and the traces, experiments and audit logs of a model, stay out of a publish.
bool is_ai_working_data(std::string_view path) {
  // Expects a normalised path, since the prefixes use "/" and the comparison is exact.
  // "ai/models/m1/traces/a.json" is left out, while "ai/models/m1/weights.bin" travels: the folder
  // after "ai/models/" is skipped and the one below it decides.
  if (path.starts_with("ai/datasets/")) return true;
  constexpr std::string_view models = "ai/models/";
  if (!path.starts_with(models)) return false;
  std::string_view rest = path.substr(models.size());
  const size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view inner = rest.substr(slash + 1);
  return inner.starts_with("traces/") || inner.starts_with("experiments/") ||
         inner.starts_with("audit/");
}

}  // namespace

// Hashes the index text and then the pieces as one stream, so how the region is split does not
// matter: the writer passes one piece per item, the reader the whole region, and both get the same
// digest. A failing OpenSSL call gives an empty string, which callers notice by its length or by
// comparison.
std::string bundle_digest(std::string_view blanked_index, std::span<const std::span<const uint8_t>> region) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), blanked_index.data(), blanked_index.size()) != 1)
    return {};
  for (std::span<const uint8_t> piece : region)
    if (!piece.empty() && EVP_DigestUpdate(ctx.get(), piece.data(), piece.size()) != 1) return {};
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text.push_back(kHex[digest[i] >> 4]);
    text.push_back(kHex[digest[i] & 15]);
  }
  return text;
}

std::array<uint8_t, 4> BundleLayout::head() const {
  std::vector<uint8_t> out;
  // The narrowing loses nothing for a layout from lay_out_bundle, which refuses an index longer
  // than UINT32_MAX.
  put_u32(out, uint32_t(index.size()));
  return {out[0], out[1], out[2], out[3]};
}

std::array<uint8_t, kBundleTrailerSize> BundleLayout::trailer() const {
  // Magic, version and payload length, in the order has_magic and trailer_payload_len read them.
  // The length leaves out the trailer itself.
  std::vector<uint8_t> out(kBundleMagic.begin(), kBundleMagic.end());
  put_u32(out, kBundleVersion);
  put_u64(out, payload_len());
  std::array<uint8_t, kBundleTrailerSize> t{};
  std::copy(out.begin(), out.end(), t.begin());
  return t;
}

// Call it once for a given list: sealed items are scrambled in place, and a second pass would turn
// them back into plain bytes. A failure at a later item leaves the earlier sealed ones scrambled,
// so the list is not fit for reuse then.
vesk_pal::Result<BundleLayout> lay_out_bundle(std::string_view name, std::vector<BundleFile>& files) {
  using ordered_json = nlohmann::ordered_json;
  BundleLayout layout;
  ordered_json entries = ordered_json::array();
  for (size_t i = 0; i < files.size(); ++i) {
    BundleFile& file = files[i];
    std::string path = normalize_bundle_path(file.path);
    if (is_ai_working_data(path)) continue;
    if (!is_safe_bundle_path(path)) return vesk_pal::fail("发布文件路径不安全：" + path);
    // The normalised path is the key, the same text stored as "path", because the reader
    // unscrambles with the path from the index.
    if (file.sealed) scramble_sealed(path, file.data);
    ordered_json entry = ordered_json::object();
    entry["path"] = path;
    // The offset is the region's length so far. Items of 10 and 5 bytes get offsets 0 and 10, and
    // the region ends at 15. Items left out take no space.
    entry["offset"] = layout.region_len;
    entry["len"] = uint64_t(file.data.size());
    entry["kind"] = entry_kind_text(file.kind);
    entry["sealed"] = file.sealed;
    entries.push_back(std::move(entry));
    layout.kept.push_back(i);
    layout.region_len += file.data.size();
  }
  ordered_json index = ordered_json::object();
  index["name"] = std::string(name);
  index["files"] = std::move(entries);
  // Added last, and kept last by the ordered JSON type, because check_digest looks for it at the
  // end of the text. The 64 zeros hold its place while the digest is computed.
  index[std::string(kBundleDigestKey)] = std::string(kBundleDigestLength, '0');
  try {
    // dump() throws when a string, such as the name or a path, is not valid UTF-8; that becomes an
    // ordinary error.
    layout.index = index.dump();
  } catch (const ordered_json::exception& e) {
    return vesk_pal::fail(std::string(e.what()));
  }
  // The digest is the index's last member: its value ends the text, just before the "\"}".
  std::vector<std::span<const uint8_t>> region;
  // The views are taken after scrambling and in `kept` order, so the digest covers the region's
  // bytes as they are written.
  for (size_t i : layout.kept) region.emplace_back(files[i].data);
  const std::string digest = bundle_digest(layout.index, region);
  if (digest.size() != kBundleDigestLength) return vesk_pal::fail("算不出发布包的校验和");
  // Same length in and out, so the text keeps its size and the value its position.
  layout.index.replace(layout.index.size() - 2 - kBundleDigestLength, kBundleDigestLength, digest);
  if (layout.index.size() > UINT32_MAX) return vesk_pal::fail("TOLVAPAK 资源超过 4 GiB 上限");
  return layout;
}

vesk_pal::Result<std::vector<uint8_t>> build_bundle(std::string_view name,
                                                    std::vector<BundleFile> files) {
  const BundleLayout layout = VESK_TRY(lay_out_bundle(name, files));
  // One buffer of the final size; each item is let go once it is in.
  std::vector<uint8_t> out;
  out.reserve(size_t(layout.payload_len()) + kBundleTrailerSize);
  const auto head = layout.head();
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), layout.index.begin(), layout.index.end());
  // Must follow `kept`, since the offsets in the index were added up in that order.
  for (size_t i : layout.kept) {
    out.insert(out.end(), files[i].data.begin(), files[i].data.end());
    std::vector<uint8_t>().swap(files[i].data);
  }
  const auto trailer = layout.trailer();
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

}  // namespace vesk_project
