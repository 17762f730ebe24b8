// The publish bundle: trailer and index checks, lookups, sealed entries, path safety, the
// writer's layout and AI working-data rule, files with appended bundles, control asset paths.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vesk-project/bundle.h"

using namespace vesk_project;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

void put_u32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put_u64(Bytes& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A bundle from a hand-written index, with the trailer fields open to tampering.
Bytes raw_bundle(std::string_view index, std::string_view region,
                 std::string_view magic = "TOLVAPAK", uint32_t version = 1,
                 std::optional<uint64_t> payload_len = {}) {
  Bytes out;
  put_u32(out, uint32_t(index.size()));
  out.insert(out.end(), index.begin(), index.end());
  out.insert(out.end(), region.begin(), region.end());
  const uint64_t len = out.size();
  out.insert(out.end(), magic.begin(), magic.end());
  put_u32(out, version);
  put_u64(out, payload_len.value_or(len));
  return out;
}

BundleFile item(std::string path, std::string_view data, EntryKind kind = EntryKind::Text,
                bool sealed = false) {
  return BundleFile{std::move(path), bytes_of(data), kind, sealed};
}

fs::path scratch(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("tolva-bundle-test-" + std::to_string(getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace

TEST(project_bundle, TrailerChecks) {
  const std::string index = R"({"name":"p","files":[{"path":"a","offset":0,"len":1,"kind":"text","sealed":false}]})";
  const Bytes good = raw_bundle(index, "A");
  ASSERT_TRUE(read_bundle_from_memory(good));
  const uint64_t exact = good.size() - 20;
  struct Case {
    const char* what;
    Bytes bytes;
    bool ok;
  };
  Bytes prefixed = bytes_of("runtime image bytes");
  prefixed.insert(prefixed.end(), good.begin(), good.end());
  const std::vector<Case> cases = {
      {"19 bytes", Bytes(good.end() - 19, good.end()), false},
      {"wrong magic", raw_bundle(index, "A", "TOLVAPAX"), false},
      {"version 2", raw_bundle(index, "A", "TOLVAPAK", 2), false},
      {"payload length exactly the buffer", raw_bundle(index, "A", "TOLVAPAK", 1, exact), true},
      {"payload length one more", raw_bundle(index, "A", "TOLVAPAK", 1, exact + 1), false},
      {"payload length near 2^64", raw_bundle(index, "A", "TOLVAPAK", 1, ~uint64_t(0) - 5), false},
      {"payload shorter than its index length", raw_bundle(index, "A", "TOLVAPAK", 1, 3), false},
      {"bytes before the payload", prefixed, true},
      {"index not JSON", raw_bundle("{nope", ""), false},
      {"trailing text after the index", raw_bundle(std::string(index) + "x", "A"), false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_bundle_from_memory(c.bytes).has_value(), c.ok) << c.what;
}

TEST(project_bundle, IndexForms) {
  struct Case {
    const char* index;
    bool ok;
  };
  const std::vector<Case> cases = {
      {R"({"name":"p","files":[]})", true},
      {R"( {"files":[],"name":"p","extra":[1,{"x":null}]} )", true},
      {R"(["p",[["a",0,1,"code",true]]])", true},
      {R"({"name":"p","files":[{"path":"a","offset":0,"len":1,"kind":{"binary":null},"sealed":false}]})", true},
      {R"({"name":"p"})", false},
      {R"({"name":"p","name":"q","files":[]})", false},
      {R"({"name":1,"files":[]})", false},
      {R"(["p",[["a",0,1,"code"]]])", false},
      {R"({"name":"p","files":[{"path":"a","offset":-1,"len":1,"kind":"text","sealed":false}]})", false},
      {R"({"name":"p","files":[{"path":"a","offset":0,"len":1,"kind":"Text","sealed":false}]})", false},
      {R"({"name":"p","files":[{"path":"a","offset":0,"len":1,"kind":"text","sealed":0}]})", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_bundle_from_memory(raw_bundle(c.index, "A")).has_value(), c.ok) << c.index;

  auto empty = read_bundle_from_memory(raw_bundle(R"({"name":"p","files":[]})", ""));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->index.empty());
  EXPECT_FALSE(bundle_read_entry(*empty, "a"));
}

TEST(project_bundle, LookupsAndEntryBounds) {
  auto b = read_bundle_from_memory(raw_bundle(
      R"({"name":"p","files":[)"
      R"({"path":"forms/Main/Main.fm","offset":0,"len":4,"kind":"text","sealed":false},)"
      R"({"path":"end","offset":4,"len":2,"kind":"binary","sealed":false},)"
      R"({"path":"past","offset":4,"len":3,"kind":"binary","sealed":false},)"
      R"({"path":"huge","offset":18446744073709551615,"len":2,"kind":"binary","sealed":false},)"
      R"({"path":"dup","offset":0,"len":1,"kind":"text","sealed":false},)"
      R"({"path":"dup","offset":4,"len":1,"kind":"template","sealed":false}]})",
      "MainXY"));
  ASSERT_TRUE(b);
  EXPECT_EQ(text_of(*bundle_read_entry(*b, "./forms\\Main\\Main.fm")), "Main");
  EXPECT_FALSE(bundle_read_entry(*b, "/forms/Main/Main.fm"));
  EXPECT_EQ(text_of(*bundle_read_entry(*b, "end")), "XY");
  EXPECT_FALSE(bundle_read_entry(*b, "past"));
  EXPECT_FALSE(bundle_read_entry(*b, "huge"));
  EXPECT_EQ(text_of(*bundle_read_entry(*b, "dup")), "X");  // the later entry wins
  EXPECT_EQ(bundle_entry_kind(b->index, "dup"), EntryKind::Template);
  EXPECT_EQ(bundle_entry_kind(b->index, "././end"), EntryKind::Binary);
  EXPECT_FALSE(bundle_entry_kind(b->index, "missing"));
}

TEST(project_bundle, NormalForm) {
  EXPECT_EQ(normalize_bundle_path("././a/b"), "a/b");
  EXPECT_EQ(normalize_bundle_path(".\\forms\\Main\\Main.fm"), "forms/Main/Main.fm");
  EXPECT_EQ(normalize_bundle_path("/a"), "/a");
  EXPECT_EQ(normalize_bundle_path("a/./b"), "a/./b");
}

// Nothing that could land outside the folder a bundle is extracted to may come out of one.
TEST(project_bundle, UnsafeEntryPathsAreRefused) {
  for (std::string path : std::vector<std::string>{"../x", "/etc/passwd", "\\\\server\\share\\x", "C:/Windows/x",
                           "C:x", "a/../../x", "a\\..\\..\\x", "forms/CON", "aux.txt", "Com1.log",
                           "nul ", "a/.. /b", "a/.../b", "a\tb", std::string("a\0b", 3)}) {
    EXPECT_FALSE(is_safe_bundle_path(path)) << path;
    std::string escaped;
    for (char c : path) {
      if (c == '\\') escaped += "\\\\";
      else if (c == '\t') escaped += "\\t";
      else if (c == '\0') escaped += "\\u0000";
      else escaped += c;
    }
    const std::string index = R"({"name":"p","files":[{"path":")" + escaped +
                              R"(","offset":0,"len":1,"kind":"text","sealed":false}]})";
    EXPECT_FALSE(read_bundle_from_memory(raw_bundle(index, "A"))) << path;
    std::vector<BundleFile> files;
    files.push_back(item(path, "x"));
    EXPECT_FALSE(build_bundle("p", std::move(files))) << path;
  }
  for (std::string path : {"forms/Main/Main.fm", "a..b/c", "console.txt", "com10", "...fm",
                           "资源/图片.png"})
    EXPECT_TRUE(is_safe_bundle_path(path)) << path;
}

TEST(project_bundle, EmptyWriterOutput) {
  auto bytes = build_bundle("泵站", {});
  ASSERT_TRUE(bytes);
  // The digest is SHA-256 of the index with its value as 64 "0", then the region (here none);
  // the value below is Python's hashlib of that text.
  const std::string index =
      R"({"name":"泵站","files":[],"sha256":"5f960ebecc27ba346dc74135ce986a912f7b212965d7d071b26442eee6570837"})";
  EXPECT_EQ(*bytes, raw_bundle(index, ""));
  auto b = read_bundle_from_memory(*bytes);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->name, "泵站");
  EXPECT_TRUE(b->region.empty());
  EXPECT_EQ(b->appended_len, 0u);
}

TEST(project_bundle, WriterLayoutAndWorkingData) {
  std::vector<BundleFile> files;
  files.push_back(item(".\\forms\\Main\\Main.fm", "Form Main:\n"));
  files.push_back(item("ai/datasets/a.csv", "1,2"));
  files.push_back(item("ai/models/m/experiments/e1/log.txt", "log"));
  files.push_back(item("ai/models/m/audit/x", "x"));
  files.push_back(item("ai/models/m/traces/t", "t"));
  files.push_back(item("ai/models/m/model.bin", "MB", EntryKind::Binary));
  files.push_back(item("ai/models/m.txt", "mt"));
  files.push_back(item("dup", "1"));
  files.push_back(item("dup", "2", EntryKind::Code));
  auto bytes = build_bundle("p", std::move(files));
  ASSERT_TRUE(bytes);
  const uint32_t index_len = uint32_t((*bytes)[0]) | uint32_t((*bytes)[1]) << 8;
  EXPECT_EQ(std::string(bytes->begin() + 4, bytes->begin() + 4 + index_len),
            R"({"name":"p","files":[)"
            R"({"path":"forms/Main/Main.fm","offset":0,"len":11,"kind":"text","sealed":false},)"
            R"({"path":"ai/models/m/model.bin","offset":11,"len":2,"kind":"binary","sealed":false},)"
            R"({"path":"ai/models/m.txt","offset":13,"len":2,"kind":"text","sealed":false},)"
            R"({"path":"dup","offset":15,"len":1,"kind":"text","sealed":false},)"
            R"({"path":"dup","offset":16,"len":1,"kind":"code","sealed":false}],)"
            R"("sha256":"92ad457bf5be8c3d9b2d581f36140e200e352971f7d4c18324c7f15a7ffaa645"})");
  auto b = read_bundle_from_memory(*bytes);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->index.size(), 4u);
  EXPECT_EQ(text_of(*bundle_read_entry(*b, "dup")), "2");
  EXPECT_FALSE(bundle_read_entry(*b, "ai/datasets/a.csv"));
}

TEST(project_bundle, SealedEntries) {
  const std::string plain = "def secret():\n    return 42\n";
  std::vector<BundleFile> files;
  files.push_back(item("comp/1/ctl.py", plain, EntryKind::Code, true));
  auto b = read_bundle_from_memory(*build_bundle("p", std::move(files)));
  ASSERT_TRUE(b);
  const Bytes stored = b->region;
  EXPECT_NE(text_of(stored), plain);
  EXPECT_EQ(text_of(*bundle_read_entry(*b, "comp/1/ctl.py")), plain);
  EXPECT_EQ(text_of(*bundle_read_entry(*b, "comp/1/ctl.py")), plain);
  EXPECT_EQ(b->region, stored);  // reading never changes the stored bytes

  Bytes again = bytes_of(plain);
  scramble_sealed("comp/1/ctl.py", again);
  EXPECT_EQ(again, stored);
  Bytes other_key = bytes_of(plain);
  scramble_sealed("comp/1/other.py", other_key);
  EXPECT_NE(other_key, stored);
}

TEST(project_bundle, FormKeyIterator) {
  std::map<std::string, Entry> index;
  for (std::string key : {"forms/Main/Other.fm", "forms/Main.fm", "forms/Main/sub/Main.fm",
                          "forms/Main/Main.fm", "forms/B/B.fm", "forms/B/B.fm.bak", "x/A/A.fm"})
    index[key] = Entry{key};
  std::vector<std::string> found;
  auto it = index.cbegin();
  while (auto key = next_form_entry_path(it, index.cend())) found.push_back(*key);
  EXPECT_EQ(found, (std::vector<std::string>{"forms/B/B.fm", "forms/Main/Main.fm"}));
}

TEST(project_bundle, AppendedToAFile) {
  const fs::path dir = scratch("appended");
  std::vector<BundleFile> files;
  files.push_back(item("a.tv", "Project:\n"));
  const Bytes payload = *build_bundle("p", std::move(files));
  const std::string image(5000, '\x7f');
  {
    std::ofstream out(dir / "app", std::ios::binary);
    out << image;
    out.write(reinterpret_cast<const char*>(payload.data()), std::streamsize(payload.size()));
  }
  auto b = read_bundle_from_file(dir / "app");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->appended_len, payload.size());
  EXPECT_EQ(fs::file_size(dir / "app") - b->appended_len, image.size());
  EXPECT_EQ(text_of(*bundle_read_entry(*b, "a.tv")), "Project:\n");

  {
    std::ofstream out(dir / "short", std::ios::binary);
    out << "TOLVAPAK";
  }
  EXPECT_FALSE(read_bundle_from_file(dir / "short"));
  EXPECT_FALSE(read_bundle_from_file(dir / "missing"));
  EXPECT_FALSE(read_bundle_from_file(dir));
  fs::remove_all(dir);
}

TEST(project_bundle, AssetPaths) {
  const fs::path dir = scratch("assets");
  const fs::path control = dir / "comp" / "1";
  fs::create_directories(control / "img");
  std::ofstream(control / "img" / "ok.png") << "png";
  std::ofstream(dir / "outside.png") << "png";
  fs::create_symlink(dir / "outside.png", control / "img" / "link.png");

  struct Case {
    const char* asset;
    const char* error;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"  ", "资源路径为空"},
      {"C:x.png", "不允许使用绝对路径或带盘符路径：C:x.png"},
      {"a:b", "不允许使用绝对路径或带盘符路径：a:b"},
      {"/etc/passwd", "不允许使用绝对路径或带盘符路径：/etc/passwd"},
      {"\\x.png", "不允许使用绝对路径或带盘符路径：\\x.png"},
      {"../x.png", "检测到非法相对路径或目录逃逸：../x.png"},
      {"img\\..\\..\\x.png", "检测到非法相对路径或目录逃逸：img\\..\\..\\x.png"},
      {"./.", "资源路径无效：./."},
      {"img/link.png", "资源路径通过符号链接逃逸出控件目录：img/link.png"},
      {"img/a.png", ""},
      {" ./img\\ok.png ", ""},
  };
  for (const auto& c : cases) {
    auto r = resolve_asset_path(control, c.asset);
    if (*c.error) {
      ASSERT_FALSE(r) << c.asset;
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r) << c.asset << ": " << r.error();
    }
  }
  EXPECT_EQ(*resolve_asset_path(control, "img/a.png"), control / "img" / "a.png");
  EXPECT_EQ(*resolve_asset_path(control, " ./img\\ok.png "), control / "img" / "ok.png");
  fs::remove_all(dir);
}

// Every single-byte change of a small bundle either reads as a bundle whose lookups stay inside
// the region, or as no bundle; none may crash.
TEST(project_bundle, CorruptedBytesNeverCrash) {
  std::vector<BundleFile> files;
  files.push_back(item("a.tv", "Project:\n"));
  files.push_back(item("forms/Main/Main.fm", "Form Main:\n", EntryKind::Text, true));
  const Bytes good = *build_bundle("p", std::move(files));
  for (size_t i = 0; i < good.size(); ++i) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes bad = good;
      bad[i] ^= flip;
      if (auto b = read_bundle_from_memory(bad)) {
        for (const auto& [path, entry] : b->index) {
          auto bytes = bundle_read_entry(*b, path);
          if (bytes) {
            EXPECT_LE(bytes->size(), b->region.size());
          }
        }
      }
    }
  }
}
