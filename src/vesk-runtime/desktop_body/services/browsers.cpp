// Browser controls of a form window: the live views brought in line with the form's Browser
// controls (moved, shown or hidden, navigated, enabled), new ones started in one web
// environment per pass through the body's web engine. A build without an engine reports the
// start failure on the control's "on_error" and its placeholder stays drawn.
#include <cmath>
#include <cstdio>

#include "platform-window/window.h"
#include "vesk-platform/log.h"
#include "vesk-platform/window_settings.h"
#include "vesk-runtime/form_services.h"
#include "vesk-runtime/form_window.h"
#include "vesk-ui/form.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

namespace {

// Every view started in this process gets the next number.
std::atomic<uint64_t> g_browser_instances{0};

uint64_t fnv1a64(std::string_view bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

int32_t to_pixels(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp<double>(std::lround(v), INT32_MIN, INT32_MAX));
}

// What starting a view gives when no web engine is installed.
vesk_pal::Result<std::shared_ptr<BrowserView>> no_web_engine() { return vesk_pal::fail("此平台没有网页引擎"); }

}  // namespace

std::vector<BrowserSpec> browser_specs(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog, double scale) {
  std::vector<BrowserSpec> specs;
  for (const auto& [name, type] : vesk_ui::form_list_controls(form)) {
    if (type != "Browser") continue;
    auto path = vesk_ui::find_control_path(form, name);
    if (!path || path->empty()) continue;
    const vesk_ui::ControlNode& node = vesk_ui::control_at_path(form, *path);
    const vesk_ui::ChildRect r = vesk_ui::control_abs_rect(form, catalog, *path);
    BrowserSpec s;
    s.name = name;
    s.url = vesk_ui::prop_text(node, "url");
    if (const Json* bridge = vesk_ui::prop_resolved(node, catalog, "bridge")) s.bridge = *bridge;
    s.x = to_pixels(static_cast<float>(r.left * scale));
    s.y = to_pixels(static_cast<float>(r.top * scale));
    s.width = to_pixels(static_cast<float>(r.width * scale));
    s.height = to_pixels(static_cast<float>(r.height * scale));
    s.visible = vesk_ui::control_path_visible(form, catalog, *path);
    s.enabled = vesk_ui::prop_bool(node, catalog, "enabled");
    specs.push_back(std::move(s));
  }
  return specs;
}

BrowserEnvironment browser_environment(const std::filesystem::path& project_dir) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(project_dir, ec);
  if (ec) canonical = project_dir;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64(canonical.string())));
  BrowserEnvironment env;
  env.user_data_folder = std::filesystem::path(vesk_platform::app_data_dir()) / "VeskWeb";
  env.host_name = std::string("project-") + hex + ".invalid";
  if (std::filesystem::is_directory(canonical / "web", ec)) env.web_root = canonical / "web";
  return env;
}

void body_sync_browsers(DesktopBody& body, size_t f) {
  if (!body.external_services || f >= body.forms.size() || !body.forms[f].state) return;
  OpenForm& record = body.forms[f];
  if (!record.window_slot || !record.window_slot->surface || !record.window_slot->surface->window) return;
  const double scale = vesk_platform::window_scale_factor(*record.window_slot->surface->window);
  browser_sync(body, f, browser_specs(*record.state, *body.catalogue, scale));
}

void browser_sync(DesktopBody& body, size_t f, const std::vector<BrowserSpec>& specs) {
  if (f >= body.forms.size() || !body.forms[f].state) return;
  OpenForm& record = body.forms[f];
  for (auto it = record.browsers.begin(); it != record.browsers.end();) {
    const bool wanted = std::any_of(specs.begin(), specs.end(), [&](const BrowserSpec& s) { return s.name == it->first; });
    if (wanted) {
      ++it;
      continue;
    }
    if (it->second.view) it->second.view->release();
    it = record.browsers.erase(it);
  }
  std::optional<BrowserEnvironment> env;
  for (const BrowserSpec& spec : specs) {
    auto found = record.browsers.find(spec.name);
    if (found != record.browsers.end()) {
      BrowserView* view = found->second.view.get();
      if (!view) continue;  // its start failed: not tried again while it stays
      const BrowserSpec old = std::exchange(view->spec, spec);
      if (!view->ready()) continue;
      vesk_pal::Status done;
      if (old.x != spec.x || old.y != spec.y || old.width != spec.width || old.height != spec.height ||
          old.visible != spec.visible)
        done = view->apply_bounds(spec);
      if (done && old.url != spec.url) done = view->navigate(spec.url);
      if (done && old.enabled != spec.enabled) done = view->set_enabled(spec.enabled);
      if (!done) view->report_error(done.error());
      continue;
    }
    if (!env) env = browser_environment(body.project_dir);
    const uint64_t id = ++g_browser_instances;
    auto started = body.browser_engine ? body.browser_engine(body, *env, spec, f, id) : no_web_engine();
    BrowserInstance instance{nullptr, id};
    if (started && *started) {
      instance.view = std::move(*started);
      instance.view->spec = spec;
    } else {
      const std::string reason = started ? std::string("没有网页视图") : started.error();
      Json e = body_ui_event(record.state->name, spec.name, "on_error");
      e["args"] = Json::array({"无法启动 WebView2 Runtime：" + reason});
      body_send_script_message(body, e);
    }
    record.browsers.insert_or_assign(spec.name, std::move(instance));
  }
}

void body_release_browsers(DesktopBody& body, size_t f) {
  if (f >= body.forms.size()) return;
  auto views = std::exchange(body.forms[f].browsers, {});
  for (auto& [name, instance] : views)
    if (instance.view) instance.view->release();
}

}  // namespace vesk_runtime
