// Loading a project from its folder or project file, or from a publish bundle, into one
// `Project`. Checks run in a fixed order (project file, its root line, forms, objects,
// settings) and the first failure ends the load with one message; nothing partial is returned.
#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "control_files.h"
#include "vesk-fm/file.h"
#include "vesk-pal/text.h"
#include "vesk-project/bundle.h"
#include "vesk-project/project.h"

namespace vesk_project {

namespace fs = std::filesystem;
using vesk_fm::FmDocument;
using vesk_pal::fail;
using vesk_pal::Result;

namespace {

constexpr uint32_t kDefaultFormatVersion = 2;

std::string display(const fs::path& p) { return p.string(); }

std::string system_error_text(int code) {
  return std::error_code(code, std::generic_category()).message();
}

// Project files are read within the limit of `.fm` files: a huge file fails before it is read.
Result<std::string> read_file_bytes(const fs::path& path) {
  auto bytes = vesk_fm::fm_read_file(path);
  if (!bytes) return fail(display(path) + ": " + bytes.error());
  return std::move(bytes).value();
}

// A plain decimal u32: an optional "+", digits only, no blanks, no overflow.
std::optional<uint32_t> parse_plain_u32(std::string_view t) {
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + uint64_t(c - '0');
    if (v > UINT32_MAX) return std::nullopt;
  }
  return uint32_t(v);
}

std::string form_name_of(const FmDocument& document) {
  constexpr std::string_view prefix = "Form ";
  std::string_view root = document.root;
  if (!root.starts_with(prefix)) return {};
  return std::string(vesk_pal::trim_unicode(root.substr(prefix.size())));
}

// The paths come from the folder's own name, never from the form's name.
ProjectForm make_form(const fs::path& dir) {
  ProjectForm form;
  const std::string name = dir.filename().string();
  form.folder_name = vesk_pal::utf8_lossy(name);
  form.dir = dir;
  form.fm_path = dir / (name + ".fm");
  form.py_path = dir / (name + ".py");
  form.rs_path = dir / (name + ".rs");
  form.debug_path = dir / (name + ".debug");
  return form;
}

// The first form named like the entry form moves to the front; the others keep their order.
void move_entry_form_first(std::vector<ProjectForm>& forms, const std::string& entry_form) {
  auto it = std::find_if(forms.begin(), forms.end(),
                         [&](const ProjectForm& f) { return f.name == entry_form; });
  if (it != forms.end()) std::rotate(forms.begin(), it, it + 1);
}

// Everything that comes from the project document alone.
Result<void> fill_from_project_file(Project& project, const FmDocument& file) {
  const auto& props = file.body.properties;
  project.format_version =
      parse_plain_u32(fm_prop_text(props, "formatVersion").value_or("")).value_or(
          kDefaultFormatVersion);
  project.entry_form = fm_prop_text(props, "entryForm").value_or(std::string());
  project.external_python = python_engine_is_cpython(props);
  return {};
}

Result<void> finish(Project& project, const FmDocument& file) {
  project.settings = VESK_TRY(parse_project_settings(file.body.properties));
  project.design_form = project.settings.designForm;
  project.icon = project.settings.icon;
  project.runtime_data_id = project.settings.runtimeDataId;
  project.language_mode = project.settings.languageMode;
  project.startup_script = project.root / "scripts" / "startup.py";
  return {};
}

// The names of a folder's entries in the order the listing yields them, without "." and "..".
// An entry that cannot be read is skipped and the listing goes on past it; one that keeps
// failing where it stands (the same read failing again and again) ends the listing there.
Result<std::vector<std::string>> list_entry_names(const fs::path& folder) {
  constexpr int kMaxFailuresInARow = 8;
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return fail(display(folder) + ": " + system_error_text(errno));
  std::vector<std::string> names;
  for (int failures = 0; failures < kMaxFailuresInARow;) {
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) {
      if (errno == 0) break;
      ++failures;
      continue;
    }
    failures = 0;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

// The project file of a folder. The candidates are sorted so that a folder with two project
// files always gives the same one, whatever order the file system lists them in.
Result<fs::path> find_project_file(const fs::path& folder) {
  std::vector<std::string> candidates;
  for (std::string& name : VESK_TRY(list_entry_names(folder)))
    if (fs::path(name).extension() == ".tv") candidates.push_back(std::move(name));
  if (candidates.empty()) return fail(display(folder) + " 里没有 .tv 工程文件");
  return folder / *std::min_element(candidates.begin(), candidates.end());
}

// A link in the project's structure may point within the project only: a form folder or form
// file reached through a link to elsewhere would run and be published as the project's own.
Result<void> refuse_link_out(const fs::path& root, const fs::path& path, std::string_view what) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return {};
  std::error_code root_ec;
  const fs::path target = fs::canonical(path, ec);
  const fs::path real_root = fs::canonical(root, root_ec);
  if (!ec && !root_ec && control_files::is_within(target, real_root)) return {};
  return fail(vesk_pal::cat(what, " ", display(path), " 是指向工程外面的链接，已拒绝加载"));
}

// The form folders under forms/ in path order: every entry that is a folder (a link to one
// included), entries that cannot be read passed over. No folder, no forms.
Result<std::vector<fs::path>> list_form_folders(const fs::path& root) {
  std::vector<fs::path> folders;
  auto names = list_entry_names(root / "forms");
  if (!names) return folders;
  for (const std::string& name : *names) {
    const fs::path entry = root / "forms" / name;
    std::error_code type_ec;
    if (!fs::is_directory(entry, type_ec)) continue;
    VESK_TRY(refuse_link_out(root, entry, "窗体文件夹"));
    folders.push_back(entry);
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

}  // namespace

ProjectOverlay make_project_overlay(const fs::path& project, const fs::path& overlay_dir) {
  std::error_code ec;
  ProjectOverlay overlay;
  overlay.project_dir = fs::is_directory(project, ec) ? project : project.parent_path();
  overlay.overlay_dir = overlay_dir;
  return overlay;
}

fs::path resolve_overlay_path(const ProjectOverlay& overlay, const fs::path& path) {
  auto p = path.begin();
  for (auto d = overlay.project_dir.begin(); d != overlay.project_dir.end(); ++d, ++p) {
    if (p == path.end() || *p != *d) return path;
  }
  fs::path candidate = overlay.overlay_dir;
  for (; p != path.end(); ++p) candidate /= *p;
  std::error_code ec;
  return fs::is_regular_file(candidate, ec) ? candidate : path;
}

fs::path resolve_project_path(const ProjectOverlay* overlay, const fs::path& path) {
  return overlay ? resolve_overlay_path(*overlay, path) : path;
}

Result<FmDocument> read_fm_file(const fs::path& path) {
  std::string bytes = VESK_TRY(read_file_bytes(path));
  auto doc = vesk_fm::fm_parse_document(bytes);
  if (!doc) return fail(display(path) + ": " + doc.error());
  return std::move(doc).value();
}

Result<FmDocument> read_bundle_fm(const PublishBundle& bundle, std::string_view entry_path) {
  auto bytes = bundle_read_entry(bundle, entry_path);
  if (!bytes) return fail("发布数据里没有 " + std::string(entry_path));
  auto doc = vesk_fm::fm_parse_document(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!doc) return fail(std::string(entry_path) + ": " + doc.error());
  return std::move(doc).value();
}

std::pair<std::vector<uint32_t>, std::vector<std::string>> read_form_debug(const fs::path& path) {
  std::pair<std::vector<uint32_t>, std::vector<std::string>> out;
  auto bytes = read_file_bytes(path);
  if (!bytes || !vesk_pal::is_valid_utf8(*bytes)) return out;
  std::string_view text = *bytes;
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  while (text.starts_with(bom)) text.remove_prefix(bom.size());
  constexpr std::string_view breakpoint = "breakpoint=";
  constexpr std::string_view watch = "watch=";
  for (std::string_view line : vesk_pal::split(text, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with(breakpoint)) {
      if (auto n = parse_plain_u32(vesk_pal::trim_unicode(line.substr(breakpoint.size()))))
        out.first.push_back(*n);
    } else if (line.starts_with(watch)) {
      out.second.emplace_back(line.substr(watch.size()));
    }
  }
  return out;
}

Result<Project> load_project(const fs::path& path, const ProjectOverlay* overlay) {
  Project project;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    project.root = path;
    project.project_file = VESK_TRY(find_project_file(path));
  } else {
    project.project_file = path;
    project.root = path.parent_path();
  }

  FmDocument file = VESK_TRY(read_fm_file(resolve_project_path(overlay, project.project_file)));
  if (file.root != "Project") return fail(display(project.project_file) + "：根行应为 Project:");
  VESK_TRY(fill_from_project_file(project, file));

  for (const fs::path& folder : VESK_TRY(list_form_folders(project.root))) {
    ProjectForm form = make_form(folder);
    const fs::path fm = resolve_project_path(overlay, form.fm_path);
    if (!fs::exists(fm, ec)) continue;
    for (const fs::path* file : {&form.fm_path, &form.py_path, &form.rs_path})
      VESK_TRY(refuse_link_out(project.root, *file, "窗体文件"));
    form.document = VESK_TRY(read_fm_file(fm));
    form.name = form_name_of(form.document);
    std::tie(form.breakpoints, form.watches) =
        read_form_debug(resolve_project_path(overlay, form.debug_path));
    project.forms.push_back(std::move(form));
  }
  move_entry_form_first(project.forms, project.entry_form);

  const fs::path objects = resolve_project_path(overlay, project.root / "objects" / "objects.fm");
  if (fs::exists(objects, ec)) {
    FmDocument document = VESK_TRY(read_fm_file(objects));
    project.objects = ProjectObjects{project.root / "objects" / "objects.fm", std::move(document)};
  }
  VESK_TRY(finish(project, file));
  return project;
}

Result<Project> load_project_from_bundle(const PublishBundle& bundle, const fs::path& root) {
  Project project;
  project.root = root;
  std::string key;
  for (const auto& [path, entry] : bundle.index) {
    if (path.find('/') == std::string::npos && path.ends_with(".tv")) {
      key = path;
      break;
    }
  }
  if (key.empty()) return fail("发布数据里没有 .tv 工程文件");
  project.project_file = root / key;
  FmDocument file = VESK_TRY(read_bundle_fm(bundle, key));
  VESK_TRY(fill_from_project_file(project, file));

  auto it = bundle.index.cbegin();
  while (auto form_key = next_form_entry_path(it, bundle.index.cend())) {
    const std::string_view rest = std::string_view(*form_key).substr(std::string_view("forms/").size());
    ProjectForm form = make_form(root / "forms" / std::string(rest.substr(0, rest.find('/'))));
    form.document = VESK_TRY(read_bundle_fm(bundle, *form_key));
    form.name = form_name_of(form.document);
    project.forms.push_back(std::move(form));
  }
  move_entry_form_first(project.forms, project.entry_form);

  constexpr std::string_view objects_key = "objects/objects.fm";
  if (bundle_read_entry(bundle, objects_key)) {
    FmDocument document = VESK_TRY(read_bundle_fm(bundle, objects_key));
    project.objects = ProjectObjects{root / "objects" / "objects.fm", std::move(document)};
  }
  VESK_TRY(finish(project, file));
  return project;
}

}  // namespace vesk_project
