// Where a form's relative resource paths (pictures of Image and Device controls, icons) are
// found: the folder beside the form's .fm file first, then the project folder. The design tools
// and the running program both look them up here, so a picture that shows in one shows in the
// other.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "vesk-ui/form.h"

namespace vesk_ui {

// The folders to look in, in order: the form's own folder, then the project folder when there
// is one and it is another folder.
std::vector<std::filesystem::path> form_resource_folders(const std::filesystem::path& form_folder,
                                                         const std::optional<std::filesystem::path>& project_folder);

// The project folder of a form file laid out as <project>/forms/<F>/<F>.fm next to a ".tv"
// project file; none for a form file anywhere else.
std::optional<std::filesystem::path> project_folder_of_form(const std::filesystem::path& fm_path);

// Reads a relative path from the first of `folders` that holds it as a regular file (within the
// image size limit).
AssetResolver folder_asset_resolver(std::vector<std::filesystem::path> folders);

}  // namespace vesk_ui
