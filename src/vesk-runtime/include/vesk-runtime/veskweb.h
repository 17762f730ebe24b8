// The Browser control: a web view over the control's rectangle on a form's window, kept on a
// short leash (https, http, about:blank and the project's own web folder only), its events as
// the control's UI events, and the eight script methods.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-runtime/body_events.h"
#include "vesk-runtime/desktop_body.h"

namespace platform_webview {
class WebView;
}
namespace vesk_ui {
struct FormState;
class Catalog;
}  // namespace vesk_ui

namespace vesk_runtime {

inline constexpr std::string_view kProjectAddressPrefix = "veskweb://project/";
inline constexpr size_t kWebMessageLimit = 65536;  // bytes of UTF-8, messages and script results

// What every web view of one project shares: the private host name of the project's web folder,
// the folder itself and the engine's user-data folder.
struct WebContext {
  std::string host_name;  // "veskweb-" + H + ".invalid"
  std::filesystem::path user_data_folder;
  std::optional<std::filesystem::path> web_folder;
};

// H: SipHash-1-3 with zero keys of the canonical root path, 16 lower-case hex digits.
std::string project_hash_text(const std::filesystem::path& root);
// The context of the body's project (made once per body).
std::shared_ptr<WebContext> body_web_context(DesktopBody& body);

struct BrowserLayout {
  std::string url;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // window pixels
  bool visible = false;
  bool bridge = false;
};

// The top-level Browser controls of the form in document order with their layouts.
std::vector<std::pair<std::string, BrowserLayout>> browser_layouts(const vesk_ui::FormState& form,
                                                                  const vesk_ui::Catalog& catalog, double scale,
                                                                  int client_width, int client_height,
                                                                  bool window_open);

// How a web view reports: a closure posted to the main thread that delivers the event.
struct BrowserEventSink {
  std::string control, form_name;
  BodyEventProxy proxy;
  size_t form = 0;
  uint64_t generation = 0;
  void operator()(std::string event, Json args) const;
};

struct BrowserState {
  std::shared_ptr<WebContext> context;
  BrowserEventSink sink;
  BrowserLayout layout;
  uint64_t navigation = 0;  // the latest allowed navigation
  std::unique_ptr<platform_webview::WebView> view;  // none until ready, or when it failed
  bool page_ok = false;
  std::string requested;  // what navigate asked for before the view was ready
  ~BrowserState();
};

vesk_pal::Result<std::string> browser_resolve_address(const WebContext& context, std::string_view text);
bool is_project_address(const WebContext& context, std::string_view address);
std::string browser_display_address(const WebContext& context, std::string_view address);
vesk_pal::Result<void> browser_navigate(BrowserState& state, std::string_view text);
vesk_pal::Result<platform_webview::WebView*> browser_webview(BrowserState& state);
bool browser_bridge_allowed(const BrowserState& state, std::string_view address);
void browser_report_error(const BrowserState& state, std::string text);
void browser_apply_bounds(BrowserState& state);

// Starts the web view of one Browser in the form's window and loads the layout's address. On
// failure the state keeps no view, the control's on_error gets "无法启动 WebView2 Runtime：" and
// the reason once, and its methods answer "Browser 尚未就绪".
std::shared_ptr<BrowserState> browser_start(DesktopBody& body, size_t form, const std::string& control,
                                            const BrowserLayout& layout, std::optional<uint64_t> parent_window);

// Makes the form's browser table follow its top-level Browsers: new ones started, bounds and
// the bridge rule applied, removed ones closed. Forms without a window hold none.
void body_sync_browsers(DesktopBody& body, size_t form);
// Runs the engine's waiting work; true while any web view exists (the loop should wake soon).
bool body_pump_browsers(DesktopBody& body);

// A web view's event on the main thread: dropped when the entry is gone or re-created.
void browser_deliver_event(DesktopBody& body, const std::string& control, const std::string& form_name, size_t form,
                           uint64_t generation, const std::string& event, Json args);
bool browser_focus_traversal(DesktopBody& body, size_t form, std::optional<std::string> control, bool forward);

// The script methods of a Browser: the reply to send at once.
Json browser_method(DesktopBody& body, size_t form, const std::string& object, const std::string& method,
                    const Json& args, const Json& id);

}  // namespace vesk_runtime
