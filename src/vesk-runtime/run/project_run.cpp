// A project run in its own process: opening the project, the event loop with its body, and the
// exit code of the run.
#include "vesk-runtime/project_run.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform-stdio/executable.h"
#include "platform-stdio/line_writer.h"
#include "platform-window/event_loop.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-platform/native.h"
#include "vesk-project/bundle.h"
#include "vesk-project/project.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/control_link.h"
#include "vesk-runtime/form_window.h"

namespace vesk_runtime {

namespace {

std::mutex& python_override_mutex() {
  static std::mutex m;
  return m;
}
std::optional<std::string>& python_override_cell() {
  static std::optional<std::string> cell;
  return cell;
}

void write(std::FILE* f, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

std::atomic<const VrModuleDescriptor*>& static_module_cell() {
  static std::atomic<const VrModuleDescriptor*> cell{nullptr};
  return cell;
}

}  // namespace

void set_static_vr_module(const VrModuleDescriptor* module) {
  const VrModuleDescriptor* none = nullptr;
  if (module) static_module_cell().compare_exchange_strong(none, module);
}

const VrModuleDescriptor* static_vr_module() { return static_module_cell().load(); }

void set_python_override(std::string path) {
  std::lock_guard lock(python_override_mutex());
  if (!python_override_cell()) python_override_cell() = std::move(path);
}

std::optional<std::string> python_override() {
  std::lock_guard lock(python_override_mutex());
  return python_override_cell();
}

void report_start_error(bool link_attached, std::string_view message) {
  // The log is where a run is looked into afterwards: it keeps why this one never started.
  vesk_platform::log_line(message);
  write(stderr, std::string(message) + "\n");
  if (link_attached) {
    Json line = Json::object();
    line["kind"] = "output";
    line["stream"] = "stderr";
    line["text"] = std::string(message) + "\n";
    write(stdout, line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
  } else if (vesk_platform::message_box_shows()) {
    // The text is on stderr already: without a display the box would only print it again.
    vesk_platform::message_box_warning("Tolva", message);
  }
}

void report_open_error(bool link_attached, std::string_view error) {
  report_start_error(link_attached, "打不开工程：" + std::string(error));
}

namespace {

uint32_t log_run_end(uint32_t code) {
  vesk_platform::log_line(vesk_pal::cat("run ended (exit code ", code, ")"));
  return code;
}

uint32_t run_body(const vesk_project::Project& project, std::shared_ptr<const vesk_project::PublishBundle> bundle,
                  bool link_attached, BodyOptions options, std::map<std::filesystem::path, std::string> overlay_texts,
                  const RunLink& link) {
  // A write to a host child that has gone is an error of that write, not the end of the run.
  platform_stdio::ignore_broken_pipe_signal();
  auto opened = platform_window::EventLoop::open();
  if (!opened) vesk_platform::fatal(__FILE__, __LINE__, 0, "event loop: " + opened.error());
  std::unique_ptr<platform_window::EventLoop> loop = std::move(*opened);

  auto built = build_desktop_body(project, std::move(bundle), link_attached, std::move(options), loop->queue());
  if (!built) {
    if (link.report) link.report(built.error().message);
    return log_run_end(built.error().code);
  }
  std::unique_ptr<DesktopBody> body = std::move(*built);
  if (body->run) body->run->overlay_texts = std::move(overlay_texts);
  if (link.attach) link.attach(*body);
  start_body(*body);
  body_run(*body, *loop);
  shutdown_run(*body);
  std::fflush(stdout);
  const bool failed = body->render_failed || vesk_platform::process_failure_flag().load();
  // A run's code is 0 or 1: a project whose scripts could not start it (a form that does not
  // compile, a host that never came up) failed like any other run, once it had been opened.
  const uint32_t code = body->start_failed || failed ? 1 : 0;
  return log_run_end(code);
}

// The standard-stream link of `--studio`, or none.
RunLink stdio_link(bool link_attached) {
  RunLink link;
  if (link_attached)
    link.attach = [](DesktopBody& body) { std::thread(control_stdin_reader, body.proxy.clone(), 0).detach(); };
  link.report = [link_attached](std::string_view message) { report_start_error(link_attached, message); };
  return link;
}

}  // namespace

uint32_t run_project(const vesk_project::Project& project,
                     std::shared_ptr<const vesk_project::PublishBundle> bundle, bool link_attached,
                     const vesk_project::ProjectOverlay* overlay) {
  return run_project_linked(project, std::move(bundle), link_attached, overlay, stdio_link(link_attached));
}

uint32_t run_project_linked(const vesk_project::Project& project,
                            std::shared_ptr<const vesk_project::PublishBundle> bundle, bool link_attached,
                            const vesk_project::ProjectOverlay* overlay, const RunLink& link) {
  BodyOptions options;
  if (overlay) options.file_source = *overlay;
  if (const char* service = std::getenv("TOLVA_VORARA_SERVICE")) options.service_endpoint = std::string(service);
  if (const char* breakpoints = std::getenv("TOLVA_VORARA_BREAKPOINTS")) {
    Json parsed = Json::parse(breakpoints, nullptr, false);
    if (!parsed.is_discarded()) options.breakpoints = std::move(parsed);
  }
  options.live = true;
  options.host_in_child = false;
  return run_body(project, std::move(bundle), link_attached, std::move(options), {}, link);
}

uint32_t run_project_in_memory(const vesk_project::Project& project, BodyOptions options,
                               std::map<std::filesystem::path, std::string> overlay_texts) {
  return run_body(project, nullptr, false, std::move(options), std::move(overlay_texts), stdio_link(false));
}

int run_project_path(const std::string& path, bool link_attached, const std::optional<std::string>& overlay_path) {
  std::optional<vesk_project::ProjectOverlay> overlay;
  if (overlay_path) overlay = vesk_project::make_project_overlay(path, *overlay_path);
  auto project = vesk_project::load_project(path, overlay ? &*overlay : nullptr);
  if (!project) {
    report_open_error(link_attached, project.error());
    return static_cast<int>(log_run_end(2));
  }
  return static_cast<int>(run_project(*project, nullptr, link_attached, overlay ? &*overlay : nullptr));
}

int run_published_project(std::shared_ptr<const vesk_project::PublishBundle> bundle, bool link_attached) {
  const std::filesystem::path self = platform_stdio::executable_path();
  std::filesystem::path folder = self.parent_path();
  auto project = vesk_project::load_project_from_bundle(*bundle, folder);
  if (!project) {
    report_open_error(link_attached, project.error());
    return static_cast<int>(log_run_end(2));
  }
  // A program with its own data identity keeps its data under the user's folder, not beside it.
  if (project->settings.runtimeDataId) {
    folder = std::filesystem::path(vesk_platform::app_data_dir()) / *project->settings.runtimeDataId;
    project = vesk_project::load_project_from_bundle(*bundle, folder);
    if (!project) {
      report_open_error(link_attached, project.error());
      return static_cast<int>(log_run_end(2));
    }
  }
  return static_cast<int>(run_project(*project, std::move(bundle), link_attached, nullptr));
}

}  // namespace vesk_runtime
