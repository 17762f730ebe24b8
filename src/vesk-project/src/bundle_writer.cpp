// Assembling a bundle from a list of files: normal paths, AI working data left out, sealed
// items scrambled, compact index, entry region and trailer.
#include <nlohmann/json.hpp>

#include "vesk-project/bundle.h"

namespace vesk_project {

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void put_u64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Datasets, and the traces, experiments and audit logs of a model, stay out of a publish.
bool is_ai_working_data(std::string_view path) {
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

vesk_pal::Result<std::vector<uint8_t>> build_bundle(std::string_view name,
                                                    std::vector<BundleFile> files) {
  using ordered_json = nlohmann::ordered_json;
  ordered_json entries = ordered_json::array();
  std::vector<uint8_t> region;
  for (auto& file : files) {
    std::string path = normalize_bundle_path(file.path);
    if (is_ai_working_data(path)) continue;
    if (!is_safe_bundle_path(path)) return vesk_pal::fail("发布文件路径不安全：" + path);
    if (file.sealed) scramble_sealed(path, file.data);
    ordered_json entry = ordered_json::object();
    entry["path"] = path;
    entry["offset"] = uint64_t(region.size());
    entry["len"] = uint64_t(file.data.size());
    entry["kind"] = entry_kind_text(file.kind);
    entry["sealed"] = file.sealed;
    entries.push_back(std::move(entry));
    region.insert(region.end(), file.data.begin(), file.data.end());
    std::vector<uint8_t>().swap(file.data);  // the list is consumed
  }
  ordered_json index = ordered_json::object();
  index["name"] = std::string(name);
  index["files"] = std::move(entries);
  std::string text;
  try {
    text = index.dump();
  } catch (const ordered_json::exception& e) {
    return vesk_pal::fail(std::string(e.what()));
  }
  if (text.size() > UINT32_MAX) return vesk_pal::fail("TOLVAPAK 资源超过 4 GiB 上限");

  std::vector<uint8_t> out;
  const uint64_t payload_len = 4 + uint64_t(text.size()) + region.size();
  out.reserve(payload_len + kBundleTrailerSize);
  put_u32(out, uint32_t(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), region.begin(), region.end());
  out.insert(out.end(), kBundleMagic.begin(), kBundleMagic.end());
  put_u32(out, kBundleVersion);
  put_u64(out, payload_len);
  return out;
}

}  // namespace vesk_project
