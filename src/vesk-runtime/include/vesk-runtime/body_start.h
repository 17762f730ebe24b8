// Building a project run's desktop body: the options a caller hands in, the ordered
// construction (bundle checks, icon, data folder and audit log, the object model, forms and
// their custom controls, point bindings, the bundle's script table) and the start of its
// services and script host.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-project/project.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/point_poller.h"
#include "vesk-runtime/script_host.h"

namespace vesk_project {
struct PublishBundle;
}
namespace vesk_core {
struct ObjectModel;
}

namespace vesk_runtime {

struct BodyOptions {
  std::optional<vesk_project::ProjectOverlay> file_source;
  std::optional<std::filesystem::path> data_folder;  // the session data folder
  std::optional<std::string> interpreter_path;
  std::optional<std::string> service_endpoint;
  Json breakpoints;  // null when none
  bool live = true;  // a command-line run (false: a Studio preview)
  bool host_in_child = false;
};

struct BodyStartFailure {
  uint32_t code = 2;  // 1 or 2
  std::string message;
};

struct StartupMessage {
  std::string stream;  // "stdout" or "stderr"
  std::string text;
};

// The window icon as 32-bit RGBA pixels, width × height × 4 bytes.
struct WindowIcon {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Per form name, the controls shown as faulted with why: control name -> text.
using FaultMaps = std::map<std::string, std::map<std::string, std::string>>;

// The run's share of the body.
struct BodyRun {
  std::shared_ptr<const vesk_project::PublishBundle> bundle;  // none: a folder or .tv run
  std::shared_ptr<const vesk_project::Project> project;       // what "ready" is answered with
  std::filesystem::path project_folder;
  std::filesystem::path data_folder;
  BodyOptions options;
  bool python_engine_cpython = false;
  std::optional<WindowIcon> icon;
  FaultMaps faults;
  Json component_instances = Json::array();  // one description per custom-control instance
  Json bundle_scripts;                       // null without a bundle
  std::map<std::string, std::string> component_scripts;  // bundle path -> text
  HostHandle host;
  std::chrono::steady_clock::time_point launch_start{};
  std::vector<std::thread> kept_threads;  // joined at shutdown (a run that is not live)
  StopFlag poller_stop = std::make_shared<std::atomic<bool>>(false);
  // Messages for the scripts held until the host is ready; the surplus is dropped.
  std::vector<Json> pending_to_host;
  bool pending_drop_logged = false;
  // Script texts the host reads in place of files (the project event's "overlay"); a file
  // that only exists here is never written to disk.
  std::map<std::filesystem::path, std::string> overlay_texts;
};

// Builds the body of a project; nothing is left running when it fails. With a host callback
// (a Studio hosting the body in this process) every message for the Studio, output included,
// goes to it instead of standard output. Warnings go to the
// standard error stream as they are found; the icon warning and the queued start-up messages
// are emitted through the body's output once it exists.
vesk_pal::Result<std::unique_ptr<DesktopBody>, BodyStartFailure> build_desktop_body(
    const vesk_project::Project& project, std::shared_ptr<const vesk_project::PublishBundle> bundle,
    bool link_attached, BodyOptions options, std::shared_ptr<platform_window::UserEventQueue> queue,
    std::function<void(const Json&)> host_callback = {});

// Starts the point poller (the frame ticker runs with the loop, body_run) and the script host.
void start_body(DesktopBody& body);

// A published project that needs modules this runtime lacks: code 1 with the list. A missing
// or unreadable manifest passes.
std::optional<BodyStartFailure> check_bundle_modules(const vesk_project::PublishBundle& bundle);
// Writes the bundle's database templates under the project folder; an existing file is kept.
std::optional<BodyStartFailure> write_database_templates(const vesk_project::PublishBundle& bundle,
                                                         const std::filesystem::path& project_folder);

// Open-form records for every form of the project, or the first form's layer error.
vesk_pal::Result<std::vector<OpenForm>> open_project_forms(
    const vesk_project::Project& project, const vesk_ui::Catalog& catalog,
    const vesk_project::PublishBundle* bundle, const vesk_project::ProjectOverlay* file_source);
// Instance forms, fault entries and instance descriptions of the forms' custom controls. A fault
// whose host form is not open changes no fault map.
void instantiate_controls(const vesk_project::Project& project, const vesk_ui::Catalog& catalog,
                          const vesk_project::PublishBundle* bundle, std::vector<OpenForm>& forms,
                          FaultMaps& faults, Json& descriptions, std::map<std::string, std::string>& scripts);
// Appends the binding rows of one form's control tree (the body's binding table); with the
// form's name, the form's own entries first (its window-level properties). Rows below a
// Scene3D are scene-node rows.
void collect_point_bindings(const vesk_fm::FmBody& tree, size_t form, const vesk_ui::Catalog& catalog,
                            std::vector<PointBinding>& out, std::string_view form_name = {});
// Every binding ("prop <- object.point") and Trend series source of the project's forms that
// names an object or point the object model does not have: one line each on standard error and
// in the log, with the form file's line. Nothing is refused.
void warn_unknown_points(const vesk_project::Project& project, const vesk_core::ObjectModel& model);
// {"modules": {name: path, …}, "startup": "scripts/startup.py", "source": true}
Json bundle_script_table(const vesk_project::PublishBundle& bundle);

}  // namespace vesk_runtime
