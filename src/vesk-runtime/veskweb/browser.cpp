// The Browser control: its web context, layouts, address rules, the web view's events on the
// main thread, the synchronisation of a form's browser table and the eight script methods.
#include <cmath>
#include <cstring>

#include "platform-webview/webview.h"
#include "platform-window/window.h"
#include "vesk-platform/log.h"
#include "vesk-platform/window_settings.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/form_window.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/veskweb.h"
#include "vesk-ui/form.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

namespace fs = std::filesystem;

// --- Web context ---------------------------------------------------------------------------

namespace {

// b must lie between 1 and 63, since a shift by 64 bits would be undefined. The callers here use
// 13, 16, 17, 21 and 32.
uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

// SipHash-1-3 with both keys 0.
uint64_t siphash13(std::string_view data) {
  uint64_t v0 = 0x736f6d6570736575ull, v1 = 0x646f72616e646f6dull, v2 = 0x6c7967656e657261ull,
           v3 = 0x7465646279746573ull;
  // Only full 8-byte words go through the main loop. For 20 bytes whole is 16, which gives two
  // words and leaves 4 bytes for the tail.
  const size_t whole = data.size() / 8 * 8;
  for (size_t i = 0; i < whole; i += 8) {
    uint64_t m = 0;
    // Reads from the highest byte down, so the word is little-endian whatever the machine's byte
    // order, and the hash of a given text stays the same.
    for (int b = 7; b >= 0; --b) m = (m << 8) | static_cast<unsigned char>(data[i + b]);
    v3 ^= m;
    sip_round(v0, v1, v2, v3);
    v0 ^= m;
  }
  // The top byte holds the length modulo 256 and the tail fills the bytes below it. At most 7
  // bytes remain, so the largest shift is 48 and the length byte is not overwritten. For 20 bytes
  // the top byte is 20 and the tail uses shifts 0, 8, 16 and 24.
  uint64_t last = static_cast<uint64_t>(data.size() & 0xff) << 56;
  for (size_t i = whole; i < data.size(); ++i) last |= uint64_t{static_cast<unsigned char>(data[i])} << (8 * (i - whole));
  v3 ^= last;
  sip_round(v0, v1, v2, v3);
  v0 ^= last;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace

// Hashes the canonical path, so a folder reached through a symbolic link or a ".." gives the same
// text as the direct path. If the path cannot be resolved, for instance because it does not exist,
// the path is hashed as given. The result has 16 lowercase hex digits, padded with zeros.
std::string project_hash_text(const fs::path& root) {
  std::error_code ec;
  fs::path canonical = fs::canonical(fs::absolute(root, ec), ec);
  const std::string text = ec ? root.string() : canonical.string();
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(siphash13(text)));
  return out;
}

// Each call builds a new context, but its names derive from the project folder alone, so all
// browsers of one project get the same host name and user data folder. Changing the hash or its
// input would move a project to a different data folder. The ".invalid" ending is reserved and
// does not resolve in public DNS, so the private host cannot coincide with a real site.
std::shared_ptr<WebContext> body_web_context(DesktopBody& body) {
  const fs::path root = body.run ? body.run->project_folder : fs::path();
  auto context = std::make_shared<WebContext>();
  const std::string h = project_hash_text(root);
  context->host_name = "veskweb-" + h + ".invalid";
  context->user_data_folder = fs::path(vesk_platform::app_data_dir()) / "VeskWeb" / h;
  // A run that reads its files through a caller's file source (the Studio's unsaved overlay)
  // serves no web folder: the engine can only map a real folder, and the pages on disk are not
  // the ones that run shows.
  const bool own_files = !body.run || !body.run->options.file_source;
  std::error_code ec;
  // The error_code overload keeps a missing or unreadable folder from throwing. web_folder then
  // stays unset, and project addresses are refused.
  if (own_files && !root.empty() && fs::is_directory(root / "web", ec)) context->web_folder = root / "web";
  return context;
}

// --- Layouts and addresses -----------------------------------------------------------------

namespace {

// Turns a form coordinate into a window pixel between 0 and limit. With scale 1.5, 100.4 becomes
// 150.6 and rounds to 151; under a limit of 120 it ends as 120. NaN becomes 0, and a negative
// limit counts as 0 because std::clamp needs its lower bound not to exceed the upper one.
int32_t px(float v, double scale, int limit) {
  double scaled = std::round(static_cast<double>(v) * scale);
  if (std::isnan(scaled)) scaled = 0;
  if (scaled > 2147483520.0) scaled = 2147483647.0;
  return static_cast<int32_t>(std::clamp(scaled, 0.0, static_cast<double>(std::max(limit, 0))));
}

}  // namespace

std::vector<std::pair<std::string, BrowserLayout>> browser_layouts(const vesk_ui::FormState& form,
                                                                  const vesk_ui::Catalog& catalog, double scale,
                                                                  int client_width, int client_height,
                                                                  bool window_open) {
  std::vector<std::pair<std::string, BrowserLayout>> out;
  // Only direct children of the form's root are looked at; a Browser nested inside another control
  // gets no layout and therefore no web view.
  for (size_t i = 0; i < form.root.children.size(); ++i) {
    const vesk_ui::ControlNode& node = form.root.children[i];
    if (node.type_name != "Browser") continue;
    const vesk_ui::ChildRect r = vesk_ui::control_rect_at_path(form, catalog, vesk_ui::ControlPath{i});
    BrowserLayout l;
    l.left = px(r.left, scale, client_width);
    l.top = px(r.top, scale, client_height);
    // The far edge is rounded from left plus width, not from a rounded width, so adjoining
    // controls meet. At scale 1, left 10.4 and width 10.4 give a right edge of 21, the same pixel
    // at which a neighbour starting at 20.8 begins. A control wholly outside the client area
    // collapses to equal edges, which browser_focus_traversal skips.
    l.right = px(r.left + r.width, scale, client_width);
    l.bottom = px(r.top + r.height, scale, client_height);
    // A disabled Browser is hidden as well, not just made inert.
    l.visible = window_open && vesk_ui::prop_bool(node, catalog, "visible") && vesk_ui::prop_bool(node, catalog, "enabled");
    l.url = vesk_ui::prop_text_or_default(node, catalog, "url");
    l.bridge = vesk_ui::prop_bool(node, catalog, "bridge");
    out.emplace_back(node.name, std::move(l));
  }
  return out;
}

vesk_pal::Result<std::string> browser_resolve_address(const WebContext& context, std::string_view text) {
  if (text.rfind(kProjectAddressPrefix, 0) == 0) {
    if (!context.web_folder) return vesk_pal::fail(std::string("找不到项目的 web 目录"));
    return "https://" + context.host_name + "/" + std::string(text.substr(kProjectAddressPrefix.size()));
  }
  if (text.empty() || text == "about:blank") return std::string("about:blank");
  if (text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0) return std::string(text);
  return vesk_pal::fail(std::string("Browser 支持 HTTPS、HTTP 和 veskweb://project/ 地址"));
}

// The host has to match in full up to the first slash. A longer host that merely begins with
// host_name, an added port, or an address without a slash after the host does not count as a
// project page. The bridge depends on this test.
bool is_project_address(const WebContext& context, std::string_view address) {
  if (!context.web_folder || address.rfind("https://", 0) != 0) return false;
  const std::string_view rest = address.substr(8);
  const size_t slash = rest.find('/');
  return slash != std::string_view::npos && rest.substr(0, slash) == context.host_name;
}

std::string browser_display_address(const WebContext& context, std::string_view address) {
  if (!is_project_address(context, address)) return std::string(address);
  return std::string(kProjectAddressPrefix) + std::string(address.substr(8 + context.host_name.size() + 1));
}

vesk_pal::Result<platform_webview::WebView*> browser_webview(BrowserState& state) {
  if (!state.view) return vesk_pal::fail(std::string("Browser 尚未就绪"));
  return state.view.get();
}

// The address is resolved before the view is looked up, so a bad address is reported as such even
// without a view, and the current page keeps its page_ok. Once both checks pass, page_ok is
// cleared and the bridge stays shut until navigation_completed sets it again.
vesk_pal::Result<void> browser_navigate(BrowserState& state, std::string_view text) {
  auto address = browser_resolve_address(*state.context, text);
  if (!address) return vesk_pal::fail(address.error());
  auto view = browser_webview(state);
  if (!view) return vesk_pal::fail(view.error());
  state.page_ok = false;
  return (*view)->navigate(*address);
}

// The single condition for script and message traffic: the page finished loading successfully, the
// control's bridge is on, and the address belongs to the project. It reads the current layout, so
// switching "bridge" off takes effect on the next check.
bool browser_bridge_allowed(const BrowserState& state, std::string_view address) {
  return state.page_ok && state.layout.bridge && is_project_address(*state.context, address);
}

void browser_report_error(const BrowserState& state, std::string text) {
  state.sink("on_error", Json::array({std::move(text)}));
}

void browser_apply_bounds(BrowserState& state) {
  if (state.view)
    state.view->set_bounds(state.layout.left, state.layout.top, state.layout.right, state.layout.bottom,
                           state.layout.visible);
}

// The view is closed explicitly while the other members still exist. The weak pointers held by
// view_events no longer lock at this point, so a callback fired during closing does nothing.
BrowserState::~BrowserState() {
  page_ok = false;
  view.reset();
}

// --- Events --------------------------------------------------------------------------------

void BrowserEventSink::operator()(std::string event, Json args) const {
  (void)body_event_proxy_send(proxy, body_event::RunOnBody{[control = control, form_name = form_name, form = form,
                                                            generation = generation, event = std::move(event),
                                                            args = std::move(args)](DesktopBody& body) mutable {
    // The closure carries names, an index and a generation, not a pointer to the BrowserState, so
    // it can run after the control is gone; browser_deliver_event looks everything up afresh.
    browser_deliver_event(body, control, form_name, form, generation, event, std::move(args));
  }});
}

void browser_deliver_event(DesktopBody& body, const std::string& control, const std::string& form_name, size_t form,
                           uint64_t generation, const std::string& event, Json args) {
  if (form >= body.forms.size()) return;
  auto entry = body.forms[form].browsers.find(control);
  // A control removed and created again under the same name gets a new generation. An event sent
  // by generation 3 is dropped once the entry holds generation 4.
  if (entry == body.forms[form].browsers.end() || entry->second.generation != generation) return;
  if (event == "browser_focus") {
    // Only an explicit false moves backwards; a missing argument means forward.
    const bool forward = !(args.is_array() && !args.empty() && args[0] == false);
    (void)browser_focus_traversal(body, form, control, forward);
    // The focus event is internal and ends here, so scripts do not receive it.
    return;
  }
  if (event == "on_error") {
    const std::string text = args.is_array() && !args.empty() && args[0].is_string() ? args[0].get<std::string>() : "";
    // An error is written to the output and then also goes on to the script as an ordinary
    // on_error event.
    body_emit_output(body, "stderr", "Browser " + control + "：" + text + "\n");
  }
  Json message = body_ui_event(form_name, control, event);
  message["args"] = std::move(args);
  body_send_script_message(body, message);
}

// Moves focus to the next or previous usable Browser in child order and returns false at the end
// without wrapping around. Without a starting control, or with a name that is not found, forward
// begins at the first child and backward at the last.
bool browser_focus_traversal(DesktopBody& body, size_t form, std::optional<std::string> control, bool forward) {
  if (form >= body.forms.size() || !body.forms[form].window_slot || !body.forms[form].state) return false;
  const auto& children = body.forms[form].state->root.children;
  std::optional<size_t> at;
  if (control)
    for (size_t i = 0; i < children.size() && !at; ++i)
      if (children[i].name == *control) at = i;
  // Children that are not browsers have no table entry and fail here. move_focus is reached only
  // for a visible view with a non-empty rectangle, and if it fails the search goes on.
  auto attempt = [&](size_t i) {
    auto entry = body.forms[form].browsers.find(children[i].name);
    if (entry == body.forms[form].browsers.end() || !entry->second.state || !entry->second.state->view) return false;
    const BrowserLayout& l = entry->second.state->layout;
    return l.left < l.right && l.top < l.bottom && l.visible && entry->second.state->view->move_focus(forward);
  };
  if (forward) {
    for (size_t i = at ? *at + 1 : 0; i < children.size(); ++i)
      if (attempt(i)) return true;
  } else {
    // The test decrements i before the body runs, so the starting control itself is skipped. From
    // index 2 it tries 1 and then 0.
    for (size_t i = at ? *at : children.size(); i-- > 0;)
      if (attempt(i)) return true;
  }
  return false;
}

// --- Start and synchronisation -------------------------------------------------------------

namespace {

uint64_t next_generation() {
  static std::atomic<uint64_t> counter{0};
  // The first value handed out is 1, so the placeholder 0 that browser_start first puts in the
  // sink matches no entry.
  return ++counter;
}

// The engine's callbacks hold the state weakly: a removed control's late events find nothing.
platform_webview::WebViewEvents view_events(const std::shared_ptr<BrowserState>& state) {
  std::weak_ptr<BrowserState> weak = state;
  platform_webview::WebViewEvents e;
  // The page and every frame in it load only web addresses (and the empty page).
  e.address_allowed = [](const std::string& address) {
    return address.rfind("https://", 0) == 0 || address.rfind("http://", 0) == 0 || address == "about:blank";
  };
  // Closes the bridge before the new page can use it and records which navigation is current. Web
  // messages are switched for the address about to load, so a move from a project page to an
  // outside one turns them off. An address that is not allowed returns false and changes no state.
  e.navigation_starting = [weak, allowed = e.address_allowed](const std::string& address, uint64_t id) {
    auto s = weak.lock();
    if (!s || !allowed(address)) return false;
    s->page_ok = false;
    s->navigation = id;
    if (s->view) s->view->set_web_messages_enabled(s->layout.bridge && is_project_address(*s->context, address));
    s->sink("on_navigation_starting", Json::array({browser_display_address(*s->context, address)}));
    return true;
  };
  e.navigation_completed = [weak](uint64_t id, bool success, int web_error, int status) {
    auto s = weak.lock();
    // Only the latest navigation may report. If navigation 5 is overtaken by 6, the late
    // completion of 5 is ignored and cannot mark the page as loaded.
    if (!s || id != s->navigation || !s->view) return;
    const std::string shown = browser_display_address(*s->context, s->view->current_address());
    // An HTTP error page can load successfully as a transfer, so the status counts too: 404 gives
    // ok false, while a status of 0 passes.
    const bool ok = success && status < 400;
    s->page_ok = ok;
    Json detail = Json::object();
    detail["url"] = shown;
    detail["ok"] = ok;
    detail["web_error"] = web_error;
    detail["http_status"] = status;
    s->sink("on_navigation", Json::array({std::move(detail)}));
  };
  e.web_message = [weak](const std::string& source, const std::string& json) {
    auto s = weak.lock();
    // The source must also equal the view's current address, so a message from a frame with a
    // different address, or from a page already left, is dropped.
    if (!s || !s->view || !browser_bridge_allowed(*s, source) || source != s->view->current_address()) return;
    if (json.size() > kWebMessageLimit) return;
    // With exceptions turned off, malformed JSON comes back as a discarded value. Such messages
    // are dropped without an event, as are those over the limit.
    Json value = Json::parse(json, nullptr, false);
    if (value.is_discarded()) return;
    s->sink("on_web_message", Json::array({std::move(value)}));
  };
  e.title_changed = [weak](const std::string& title) {
    if (auto s = weak.lock()) s->sink("on_title_changed", Json::array({title}));
  };
  e.process_failed = [weak](int kind) {
    auto s = weak.lock();
    if (!s) return;
    // The page can no longer be relied on, so the bridge stays shut until another navigation
    // completes successfully.
    s->page_ok = false;
    browser_report_error(*s, "WebView2 进程异常（" + std::to_string(kind) + "）");
  };
  e.focus_leaving = [weak](bool forward) {
    if (auto s = weak.lock()) s->sink("browser_focus", Json::array({forward}));
  };
  return e;
}

}  // namespace

// Creates the state, registers it, then tries to create the view and load the first address. form
// must be a valid index with a state. On failure the state is still returned and stays registered
// without a view, so body_sync_browsers finds an entry and does not try again on each pass.
std::shared_ptr<BrowserState> browser_start(DesktopBody& body, size_t form, const std::string& control,
                                            const BrowserLayout& layout, std::optional<uint64_t> parent_window) {
  auto state = std::make_shared<BrowserState>();
  state->context = body_web_context(body);
  state->layout = layout;
  state->sink = BrowserEventSink{control, body.forms[form].state->name, body.proxy.clone(), form, 0};
  const uint64_t generation = next_generation();
  state->sink.generation = generation;
  // Registered before the view exists, because browser_deliver_event accepts only events whose
  // generation is in the table; this includes the error reported when creation fails. An earlier
  // entry of the same name is replaced.
  body.forms[form].browsers[control] = BrowserEntry{state, generation};

  platform_webview::WebViewConfig config;
  config.parent_window = parent_window.value_or(0);
  config.private_host = state->context->host_name;
  config.web_folder = state->context->web_folder;
  config.user_data_folder = state->context->user_data_folder;
  auto view = parent_window ? platform_webview::WebView::create(config, view_events(state))
                            : vesk_pal::Result<std::unique_ptr<platform_webview::WebView>>(
                                  vesk_pal::fail(std::string("窗口不在 X11 显示上")));
  if (!view) {
    browser_report_error(*state, "无法启动 WebView2 Runtime：" + view.error());
    return state;
  }
  state->view = std::move(*view);
  // The layout was stored before there was a view, so the bounds are applied now, ahead of
  // on_ready and the first page.
  browser_apply_bounds(*state);
  state->sink("on_ready", Json::array());
  // An address stored in requested while there was no view takes precedence over the layout's. If
  // both are empty, about:blank is loaded.
  const std::string address = state->requested.empty() ? layout.url : state->requested;
  if (auto navigated = browser_navigate(*state, address); !navigated) browser_report_error(*state, navigated.error());
  return state;
}

// Brings the form's browser table in line with its controls: entries without a matching control
// go, new controls are started, and kept ones receive only what changed. Without a window or
// external services the whole table is emptied.
void body_sync_browsers(DesktopBody& body, size_t form) {
  if (form >= body.forms.size() || !body.forms[form].state) return;
  OpenForm& f = body.forms[form];
  platform_window::Window* window =
      f.window_slot && f.window_slot->surface && f.window_slot->surface->window ? f.window_slot->surface->window.get()
                                                                               : nullptr;
  if (!window || !body.external_services) {
    f.browsers.clear();
    return;
  }
  const auto [cw, ch] = window->client_size();
  auto layouts =
      browser_layouts(*f.state, *body.catalogue, vesk_platform::window_scale_factor(*window), cw, ch, true);
  for (auto it = f.browsers.begin(); it != f.browsers.end();) {
    const bool kept = std::any_of(layouts.begin(), layouts.end(), [&](const auto& l) { return l.first == it->first; });
    it = kept ? std::next(it) : f.browsers.erase(it);
  }
  for (auto& [name, layout] : layouts) {
    auto entry = f.browsers.find(name);
    // The loop walks the layouts and not the table, so adding an entry here does not disturb it.
    // browser_start already applies the bounds and the address, hence the continue.
    if (entry == f.browsers.end()) {
      (void)browser_start(body, form, name, layout, window->x11_window());
      continue;
    }
    BrowserState* s = entry->second.state.get();
    if (!s) continue;
    // All differences are worked out before s->layout is overwritten; the calls further down read
    // the new layout from the state.
    const bool moved = s->layout.left != layout.left || s->layout.top != layout.top || s->layout.right != layout.right ||
                       s->layout.bottom != layout.bottom || s->layout.visible != layout.visible;
    const bool bridge = s->layout.bridge != layout.bridge;
    // A script that wrote "url" asks for that page; the same text again asks for nothing.
    const bool navigate = s->layout.url != layout.url;
    s->layout = layout;
    if (moved) browser_apply_bounds(*s);
    if (navigate) {
      // Remembered even when there is no view to navigate.
      s->requested = layout.url;
      if (s->view)
        if (auto r = browser_navigate(*s, layout.url); !r) browser_report_error(*s, r.error());
    }
    // Applies a changed bridge to the page already shown, without reloading it. It still opens
    // only for a project address.
    if (bridge && s->view)
      s->view->set_web_messages_enabled(layout.bridge && is_project_address(*s->context, s->view->current_address()));
  }
}

bool body_pump_browsers(DesktopBody& body) {
  bool any = false;
  for (const OpenForm& f : body.forms)
    for (const auto& [name, entry] : f.browsers)
      if (entry.state && entry.state->view) any = true;
  // Pumped after the walk over the tables has finished, so callbacks run by the engine cannot
  // change a table that is being iterated. The return value tells the caller whether any view
  // exists.
  if (any) platform_webview::webview_pump();
  return any;
}

// --- Script methods ------------------------------------------------------------------------

namespace {

// Only the first argument counts. A missing or non-string one gives nullopt, which callers turn
// into an error reply.
std::optional<std::string> string_arg(const Json& args) {
  if (args.is_array() && !args.empty() && args[0].is_string()) return args[0].get<std::string>();
  return std::nullopt;
}

Json done(const Json& id, vesk_pal::Result<void> r) {
  return r ? host_reply_ok(id, nullptr) : host_reply_error(id, r.error());
}

}  // namespace

// Runs one script call and builds its reply. An ok reply means the request was accepted; the
// outcome of a page load or a script arrives later as on_navigation or on_script_result. form must
// be a valid index, as it is not checked here.
Json browser_method(DesktopBody& body, size_t form, const std::string& object, const std::string& method,
                    const Json& args, const Json& id) {
  if (!body.external_services) return host_reply_error(id, "普通预览已禁用外部设备和服务");
  auto entry = body.forms[form].browsers.find(object);
  if (entry == body.forms[form].browsers.end() || !entry->second.state)
    return host_reply_error(id, "Browser 需要位于独立运行窗体的顶层，并且 WebView2 Runtime 可用");
  // This copy keeps the state alive for the whole call, even if its table entry is removed
  // meanwhile.
  std::shared_ptr<BrowserState> state = entry->second.state;

  // Handled ahead of the other methods because it also works without a view: the address is then
  // only stored.
  if (method == "navigate") {
    auto address = string_arg(args);
    if (!address) return host_reply_error(id, "缺少导航地址");
    // Checked first, so a refused address leaves requested, the layout and the "url" property as
    // they were.
    auto resolved = browser_resolve_address(*state->context, *address);
    if (!resolved) return host_reply_error(id, resolved.error());
    if (state->view)
      if (auto r = browser_navigate(*state, *address); !r) return host_reply_error(id, r.error());
    state->requested = *address;
    // The control's "url" follows, and the synchronisation must not load the page a second time.
    state->layout.url = *address;
    vesk_ui::form_set_object_prop(*body.forms[form].state, *body.catalogue, object, "url", *address);
    return host_reply_ok(id, nullptr);
  }
  static constexpr std::string_view kKnown[] = {"back", "forward", "reload", "stop", "load_html", "eval_js",
                                                "post_message"};
  // Tested before the view is looked up, so a misspelt name is reported as unknown even when the
  // browser is not ready.
  if (std::find(std::begin(kKnown), std::end(kKnown), method) == std::end(kKnown))
    return host_reply_error(id, "Browser 没有方法 " + method);
  auto view_found = browser_webview(*state);
  if (!view_found) return host_reply_error(id, view_found.error());
  platform_webview::WebView& view = **view_found;
  if (method == "back") return done(id, view.go_back());
  if (method == "forward") return done(id, view.go_forward());
  if (method == "reload") return done(id, view.reload());
  if (method == "stop") return done(id, view.stop());
  if (method == "load_html") {
    auto html = string_arg(args);
    if (!html) return host_reply_error(id, "缺少 HTML 内容");
    // The limit is exclusive and counted in bytes: 2097151 bytes pass, 2097152 do not. The 64 KiB
    // checks below still accept a size equal to their limit.
    if (html->size() >= 2097152) return host_reply_error(id, "HTML 内容须小于 2 MiB");
    state->page_ok = false;
    return done(id, view.load_html(*html));
  }
  if (method == "eval_js") {
    auto script = string_arg(args);
    if (!script) return host_reply_error(id, "缺少 JavaScript 脚本");
    if (script->size() > kWebMessageLimit) return host_reply_error(id, "脚本超过 64 KiB");
    const std::string address = view.current_address();
    if (!browser_bridge_allowed(*state, address)) return host_reply_error(id, "脚本只对已加载且授权的项目网页开放");
    std::weak_ptr<BrowserState> weak = state;
    // The navigation id is kept along with the address because a reload keeps the address. If the
    // script starts under navigation 7 and the page is reloaded as 8, the address may match and
    // the page may be loaded again, yet the result is still refused.
    const uint64_t navigation = state->navigation;
    return done(id, view.evaluate_script(*script, [weak, address, navigation](vesk_pal::Result<std::string> r) {
      auto s = weak.lock();
      if (!s) return;
      Json result = Json::object();
      // The permission is checked again on completion, since the bridge may have been switched off
      // while the script ran. From here each outcome, good or bad, produces exactly one
      // on_script_result; only a removed control produces none.
      if (s->navigation != navigation || !browser_bridge_allowed(*s, address)) {
        result = Json{{"ok", false}, {"error", "脚本执行期间网页或权限已变化"}};
      } else if (!r) {
        result = Json{{"ok", false}, {"error", r.error()}};
      } else if (r->size() > kWebMessageLimit) {
        result = Json{{"ok", false}, {"error", "脚本结果超过 64 KiB"}};
      } else {
        Json value = Json::parse(*r, nullptr, false);
        result = value.is_discarded() ? Json{{"ok", false}, {"error", "脚本结果不是 JSON"}}
                                      : Json{{"ok", true}, {"value", std::move(value)}};
      }
      s->sink("on_script_result", Json::array({std::move(result)}));
    }));
  }
  // post_message
  const std::string address = view.current_address();
  // Reached for post_message as the one name left in kKnown. A name added there without its own
  // branch above would be treated as post_message too.
  if (!browser_bridge_allowed(*state, address)) return host_reply_error(id, "Browser 消息只对已加载且授权的项目网页开放");
  if (!args.is_array() || args.empty()) return host_reply_error(id, "缺少网页消息");
  // Compact output in which invalid UTF-8 is replaced, where the default handler would throw. The
  // size limit applies to this serialised text.
  const std::string message = args[0].dump(-1, ' ', false, Json::error_handler_t::replace);
  if (message.size() > kWebMessageLimit) return host_reply_error(id, "网页消息超过 64 KiB");
  return done(id, view.post_web_message_json(message));
}

}  // namespace vesk_runtime
