// Version block, manifest and the compiled resource image of a published application.
#include "vesk-rust/app_resources.h"

#include "vesk-pal/text.h"

namespace vesk_rust {

namespace {

using Bytes = std::vector<uint8_t>;

void put_u16(Bytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put_u32(Bytes& out, uint32_t v) {
  put_u16(out, uint16_t(v));
  put_u16(out, uint16_t(v >> 16));
}
void set_u16(Bytes& out, size_t at, uint16_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}
uint16_t get_u16(std::span<const uint8_t> b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
uint32_t get_u32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(get_u16(b, at)) | uint32_t(get_u16(b, at + 2)) << 16;
}
// Zero bytes until the length is a multiple of 4, counted from `base`.
void pad4(Bytes& out, size_t base = 0) {
  while ((out.size() - base) % 4) out.push_back(0);
}

// UTF-16 code units of UTF-8 text, with a terminating zero unit.
std::vector<uint16_t> utf16z(std::string_view text) {
  std::vector<uint16_t> units;
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp = vesk_pal::utf8_next(text, pos);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      units.push_back(uint16_t(0xD800 + (cp >> 10)));
      units.push_back(uint16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(uint16_t(cp));
    }
  }
  units.push_back(0);
  return units;
}

Bytes unit_bytes(const std::vector<uint16_t>& units) {
  Bytes out;
  for (uint16_t u : units) put_u16(out, u);
  return out;
}

struct VersionNode {
  std::string key;
  uint16_t type = 1;  // 0 binary value, 1 text value
  uint16_t value_length = 0;
  Bytes value;
  std::vector<VersionNode> children;
};

// One node as it stands in the block: its length field counts up to the end of its value or of
// its last child; the padding after it is the parent's.
Bytes write_version_node(const VersionNode& node) {
  Bytes out;
  put_u16(out, 0);
  put_u16(out, node.value_length);
  put_u16(out, node.type);
  for (uint16_t u : utf16z(node.key)) put_u16(out, u);
  pad4(out);
  out.insert(out.end(), node.value.begin(), node.value.end());
  if (!node.children.empty()) {
    pad4(out);
    for (size_t i = 0; i < node.children.size(); ++i) {
      const Bytes child = write_version_node(node.children[i]);
      out.insert(out.end(), child.begin(), child.end());
      if (i + 1 < node.children.size()) pad4(out);
    }
  }
  set_u16(out, 0, uint16_t(out.size()));
  return out;
}

VersionNode string_node(std::string key, std::string_view text) {
  const std::vector<uint16_t> units = utf16z(text);
  return VersionNode{std::move(key), 1, uint16_t(units.size()), unit_bytes(units), {}};
}

std::string version_text(const std::array<uint16_t, 4>& v) {
  return vesk_pal::cat(v[0], ".", v[1], ".", v[2], ".", v[3]);
}

void write_res_entry(Bytes& image, uint16_t type, uint16_t name, uint16_t flags, std::span<const uint8_t> data) {
  put_u32(image, uint32_t(data.size()));
  put_u32(image, 32);
  put_u16(image, 0xFFFF);
  put_u16(image, type);
  put_u16(image, 0xFFFF);
  put_u16(image, name);
  put_u32(image, 0);      // data version
  put_u16(image, flags);  // memory flags
  put_u16(image, 0);      // language
  put_u32(image, 0);      // version
  put_u32(image, 0);      // characteristics
  image.insert(image.end(), data.begin(), data.end());
  pad4(image);
}

}  // namespace

std::array<uint16_t, 4> parse_version_quad(std::string_view text) {
  std::array<uint16_t, 4> v{1, 0, 0, 0};
  size_t filled = 0;
  for (std::string_view part : vesk_pal::split(text, '.')) {
    if (filled == v.size()) break;
    size_t digits = 0;
    while (digits < part.size() && part[digits] >= '0' && part[digits] <= '9') ++digits;
    if (digits == 0 || digits > 5) continue;
    const auto n = vesk_pal::parse_i64(part.substr(0, digits));
    if (!n || *n > 0xFFFF) continue;
    v[filled++] = uint16_t(*n);
  }
  return v;
}

std::string app_display_name(std::string_view name) {
  const std::string_view trimmed = vesk_pal::trim(name);
  return std::string(trimmed.empty() ? kDefaultAppName : trimmed);
}

std::vector<uint8_t> write_version_resource(std::string_view name, std::string_view description,
                                            std::string_view file_name) {
  const std::array<uint16_t, 4> v = parse_version_quad(kAppVersion);
  const uint32_t high = uint32_t(v[0]) << 16 | v[1];
  const uint32_t low = uint32_t(v[2]) << 16 | v[3];
  Bytes fixed;
  for (uint32_t word : {0xFEEF04BDu, 0x00010000u, high, low, high, low, 0x3Fu, 0u, 0x00040004u, 1u, 0u, 0u, 0u})
    put_u32(fixed, word);

  std::string_view internal = file_name;
  if (internal.ends_with(".exe") || internal.ends_with(".EXE")) internal.remove_suffix(4);
  const std::string version = version_text(v);
  VersionNode table{"040904B0", 1, 0, {}, {}};
  table.children = {string_node("CompanyName", "Tolva"),        string_node("FileDescription", description),
                    string_node("FileVersion", version),        string_node("InternalName", internal),
                    string_node("OriginalFilename", file_name), string_node("ProductName", name),
                    string_node("ProductVersion", version)};
  Bytes translation;
  put_u16(translation, 0x0409);
  put_u16(translation, 0x04B0);
  VersionNode root{"VS_VERSION_INFO", 0, 52, std::move(fixed), {}};
  root.children = {VersionNode{"StringFileInfo", 1, 0, {}, {std::move(table)}},
                   VersionNode{"VarFileInfo", 1, 0, {}, {VersionNode{"Translation", 0, 4, translation, {}}}}};
  return write_version_node(root);
}

std::string manifest_identity(std::string_view name) {
  std::string id;
  for (size_t pos = 0; pos < name.size();) {
    const char32_t cp = vesk_pal::utf8_next(name, pos);
    const bool kept = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
                      cp == '-' || cp == '.' || cp == '_';
    id += kept ? char(cp) : '_';
  }
  const size_t first = id.find_first_not_of('_');
  if (first == std::string::npos) return "Tolva.App";
  id = id.substr(first, id.find_last_not_of('_') - first + 1);
  const char c = id[0];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) id = "Tolva." + id;
  return id;
}

std::string build_app_manifest(std::string_view name) {
  const std::string id = manifest_identity(name);
  const std::string version = version_text(parse_version_quad(kAppVersion));
  return vesk_pal::cat(
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n",
      "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n",
      "  <assemblyIdentity version=\"", version, "\" processorArchitecture=\"amd64\" name=\"", id,
      "\" type=\"win32\"/>\n",
      "  <description>", id, "</description>\n",
      "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n",
      "    <security>\n",
      "      <requestedPrivileges>\n",
      "        <requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>\n",
      "      </requestedPrivileges>\n",
      "    </security>\n",
      "  </trustInfo>\n",
      "  <compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">\n",
      "    <application>\n",
      "      <supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>\n",
      "      <supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>\n",
      "    </application>\n",
      "  </compatibility>\n",
      "  <application xmlns=\"urn:schemas-microsoft-com:asm.v3\">\n",
      "    <windowsSettings>\n",
      "      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>\n",
      "      <dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</dpiAwareness>\n",
      "    </windowsSettings>\n",
      "  </application>\n",
      "</assembly>\n");
}

AppResources build_app_resources(std::string_view name) {
  const std::string n = app_display_name(name);
  return AppResources{write_version_resource(n, n + " Application", n + ".exe"), build_app_manifest(n)};
}

std::vector<uint8_t> build_res_image(std::string_view name, std::optional<std::span<const uint8_t>> icon,
                                     std::span<const uint8_t> bundle) {
  Bytes image;
  write_res_entry(image, 0, 0, 0, {});
  if (icon && icon->size() > 5 && icon->size() >= 6 + 16 * size_t(get_u16(*icon, 4))) {
    const std::span<const uint8_t> ico = *icon;
    const uint16_t n = get_u16(ico, 4);
    Bytes group;
    uint16_t entries = 0;
    for (uint16_t i = 0; i < n; ++i) {
      const size_t dir = 6 + 16 * size_t(i);
      const uint64_t size = get_u32(ico, dir + 8);
      const uint64_t offset = get_u32(ico, dir + 12);
      if (offset + size > ico.size()) continue;
      write_res_entry(image, kResIcon, uint16_t(i + 1), 0x1010, ico.subspan(size_t(offset), size_t(size)));
      group.insert(group.end(), ico.begin() + std::ptrdiff_t(dir), ico.begin() + std::ptrdiff_t(dir + 12));
      put_u16(group, uint16_t(i + 1));
      ++entries;
    }
    Bytes data;
    put_u16(data, 0);
    put_u16(data, 1);
    put_u16(data, entries);
    data.insert(data.end(), group.begin(), group.end());
    write_res_entry(image, kResIconGroup, 1, 0x1030, data);
  }
  const std::string file = std::string(name) + ".exe";
  write_res_entry(image, kResVersion, 1, 0x30, write_version_resource(name, std::string(name) + " Application", file));
  const std::string manifest = build_app_manifest(name);
  write_res_entry(image, kResManifest, 1, 0x30,
                  std::span(reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size()));
  if (!bundle.empty()) write_res_entry(image, kResRcdata, kResBundleName, 0x30, bundle);
  return image;
}

std::optional<std::span<const uint8_t>> find_res_entry(std::span<const uint8_t> image, uint16_t type,
                                                       uint16_t name) {
  size_t at = 0;
  while (at + 32 <= image.size()) {
    const uint64_t data_size = get_u32(image, at);
    const uint64_t header_size = get_u32(image, at + 4);
    if (header_size < 32 || at + header_size + data_size > image.size()) return std::nullopt;
    const bool ordinal = get_u16(image, at + 8) == 0xFFFF && get_u16(image, at + 12) == 0xFFFF;
    if (ordinal && get_u16(image, at + 10) == type && get_u16(image, at + 14) == name)
      return image.subspan(at + size_t(header_size), size_t(data_size));
    at += size_t(header_size + data_size);
    at = (at + 3) & ~size_t(3);
  }
  return std::nullopt;
}

}  // namespace vesk_rust
