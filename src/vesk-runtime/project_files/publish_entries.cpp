// The entry list of a published project, in the order its bundle stores them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>

#include "vesk-pal/text.h"
#include "vesk-project/bundle.h"
#include "vesk-project/control_library.h"
#include "vesk-project/control_packing.h"
#include "vesk-project/project.h"
#include "vesk-runtime/project_files.h"
#include "vesk-ui/form.h"

namespace vesk_runtime {

namespace fs = std::filesystem;
using vesk_project::BundleFile;
using vesk_project::EntryKind;

namespace {

// The lengths must match first, because std::equal reads b as far as a goes. The casts keep
// tolower's argument in range where char is signed.
bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

constexpr uint64_t bit(int n) { return uint64_t(1) << n; }
constexpr uint64_t kVeskRhi = bit(4), kVesk3d = bit(5), kVeskBus = bit(9), kVeskWeb = bit(10),
                   kVeskStore = bit(12), kVeskLlm = bit(13);

// Kinds are matched by exact spelling, and an unlisted one adds no bits. A Scene3D node gives bits
// 4 and 5, 0x30.
uint64_t control_modules(std::string_view kind) {
  for (std::string_view k : {"Scene3D", "Device3D", "RobotArm3D", "GameView3D"})
    if (kind == k) return kVeskRhi | kVesk3d;
  if (kind == "AIClient" || kind == "AIChat") return kVeskLlm;
  if (kind == "Browser") return kVeskWeb;
  if (kind == "Database" || kind == "DataGrid" || kind == "Query") return kVeskStore;
  return 0;
}

uint64_t tree_modules(const vesk_fm::FmBody& body) {
  uint64_t mask = 0;
  for (const auto& node : body.children) mask |= control_modules(node.kind) | tree_modules(node.body);
  return mask;
}

// Nothing is appended when the read fails. The sealed flag and the kind are only recorded with the
// entry here, and the stored name is relative to the project root.
vesk_pal::Status add_file(const vesk_project::Project& project, const fs::path& file, EntryKind kind, bool sealed,
                          std::vector<BundleFile>& out) {
  auto bytes = VESK_TRY(read_project_file(file));
  out.push_back({project_entry_name(project.root, file), std::move(bytes), kind, sealed});
  return {};
}

// Follows links, so a link to a regular file passes; an error counts as no. Callers that care
// where a link leads check that themselves.
bool regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// The picture properties of the controls that draw a file: (type, property).
constexpr std::pair<std::string_view, std::string_view> kPictureProperties[] = {
    {"Image", "source"}, {"Region", "source"}, {"Button", "icon"}, {"Device", "image"}};

void warn(const std::string& text) {
  const std::string line = "警告：" + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The files the forms' pictures name, as a running form finds them (beside its .fm, then in the
// project folder), that no asset folder brought along; a picture that cannot travel with the
// program (a path out of the project, a link to elsewhere, a missing file) is reported.
void collect_form_pictures(const vesk_project::Project& project, const vesk_fm::FmBody& body,
                           const vesk_project::ProjectForm& form, std::vector<fs::path>& out) {
  for (const auto& block : body.children) {
    for (const auto& [type, property] : kPictureProperties) {
      if (block.kind != type) continue;
      const std::string text(vesk_pal::trim(vesk_project::fm_prop_text(block.body.properties, property).value_or("")));
      if (text.empty() || vesk_ui::inline_data(text)) continue;
      const std::string where = vesk_pal::cat("窗体 ", form.folder_name, " 的 ", block.name, ".", property, "（", text, "）");
      // Checked on the text before any path is joined, since joining an absolute path would
      // discard the folder in front of it.
      if (!vesk_ui::image_source_stays_inside(text)) {
        warn(where + "不是工程里的相对路径，没有打包：发布的程序里它不会显示");
        continue;
      }
      std::optional<fs::path> found;
      for (const fs::path& folder : {form.dir, project.root})
        if (regular_file(folder / text)) {
          found = folder / text;
          break;
        }
      // The search followed links, so a file found under the project by name may really lie
      // elsewhere; really_inside resolves it before it's accepted.
      if (!found) {
        warn(where + "在工程里找不到，没有打包");
      } else if (!really_inside(project.root, *found)) {
        warn(where + "经由链接指到工程外面，没有打包");
      } else {
        // Normalising folds "forms/a/../b.png" into "forms/b.png", so one file reached by two
        // spellings gets one entry name and is packed once.
        out.push_back(found->lexically_normal());
      }
    }
    collect_form_pictures(project, block.body, form, out);
  }
}

}  // namespace

// Takes the project file's stem unless it's "project" in any letter case: "Project.x" in a folder
// lathe gives "lathe". The fixed name at the end applies only when the root path yields no name
// either.
std::string publish_app_name(const vesk_project::Project& project) {
  const std::string stem = project.project_file.stem().string();
  if (!stem.empty() && !ascii_iequal(stem, "project")) return stem;
  const std::string folder = project.root.filename().string();
  if (!folder.empty()) return folder;
  // For "/w/lathe/" the filename is empty, while parent_path is "/w/lathe" and yields "lathe".
  const std::string parent = project.root.parent_path().filename().string();  // a root given as "dir/"
  return parent.empty() ? "Tolva" : parent;
}

uint64_t required_module_mask(const vesk_project::Project& project) {
  // The low four bits are set for every project; a form with one Browser adds bit 10, giving
  // 0x40F.
  uint64_t mask = 15;
  for (const auto& form : project.forms) mask |= tree_modules(form.document.body);
  if (project.objects) mask |= kVeskBus;
  return mask;
}

// Entry order is project file, forms with their .rs files, objects file, assets, templates,
// scripts, then packed controls. A file that can't be read fails the whole collection, whereas a
// picture that can't be packed only causes a warning.
vesk_pal::Result<PublishEntries> collect_publish_entries(const vesk_project::Project& project, bool plain,
                                                         const std::optional<fs::path>& global_components,
                                                         bool veskrust_module_given) {
  PublishEntries out;
  auto& entries = out.entries;
  VESK_TRY(add_file(project, project.project_file, EntryKind::Text, false, entries));
  const bool rust = project.language_mode == vesk_project::ProjectLanguageMode::Rust ||
                    project.language_mode == vesk_project::ProjectLanguageMode::Mixed;
  std::vector<fs::path> form_folders;
  for (const auto& form : project.forms) {
    VESK_TRY(add_file(project, form.fm_path, EntryKind::Text, false, entries));
    if (rust && regular_file(form.rs_path))
      VESK_TRY(add_file(project, form.rs_path, EntryKind::Text, !plain, entries));
    form_folders.push_back(form.dir);
  }
  out.app_name = publish_app_name(project);
  // Index right after the project file and the forms, ahead of the objects file: two forms without
  // .rs files give 1 + 2 = 3. It has to be taken here, before anything more is appended.
  out.module_slot = entries.size();
  // The VeskRust module is built and packed by the VeskRust tool chain, which this runtime does
  // not carry: such a project is refused before anything is written.
  if (rust && !veskrust_module_given) return vesk_pal::fail("发布 VeskRust 工程失败：此构建尚未包含 VeskRust 工具链");
  if (project.objects) VESK_TRY(add_file(project, project.objects->path, EntryKind::Text, false, entries));

  // Scripts are read and checked now but appended only after the templates, so a script that isn't
  // UTF-8 fails the publish before any asset is read.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> scripts;
  std::vector<fs::path> script_folders{project.root / "scripts", project.root / "objects"};
  script_folders.insert(script_folders.end(), form_folders.begin(), form_folders.end());
  for (const fs::path& folder : script_folders) {
    std::vector<fs::path> files = list_script_files(folder);
    // list_script_files gives directory order, so sorting here makes the entry order repeatable;
    // the folders themselves keep the order of script_folders.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      auto bytes = VESK_TRY(read_project_file(file));
      if (!vesk_pal::is_valid_utf8({reinterpret_cast<const char*>(bytes.data()), bytes.size()}))
        return vesk_pal::fail(file.string() + " 不是 UTF-8");
      scripts.emplace_back(project_entry_name(project.root, file), std::move(bytes));
    }
  }

  std::vector<fs::path> assets = collect_project_assets(project.root, project.icon);
  std::set<std::string> packed_names;
  for (const fs::path& file : assets) packed_names.insert(project_entry_name(project.root, file));
  std::vector<fs::path> pictures;
  for (const auto& form : project.forms) collect_form_pictures(project, form.document.body, form, pictures);
  std::sort(pictures.begin(), pictures.end());
  // insert reports false for a name already there, which drops pictures an asset folder supplied
  // as well as repeats among the pictures themselves.
  for (const fs::path& file : pictures)
    if (packed_names.insert(project_entry_name(project.root, file)).second) assets.push_back(file);
  for (const fs::path& file : assets) VESK_TRY(add_file(project, file, EntryKind::Binary, false, entries));

  std::vector<fs::path> templates;
  std::error_code ec;
  // Only .db files directly in the project root become templates, and links are passed over
  // explicitly because regular_file alone would follow them. write_database_templates picks
  // entries of this kind out of a bundle at start-up.
  for (fs::directory_iterator it(project.root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".db" && regular_file(it->path()) && !fs::is_symlink(it->symlink_status()))
      templates.push_back(it->path());
  std::sort(templates.begin(), templates.end());
  for (const fs::path& file : templates) VESK_TRY(add_file(project, file, EntryKind::Template, false, entries));

  // Scripts are sealed unless plain is set. Their bytes are moved into the entries, so they can't
  // be read from scripts after this loop.
  for (auto& [name, bytes] : scripts) entries.push_back({name, std::move(bytes), EntryKind::Text, !plain});

  vesk_project::ControlLibrary library;
  library.global_folder = global_components;
  library.project_folder = vesk_project::project_control_folder(project.root);
  vesk_project::load_extension_controls(library, {});
  auto packed = vesk_project::pack_extension_controls(project.forms, library, plain);
  if (!packed) {
    std::string text = "发布失败：扩展控件检查未通过：";
    for (const auto& finding : packed.error()) text += "\n- " + finding;
    return vesk_pal::fail(text);
  }
  out.packed_controls = packed->used.size();
  out.external_dependencies = std::move(packed->warnings);
  for (auto& f : packed->files) entries.push_back(std::move(f));
  // Summed after the last append, so packed controls count as well.
  for (const auto& e : entries) out.data_size += e.data.size();
  return out;
}

}  // namespace vesk_runtime
