// The VeskRust SDK folder: from the setting, the installation beside the executable, a
// development layout, or the project's surroundings.
#include <sys/stat.h>

#include <cstdlib>

#include "platform-stdio/executable.h"
#include "vesk-runtime/veskrust_host.h"

namespace vesk_runtime {

namespace fs = std::filesystem;

namespace {

constexpr int kProjectLevels = 6;  // the project folder and its five nearest ancestors

fs::path crates_sdk(const fs::path& folder) { return folder / "crates" / "vesk-rust-sdk"; }

}  // namespace

SdkSearch SdkSearch::from_environment(fs::path project_folder) {
  SdkSearch s;
  if (const char* dir = std::getenv("TOLVA_RUST_SDK_DIR")) s.sdk_dir = dir;
  s.executable = platform_stdio::executable_path();
  s.project_folder = std::move(project_folder);
  return s;
}

std::vector<fs::path> veskrust_sdk_candidates(const SdkSearch& s) {
  std::vector<fs::path> out;
  if (s.sdk_dir) out.emplace_back(*s.sdk_dir);
  if (!s.executable.empty() && s.executable.has_parent_path()) {
    const fs::path folder = s.executable.parent_path();
    out.push_back(folder / "veskrust-sdk");
    if (folder.has_parent_path() && folder.parent_path().has_parent_path() &&
        folder.parent_path() != folder.parent_path().parent_path())
      out.push_back(crates_sdk(folder.parent_path().parent_path()));
  }
  std::error_code ec;
  fs::path project = s.project_folder.empty() ? fs::path() : fs::absolute(s.project_folder, ec).lexically_normal();
  if (!ec && !project.empty()) {
    // A trailing separator leaves an empty last component; the folder itself comes first.
    if (!project.has_filename() && project.has_parent_path() && project != project.root_path())
      project = project.parent_path();
    fs::path at = project;
    for (int i = 0; i < kProjectLevels; ++i) {
      out.push_back(crates_sdk(at));
      if (!at.has_parent_path() || at.parent_path() == at) break;
      at = at.parent_path();
    }
  }
  out.push_back(crates_sdk(fs::path()));
  return out;
}

std::optional<fs::path> find_veskrust_sdk(const SdkSearch& s) {
  for (const fs::path& candidate : veskrust_sdk_candidates(s)) {
    struct stat st {};
    const fs::path cargo = candidate / "Cargo.toml";
    if (::stat(cargo.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
  }
  return std::nullopt;
}

}  // namespace vesk_runtime
