// Running a project in its own process: opening it (a folder, a `.tv` file, or the bundle of
// the running executable), the event loop of the run, and reporting a start that failed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The descriptor of a VeskRust module linked into the executable (veskrust_abi.h).
struct VrModuleDescriptor;

namespace vesk_project {
struct Project;
struct PublishBundle;
struct ProjectOverlay;
}  // namespace vesk_project

namespace vesk_runtime {

struct BodyOptions;
struct DesktopBody;

int run_project_path(const std::string& path, bool link_attached,
                     const std::optional<std::string>& overlay);
int run_published_project(std::shared_ptr<const vesk_project::PublishBundle> bundle, bool link_attached);

uint32_t run_project(const vesk_project::Project& project,
                     std::shared_ptr<const vesk_project::PublishBundle> bundle, bool link_attached,
                     const vesk_project::ProjectOverlay* overlay);

// How a run is linked to its Studio: `attach` runs once the body is built, before it starts
// (it starts the link's reader and may install the body's Studio hook); `report` tells a start
// failure.
struct RunLink {
  std::function<void(DesktopBody&)> attach;
  std::function<void(std::string_view message)> report;
};
uint32_t run_project_linked(const vesk_project::Project& project,
                            std::shared_ptr<const vesk_project::PublishBundle> bundle, bool link_attached,
                            const vesk_project::ProjectOverlay* overlay, const RunLink& link);

// A run of a project built in memory: `options` as given, no bundle, no Studio link, and the
// script texts of `overlay_texts` handed to the host instead of files.
uint32_t run_project_in_memory(const vesk_project::Project& project, BodyOptions options,
                               std::map<std::filesystem::path, std::string> overlay_texts);

// The message on standard error, then a JSON output line when linked, else a "Tolva" box.
void report_start_error(bool link_attached, std::string_view message);
void report_open_error(bool link_attached, std::string_view error);

// The module linked into the executable, stored once by the process entry.
void set_static_vr_module(const VrModuleDescriptor* module);
const VrModuleDescriptor* static_vr_module();

// The interpreter named after "--python" on the command line, stored once.
void set_python_override(std::string path);
std::optional<std::string> python_override();

}  // namespace vesk_runtime
