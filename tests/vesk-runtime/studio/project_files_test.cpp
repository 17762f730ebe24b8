// Which files of a project folder travel with a publish, their entry names and the script list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "vesk-project/project.h"
#include "vesk-runtime/project_files.h"

namespace fs = std::filesystem;
using vesk_runtime::collect_project_assets;
using vesk_runtime::list_script_files;
using vesk_runtime::project_entry_name;

namespace {

// Needs TEST_TMPDIR in the environment. Whatever an earlier run left under the same name is
// deleted first, since the tests compare exact listings.
fs::path fresh_dir(const std::string& name) {
  fs::path dir = fs::path(std::getenv("TEST_TMPDIR")) / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Creates the parent folders too, so a test can name a nested file directly.
void put(const fs::path& file, const std::string& text = "x") {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

TEST(ProjectFiles, AssetsInFolderOrderSkippingNamesCaseSensitively) {
  const fs::path p = fresh_dir("assets");
  put(p / "assets/a.png");
  put(p / "web/index.html");
  // `__pycache__`, `.git`, `Thumbs.db` and `.DS_Store` are left out wherever they appear below,
  // while `.GIT` is kept because the names are compared with their case.
  put(p / "parts/__pycache__/m.pyc");
  put(p / "parts/p.fm");
  put(p / "models/.git/HEAD");
  put(p / "models/.GIT/kept");
  put(p / "images/Thumbs.db");
  put(p / "ai/.DS_Store");
  put(p / "scripts/not_an_asset.py");
  put(p / "icon.ico");
  const auto files = collect_project_assets(p, std::string("icon.ico"));
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(project_entry_name(p, f));
  // The result does not follow the order of creation: parts comes before web although web was
  // written first, and the extra icon.ico takes its place between assets and models instead of the
  // end.
  EXPECT_EQ(names, (std::vector<std::string>{"assets/a.png", "icon.ico", "models/.GIT/kept", "parts/p.fm",
                                             "web/index.html"}));
}

TEST(ProjectFiles, ExtraFileInsideAnAssetFolderIsListedOnce) {
  const fs::path p = fresh_dir("extra");
  put(p / "assets/icon.png");
  EXPECT_EQ(collect_project_assets(p, std::string("assets/icon.png")).size(), 1u);
  // An extra file that does not exist adds nothing and is no error; the one entry is the icon in
  // assets.
  EXPECT_EQ(collect_project_assets(p, std::string("missing.png")).size(), 1u);
}

TEST(ProjectFiles, LinkLoopEndsAndLinksAreNotFollowed) {
  const fs::path p = fresh_dir("loop");
  const fs::path outside = fresh_dir("outside");
  put(outside / "secret.txt");
  put(p / "assets/real.png");
  // This link points at its own parent, so a walk that followed it would go round without end.
  fs::create_directory_symlink(p / "assets", p / "assets/loop");
  fs::create_directory_symlink(outside, p / "assets/away");
  // A link to a plain file is skipped as well, not just links to folders.
  fs::create_symlink(outside / "secret.txt", p / "assets/file_link");
  testing::internal::CaptureStderr();
  const auto files = collect_project_assets(p, std::nullopt);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], p / "assets/real.png");
  for (const char* link : {"loop", "away", "file_link"})
    EXPECT_NE(err.find("警告：跳过符号链接 " + (p / "assets" / link).string() + "\n"), std::string::npos) << err;
}

TEST(ProjectFiles, EntryNamesAndScriptFiles) {
  const fs::path p = fresh_dir("names");
  EXPECT_EQ(project_entry_name(p, p / "forms/Main/Main.fm"), "forms/Main/Main.fm");
  // Joining an empty name adds a trailing separator to the root, which must not change the entry
  // name.
  EXPECT_EQ(project_entry_name(p / "", p / "a.txt"), "a.txt");
  EXPECT_EQ(project_entry_name(p, p.parent_path() / "other/a.txt"), "");
  // formsX begins with the same letters as forms but is a different folder, so a plain text prefix
  // test would wrongly accept it.
  EXPECT_EQ(project_entry_name(p / "forms", p / "formsX/a.txt"), "");

  put(p / "scripts/a.py");
  put(p / "scripts/B.PY");
  put(p / "scripts/c.pyc");
  put(p / "scripts/sub/d.py");
  // Only a.py qualifies: the extension is matched with its case, .pyc does not count, and
  // subfolders are not entered.
  const auto scripts = list_script_files(p / "scripts");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].filename(), "a.py");
  EXPECT_TRUE(list_script_files(p / "nowhere").empty());

  auto missing = vesk_runtime::read_project_file(p / "nope.bin");
  ASSERT_FALSE(missing);
  // The error starts with the full path and a full-width colon; rfind from position 0 is a
  // starts-with test.
  EXPECT_EQ(missing.error().rfind((p / "nope.bin").string() + "：", 0), 0u) << missing.error();
}

TEST(ProjectFiles, AppNameAndModuleMask) {
  const fs::path p = fresh_dir("Kiln") / "Line 2";
  fs::create_directories(p);
  vesk_project::Project project;
  project.root = p;
  // A project file simply called project, in any of these spellings, says nothing about the app,
  // so the folder name is used.
  for (const char* stem : {"Project", "PROJECT", "project"}) {
    project.project_file = p / (std::string(stem) + ".tv");
    EXPECT_EQ(vesk_runtime::publish_app_name(project), "Line 2") << stem;
  }
  project.project_file = p / "Boiler.tv";
  EXPECT_EQ(vesk_runtime::publish_app_name(project), "Boiler");

  // Bits 0 to 3 are set even for a project without forms or objects.
  EXPECT_EQ(vesk_runtime::required_module_mask(project), 15u);
  auto form = vesk_fm::fm_parse_document("Form Main:\n    Panel p:\n        Scene3D s:\n            x = 1\n    Browser b:\n        url = \"a\"\n");
  ASSERT_TRUE(form) << form.error();
  project.forms.push_back({});
  project.forms.back().document = std::move(*form);
  project.objects = vesk_project::ProjectObjects{};
  // The form, with its nested Scene3D and its Browser, and the objects together add bits 4, 5, 9
  // and 10: 15 + 16 + 32 + 512 + 1024 = 1599.
  EXPECT_EQ(vesk_runtime::required_module_mask(project), 15u | 1u << 4 | 1u << 5 | 1u << 9 | 1u << 10);
}
