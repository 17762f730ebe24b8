// PE resource lookup over crafted images: the bundle resource is found, the language-neutral
// form preferred, and truncated or lying tables give nothing rather than a crash.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform-pe/pe_resources.h"
#include "vesk-project/bundle.h"

using platform_pe::find_resource;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

// PE fields are little-endian. Neither helper checks bounds, so the buffer must already reach past
// the field.
void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Languages are written in the order given, which lets a test place the neutral one (0) after
// another.
struct Resource {
  uint32_t type;
  uint32_t id;
  std::vector<std::pair<uint16_t, std::string>> languages;
};

// A PE32+ image with one ".rsrc" section holding a single type/identifier pair.
Bytes make_pe(const Resource& r) {
  // The section lies at 0x200 in the file but at 0x1000 in memory, so a reader that mixes up file
  // offsets and RVAs misses the data.
  constexpr uint32_t kRawOffset = 0x200, kRva = 0x1000;
  Bytes section(0x200, 0);
  // Root, identifier and language directories, then the data entries and the data.
  const size_t n = r.languages.size();
  // A directory is a 16-byte header, with the count of numeric entries at 14, followed by 8-byte
  // entries of identifier and offset.
  put16(section, 14, 1);
  put32(section, 16, r.type);
  // The high bit marks a subdirectory; the rest is its offset from the section start. One entry
  // ends at 16 + 8 = 0x18, where the next directory begins.
  put32(section, 20, 0x80000000u | 0x18);
  put16(section, 0x18 + 14, 1);
  put32(section, 0x18 + 16, r.id);
  put32(section, 0x18 + 20, 0x80000000u | 0x30);
  put16(section, 0x30 + 14, uint16_t(n));
  // With one language the data entry is at 0x48 and the data at 0x58.
  size_t entries = 0x30 + 16 + 8 * n;
  size_t data = entries + 16 * n;
  for (size_t i = 0; i < n; ++i) {
    const auto& [lang, text] = r.languages[i];
    put32(section, 0x30 + 16 + 8 * i, lang);
    // Without the high bit the offset leads to a data entry, the end of the tree.
    put32(section, 0x30 + 16 + 8 * i + 4, uint32_t(entries + 16 * i));
    // Unlike the directory offsets, the address in a data entry is an RVA, so the section's own
    // RVA is added.
    put32(section, entries + 16 * i, uint32_t(kRva + data));
    put32(section, entries + 16 * i + 4, uint32_t(text.size()));
    // A payload such as a whole bundle can outgrow the initial 0x200 bytes.
    if (data + text.size() > section.size()) section.resize(data + text.size());
    std::copy(text.begin(), text.end(), section.begin() + data);
    data += text.size();
  }

  Bytes pe(kRawOffset + section.size(), 0);
  pe[0] = 'M';
  pe[1] = 'Z';
  // Offset 60 holds e_lfanew, the position of the PE signature; the COFF header follows its 4
  // bytes.
  put32(pe, 60, 0x40);
  pe[0x40] = 'P';
  pe[0x41] = 'E';
  const size_t coff = 0x44, opt = coff + 20;
  put16(pe, coff, 0x8664);
  put16(pe, coff + 2, 1);
  // Size of the optional header: 112 fixed bytes of PE32+ and 16 data directories of 8 bytes, 240
  // in all. The section table starts right after it.
  put16(pe, coff + 16, 240);
  put16(pe, opt, 0x20b);
  put32(pe, opt + 108, 16);
  // The resource directory has index 2, hence 112 + 2 * 8.
  put32(pe, opt + 112 + 16, kRva);
  put32(pe, opt + 112 + 20, uint32_t(section.size()));
  const size_t sh = opt + 240;
  std::copy_n(".rsrc", 5, pe.begin() + sh);
  put32(pe, sh + 8, uint32_t(section.size()));
  put32(pe, sh + 12, kRva);
  put32(pe, sh + 16, uint32_t(section.size()));
  put32(pe, sh + 20, kRawOffset);
  for (size_t i = 0; i < section.size(); ++i) pe[kRawOffset + i] = section[i];
  return pe;
}

std::string text_of(const std::optional<Bytes>& b) {
  return b ? std::string(b->begin(), b->end()) : "<none>";
}

}  // namespace

TEST(PeResources, FindsTheResourceAndPrefersTheNeutralLanguage) {
  EXPECT_EQ(text_of(find_resource(make_pe({10, 101, {{0, "neutral"}}}), 10, 101)), "neutral");
  // The neutral form comes second here, so taking the first entry would fail; the next case has no
  // neutral form and falls back to the one present.
  EXPECT_EQ(text_of(find_resource(make_pe({10, 101, {{1033, "en"}, {0, "neutral"}}}), 10, 101)),
            "neutral");
  EXPECT_EQ(text_of(find_resource(make_pe({10, 101, {{2052, "zh"}}}), 10, 101)), "zh");
  EXPECT_FALSE(find_resource(make_pe({10, 102, {{0, "x"}}}), 10, 101));
  EXPECT_FALSE(find_resource(make_pe({3, 101, {{0, "x"}}}), 10, 101));
  EXPECT_FALSE(find_resource(make_pe({10, 101, {{0, ""}}}), 10, 101));  // empty resource
}

TEST(PeResources, TruncatedOrForeignImagesGiveNothing) {
  const Bytes pe = make_pe({10, 101, {{0, "payload"}}});
  ASSERT_TRUE(platform_pe::is_pe_image(pe));
  const std::string all(pe.begin(), pe.end());
  // The data starts at 0x200 + 0x58 = 600 and ends at 607. Every shorter prefix lacks at least the
  // last byte of the payload, so each must give nothing.
  const size_t data_end = all.find("payload") + 7;  // the section's padding follows
  for (size_t len = 0; len < data_end; ++len) {
    Bytes cut(pe.begin(), pe.begin() + len);
    EXPECT_FALSE(find_resource(cut, 10, 101)) << len;
  }
  Bytes lying = pe;
  put32(lying, 60, 0xFFFFFFF0u);  // e_lfanew far outside the file
  EXPECT_FALSE(platform_pe::is_pe_image(lying));
  Bytes self_loop = pe;
  // Offset 0 makes the root serve as the identifier level too; its single entry is 10, so 101 is
  // not there.
  put32(self_loop, 0x200 + 20, 0x80000000u);  // type entry pointing back at the root
  EXPECT_FALSE(find_resource(self_loop, 10, 101));
  // One byte short of the 64-byte DOS header, whose last four bytes hold e_lfanew.
  EXPECT_FALSE(platform_pe::is_pe_image(Bytes(63, 'M')));
  EXPECT_FALSE(find_resource(Bytes{'\x7f', 'E', 'L', 'F'}, 10, 101));
}

// A Windows executable given as a file carries its bundle as RCDATA 101.
TEST(PeResources, BundleFromAnExecutableFile) {
  std::vector<vesk_project::BundleFile> files;
  files.push_back({"app.tv", {'P'}, vesk_project::EntryKind::Text, false});
  const Bytes payload = *vesk_project::build_bundle("app", std::move(files));
  const Bytes pe = make_pe({10, 101, {{0, std::string(payload.begin(), payload.end())}}});
  // The process id keeps test runs going on at the same time from sharing a file.
  const fs::path file = fs::temp_directory_path() / ("tolva-pe-test-" + std::to_string(getpid()) + ".exe");
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pe.data()), std::streamsize(pe.size()));
  }
  EXPECT_EQ(vesk_project::load_bundle_resource(file), payload);
  auto bundle = vesk_project::read_bundle_from_file(file);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->name, "app");
  // Zero, because the bundle came from the resource and not from data appended to the executable.
  EXPECT_EQ(bundle->appended_len, 0u);
  fs::remove(file);
}

TEST(PeResources, TheRunningProgramIsFoundAndCarriesNoResources) {
  EXPECT_TRUE(fs::exists(platform_pe::running_executable_path()));
  EXPECT_FALSE(platform_pe::load_own_resource(10, 101));
}
