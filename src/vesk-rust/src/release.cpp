// The release module build and the audit of the libraries a built program needs.
#include "vesk-rust/release.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform-process/captured_run.h"
#include "vesk-pal/text.h"
#include "vesk-rust/codegen.h"
#include "vesk-rust/module_crate.h"

namespace vesk_rust {

namespace fs = std::filesystem;
using vesk_pal::cat;

namespace {

// `forbidden_pe` lowers the imported name before comparing, so entries here must be lower case.
// `VCRUNTIME140.dll` is caught by `vcruntime`.
constexpr std::array<std::string_view, 6> kForbiddenPePrefixes = {
    "vcruntime", "msvcp", "ucrtbase", "api-ms-win-crt-", "concrt", "vccorlib"};
// What every Linux program may need: the C library's own parts and the unwinder.
constexpr std::array<std::string_view, 7> kAllowedElfNeeded = {
    "libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1", "libgcc_s.so.1",
    "ld-linux-x86-64.so.2"};

// Little-endian read without a range check; the caller must have proved that the bytes exist. The
// casts to `uint8_t` keep bytes of 0x80 and above from being sign-extended into the high half.
uint16_t u16_at(std::string_view b, uint64_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t u32_at(std::string_view b, uint64_t at) {
  return uint32_t(u16_at(b, at)) | uint32_t(u16_at(b, at + 2)) << 16;
}
uint64_t u64_at(std::string_view b, uint64_t at) {
  return uint64_t(u32_at(b, at)) | uint64_t(u32_at(b, at + 4)) << 32;
}

// The zero-terminated text at `at`, when a terminator follows within the bytes.
std::optional<std::string> c_string_at(std::string_view b, uint64_t at) {
  // The offset comes from the audited file, so it is tested before `find`. The search stays inside
  // `b`, and callers pass just the string table to keep a name from running into other data.
  if (at >= b.size()) return std::nullopt;
  const size_t end = b.find('\0', size_t(at));
  if (end == std::string_view::npos) return std::nullopt;
  return vesk_pal::utf8_lossy(b.substr(size_t(at), end - size_t(at)));
}

// Taking the names as a set makes the report sorted and free of duplicates, however often a
// library is listed. `forbidden` keeps that order, and an image with no imports passes.
AuditReport make_report(const fs::path& path, uint64_t size, std::set<std::string> names,
                        bool (*forbidden)(std::string_view)) {
  AuditReport r;
  r.path = path.string();
  r.file_size = size;
  r.imports.assign(names.begin(), names.end());
  for (const std::string& n : r.imports)
    if (forbidden(n)) r.forbidden.push_back(n);
  r.passed = r.forbidden.empty();
  return r;
}

bool forbidden_pe(std::string_view name) {
  const std::string lower = vesk_pal::ascii_lower(name);
  return std::any_of(kForbiddenPePrefixes.begin(), kForbiddenPePrefixes.end(),
                     [&](std::string_view p) { return std::string_view(lower).starts_with(p); });
}

// The opposite policy to the PE check: here a library is refused unless it is listed, and the
// comparison is exact, so another version suffix counts as a different library.
bool forbidden_elf(std::string_view name) {
  return std::find(kAllowedElfNeeded.begin(), kAllowedElfNeeded.end(), name) == kAllowedElfNeeded.end();
}

// The milder rule for programs: it refuses the C++ and Rust runtime libraries by prefix and
// accepts other system libraries.
bool runtime_library(std::string_view name) {
  return name.starts_with("libstdc++") || name.starts_with("libc++") || name.starts_with("libstd-");
}

// A file read in 4 KiB pages as they are touched: an audit reads the headers, the import
// descriptors and the names, a few pages of an image of any size. Reads past the end give zero
// bytes (the callers check every range against the size first).
class PagedFile {
 public:
  static vesk_pal::Result<PagedFile> open(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      // `errno` is saved first because `close` may overwrite it.
      const int err = errno;
      if (fd >= 0) ::close(fd);
      return vesk_pal::fail(cat("读取 ", path.string(), " 失败: ", std::strerror(err)));
    }
    // Opening a directory for reading succeeds on Linux, so directories have to be turned away
    // here.
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      return vesk_pal::fail(cat("读取 ", path.string(), " 失败: ", std::strerror(EISDIR)));
    }
    return PagedFile(fd, uint64_t(st.st_size));
  }
  // The source's descriptor becomes -1, so its destructor does not close the file that the new
  // object now owns.
  PagedFile(PagedFile&& o) noexcept
      : fd_(std::exchange(o.fd_, -1)), size_(o.size_), pages_(std::move(o.pages_)), error_(std::move(o.error_)) {}
  PagedFile& operator=(PagedFile&&) = delete;
  ~PagedFile() {
    if (fd_ >= 0) ::close(fd_);
  }

  uint64_t size() const { return size_; }
  const std::string& error() const { return error_; }
  uint8_t byte(uint64_t at) {
    // Offset 5000 lies on page 1 at index 904. A page may be shorter than 4096 bytes at the end of
    // the file or after a failed read, hence the index test.
    const std::string& p = page(at / kPage);
    const uint64_t i = at % kPage;
    return i < p.size() ? uint8_t(p[i]) : 0;
  }
  // Built from single bytes, so a value that straddles two pages needs no special handling.
  uint16_t u16(uint64_t at) { return uint16_t(byte(at) | byte(at + 1) << 8); }
  uint32_t u32(uint64_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; }
  // The zero-terminated text at `at`, when a terminator follows before the end.
  std::optional<std::string> c_string(uint64_t at) {
    std::string raw;
    for (; at < size_; ++at) {
      const uint8_t c = byte(at);
      if (c == 0) return vesk_pal::utf8_lossy(raw);
      raw += char(c);
    }
    return std::nullopt;
  }

 private:
  static constexpr uint64_t kPage = 4096;
  PagedFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  // Loads a page on first use and returns the stored copy later. References stay valid while more
  // pages are added, because `std::map` does not move its elements. Pages past the end are kept as
  // empty strings.
  const std::string& page(uint64_t n) {
    auto [it, fresh] = pages_.try_emplace(n);
    if (!fresh) return it->second;
    std::string& p = it->second;
    const uint64_t at = n * kPage;
    if (at >= size_) return p;
    // The last page is cut to the file: with 5000 bytes, page 1 holds 904.
    p.resize(size_t(std::min(kPage, size_ - at)));
    size_t done = 0;
    while (done < p.size()) {
      const ssize_t got = ::pread(fd_, p.data() + done, p.size() - done, off_t(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        // A read of zero bytes here means the file ended before its recorded size, reported as
        // EIO. The first error is kept and reading goes on with zeros, so a caller must look at
        // `error()` before trusting what it read.
        if (error_.empty()) error_ = std::strerror(got < 0 ? errno : EIO);
        p.resize(done);
        break;
      }
      done += size_t(got);
    }
    return p;
  }
  int fd_ = -1;
  uint64_t size_ = 0;
  std::map<uint64_t, std::string> pages_;
  std::string error_;
};

vesk_pal::Result<void> create_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return vesk_pal::fail(cat("创建目录 ", dir.string(), " 失败: ", ec.message()));
  return {};
}

}  // namespace

// Translates an address in the loaded image to a position in the file, using the first section
// that contains it. With a section at 0x2000, size 0x800 and raw offset 0x600, the address 0x2010
// gives 0x610.
std::optional<uint64_t> rva_to_file_offset(const std::vector<PeSection>& sections, uint32_t rva) {
  for (const PeSection& s : sections) {
    // The sum is made in 64 bits because address plus size may exceed 32 bits; wrapping would make
    // the end smaller than the start.
    const uint64_t end = std::min<uint64_t>(uint64_t(s.virtual_address) + s.size, 0xFFFFFFFFull);
    if (s.virtual_address <= rva && rva < end) return uint64_t(rva - s.virtual_address) + s.raw_offset;
  }
  return std::nullopt;
}

// Follows the headers to the import directory and collects the library name from its descriptors.
// Offsets are kept in 64 bits so that sums with 32-bit values from the file cannot wrap before
// they are compared with the length.
vesk_pal::Result<AuditReport> audit_pe_imports(const fs::path& path) {
  PagedFile file = VESK_TRY(PagedFile::open(path));
  const uint64_t len = file.size();
  if (len < 64 || file.u16(0) != 0x5A4D) return vesk_pal::fail(path.string() + " 不是有效的 PE 可执行文件");
  const uint64_t pe = file.u32(60);
  // The 24 bytes are the 4-byte signature and the 20-byte COFF header, both of which are read
  // next.
  if (pe + 24 > len || file.u32(pe) != 0x00004550) return vesk_pal::fail(path.string() + " 缺少 PE 签名");
  const uint16_t section_count = file.u16(pe + 6);
  const uint16_t optional_size = file.u16(pe + 20);
  const uint64_t optional = pe + 24;
  if (optional + optional_size > len || optional_size < 2) return vesk_pal::fail("PE Optional Header 截断");
  const uint16_t magic = file.u16(optional);
  uint64_t import_at = 0;
  if (magic == 0x10B) {
    // The import directory is the second 8-byte entry of the data directory, which starts 96 bytes
    // into a PE32 optional header and 112 bytes into a PE32+ one; hence 104 and 120.
    import_at = optional + 104;
  } else if (magic == 0x20B) {
    import_at = optional + 120;
  } else {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", unsigned(magic));
    return vesk_pal::fail(cat("未知 PE magic: 0x", hex));
  }
  // An optional header too short for the data directory has no import directory.
  const uint32_t import_rva = import_at + 4 <= optional + optional_size ? file.u32(import_at) : 0;

  std::vector<PeSection> sections;
  const uint64_t table = optional + optional_size;
  for (uint64_t i = 0; i < section_count; ++i) {
    const uint64_t at = table + 40 * i;
    if (at + 40 > len) break;
    // A section's size in memory and its size in the file can differ, so the larger is used as the
    // range for lookups.
    sections.push_back({file.u32(at + 12), std::max(file.u32(at + 8), file.u32(at + 16)), file.u32(at + 20)});
  }

  std::set<std::string> names;
  // An import address of zero means there is no import table; the name set stays empty and the
  // report passes.
  if (const auto start = import_rva ? rva_to_file_offset(sections, import_rva) : std::nullopt) {
    for (uint64_t at = *start; at + 20 <= len; at += 20) {
      const uint32_t name_rva = file.u32(at + 12);
      const uint32_t first_thunk = file.u32(at + 16);
      // A descriptor with neither a name nor a thunk table ends the list. The directory's size
      // field is not used.
      if (name_rva == 0 && first_thunk == 0) break;
      if (const auto name_at = rva_to_file_offset(sections, name_rva))
        if (auto name = file.c_string(*name_at)) names.insert(std::move(*name));
    }
  }
  // This must follow the last read. A failed page reads as zeros, which look just like the end of
  // the descriptor list, and the audit would otherwise pass on a shortened list.
  if (!file.error().empty()) return vesk_pal::fail(cat("读取 ", path.string(), " 失败: ", file.error()));
  return make_report(path, len, std::move(names), forbidden_pe);
}

// Finds dynamic sections through the section table, gathers their needed libraries and judges them
// by `rule`. The layout differs between 32-bit and 64-bit files, so field offsets are chosen by
// `wide`.
vesk_pal::Result<AuditReport> audit_elf_needed(const fs::path& path, ElfRule rule) {
  const std::string bytes = VESK_TRY(read_file_bytes(path));
  const std::string_view b = bytes;
  const uint64_t len = b.size();
  const std::string invalid = path.string() + " 不是有效的 ELF 文件";
  // The literal is split because a hex escape takes as many hex digits as follow, and `E` is one.
  // 52 bytes is the 32-bit header; the 64-bit header of 64 bytes is checked once the class is
  // known.
  if (len < 52 || b.substr(0, 4) != "\x7f" "ELF") return vesk_pal::fail(invalid);
  const bool wide = b[4] == 2;
  if ((b[4] != 1 && b[4] != 2) || b[5] != 1) return vesk_pal::fail(path.string() + " 不是小端序的 ELF 文件");
  if (wide && len < 64) return vesk_pal::fail(invalid);
  const uint64_t shoff = wide ? u64_at(b, 0x28) : u32_at(b, 0x20);
  const uint64_t shentsize = u16_at(b, wide ? 0x3A : 0x2E);
  const uint64_t shnum = u16_at(b, wide ? 0x3C : 0x30);
  const uint64_t header_size = wide ? 64 : 40;
  // Testing `shoff > len` first keeps `len - shoff` from wrapping. Both factors are 16-bit values,
  // so the product fits easily. After this check, any section header below `shnum` can be read
  // without further tests.
  if (shnum != 0 && (shentsize < header_size || shoff > len || shnum * shentsize > len - shoff))
    return vesk_pal::fail(invalid);

  if (rule == ElfRule::ByKind) {
    constexpr uint32_t kPtInterp = 3;
    const uint64_t phoff = wide ? u64_at(b, 0x20) : u32_at(b, 0x1C);
    const uint64_t phentsize = u16_at(b, wide ? 0x36 : 0x2A);
    const uint64_t phnum = u16_at(b, wide ? 0x38 : 0x2C);
    bool program = false;
    // A program header of type PT_INTERP names a dynamic loader and marks a program. If the table
    // does not fit in the file, `program` stays false and the stricter `SystemOnly` rule applies.
    if (phentsize >= 4 && phoff <= len && phnum * phentsize <= len - phoff)
      for (uint64_t i = 0; i < phnum && !program; ++i) program = u32_at(b, phoff + i * phentsize) == kPtInterp;
    rule = program ? ElfRule::NoRuntimeLibraries : ElfRule::SystemOnly;
  }

  struct Section {
    uint32_t type;
    uint64_t offset, size;
    uint32_t link;
  };
  // `i` must be below `shnum`, since the range check above covers just those headers.
  auto section = [&](uint64_t i) {
    const uint64_t at = shoff + i * shentsize;
    return wide ? Section{u32_at(b, at + 4), u64_at(b, at + 24), u64_at(b, at + 32), u32_at(b, at + 40)}
                : Section{u32_at(b, at + 4), u32_at(b, at + 16), u32_at(b, at + 20), u32_at(b, at + 24)};
  };
  constexpr uint32_t kShtDynamic = 6;
  constexpr uint64_t kDtNeeded = 1;
  std::set<std::string> names;
  for (uint64_t i = 0; i < shnum; ++i) {
    const Section dyn = section(i);
    if (dyn.type != kShtDynamic) continue;
    // The link is an index taken from the file, so it is checked before `section` uses it to find
    // the string table.
    if (dyn.offset > len || dyn.size > len - dyn.offset || dyn.link >= shnum) return vesk_pal::fail(invalid);
    const Section strings = section(dyn.link);
    if (strings.offset > len || strings.size > len - strings.offset) return vesk_pal::fail(invalid);
    const std::string_view table = b.substr(size_t(strings.offset), size_t(strings.size));
    const uint64_t entry = wide ? 16 : 8;
    for (uint64_t at = dyn.offset; at + entry <= dyn.offset + dyn.size; at += entry) {
      const uint64_t tag = wide ? u64_at(b, at) : u32_at(b, at);
      // A zero tag ends the dynamic table; entries after it are padding.
      if (tag == 0) break;
      if (tag != kDtNeeded) continue;
      const uint64_t value = wide ? u64_at(b, at + 8) : u32_at(b, at + 4);
      // A needed entry whose name cannot be read fails the whole audit, since leaving it out could
      // turn a refusal into a pass.
      if (auto name = c_string_at(table, value)) names.insert(std::move(*name));
      else return vesk_pal::fail(invalid);
    }
  }
  return make_report(path, len, std::move(names), rule == ElfRule::SystemOnly ? forbidden_elf : runtime_library);
}

// The first four bytes decide the format, whatever the file is called. A file that cannot be
// opened or is too short goes to the PE audit, which produces the error message.
vesk_pal::Result<AuditReport> audit_binary(const fs::path& path) {
  std::array<char, 4> magic{};
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    const size_t n = std::fread(magic.data(), 1, magic.size(), f);
    std::fclose(f);
    if (n == magic.size() && std::memcmp(magic.data(), "\x7f" "ELF", 4) == 0)
      return audit_elf_needed(path, ElfRule::ByKind);
  }
  return audit_pe_imports(path);
}

std::string quoted_name_list(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    // Each name is quoted and escaped as JSON. The `replace` handler substitutes invalid UTF-8,
    // where the default would throw.
    out += nlohmann::json(names[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return out + "]";
}

std::string audit_report_json(const AuditReport& report) {
  // The ordered type writes the keys in the order they are assigned; plain `json` would sort them.
  nlohmann::ordered_json j;
  j["exe_path"] = report.path;
  j["file_size_bytes"] = report.file_size;
  j["imported_dlls"] = report.imports;
  j["forbidden_dlls"] = report.forbidden;
  j["passed"] = report.passed;
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The folder name depends on the compiler version and the SDK text, so a change to either leads to
// a fresh rlib. The zero byte keeps the two apart: without it, `1.8` with `0x` and `1.80` with `x`
// would hash alike. Compiler flags are not hashed, so changing them does not select a new folder.
fs::path release_rlib_dir(const RustToolchain& toolchain, const fs::path& work_dir, std::string_view sdk_source) {
  static constexpr char kZero = '\0';
  uint64_t h = fnv1a64(toolchain.version);
  h = fnv1a64(std::string_view(&kZero, 1), h);
  h = fnv1a64(sdk_source, h);
  return work_dir / kReleaseRlibDir / hash_hex(h);
}

// Compiles the SDK rlib if it is not there, then the user module against it, then audits the
// result. Both steps use the same `rustc`, which matters because an rlib can be read just by the
// compiler version that made it.
vesk_pal::Result<fs::path> build_release_module(const RustToolchain& toolchain, const vesk_project::Project& project,
                                                const fs::path& work_dir, const fs::path& sdk_dir) {
  const fs::path sdk_source = sdk_dir / "src" / "lib.rs";
  const std::string sdk_text = VESK_TRY(read_file_bytes(sdk_source));
  const fs::path rlib_dir = release_rlib_dir(toolchain, work_dir, sdk_text);
  const fs::path out_dir = work_dir / kReleaseOutDir;
  VESK_TRY(create_dir(rlib_dir));
  VESK_TRY(create_dir(out_dir));
  // Debug is off, so the handlers are compiled without the line calls.
  const ModuleCrate crate = VESK_TRY(write_module_crate(project, work_dir / kReleaseCrateDir, sdk_dir, false));

  // Unwinding stays on: the entry points catch a handler's panic and report it, where an abort
  // would end the whole published program.
  const fs::path rlib = rlib_dir / "libvesk_rust_sdk.rlib";
  std::error_code ec;
  if (!fs::is_regular_file(rlib, ec)) {
    auto run = platform_process::run_captured(
        toolchain.rustc, {"--edition=2024", "--crate-name", "vesk_rust_sdk", "--crate-type=rlib", "-C",
                          "opt-level=s", "-C", "debuginfo=0", "-o", rlib.string(), sdk_source.string()});
    if (!run) return vesk_pal::fail("编译发布版 vesk-rust-sdk rlib 失败: " + run.error());
    if (run->status != 0) return vesk_pal::fail("编译发布版 vesk-rust-sdk rlib 失败:\n" + vesk_pal::utf8_lossy(run->err));
  }

  // The system linker of this target; rust-lld's lld-link flavour links Windows images only.
  const fs::path module = out_dir / kReleaseModuleName;
  auto run = platform_process::run_captured(
      toolchain.rustc,
      {"--edition=2024", "--crate-name", "veskrust_user_module", "--crate-type=cdylib", "-C", "opt-level=s", "-C",
       "debuginfo=0", "-C", "strip=symbols", "--extern", "vesk_rust_sdk=" + rlib.string(), "-L",
       "dependency=" + rlib_dir.string(), "-o", module.string(), (crate.folder / "src" / "lib.rs").string()});
  if (!run) return vesk_pal::fail("编译发布版 VeskRust 模块失败: " + run.error());
  if (run->status != 0) return vesk_pal::fail("编译发布版 VeskRust 模块失败:\n" + vesk_pal::utf8_lossy(run->err));

  // The path is returned once the audit has passed. The built file stays in the output folder when
  // it fails, so its presence alone does not mean it was accepted.
  const AuditReport report = VESK_TRY(audit_binary(module));
  if (!report.passed)
    return vesk_pal::fail("发布版 VeskRust 模块违反 0 外部 DLL 红线：" + quoted_name_list(report.forbidden));
  return module;
}

vesk_pal::Result<fs::path> build_release_module(const vesk_project::Project& project, const fs::path& work_dir,
                                                const fs::path& sdk_dir) {
  const RustToolchain toolchain = VESK_TRY(find_toolchain());
  return build_release_module(toolchain, project, work_dir, sdk_dir);
}

}  // namespace vesk_rust
