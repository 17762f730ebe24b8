// The release side without a real build: the import audit of MinGW-made DLLs and of ELF
// libraries, the red-line refusal of a release module (a fake rustc hands over a library that
// needs libstdc++), the application resources, and the static package's texts and features.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "vesk-project/project.h"
#include "vesk-rust/app_resources.h"
#include "vesk-rust/codegen.h"
#include "vesk-rust/release.h"
#include "vesk-rust/static_publish.h"
#include "vesk-rust/toolchain.h"
#include "vr_test_files.h"

namespace vesk_rust {
namespace {

namespace fs = std::filesystem;

using test::fresh_dir;
using test::read_text;
using test::write_text;

// Copies four bytes in the host's byte order, so the offset need not be aligned. There is no
// bounds check: the caller must make sure that at + 4 does not pass the end. The tests compare
// with little-endian file fields, so they count on a little-endian host.
uint32_t u32_at(std::string_view b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// Both writers overwrite bytes in place and never grow the string, so the offsets of everything
// behind the patched field stay valid. The range must already exist.
void put_u32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void put_u16(std::string& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// Each case patches a few bytes of one real DLL, writes the result under the case's name and
// audits that file. This way a case differs from a working image in one known spot.
TEST(ImportAudit, WindowsImages) {
#ifndef VR_PE_FIXTURES
  GTEST_FAIL() << "no MinGW cross tools at configure time (scripts/bootstrap installs gcc-mingw-w64-x86-64)";
#else
  const fs::path dir = fresh_dir("pe_audit");
  const fs::path built = fs::path(VR_PE_FIXTURES) / "vcrt_import.dll";
  const std::string image = read_text(built);
  // Guards the fixed-offset reads below: a missing or empty fixture stops here and not in u32_at.
  ASSERT_GT(image.size(), 512u);
  // Offset 60 of the DOS header holds the file offset of the PE signature.
  const size_t pe = u32_at(image, 60);
  // The signature takes 4 bytes and the COFF header 20, so the optional header starts at pe + 24.
  // In a 64-bit image the data directories begin 112 bytes into it, and the 8-byte export entry
  // comes first, which puts the import entry's RVA at 120.
  const size_t import_rva = pe + 24 + 120;

  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    std::vector<std::string> imports;
    std::vector<std::string> forbidden;
  };
  // The last two cases fix what counts as having no imports: a directory RVA of zero, and an RVA
  // that no section covers. Both must give a successful report with empty lists, not an error.
  const Case cases[] = {
      {"as_built", [](std::string&) {}, {"KERNEL32.dll", "VCRUNTIME140.dll"}, {"VCRUNTIME140.dll"}},
      // Both descriptors now name KERNEL32.dll: it is listed once.
      {"duplicate",
       [](std::string& b) {
         const size_t at = b.find("VCRUNTIME140.dll");
         // The new name is padded with four zero bytes to the 16 bytes of the old one. A
         // replacement of another length would shift all that follows and break the image's RVAs.
         // The explicit length is needed because the literal contains zeros.
         b.replace(at, 16, std::string("KERNEL32.dll\0\0\0\0", 16));
       },
       {"KERNEL32.dll"},
       {}},
      {"no_directory", [&](std::string& b) { put_u32(b, import_rva, 0); }, {}, {}},
      {"directory_in_no_section", [&](std::string& b) { put_u32(b, import_rva, 0x7FFFFFF0); }, {}, {}},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh copy, so patches do not add up.
    std::string bytes = image;
    c.change(bytes);
    const fs::path p = dir / (std::string(c.name) + ".dll");
    write_text(p, bytes);
    auto report = audit_pe_imports(p);
    ASSERT_TRUE(report) << c.name << ": " << report.error();
    EXPECT_EQ(report->path, p.string());
    EXPECT_EQ(report->imports, c.imports) << c.name;
    EXPECT_EQ(report->forbidden, c.forbidden) << c.name;
    // The verdict follows from the forbidden list alone: a report passes exactly when that list is
    // empty.
    EXPECT_EQ(report->passed, c.forbidden.empty()) << c.name;
    EXPECT_EQ(report->file_size, bytes.size());
  }
  // An image linked without imports, in contrast to the patched cases above, must also be a pass
  // and not an error.
  auto none = audit_pe_imports(fs::path(VR_PE_FIXTURES) / "no_imports.dll");
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->imports.empty());
  EXPECT_TRUE(none->passed);

  struct Bad {
    const char* name;
    std::function<void(std::string&)> change;
    std::string error;  // after the path, or the whole text when it starts with "PE"
  };
  // The cases go from the front of the file inwards, one per check: 63 bytes is one short of the
  // DOS header; then the MZ mark, the signature's offset and the signature itself. Offset pe + 20
  // is the optional header's size, where 0xFFFF reaches past the file. Offset pe + 24 is its
  // magic, and 0x10C is neither the 32-bit 0x10B nor the 64-bit 0x20B.
  const Bad bad[] = {
      {"short", [](std::string& b) { b.resize(63); }, " 不是有效的 PE 可执行文件"},
      {"not_mz", [](std::string& b) { b[0] = 'Z', b[1] = 'M'; }, " 不是有效的 PE 可执行文件"},
      {"lfanew_past_end", [](std::string& b) { put_u32(b, 60, uint32_t(b.size() + 100)); }, " 缺少 PE 签名"},
      {"no_signature", [&](std::string& b) { b[pe] = 'X'; }, " 缺少 PE 签名"},
      {"optional_header_cut", [&](std::string& b) { put_u16(b, pe + 20, 0xFFFF); }, "PE Optional Header 截断"},
      {"unknown_magic", [&](std::string& b) { put_u16(b, pe + 24, 0x10C); }, "未知 PE magic: 0x10c"},
  };
  for (const Bad& c : bad) {
    std::string bytes = image;
    c.change(bytes);
    const fs::path p = dir / (std::string(c.name) + ".dll");
    write_text(p, bytes);
    auto report = audit_pe_imports(p);
    ASSERT_FALSE(report) << c.name;
    // Errors about the file as a whole carry its path in front, those about the optional header do
    // not. The leading space in the table tells the two apart.
    const std::string expected = c.error.starts_with(" ") ? p.string() + c.error : c.error;
    EXPECT_EQ(report.error(), expected) << c.name;
  }
  auto missing = audit_pe_imports(dir / "missing.dll");
  ASSERT_FALSE(missing);
  // Only the start of the message is compared, by asking rfind for a match at position 0, since
  // the reason after the colon comes from the system and may vary.
  EXPECT_EQ(missing.error().rfind("读取 " + (dir / "missing.dll").string() + " 失败: ", 0), 0u) << missing.error();
#endif
}

TEST(ImportAudit, ReportJson) {
  // The initializer follows the struct's order, with the size after both lists, while the JSON
  // puts the size right after the path. The text is compared byte for byte, including the escaped
  // quotes and the lack of a final newline.
  AuditReport r{"a \"b\".dll", {"KERNEL32.dll", "VCRUNTIME140.dll"}, {"VCRUNTIME140.dll"}, 42, false};
  EXPECT_EQ(audit_report_json(r),
            "{\n  \"exe_path\": \"a \\\"b\\\".dll\",\n  \"file_size_bytes\": 42,\n  \"imported_dlls\": [\n"
            "    \"KERNEL32.dll\",\n    \"VCRUNTIME140.dll\"\n  ],\n  \"forbidden_dlls\": [\n"
            "    \"VCRUNTIME140.dll\"\n  ],\n  \"passed\": false\n}");
  // The one-line form is the one that the red-line refusal puts into its message.
  EXPECT_EQ(quoted_name_list({"a\"b", "c"}), "[\"a\\\"b\", \"c\"]");
  EXPECT_EQ(quoted_name_list({}), "[]");
}

// The first UTF-16 string value under `key` in a version block.
std::string version_value(const std::vector<uint8_t>& block, std::string_view key) {
  // Builds the key as UTF-16LE, each ASCII character followed by a zero byte, plus the two-byte
  // terminator. The terminator keeps a key from matching a longer one that merely begins with it.
  std::string pattern;
  for (char c : key) pattern += std::string{c, '\0'};
  pattern += std::string(2, '\0');
  const std::string_view b(reinterpret_cast<const char*>(block.data()), block.size());
  const size_t at = b.find(pattern);
  // A visible marker instead of an empty string, so an absent key can be told from an empty value
  // when a comparison fails.
  if (at == std::string_view::npos) return "<missing>";
  // Three 16-bit words, the length, value length and type, stand before a node's key.
  const size_t node = at - 6;
  size_t value = at + pattern.size();
  // The value starts at the next multiple of four, counted from the node. For FileVersion the key
  // takes 24 bytes with its terminator, so 6 + 24 = 30 is rounded up to 32; for InternalName 6 +
  // 26 = 32 stays as it is.
  value = node + ((value - node + 3) & ~size_t(3));
  std::string out;
  // Stops at the first zero unit or at the block's end, and keeps the low byte of each unit.
  for (; value + 1 < b.size() && (b[value] || b[value + 1]); value += 2) out += b[value];  // ASCII here
  return out;
}

std::string res_text(std::span<const uint8_t> data) { return std::string(data.begin(), data.end()); }

TEST(Resources, VersionBlockAndManifest) {
  // A name of nothing but spaces and tabs counts as no name, so every text falls back to the
  // default application name.
  const AppResources blank = build_app_resources(" \t ");
  EXPECT_EQ(version_value(blank.version_info, "ProductName"), "TolvaApp");
  EXPECT_EQ(version_value(blank.version_info, "FileDescription"), "TolvaApp Application");
  EXPECT_EQ(version_value(blank.version_info, "OriginalFilename"), "TolvaApp.exe");
  EXPECT_EQ(version_value(blank.version_info, "InternalName"), "TolvaApp");
  EXPECT_EQ(version_value(blank.version_info, "CompanyName"), "Tolva");
  EXPECT_EQ(version_value(blank.version_info, "FileVersion"), "1.0.0.0");
  EXPECT_NE(blank.manifest.find("name=\"TolvaApp\" type=\"win32\"/>\n  <description>TolvaApp</description>"),
            std::string::npos)
      << blank.manifest;

  // The root's key ends at byte 38; two zero bytes, then the fixed information at 40.
  const std::vector<uint8_t>& v = blank.version_info;
  // The first word is the length of the whole block, and the second the length of its value, here
  // the 52 bytes of fixed information.
  EXPECT_EQ(size_t(v[0] | v[1] << 8), v.size());
  EXPECT_EQ(v[2], 52);
  EXPECT_EQ(v[36], 0);
  EXPECT_EQ(v[37], 0);
  EXPECT_EQ(v[38], 0);
  EXPECT_EQ(v[39], 0);
  // The signature with which the fixed information must open; finding it at 40 proves the padding
  // before it.
  EXPECT_EQ(u32_at(std::string_view(reinterpret_cast<const char*>(v.data()), v.size()), 40), 0xFEEF04BDu);
  // StringFileInfo starts after the fixed information; its key (15 units) ends at its byte 36,
  // where the string table follows without padding.
  const size_t sfi = 40 + 52;
  // Adding 6 skips a node's three header words and lands on the first character of its key.
  EXPECT_EQ(v[sfi + 6], 'S');
  EXPECT_EQ(v[sfi + 36 + 6], '0');  // "040904B0"

  // An identity is limited to plain characters. A name with none left gives the fallback, a space
  // becomes an underscore, a leading digit calls for a prefix, and underscores at the ends are
  // trimmed while inner dots and dashes stay.
  EXPECT_EQ(manifest_identity("温度监控"), "Tolva.App");
  EXPECT_EQ(manifest_identity("3D Viewer"), "Tolva.3D_Viewer");
  EXPECT_EQ(manifest_identity("_Boiler-1.x_"), "Boiler-1.x");
  // When the identity differs from the name, the manifest's description carries the identity too.
  EXPECT_EQ(build_app_resources("3D Viewer").manifest.find("<description>Tolva.3D_Viewer</description>") !=
                std::string::npos,
            true);
  // The internal name is the file name without its extension, but the extension is matched in all
  // lower or all upper case: mixed case as in App.Exe is kept whole.
  EXPECT_EQ(version_value(write_version_resource("n", "d", "App.Exe"), "InternalName"), "App.Exe");
  EXPECT_EQ(version_value(write_version_resource("n", "d", "App.EXE"), "InternalName"), "App");
  // A part that is not a number is dropped rather than read as zero, so in 2.x.3 the 3 moves up to
  // second place. Places left over are filled with zeros, and an empty text means 1.0.0.0.
  EXPECT_EQ(parse_version_quad("2.x.3"), (std::array<uint16_t, 4>{2, 3, 0, 0}));
  EXPECT_EQ(parse_version_quad(""), (std::array<uint16_t, 4>{1, 0, 0, 0}));
}

TEST(Resources, ImageEntries) {
  // An .ico of two directory entries whose second image lies past the end of the file.
  std::string ico(6 + 32 + 8, '\0');
  put_u16(ico, 2, 1);
  put_u16(ico, 4, 2);
  ico[6] = 16, ico[7] = 16;
  // Within a directory entry, offset 8 is the image's size and offset 12 its place in the file.
  put_u32(ico, 6 + 8, 8);
  put_u32(ico, 6 + 12, 38);
  ico[22] = 32, ico[23] = 32;
  // The second entry claims 4096 bytes from offset 38, which would end at 4134 in a file of 46
  // bytes.
  put_u32(ico, 22 + 8, 4096);
  put_u32(ico, 22 + 12, 38);
  std::memcpy(ico.data() + 38, "IMAGE-01", 8);
  const std::vector<uint8_t> icon(ico.begin(), ico.end());
  const std::vector<uint8_t> bundle{'T', 'O', 'L', 'V', 'A'};

  const std::vector<uint8_t> image = build_res_image("Boiler", icon, bundle);
  EXPECT_EQ(image.size() % 4, 0u);
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 8),
            (std::vector<uint8_t>{0, 0, 0, 0, 32, 0, 0, 0}));  // the null entry
  auto first = find_res_entry(image, kResIcon, 1);
  // The entry that cannot be read is left out, and the good one before it is still written.
  ASSERT_TRUE(first);
  EXPECT_EQ(res_text(*first), "IMAGE-01");
  EXPECT_FALSE(find_res_entry(image, kResIcon, 2));
  auto group = find_res_entry(image, kResIconGroup, 1);
  ASSERT_TRUE(group);
  // The group has the same 6-byte header as the file, but 14-byte entries, because a 2-byte
  // resource name replaces the 4-byte file offset. The name therefore sits at 6 + 12 = 18, and the
  // count must tell of one image, not the two of the source.
  ASSERT_EQ(group->size(), 6u + 14u);
  EXPECT_EQ((*group)[4], 1);                      // one entry
  EXPECT_EQ((*group)[6], 16);                     // its width
  EXPECT_EQ((*group)[18] | (*group)[19] << 8, 1);  // its icon's name
  auto version = find_res_entry(image, kResVersion, 1);
  ASSERT_TRUE(version);
  // The image must hold the very bytes that the single writers produce, with the description and
  // the file name derived from the application's name.
  EXPECT_EQ(std::vector<uint8_t>(version->begin(), version->end()),
            write_version_resource("Boiler", "Boiler Application", "Boiler.exe"));
  auto manifest = find_res_entry(image, kResManifest, 1);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(res_text(*manifest), build_app_manifest("Boiler"));
  auto raw = find_res_entry(image, kResRcdata, kResBundleName);
  ASSERT_TRUE(raw);
  EXPECT_EQ(res_text(*raw), "TOLVA");

  // No bundle, no raw data; icon bytes too short for their directory, no icons at all.
  const std::vector<uint8_t> plain = build_res_image("Boiler", std::vector<uint8_t>(icon.begin(), icon.begin() + 30), {});
  EXPECT_FALSE(find_res_entry(plain, kResRcdata, kResBundleName));
  EXPECT_FALSE(find_res_entry(plain, kResIconGroup, 1));
  EXPECT_TRUE(find_res_entry(plain, kResManifest, 1));
}

TEST(Resources, RuntimeLibraryAuditAndRedLine) {
  // Without a rule argument the strict one for modules applies: the C library is allowed, the C++
  // runtime is not.
  auto cxx = audit_elf_needed(CXX_RUNTIME_SO);
  ASSERT_TRUE(cxx) << cxx.error();
  EXPECT_FALSE(cxx->passed);
  EXPECT_NE(std::find(cxx->forbidden.begin(), cxx->forbidden.end(), "libstdc++.so.6"), cxx->forbidden.end());
  EXPECT_EQ(std::find(cxx->forbidden.begin(), cxx->forbidden.end(), "libc.so.6"), cxx->forbidden.end());
  // The C library's own parts pass (the system's libm needs only libc and the loader).
  if (fs::exists("/lib/x86_64-linux-gnu/libm.so.6")) {
    auto libm = audit_binary("/lib/x86_64-linux-gnu/libm.so.6");
    ASSERT_TRUE(libm) << libm.error();
    EXPECT_TRUE(libm->passed) << quoted_name_list(libm->forbidden);
    EXPECT_NE(std::find(libm->imports.begin(), libm->imports.end(), "libc.so.6"), libm->imports.end());
  }
  // A program may need the desktop's libraries, never the C++ runtime.
  auto as_program = audit_elf_needed(CXX_RUNTIME_SO, ElfRule::NoRuntimeLibraries);
  ASSERT_TRUE(as_program);
  EXPECT_EQ(as_program->forbidden, std::vector<std::string>{"libstdc++.so.6"});
  // By kind: a program (it names an interpreter) may need the system's libraries.
  if (fs::exists("/usr/bin/sqlite3")) {
    auto program = audit_binary("/usr/bin/sqlite3");
    ASSERT_TRUE(program) << program.error();
    EXPECT_TRUE(program->passed) << quoted_name_list(program->forbidden);
    // The same file fails under the strict module rule, which shows that audit_binary passed it
    // because it chose the rule for programs.
    EXPECT_FALSE(audit_elf_needed("/usr/bin/sqlite3")->passed);
  }
  const fs::path dir = fresh_dir("elf_audit");
  // Forty bytes keep the ELF mark but end inside the 64-byte header.
  write_text(dir / "cut.so", read_text(CXX_RUNTIME_SO).substr(0, 40));
  auto cut = audit_elf_needed(dir / "cut.so");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), (dir / "cut.so").string() + " 不是有效的 ELF 文件");

  // A compiler whose module needs libstdc++: built, audited, refused.
  write_text(dir / "pack/bin/rustc",
              "#!/bin/sh\n"
              "case \"$1\" in --version) echo 'rustc 9.9.9 (fake)'; exit 0;; --print) exit 1;; esac\n"
              "out=; prev=\n"
              "for a in \"$@\"; do [ \"$prev\" = -o ] && out=$a; prev=$a; done\n"
              "case \" $* \" in *' --crate-type=cdylib '*) cp '" CXX_RUNTIME_SO "' \"$out\";; *) : > \"$out\";; esac\n",
              true);
  auto toolchain = discover_toolchain({(dir / "pack").string(), {}});
  ASSERT_TRUE(toolchain) << toolchain.error();
  auto project = vesk_project::load_project(fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/veskrust/proj");
  ASSERT_TRUE(project) << project.error();
  const fs::path sdk = fs::path(TOLVA_SOURCE_DIR) / "sdk/vesk-rust-sdk";
  auto built = build_release_module(*toolchain, *project, dir / "work", sdk);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), "发布版 VeskRust 模块违反 0 外部 DLL 红线：[\"libstdc++.so.6\"]");
  // The refusal comes after the build, and the refused library and its generated crate stay in the
  // work folder.
  EXPECT_TRUE(fs::is_regular_file(dir / "work/publish_cdylib_out/veskrust_release_module.so"));
  EXPECT_TRUE(fs::is_regular_file(dir / "work/publish_cdylib_crate/src/lib.rs"));

  // A compiler that fails: its standard error is the message.
  write_text(dir / "bad/bin/rustc",
              "#!/bin/sh\n"
              "case \"$1\" in --version) echo 'rustc 9.9.8 (fake)'; exit 0;; --print) exit 1;; esac\n"
              "echo 'error[E0514]: found crate compiled by an incompatible version' >&2; exit 1\n",
              true);
  auto bad = discover_toolchain({(dir / "bad").string(), {}});
  ASSERT_TRUE(bad) << bad.error();
  // The SDK is compiled before the module, so a compiler that fails at everything is reported at
  // the rlib step, with its error output unchanged after the first line.
  auto failed = build_release_module(*bad, *project, dir / "work", sdk);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "编译发布版 vesk-rust-sdk rlib 失败:\nerror[E0514]: found crate compiled by an incompatible version\n");
}

TEST(StaticPublish, FeaturesOfControls) {
  // The base flags give the plain renderer. A 3D control swaps that renderer for the d3d12 one
  // instead of adding a second, and puts its own feature behind it.
  EXPECT_EQ(features_for_module_flags(0x000F), std::vector<std::string>{"render-vesk2d"});
  EXPECT_EQ(features_for_module_flags(0x000F | control_kind_flags("Scene3D", false)),
            (std::vector<std::string>{"render-vesk2d-d3d12", "vesk3d"}));
  // For a Trend the second argument decides: without it the control needs no extra feature, with
  // it the store is linked in.
  EXPECT_EQ(control_kind_flags("Trend", false), 0u);
  EXPECT_EQ(features_for_module_flags(0x000F | control_kind_flags("Trend", true)),
            (std::vector<std::string>{"render-vesk2d", "veskstore"}));
  EXPECT_EQ(features_for_module_flags(0x000F | control_kind_flags("Physics2D", false)),
            (std::vector<std::string>{"render-vesk2d", "veskgame"}));
  // With all of these flags set, the list also fixes the order of the features, on which the
  // folder names below depend.
  EXPECT_EQ(features_for_module_flags(0x3F3F),
            (std::vector<std::string>{"render-vesk2d-d3d12", "vesk3d", "veskai", "veskbus", "veskweb", "veskstore",
                                      "veskllm", "veskgame"}));
  EXPECT_EQ(control_kind_flags("scene3d", false), 0u);  // kinds compare exactly

  auto project = vesk_project::load_project(fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/veskrust/proj");
  ASSERT_TRUE(project) << project.error();
  EXPECT_EQ(static_feature_names(module_flags_for_project(*project)), std::vector<std::string>{"render-vesk2d"});

  // The feature names joined by underscores form the last folder, so each feature set has its own
  // package and its own target folder, kept under separate parents.
  const StaticFolders a = static_publish_folders({"render-vesk2d"});
  const StaticFolders b = static_publish_folders({"render-vesk2d-d3d12", "vesk3d"});
  EXPECT_EQ(a.package.filename(), "render-vesk2d");
  EXPECT_EQ(a.package.parent_path().filename(), "veskrust_static_publish");
  EXPECT_EQ(b.target.filename(), "render-vesk2d-d3d12_vesk3d");
  EXPECT_EQ(b.target.parent_path().filename(), "veskrust_static_target");
}

TEST(StaticPublish, PackageTexts) {
  EXPECT_EQ(static_cargo_toml("/s/sdk", "/w/apps/tolva-runtime", {"render-vesk2d", "veskbus"}),
            "[package]\nname = \"tolva_static_app\"\nversion = \"1.0.0\"\nedition = \"2024\"\nbuild = \"build.rs\"\n"
            "\n[lib]\nname = \"tolva_static_app\"\npath = \"src/lib.rs\"\n"
            "\n[[bin]]\nname = \"tolva_static_app\"\npath = \"src/main.rs\"\n"
            "\n[dependencies]\nvesk-rust-sdk = { path = \"/s/sdk\" }\n"
            "tolva-runtime = { path = \"/w/apps/tolva-runtime\", default-features = false, features = "
            "[\"render-vesk2d\", \"veskbus\"] }\n"
            "\n[profile.release]\nopt-level = \"z\"\nlto = \"thin\"\ncodegen-units = 16\nstrip = \"symbols\"\n"
            "panic = \"unwind\"\n");
  // A toolchain without a linker of its own gets just the static C runtime flag; setting one adds
  // the linker and its flavor to the same list.
  RustToolchain t;
  EXPECT_EQ(static_cargo_config(t),
            "[target.x86_64-pc-windows-msvc]\nrustflags = [\"-C\", \"target-feature=+crt-static\"]\n");
  t.linker = "/p/rust-lld";
  EXPECT_EQ(static_cargo_config(t),
            "[target.x86_64-pc-windows-msvc]\nrustflags = [\"-C\", \"target-feature=+crt-static\", \"-C\", "
            "\"linker=/p/rust-lld\", \"-C\", \"linker-flavor=lld-link\"]\n");
}

// publish_static_app against a fake cargo that notes its arguments and environment: the package
// it is handed, the one online retry after an incomplete offline set, no retry after a compile
// error, and a finished build without its product.
TEST(StaticPublish, PackageAndCargoRuns) {
  const fs::path dir = fresh_dir("static_publish");
  ::setenv("LOCALAPPDATA", (dir / "appdata").c_str(), 1);
  ::setenv("RUSTFLAGS", "-C opt-level=0", 1);
  const fs::path log = dir / "cargo.log";
  write_text(dir / "pack/bin/rustc", "#!/bin/sh\necho 'rustc 9.9.9 (fake)'\n", true);
  // Each run appends one line with arguments, working folder, RUSTFLAGS and target folder, then
  // behaves as the mode file beside the script says. The form ${RUSTFLAGS-unset} prints "unset"
  // only if the variable is absent, so the log can show that the value set above was removed and
  // not merely emptied.
  write_text(dir / "pack/bin/cargo",
              "#!/bin/sh\n"
              "echo \"$* | $(pwd) | ${RUSTFLAGS-unset} | $CARGO_TARGET_DIR\" >> '" + log.string() + "'\n"
              "case \"$(cat \"$(dirname \"$0\")/mode\")\" in\n"
              "  offline) case \" $* \" in *' --offline '*) echo 'error: no matching package named `x` found' >&2;;"
              " *) echo 'error: failed to download `x` (network)' >&2;; esac; exit 101;;\n"
              "  compile) echo 'error[E0425]: cannot find value `y`' >&2; exit 101;;\n"
              "  *) exit 0;;\n"
              "esac\n",
              true);
  auto toolchain = discover_toolchain({(dir / "pack").string(), {}});
  ASSERT_TRUE(toolchain) << toolchain.error();
  auto project = vesk_project::load_project(fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/veskrust/proj");
  ASSERT_TRUE(project) << project.error();
  const fs::path workspace = dir / "ws";
  write_text(workspace / "Cargo.lock", "# lock\n");
  const std::vector<uint8_t> bundle{'B', 'U', 'N', 'D', 'L', 'E'};
  auto publish = [&](const char* mode) {
    write_text(dir / "pack/bin/mode", mode);
    // The log is cleared before each run, so lines() reports the cargo calls of the latest publish
    // alone.
    fs::remove(log);
    return publish_static_app(*toolchain, *project, "  锅炉  ", workspace, "sdk-dir", {}, bundle);
  };
  auto lines = [&] {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };

  // The fixture project needs just the base renderer, as FeaturesOfControls checks, so these are
  // the folders that publish_static_app will use.
  const StaticFolders folders = static_publish_folders({"render-vesk2d"});
  auto offline = publish("offline");
  ASSERT_FALSE(offline);
  // The message is that of the second, online run; the offline run's complaint about a missing
  // package is not passed on.
  EXPECT_EQ(offline.error(), "VeskRust 静态链接发布失败:\nerror: failed to download `x` (network)\n");
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "build --release --bin tolva_static_app --offline | " + folders.package.string() +
                             " | unset | " + folders.target.string(),
                         "build --release --bin tolva_static_app | " + folders.package.string() + " | unset | " +
                             folders.target.string()}));

  auto compile = publish("compile");
  ASSERT_FALSE(compile);
  EXPECT_EQ(compile.error(), "VeskRust 静态链接发布失败:\nerror[E0425]: cannot find value `y`\n");
  EXPECT_EQ(lines().size(), 1u);

  auto missing = publish("ok");
  ASSERT_FALSE(missing);
  // The fake cargo exits with 0 but builds nothing, so success is judged by the product's
  // existence and not by the exit code alone.
  EXPECT_EQ(missing.error(), "静态链接编译完成但未找到产物：" + (folders.target / "release/tolva_static_app").string());

  // The package: the manifest with absolute folders, the lock copied once, the resources with
  // the bundle and no icon (neither the project nor the workspace has one).
  const fs::path p = folders.package;
  EXPECT_EQ(read_text(p / "Cargo.toml"),
            static_cargo_toml(fs::absolute("sdk-dir"), workspace / "apps/tolva-runtime", {"render-vesk2d"}));
  EXPECT_EQ(read_text(p / "Cargo.lock"), "# lock\n");
  EXPECT_EQ(read_text(p / ".cargo/config.toml"), static_cargo_config(*toolchain));
  const std::string res = read_text(p / "app.res");
  const std::span<const uint8_t> image(reinterpret_cast<const uint8_t*>(res.data()), res.size());
  auto raw = find_res_entry(image, kResRcdata, kResBundleName);
  ASSERT_TRUE(raw);
  EXPECT_EQ(std::vector<uint8_t>(raw->begin(), raw->end()), bundle);
  EXPECT_FALSE(find_res_entry(image, kResIconGroup, 1));
  EXPECT_NE(read_text(p / "build.rs").find("cargo:rustc-link-arg-bins="), std::string::npos);
  EXPECT_NE(read_text(p / "src/main.rs").find("tolva_static_app::veskrust_module_descriptor()"), std::string::npos);
  auto sources = generate_module_sources(*project);
  ASSERT_TRUE(sources);
  // The package compiles exactly what the module generator returns for the project, with no
  // changes for the static build.
  EXPECT_EQ(read_text(p / "src/lib.rs"), sources->entry);
  EXPECT_EQ(read_text(p / "src/bindings.rs"), sources->bindings);

  // The workspace's icon when the project names none.
  std::string ico(6 + 16 + 4, '\0');
  put_u16(ico, 4, 1);
  put_u32(ico, 6 + 8, 4);
  put_u32(ico, 6 + 12, 22);
  write_text(workspace / "assets/icons/tolva.ico", ico);
  // The publish still fails for want of a product, but the resources are written before cargo
  // runs, so the package can be inspected all the same.
  EXPECT_FALSE(publish("ok"));
  const std::string with_icon = read_text(p / "app.res");
  EXPECT_TRUE(find_res_entry(std::span(reinterpret_cast<const uint8_t*>(with_icon.data()), with_icon.size()),
                             kResIconGroup, 1));
  ::unsetenv("RUSTFLAGS");
  ::unsetenv("LOCALAPPDATA");
}

}  // namespace
}  // namespace vesk_rust
