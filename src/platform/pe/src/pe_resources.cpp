// PE resource directory walk over an image's file bytes, with every offset bounds-checked:
// the bytes come from files the user names and must never be trusted.
#include "platform-pe/pe_resources.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace platform_pe {

namespace {

constexpr size_t kDosHeaderSize = 64;
constexpr size_t kLfanewOffset = 60;
constexpr size_t kCoffHeaderSize = 20;
constexpr size_t kSectionHeaderSize = 40;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kNameBit = 0x80000000u;

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool has(uint64_t offset, uint64_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  uint16_t u16(uint64_t at) const {
    return uint16_t(bytes_[at] | bytes_[at + 1] << 8);
  }
  uint32_t u32(uint64_t at) const {
    return uint32_t(bytes_[at]) | uint32_t(bytes_[at + 1]) << 8 | uint32_t(bytes_[at + 2]) << 16 |
           uint32_t(bytes_[at + 3]) << 24;
  }
  std::span<const uint8_t> bytes() const { return bytes_; }

 private:
  std::span<const uint8_t> bytes_;
};

struct Section {
  uint32_t virtual_address;
  uint32_t virtual_size;
  uint32_t raw_size;
  uint32_t raw_offset;
};

// The file offset of `size` bytes at a relative virtual address, when a section holds them all
// in its raw data.
std::optional<uint64_t> rva_to_offset(const std::vector<Section>& sections, uint32_t rva,
                                      uint64_t size) {
  for (const auto& s : sections) {
    uint64_t extent = std::max(s.virtual_size, s.raw_size);
    if (rva < s.virtual_address || rva - s.virtual_address >= extent) continue;
    uint64_t delta = rva - s.virtual_address;
    if (delta > s.raw_size || size > s.raw_size - delta) return std::nullopt;
    return uint64_t(s.raw_offset) + delta;
  }
  return std::nullopt;
}

// The entry with integer identifier `id` (or, when `id` is absent, the language-neutral one or
// else the first) of the directory at `dir` inside the resource section.
std::optional<uint32_t> directory_entry(const Reader& r, uint64_t base, uint64_t section_size,
                                        uint32_t dir, std::optional<uint32_t> id) {
  if (dir > section_size || section_size - dir < 16 || !r.has(base + dir, 16)) return std::nullopt;
  const uint64_t at = base + dir;
  const uint32_t named = r.u16(at + 12);
  const uint32_t ids = r.u16(at + 14);
  const uint64_t first = at + 16;
  if (!r.has(first, uint64_t(named + ids) * 8) ||
      dir + 16 + uint64_t(named + ids) * 8 > section_size)
    return std::nullopt;
  std::optional<uint32_t> fallback;
  for (uint32_t i = 0; i < named + ids; ++i) {
    const uint32_t name = r.u32(first + i * 8);
    const uint32_t target = r.u32(first + i * 8 + 4);
    if (!fallback) fallback = target;
    if (name & kNameBit) continue;
    if (id ? name == *id : name == kLangNeutral) return target;
  }
  if (!id) return fallback;
  return std::nullopt;
}

}  // namespace

bool is_pe_image(std::span<const uint8_t> image) {
  Reader r(image);
  if (image.size() < kDosHeaderSize || image[0] != 'M' || image[1] != 'Z') return false;
  const uint64_t pe = r.u32(kLfanewOffset);
  return r.has(pe, 4) && image[pe] == 'P' && image[pe + 1] == 'E' && image[pe + 2] == 0 &&
         image[pe + 3] == 0;
}

std::optional<std::vector<uint8_t>> find_resource(std::span<const uint8_t> image, uint32_t type,
                                                  uint32_t id) {
  if (!is_pe_image(image)) return std::nullopt;
  Reader r(image);
  const uint64_t coff = uint64_t(r.u32(kLfanewOffset)) + 4;
  if (!r.has(coff, kCoffHeaderSize)) return std::nullopt;
  const uint32_t section_count = r.u16(coff + 2);
  const uint32_t optional_size = r.u16(coff + 16);
  const uint64_t opt = coff + kCoffHeaderSize;
  if (!r.has(opt, optional_size) || optional_size < 2) return std::nullopt;

  // PE32 and PE32+ differ only in where the data directories start.
  const uint16_t magic = r.u16(opt);
  uint64_t count_at, dirs_at;
  if (magic == 0x10b) {
    count_at = 92;
    dirs_at = 96;
  } else if (magic == 0x20b) {
    count_at = 108;
    dirs_at = 112;
  } else {
    return std::nullopt;
  }
  if (optional_size < dirs_at) return std::nullopt;
  const uint32_t dir_count = r.u32(opt + count_at);
  const uint64_t res_dir = dirs_at + kResourceDirectoryIndex * 8;
  if (dir_count <= kResourceDirectoryIndex || res_dir + 8 > optional_size) return std::nullopt;
  const uint32_t res_rva = r.u32(opt + res_dir);
  const uint32_t res_size = r.u32(opt + res_dir + 4);
  if (res_rva == 0 || res_size == 0) return std::nullopt;

  std::vector<Section> sections;
  const uint64_t table = opt + optional_size;
  if (!r.has(table, uint64_t(section_count) * kSectionHeaderSize)) return std::nullopt;
  for (uint32_t i = 0; i < section_count; ++i) {
    const uint64_t s = table + uint64_t(i) * kSectionHeaderSize;
    sections.push_back({r.u32(s + 12), r.u32(s + 8), r.u32(s + 16), r.u32(s + 20)});
  }

  // The declared size may overstate what the file holds; walk only what both allow.
  uint64_t section_size = res_size;
  std::optional<uint64_t> base = rva_to_offset(sections, res_rva, 16);
  if (!base) return std::nullopt;
  section_size = std::min<uint64_t>(section_size, image.size() - *base);

  // Three levels: type, identifier, language. Every level must lead to a subdirectory except
  // the last, which must lead to a data entry.
  auto level1 = directory_entry(r, *base, section_size, 0, type);
  if (!level1 || !(*level1 & kSubdirectoryBit)) return std::nullopt;
  auto level2 = directory_entry(r, *base, section_size, *level1 & ~kSubdirectoryBit, id);
  if (!level2 || !(*level2 & kSubdirectoryBit)) return std::nullopt;
  auto leaf = directory_entry(r, *base, section_size, *level2 & ~kSubdirectoryBit, std::nullopt);
  if (!leaf || (*leaf & kSubdirectoryBit)) return std::nullopt;
  if (*leaf > section_size || section_size - *leaf < 16) return std::nullopt;

  const uint64_t entry = *base + *leaf;
  const uint32_t data_rva = r.u32(entry);
  const uint32_t data_size = r.u32(entry + 4);
  if (data_size == 0) return std::nullopt;
  auto data = rva_to_offset(sections, data_rva, data_size);
  if (!data || !r.has(*data, data_size)) return std::nullopt;
  return std::vector<uint8_t>(image.begin() + *data, image.begin() + *data + data_size);
}

std::optional<std::vector<uint8_t>> load_file_resource(const std::filesystem::path& file,
                                                       uint32_t type, uint32_t id) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Only an image that starts like a PE file is read whole.
  char mz[2] = {};
  if (!in.read(mz, 2) || mz[0] != 'M' || mz[1] != 'Z') return std::nullopt;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  std::vector<uint8_t> bytes(size);
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) return std::nullopt;
  return find_resource(bytes, type, id);
}

std::optional<std::vector<uint8_t>> load_own_resource(uint32_t type, uint32_t id) {
  auto self = running_executable_path();
  if (self.empty()) return std::nullopt;
  return load_file_resource(self, type, id);
}

std::filesystem::path running_executable_path() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self;
}

}  // namespace platform_pe
