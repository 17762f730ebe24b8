// The file operations publishing needs on a project folder: the asset files that travel with a
// project, bundle entry names, whole-file reads with a readable error, and a folder's VoraRa
// sources.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vesk-pal/result.h"

namespace vesk_runtime {

// The folders whose files travel with a project, in this order.
inline constexpr const char* kProjectAssetFolders[] = {"assets", "parts", "models", "images", "web", "ai"};

// Every file under the asset folders, plus `extra` (relative to the project) when it names an
// existing file; sorted component by component, without duplicates.
std::vector<std::filesystem::path> collect_project_assets(const std::filesystem::path& project,
                                                          const std::optional<std::string>& extra);

// Appends every file under `folder`, depth first in listing order. ".git", "__pycache__",
// ".DS_Store" and "Thumbs.db" are skipped (exact, case-sensitive names); symbolic links are
// not followed but named once on the standard error stream, so a link loop cannot trap the walk
// and no file from outside the project is taken.
void walk_project_folder(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);

// `file` relative to `project` with "/" between components; empty when it does not lie below.
std::string project_entry_name(const std::filesystem::path& project, const std::filesystem::path& file);

// The whole file, or "<path>：<system error>".
vesk_pal::Result<std::vector<uint8_t>> read_project_file(const std::filesystem::path& path);

// The folder's direct entries with the extension "py" (lower case), in listing order.
std::vector<std::filesystem::path> list_script_files(const std::filesystem::path& folder);

// Whether `file` lies inside `folder` once every link is followed (false when either cannot be
// resolved): a picture of the project is not read or packed through a link to elsewhere, as the
// asset walk of a publish and the scripts' file system do not follow one.
bool really_inside(const std::filesystem::path& folder, const std::filesystem::path& file);

}  // namespace vesk_runtime

namespace vesk_project {
struct Project;
struct BundleFile;
}  // namespace vesk_project

namespace vesk_runtime {

// The files of a published project in bundle order, and what the publish summary reports.
struct PublishEntries {
  std::string app_name;
  std::vector<vesk_project::BundleFile> entries;
  size_t packed_controls = 0;
  std::vector<std::string> external_dependencies;  // of the packed controls
  uint64_t data_size = 0;                          // the sum of the entries' lengths
  size_t module_slot = 0;  // where "__veskrust/module.dll" belongs: after the project file and forms
};

// The project file; each form's definition; the objects file; the assets and the icon; the root
// ".db" templates; the ".py" sources of scripts/, objects/ and the form folders (sealed unless
// `plain`); then the extension controls the forms use. `global_components` is the global
// control folder. The error is the text to show. A VeskRust project is refused unless the caller
// brings its built module itself (`veskrust_module_given`: it adds "__veskrust/module.dll").
vesk_pal::Result<PublishEntries> collect_publish_entries(const vesk_project::Project& project, bool plain,
                                                         const std::optional<std::filesystem::path>& global_components,
                                                         bool veskrust_module_given = false);

// The stem of the project file, unless it is "project" (any case): then the project folder's
// name, else "Tolva".
std::string publish_app_name(const vesk_project::Project& project);

// The runtime modules a project needs: VeskRT, VoraRa, VeskUI and Vesk2D, plus those of the
// control types its forms use, plus VeskBus with an objects file.
uint64_t required_module_mask(const vesk_project::Project& project);

}  // namespace vesk_runtime
