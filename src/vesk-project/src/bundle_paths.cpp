// Bundle path rules: the normal form of entry paths, the safety check applied to every path
// that comes out of a bundle, and control asset paths.
#include <array>
#include <system_error>

#include "vesk-pal/text.h"
#include "vesk-project/bundle.h"

namespace vesk_project {

namespace {

// Windows opens these names as devices in every folder, with or without an extension.
bool is_device_name(std::string_view component) {
  std::string_view stem = component.substr(0, component.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = vesk_pal::ascii_upper(stem);
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (upper == device) return true;
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
      upper[3] >= '0' && upper[3] <= '9')
    return true;
  return false;
}

}  // namespace

std::string_view entry_kind_text(EntryKind kind) {
  switch (kind) {
    case EntryKind::Text: return "text";
    case EntryKind::Code: return "code";
    case EntryKind::Binary: return "binary";
    case EntryKind::Template: return "template";
  }
  return "binary";
}

std::string normalize_bundle_path(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  size_t start = 0;
  while (out.compare(start, 2, "./") == 0) start += 2;
  return out.substr(start);
}

bool is_safe_bundle_path(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7F || c == ':') return false;
  std::string normal = normalize_bundle_path(path);
  for (std::string_view component : vesk_pal::split(normal, '/')) {
    if (component == ".." || is_device_name(component)) return false;
    // Windows drops trailing dots and blanks from a name, so ".. " and "..." would climb too.
    if (component.size() > 1 && component.find_first_not_of(". ") == std::string_view::npos)
      return false;
  }
  return true;
}

vesk_pal::Result<std::filesystem::path> resolve_asset_path(const std::filesystem::path& folder,
                                                           std::string_view asset) {
  namespace fs = std::filesystem;
  const std::string trimmed(vesk_pal::trim_unicode(asset));
  if (trimmed.empty()) return vesk_pal::fail("资源路径为空");
  if (trimmed.find(':') != std::string::npos || trimmed.front() == '/' || trimmed.front() == '\\')
    return vesk_pal::fail("不允许使用绝对路径或带盘符路径：" + trimmed);

  std::string slashed = trimmed;
  for (char& c : slashed)
    if (c == '\\') c = '/';
  std::vector<std::string_view> names;
  for (std::string_view component : vesk_pal::split(slashed, '/')) {
    if (component.empty() || component == ".") continue;
    if (component == "..") return vesk_pal::fail("检测到非法相对路径或目录逃逸：" + trimmed);
    names.push_back(component);
  }
  if (names.empty()) return vesk_pal::fail("资源路径无效：" + trimmed);

  fs::path joined = folder;
  for (auto name : names) joined /= fs::path(std::string(name));
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(joined, ec))) return joined;

  auto canonical_folder = fs::canonical(folder, ec);
  if (ec)
    return vesk_pal::fail("无法规范化控件目录 " + folder.string() + "：" + ec.message());
  auto canonical_joined = fs::canonical(joined, ec);
  if (ec)
    return vesk_pal::fail("无法解析资源路径 " + joined.string() + "：" + ec.message());
  auto f = canonical_folder.begin();
  auto j = canonical_joined.begin();
  for (; f != canonical_folder.end(); ++f, ++j) {
    if (j == canonical_joined.end() || *f != *j)
      return vesk_pal::fail("资源路径通过符号链接逃逸出控件目录：" + trimmed);
  }
  return joined;
}

// A keyed XOR stream: the state folds in a fixed label and the entry path, then a xorshift
// generator yields eight key bytes at a time. The constants are part of the bundle format.
void scramble_sealed(std::string_view key, std::span<uint8_t> bytes) {
  constexpr uint64_t kStart = 0x9E3779B97F4A7C15ull;
  constexpr uint64_t kMultiplier = 0x100000001B3ull;
  constexpr int kRotate = 29;
  constexpr std::string_view kLabel = "TolvaSealedEntry";
  static_assert(kLabel.size() == 16);

  uint64_t state = kStart;
  auto fold = [&](uint8_t b) {
    state ^= b;
    state *= kMultiplier;
    state = (state << kRotate) | (state >> (64 - kRotate));
  };
  for (char c : kLabel) fold(uint8_t(c));
  for (char c : key) fold(uint8_t(c));
  for (size_t j = 0; j < bytes.size(); ++j) {
    if (j % 8 == 0) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
    }
    bytes[j] ^= uint8_t(state >> (8 * (j % 8)));
  }
}

}  // namespace vesk_project
