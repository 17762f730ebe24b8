// The runtime manifest of a bundle, the required-modules check and the database templates.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vesk-project/bundle.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/bundle_manifest.h"

using namespace vesk_runtime;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

const char* kObject =
    R"({"format_version":1,"target_id":"windows-x64","direct_modules":15,"required_modules":%s,)"
    R"("template_build_id":"b1","template_available_modules":14143,"exact_trim":true,)"
    R"("payload_sha256":"ab","signature_state":%s%s})";

std::string manifest(std::string required = "15", std::string signature = "\"unsigned\"", std::string more = "") {
  char buf[1024];
  std::snprintf(buf, sizeof buf, kObject, required.c_str(), signature.c_str(), more.c_str());
  return buf;
}

// A bundle built in memory from (path, text, kind) items.
vesk_project::PublishBundle bundle_of(
    std::vector<std::tuple<std::string, std::string, vesk_project::EntryKind>> items) {
  vesk_project::PublishBundle b;
  for (auto& [path, text, kind] : items) {
    vesk_project::Entry e;
    e.path = path;
    e.offset = b.region.size();
    e.len = text.size();
    e.kind = kind;
    b.region.insert(b.region.end(), text.begin(), text.end());
    b.index[path] = e;
  }
  return b;
}

}  // namespace

TEST(BundleManifest, ObjectAndArrayFormsRead) {
  auto m = read_bundle_manifest(bytes_of(manifest("15", R"({"signed-valid":null})",
                                                  R"(,"extra":[1,{"x":2}],"provenance":[["m","k","l","s","r"]])")));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->required_modules, 15u);
  EXPECT_EQ(m->signature_state, SignatureState::SignedValid);
  EXPECT_TRUE(m->required_features.empty());
  EXPECT_TRUE(m->external_dependencies.empty());
  ASSERT_EQ(m->provenance.size(), 1u);
  EXPECT_EQ(m->provenance[0], (ProvenanceEntry{"m", "k", "l", "s", "r"}));

  // Twelve values in field order read like the object; the last two may be left off.
  auto a = read_bundle_manifest(bytes_of(
      R"([2,"t",3,16383,["f"],"b",14143,false,"ab","invalidated-after-embedding",["d"],)"
      R"([{"module":"m","source_kind":"k","location":"l","symbol":"s","reason":"r","x":0}]])"));
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->format_version, 2u);
  EXPECT_EQ(a->required_modules, 16383u);
  EXPECT_EQ(a->required_features, std::vector<std::string>{"f"});
  EXPECT_EQ(a->external_dependencies, std::vector<std::string>{"d"});
  EXPECT_EQ(a->provenance.size(), 1u);
  EXPECT_TRUE(read_bundle_manifest(bytes_of(R"([2,"t",3,4,[],"b",5,false,"ab","unsigned"]  )")));
}

TEST(BundleManifest, RefusedDocuments) {
  std::string no_trim = manifest();
  no_trim.erase(no_trim.find(R"("exact_trim":true,)"), 18);
  const std::pair<const char*, std::string> cases[] = {
      {"a key twice", manifest("15", "\"unsigned\"", R"(,"target_id":"again")")},
      {"exact_trim missing", no_trim},
      {"required_modules 1.5", manifest("1.5")},
      {"required_modules negative", manifest("-1")},
      {"another signature state", manifest("15", "\"signed\"")},
      {"text after the value", manifest() + " x"},
      {"an array too short", R"([2,"t",3,4,[],"b",5,false,"ab"])"},
      {"a provenance entry short of a field", manifest("15", "\"unsigned\"", R"(,"provenance":[["m","k"]])")},
      {"a number", "7"},
  };
  for (const auto& [what, text] : cases) EXPECT_FALSE(read_bundle_manifest(bytes_of(text))) << what;
}

TEST(BundleChecks, RequiredModulesAgainstThisRuntime) {
  using vesk_project::EntryKind;
  auto missing = check_bundle_modules(bundle_of({{".veskrt/manifest.json", manifest("16383"), EntryKind::Binary}}));
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->code, 1u);
  EXPECT_EQ(missing->message,
            "VeskRT 启动校验失败：当前 Runtime 缺少工程必需模块 [VeskPhy2D, VeskPhy3D, VeskGame] "
            "(required=0x3fff, available=0x373f)");
  EXPECT_FALSE(check_bundle_modules(bundle_of({{".veskrt/manifest.json", manifest("14143"), EntryKind::Binary}})));
  // A manifest that does not read is as good as none.
  EXPECT_FALSE(check_bundle_modules(bundle_of({{".veskrt/manifest.json", manifest("16383") + "x", EntryKind::Binary}})));
  EXPECT_FALSE(check_bundle_modules(bundle_of({})));
}

TEST(BundleChecks, DatabaseTemplates) {
  using vesk_project::EntryKind;
  const fs::path dir = fs::path(testing::TempDir()) / "templates";
  fs::remove_all(dir);
  auto ok = write_database_templates(
      bundle_of({{"data/plant.db", "DB1", EntryKind::Template}, {"forms/x.txt", "not a template", EntryKind::Text}}),
      dir);
  EXPECT_FALSE(ok) << ok->message;
  std::ifstream in(dir / "data/plant.db");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "DB1");
  EXPECT_FALSE(fs::exists(dir / "forms"));
  // The database the project already has is kept.
  EXPECT_FALSE(write_database_templates(bundle_of({{"data/plant.db", "DB2", EntryKind::Template}}), dir));
  std::ifstream again(dir / "data/plant.db");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), "DB1");

  for (const char* path : {"../x.db", "data/./x.db", "/x.db", "C:/x.db", "data/../../x.db", "\\x.db"}) {
    auto refused = write_database_templates(bundle_of({{path, "DB", EntryKind::Template}}), dir);
    ASSERT_TRUE(refused) << path;
    EXPECT_EQ(refused->code, 2u);
    EXPECT_EQ(refused->message, "数据库模板路径必须是工程内相对路径") << path;
  }
  fs::create_directories(dir / "data/folder.db");
  auto in_the_way = write_database_templates(bundle_of({{"data/folder.db", "DB", EntryKind::Template}}), dir);
  ASSERT_TRUE(in_the_way);
  EXPECT_EQ(in_the_way->code, 2u);
  EXPECT_EQ(in_the_way->message, "初始化数据库 " + (dir / "data/folder.db").string() + " 失败：File exists");
}

TEST(BundleChecks, ScriptTable) {
  using vesk_project::EntryKind;
  auto table = bundle_script_table(bundle_of({{"forms/A/main.py", "", EntryKind::Text},
                                              {"forms/B/main.py", "", EntryKind::Text},
                                              {"scripts/startup.py", "", EntryKind::Text},
                                              {"objects/ops.py", "", EntryKind::Code},
                                              {"lib/util.py", "", EntryKind::Text},
                                              {"scripts/readme.txt", "", EntryKind::Text}}));
  EXPECT_EQ(table.dump(),
            R"({"modules":{"main":"forms/B/main.py","startup":"scripts/startup.py"},"startup":"scripts/startup.py","source":true})");
}
