// The lookup of a form's relative resource paths, shared by the tools and the running program.
#include "vesk-ui/resources.h"

#include <system_error>

#include "platform-hostfs/hostfs.h"

namespace vesk_ui {

// The form's own folder comes first, so its files win over files of the same name in the project
// folder. A bare file name has an empty parent folder, which stands here for the current one.
std::vector<std::filesystem::path> form_resource_folders(const std::filesystem::path& form_folder,
                                                         const std::optional<std::filesystem::path>& project_folder) {
  std::vector<std::filesystem::path> folders{form_folder.empty() ? std::filesystem::path(".") : form_folder};
  if (project_folder && !project_folder->empty()) {
    std::error_code ec;
    // The comparison goes by the folder on disk, not by its spelling, so "." and a full path to it
    // count as one. When it fails, for instance because a folder is missing, the project folder is
    // still added.
    const bool same = std::filesystem::equivalent(folders[0], *project_folder, ec);
    if (ec || !same) folders.push_back(*project_folder);
  }
  return folders;
}

std::optional<std::filesystem::path> project_folder_of_form(const std::filesystem::path& fm_path) {
  const std::filesystem::path form_folder = fm_path.parent_path();
  const std::filesystem::path forms = form_folder.parent_path();
  if (form_folder.empty() || forms.filename() != "forms") return std::nullopt;
  const std::filesystem::path project = forms.parent_path().empty() ? std::filesystem::path(".") : forms.parent_path();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(project, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".tv" && it->is_regular_file(ec)) return project;
  return std::nullopt;
}

// The resolver owns its folder list, so it may outlive the caller's. Folders are tried in order
// and the first one that yields bytes ends the search.
AssetResolver folder_asset_resolver(std::vector<std::filesystem::path> folders) {
  return [folders = std::move(folders)](std::string_view path) -> std::optional<std::vector<uint8_t>> {
    for (const std::filesystem::path& folder : folders) {
      auto bytes = platform_hostfs::read_regular_file(platform_hostfs::join_path(folder.string(), path), kMaxImageFileBytes);
      if (bytes) return std::vector<uint8_t>(bytes->begin(), bytes->end());
    }
    return std::nullopt;
  };
}

}  // namespace vesk_ui
