// A Tolva project loaded into memory: its project file and settings, its forms (entry form
// first, with the debugger settings of each), its equipment object list; loaded from a folder,
// a `.tv` file (optionally through a Studio overlay) or a publish bundle.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk-fm/document.h"
#include "vesk-pal/result.h"
#include "vesk-project/settings.h"

namespace vesk_project {

struct PublishBundle;

struct ProjectForm {
  std::string folder_name;  // F of forms/F; invalid Unicode replaced by U+FFFD
  std::string name;         // root text after "Form ", trimmed; empty without that prefix
  std::filesystem::path dir;
  std::filesystem::path fm_path;
  std::filesystem::path py_path;
  std::filesystem::path rs_path;
  std::filesystem::path debug_path;
  vesk_fm::FmDocument document;
  std::vector<uint32_t> breakpoints;
  std::vector<std::string> watches;
};

struct ProjectObjects {
  std::filesystem::path path;
  vesk_fm::FmDocument document;
};

struct Project {
  std::filesystem::path root;
  std::filesystem::path project_file;
  std::string entry_form;
  ProjectSettings settings;
  std::vector<ProjectForm> forms;  // the entry form first
  std::filesystem::path startup_script;
  std::optional<std::string> design_form;
  std::optional<std::string> icon;
  std::optional<std::string> runtime_data_id;
  std::optional<ProjectObjects> objects;
  uint32_t format_version = 2;
  bool external_python = false;
  ProjectLanguageMode language_mode = ProjectLanguageMode::NotSet;
};

// The Studio's folder of unsaved files laid over a project folder.
struct ProjectOverlay {
  std::filesystem::path project_dir;
  std::filesystem::path overlay_dir;
};

// `project_dir` is the project path when it is a folder, else its parent.
ProjectOverlay make_project_overlay(const std::filesystem::path& project,
                                    const std::filesystem::path& overlay_dir);

// The overlay's file for `path` when the path lies under the overlay's project folder and the
// overlay holds a regular file at the same relative place; the path itself otherwise.
std::filesystem::path resolve_overlay_path(const ProjectOverlay& overlay,
                                           const std::filesystem::path& path);

// The file the loader reads for `path`: through the overlay when there is one. Never fails.
std::filesystem::path resolve_project_path(const ProjectOverlay* overlay,
                                           const std::filesystem::path& path);

// Loads a project folder or project file. The first failure ends the load with one message.
vesk_pal::Result<Project> load_project(const std::filesystem::path& path,
                                       const ProjectOverlay* overlay = nullptr);

// Loads the project a publish bundle carries; `root` is the folder the run treats as the
// project folder.
vesk_pal::Result<Project> load_project_from_bundle(const PublishBundle& bundle,
                                                   const std::filesystem::path& root);

vesk_pal::Result<vesk_fm::FmDocument> read_fm_file(const std::filesystem::path& path);
vesk_pal::Result<vesk_fm::FmDocument> read_bundle_fm(const PublishBundle& bundle,
                                                     std::string_view entry_path);

// Breakpoints ("breakpoint=N") and watches ("watch=TEXT") of a form's `.debug` file, in file
// order; a missing or unreadable file gives none.
std::pair<std::vector<uint32_t>, std::vector<std::string>> read_form_debug(
    const std::filesystem::path& path);

}  // namespace vesk_project
