// The ordered construction of a project run's desktop body, and its start.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "vesk-core/equipment/loader.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-project/bundle.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/project_run.h"
#include "vesk-runtime/veskrust_host.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk2d/codec.h"

namespace vesk_runtime {

namespace {

using Built = vesk_pal::Result<std::unique_ptr<DesktopBody>, BodyStartFailure>;

void write_stream(std::string_view stream, std::string_view text) {
  std::FILE* f = stream == "stdout" ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

// The icon's pixels, or the warning that says why there are none.
vesk_pal::Result<WindowIcon> load_icon(const std::string& icon, const std::filesystem::path& folder,
                                       const vesk_project::PublishBundle* bundle) {
  std::vector<uint8_t> bytes;
  if (bundle) {
    auto entry = vesk_project::bundle_read_entry(*bundle, vesk_project::normalize_bundle_path(icon));
    if (!entry) return vesk_pal::fail("找不到图标 " + icon);
    bytes = std::move(*entry);
  } else {
    std::ifstream in(folder / icon, std::ios::binary);
    if (!in) return vesk_pal::fail("无法读取图标 " + icon + "：" + std::strerror(errno));
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return vesk_pal::fail("无法读取图标 " + icon + "：" + std::strerror(errno));
  }
  auto image = vesk2d::image_decode_rgba(bytes);
  if (!image) return vesk_pal::fail("无法解码图标 " + icon);
  if (image->frames.empty() || image->width <= 0 || image->height <= 0)
    return vesk_pal::fail("图标 " + icon + " 没有有效图像");
  WindowIcon out{image->width, image->height, std::move(image->frames.front().rgba)};
  if (out.rgba.size() != static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4)
    return vesk_pal::fail("图标 " + icon + "：像素数据与尺寸不符");
  return out;
}


}  // namespace

Built build_desktop_body(const vesk_project::Project& project,
                         std::shared_ptr<const vesk_project::PublishBundle> bundle, bool link_attached,
                         BodyOptions options, std::shared_ptr<platform_window::UserEventQueue> queue,
                         std::function<void(const Json&)> host_callback) {
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  const vesk_project::PublishBundle* b = bundle.get();
  if (b) {
    if (auto failed = check_bundle_modules(*b)) return vesk_pal::fail(std::move(*failed));
    if (auto failed = write_database_templates(*b, project.root)) return vesk_pal::fail(std::move(*failed));
  }
  auto run = std::make_shared<BodyRun>();
  run->bundle = bundle;
  run->project_folder = project.root;
  run->python_engine_cpython = project.settings.pythonEngine;

  std::optional<std::string> icon_warning;
  if (project.settings.icon) {
    auto icon = load_icon(*project.settings.icon, project.root, b);
    if (icon) run->icon = std::move(*icon);
    else icon_warning = icon.error();
  }

  if (options.data_folder) run->data_folder = *options.data_folder;
  else if (options.live) run->data_folder = project.root;
  else return vesk_pal::fail(BodyStartFailure{2, "预览需要独立的会话数据目录"});
  std::error_code ec;
  std::filesystem::create_directories(run->data_folder / ".runtime", ec);
  vesk_store::AuditSink audit = project_audit_sink(run->data_folder / ".runtime" / "audit.jsonl");

  auto objects = std::make_shared<SharedObjectModel>();
  objects->model = vesk_core::load_object_model(project.objects ? &project.objects->document : nullptr,
                                                options.live, std::move(audit));

  const vesk_project::ProjectOverlay* overlay = options.file_source ? &*options.file_source : nullptr;
  auto forms = open_project_forms(project, catalog, b, overlay);
  if (!forms) return vesk_pal::fail(BodyStartFailure{1, "启动工程失败：" + forms.error()});
  instantiate_controls(project, catalog, b, *forms, run->faults, run->component_instances, run->component_scripts);
  std::vector<PointBinding> bindings;
  for (size_t i = 0; i < project.forms.size(); ++i)
    collect_point_bindings(project.forms[i].document.body, i, catalog, bindings, (*forms)[i].state->name);
  warn_unknown_points(project, objects->model);

  auto body = body_create(std::move(queue), project.root.string());
  // Rust and mixed projects need their VeskRust module; without it they stop rather than run
  // their Python half alone.
  std::vector<StartupMessage> startup;
  if (project.language_mode == vesk_project::ProjectLanguageMode::Rust ||
      project.language_mode == vesk_project::ProjectLanguageMode::Mixed) {
    // A run the Studio is attached to gets the instrumented preview its debugger stops in.
    auto rt = build_veskrust_runtime(project, b, run->data_folder, body->proxy, static_vr_module(), link_attached,
                                     startup);
    if (!rt) return vesk_pal::fail(BodyStartFailure{1, rt.error()});
    body->veskrust = std::move(*rt);
  }
  body->link_attached = link_attached;
  // Only a full run reaches devices and services outside the program; an ordinary preview (a
  // Studio run that is not live) gets preview stubs, confined databases and no browser views.
  body->external_services = options.live;
  body->data_dir = run->data_folder;
  body->settings = std::make_shared<vesk_project::ProjectSettings>(project.settings);
  body->forms = std::move(*forms);
  body->objects = std::move(objects);
  body->bindings = std::move(bindings);
  if (b) run->bundle_scripts = bundle_script_table(*b);
  run->options = std::move(options);
  body->run = run;

  run->project = std::make_shared<const vesk_project::Project>(project);
  body->script_sink = [&body = *body](const Json& message) { host_link_send(body, message); };
  body->script_backlog = [&body = *body] { return host_backlog(body); };
  body->host_dispatch = HostMessageDispatcher{};
  body->studio_sink = host_callback;
  body->output_sink = [link_attached, host_callback](std::string_view stream, std::string_view text) {
    // Without a Studio every stream of script output is the user's error stream; what the
    // scripts wrote on their own error stream (their errors) also goes to the log.
    if (!link_attached) {
      if (stream == "stderr") vesk_platform::log_line("script: " + std::string(vesk_pal::trim_unicode(text)));
      return write_stream("stderr", text);
    }
    Json line = Json::object();
    line["kind"] = "output";
    line["stream"] = stream;
    line["text"] = text;
    if (host_callback) return host_callback(line);
    write_stream("stdout", line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n");
  };

  if (icon_warning) body_emit_output(*body, "stderr", "WARNING: Project.icon " + *icon_warning + "\n");
  for (const StartupMessage& m : startup) body_emit_output(*body, m.stream, m.text);
  // The sources' first values, shown by the bound controls before the first poll.
  for (const PointUpdate& u : object_model_snapshot(*body->objects)) body_apply_point_update(*body, u);
  return body;
}

void start_body(DesktopBody& body) {
  if (!body.run) return;
  BodyRun& run = *body.run;
  std::thread poller = point_poller_thread(body.proxy.clone(), body.objects, run.poller_stop);
  // A command-line run ends its process right after the shutdown; a preview joins its threads.
  if (run.options.live) poller.detach();
  else run.kept_threads.push_back(std::move(poller));
  launch_script_host(body);
}

}  // namespace vesk_runtime
