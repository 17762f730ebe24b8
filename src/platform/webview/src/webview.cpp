// The web view on WebKitGTK: a GtkPlug child of the parent X11 window holding a WebKitWebView.
// Pages of the private host are served by the "veskweb" URI scheme from the web folder only;
// the view itself keeps the https form of their addresses for its callers.
#include "platform-webview/webview.h"

#include <dlfcn.h>
#include <gio/gio.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string_view>

#include "vesk-pal/secrets.h"

// The 4.1 interface hands script values through WebKitJavascriptResult, which newer headers
// mark deprecated in favour of the 6.0 interface this build does not use.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace platform_webview {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScheme = "veskweb";
constexpr const char* kMessageHandler = "veskweb";
constexpr const char* kFocusHandler = "veskwebfocus";

// window.chrome.webview for the page: postMessage to the host, "message" listeners for what the
// host posts.
constexpr const char* kBridgeScript = R"JS((function () {
  var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.veskweb;
  var listeners = [];
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage: function (m) { if (h) h.postMessage(m); },
    addEventListener: function (t, f) { if (t === 'message') listeners.push(f); },
    removeEventListener: function (t, f) { var i = listeners.indexOf(f); if (i >= 0) listeners.splice(i, 1); },
    __deliver: function (d) { listeners.slice().forEach(function (f) { try { f({ data: d }); } catch (e) {} }); }
  };
})();)JS";

// The engine does not say when Tab leaves the page, so the page says it: Tab on its last
// focusable element, or Shift+Tab on its first (or with nothing focused), is taken from the page
// and reported instead. Elements are those the browser's own Tab order would visit: links,
// form fields, frames and tabindex ≥ 0, enabled and shown. A page that handles Tab itself
// (preventDefault) keeps it.
constexpr const char* kFocusScript = R"JS((function () {
  var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.veskwebfocus;
  if (!h) return;
  var selector = 'a[href],area[href],button,input,select,textarea,iframe,summary,[tabindex],[contenteditable=""],[contenteditable="true"]';
  function focusable() {
    return Array.prototype.filter.call(document.querySelectorAll(selector), function (e) {
      if (e.disabled || e.tabIndex < 0 || (e.type === 'hidden' && e.tagName === 'INPUT')) return false;
      return e.getClientRects().length > 0;
    });
  }
  document.addEventListener('keydown', function (ev) {
    // Shift+Tab arrives as ISO_Left_Tab, which the engine may not name "Tab".
    var tab = ev.key === 'Tab' || ev.code === 'Tab' || ev.keyCode === 9;
    if (!tab || ev.altKey || ev.ctrlKey || ev.metaKey || ev.defaultPrevented) return;
    var list = focusable(), active = document.activeElement;
    var nothing = !active || active === document.body || active === document.documentElement;
    var leaving = ev.shiftKey ? (nothing || list.length === 0 || active === list[0])
                              : (list.length === 0 || active === list[list.length - 1]);
    if (!leaving) return;
    ev.preventDefault();
    if (active && active.blur) active.blur();
    h.postMessage(ev.shiftKey ? 'previous' : 'next');
  }, false);
})();)JS";

// The folders the scheme serves, by private host; shared by every view of the process.
std::mutex g_hosts_mutex;
std::map<std::string, fs::path> g_hosts;

std::string https_prefix(const std::string& host) { return "https://" + host + "/"; }
std::string scheme_prefix(const std::string& host) { return std::string(kScheme) + "://" + host + "/"; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int a = hex_digit(text[i + 1]), b = hex_digit(text[i + 2]);
      if (a >= 0 && b >= 0) {
        out.push_back(static_cast<char>(a * 16 + b));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The file under the folder that a relative page path names; none for "..", a NUL, or a file
// that resolves (through links) outside the folder.
std::optional<fs::path> served_file(const fs::path& folder, std::string_view page) {
  const std::string decoded = percent_decode(page);
  if (decoded.find('\0') != std::string::npos || decoded.find('\\') != std::string::npos) return std::nullopt;
  fs::path relative(decoded.empty() || decoded.back() == '/' ? decoded + "index.html" : decoded);
  for (const fs::path& part : relative)
    if (part == "..") return std::nullopt;
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  const fs::path file = fs::canonical(root / relative.relative_path(), ec);
  if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
  auto r = root.begin(), f = file.begin();
  for (; r != root.end(); ++r, ++f)
    if (f == file.end() || *r != *f) return std::nullopt;
  return file;
}

void finish_with(WebKitURISchemeRequest* request, int status, std::string body, const std::string& type) {
  auto* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve_scheme(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string prefix = std::string(kScheme) + "://";
  std::string rest = uri.substr(std::min(uri.size(), prefix.size()));
  const size_t slash = rest.find('/');
  const std::string host = rest.substr(0, slash);
  std::string page = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
  page = page.substr(0, page.find_first_of("?#"));
  std::optional<fs::path> folder;
  {
    std::lock_guard lock(g_hosts_mutex);
    if (auto it = g_hosts.find(host); it != g_hosts.end()) folder = it->second;
  }
  std::optional<fs::path> file = folder ? served_file(*folder, page) : std::nullopt;
  if (!file) return finish_with(request, 404, "", "text/plain");
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream body;
  body << in.rdbuf();
  gboolean uncertain = FALSE;
  gchar* guessed = g_content_type_guess(file->filename().c_str(), nullptr, 0, &uncertain);
  gchar* mime = guessed ? g_content_type_get_mime_type(guessed) : nullptr;
  finish_with(request, 200, body.str(), mime ? mime : "application/octet-stream");
  g_free(mime);
  g_free(guessed);
}

// One engine context per user-data folder: its storage, the scheme and the download refusal.
WebKitWebContext* context_for(const fs::path& data_folder) {
  static std::map<fs::path, WebKitWebContext*> contexts;
  if (auto it = contexts.find(data_folder); it != contexts.end()) return it->second;
  const std::string data = (data_folder / "data").string(), cache = (data_folder / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(context, kScheme, serve_scheme, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  g_signal_connect(context, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     webkit_download_cancel(download);
                   }),
                   nullptr);
  contexts.emplace(data_folder, context);
  return context;
}

vesk_pal::Result<void> start_gtk() {
  static std::optional<bool> started;
  if (!started) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return vesk_pal::fail(std::string("没有 X11 显示（DISPLAY 未设置）"));
    gdk_set_allowed_backends("x11");
    started = gtk_init_check(nullptr, nullptr) != FALSE;
  }
  if (!*started) return vesk_pal::fail(std::string("GTK 无法连接 X11 显示"));
  return {};
}

// The web error status a failed load reports, numbered as the Windows web view numbers them
// (COREWEBVIEW2_WEB_ERROR_STATUS): what scripts compare "web_error" against.
enum WebErrorStatus : int {
  kWebErrorUnknown = 0,
  kWebErrorCertificateInvalid = 5,
  kWebErrorServerUnreachable = 6,
  kWebErrorTimeout = 7,
  kWebErrorConnectionAborted = 9,
  kWebErrorConnectionReset = 10,
  kWebErrorCannotConnect = 12,
  kWebErrorHostNameNotResolved = 13,
  kWebErrorOperationCanceled = 14,
  kWebErrorUnexpected = 16,
};

int web_error_status(const GError* error) {
  if (!error) return kWebErrorUnexpected;
  if (error->domain == G_RESOLVER_ERROR) return kWebErrorHostNameNotResolved;
  if (error->domain == G_TLS_ERROR) return kWebErrorCertificateInvalid;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED: return kWebErrorCannotConnect;
      case G_IO_ERROR_HOST_NOT_FOUND: return kWebErrorHostNameNotResolved;
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE: return kWebErrorServerUnreachable;
      case G_IO_ERROR_TIMED_OUT: return kWebErrorTimeout;
      case G_IO_ERROR_CONNECTION_CLOSED: return kWebErrorConnectionReset;
      case G_IO_ERROR_CANCELLED: return kWebErrorOperationCanceled;
      default: return kWebErrorUnexpected;
    }
  }
  if (error->domain == WEBKIT_NETWORK_ERROR) {
    switch (error->code) {
      case WEBKIT_NETWORK_ERROR_CANCELLED: return kWebErrorOperationCanceled;
      case WEBKIT_NETWORK_ERROR_TRANSPORT: return kWebErrorCannotConnect;
      default: return kWebErrorUnexpected;
    }
  }
  if (error->domain == WEBKIT_POLICY_ERROR) return kWebErrorOperationCanceled;
  // The engine words some network failures only in its message.
  const std::string_view m = error->message ? error->message : "";
  if (m.find("resolve") != std::string_view::npos || m.find("Resolv") != std::string_view::npos)
    return kWebErrorHostNameNotResolved;
  if (m.find("refused") != std::string_view::npos) return kWebErrorCannotConnect;
  if (m.find("timed out") != std::string_view::npos) return kWebErrorTimeout;
  if (m.find("certificate") != std::string_view::npos || m.find("TLS") != std::string_view::npos)
    return kWebErrorCertificateInvalid;
  return kWebErrorUnexpected;
}

std::string_view web_error_words(int status) {
  switch (status) {
    case kWebErrorHostNameNotResolved: return "找不到服务器：这个域名无法解析。";
    case kWebErrorCannotConnect: return "无法连接到服务器。";
    case kWebErrorServerUnreachable: return "服务器不可达。";
    case kWebErrorTimeout: return "连接超时。";
    case kWebErrorCertificateInvalid: return "网站的安全证书无效。";
    case kWebErrorConnectionAborted:
    case kWebErrorConnectionReset: return "连接被中断。";
    default: return "网页加载失败。";
  }
}

}  // namespace

struct WebView::Impl {
  WebViewConfig config;
  WebViewEvents events;
  GtkWidget* plug = nullptr;
  // Shown over the view when its page could not be loaded (the engine's own page for that is
  // English); hidden when the next navigation starts. Loading a page of our own instead would
  // be a load of its own that a navigation asked for meanwhile could not be told apart from.
  GtkWidget* notice = nullptr;
  GtkWidget* notice_label = nullptr;
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  uint64_t navigation = 0;  // the latest main-frame navigation started
  int load_error = 0;       // the failed navigation's web error status, 0 while none failed
  bool load_failed = false;
  std::string failed_address;
  std::string started_address;  // the engine's address of the latest navigation at its start
  bool messages = false;

  // The https form of a served address; others unchanged.
  std::string outward(const std::string& address) const {
    const std::string inner = scheme_prefix(config.private_host);
    if (address.rfind(inner, 0) == 0) return https_prefix(config.private_host) + address.substr(inner.size());
    return address;
  }
  // What the engine loads for an address: the scheme for the private host.
  std::string inward(const std::string& address) const {
    const std::string outer = https_prefix(config.private_host);
    if (config.web_folder && address.rfind(outer, 0) == 0) return scheme_prefix(config.private_host) + address.substr(outer.size());
    return address;
  }

  static gboolean on_decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                            gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_ignore(decision);  // a download
        return TRUE;
      }
      return FALSE;
    }
    // The decision does not tell the page from its frames (a frame name is only a link's target),
    // so every frame's navigation is judged by the same address rule here, and a navigation
    // counts as the page's own only when the view starts loading it (load-changed is the main
    // frame's alone).
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const std::string uri = webkit_uri_request_get_uri(request);
    // A page asking for the https form of a served page is sent to the scheme instead.
    if (const std::string inner = self->inward(uri); inner != uri) {
      webkit_policy_decision_ignore(decision);
      webkit_web_view_load_uri(view, inner.c_str());
      return TRUE;
    }
    if (self->events.address_allowed && !self->events.address_allowed(self->outward(uri))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }

  // The engine reports a failed load here and then finishes it (WEBKIT_LOAD_FINISHED): the
  // failure is kept for that report. Returning TRUE keeps the engine from loading its own error
  // page, which would start and finish a second, successful load of the same address.
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->load_failed = true;
    self->load_error = web_error_status(error);
    self->failed_address = uri ? uri : "";
    return TRUE;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_STARTED) {
      if (self->notice) gtk_widget_hide(self->notice);
      const uint64_t id = self->navigation + 1;
      self->navigation = id;
      self->load_error = 0;
      self->load_failed = false;
      self->started_address = uri ? uri : "";
      if (self->events.navigation_starting && !self->events.navigation_starting(self->outward(uri ? uri : ""), id))
        webkit_web_view_stop_loading(view);
      return;
    }
    if (event != WEBKIT_LOAD_FINISHED) return;
    // A web address the engine will not connect to (a port kept for other services) ends as the
    // empty page without a failure of its own.
    const std::string_view started = self->started_address;
    if (!self->load_failed && (started.starts_with("http://") || started.starts_with("https://")) && uri &&
        std::string_view(uri) == "about:blank") {
      self->load_failed = true;
      self->load_error = kWebErrorCannotConnect;
      self->failed_address = self->started_address;
    }
    int status = 0;
    if (!self->load_failed)
      if (WebKitWebResource* main = webkit_web_view_get_main_resource(view))
        if (WebKitURIResponse* response = webkit_web_resource_get_response(main))
          status = static_cast<int>(webkit_uri_response_get_status_code(response));
    const bool failed = self->load_failed;
    const int error = self->load_error;
    // A load given up for another (a new navigation, a stop, a refused download) shows nothing
    // of its own; any other failure says over the view why the page is not there.
    if (failed && error != kWebErrorOperationCanceled && self->notice_label) {
      const std::string text = "无法打开网页\n\n" + std::string(web_error_words(error)) + "\n" + self->outward(self->failed_address);
      gtk_label_set_text(GTK_LABEL(self->notice_label), text.c_str());
      gtk_widget_show(self->notice);
    }
    if (self->events.navigation_completed) self->events.navigation_completed(self->navigation, !failed, error, status);
  }

  static void on_title(GObject* view, GParamSpec*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
    if (self->events.title_changed) self->events.title_changed(title ? title : "");
  }

  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->messages || !self->events.web_message) return;
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    gchar* json = value ? jsc_value_to_json(value, 0) : nullptr;
    const std::string text = json ? json : "null";
    g_free(json);
    const char* uri = webkit_web_view_get_uri(self->view);
    self->events.web_message(self->outward(uri ? uri : ""), text);
  }

  // Tab left the page: the keyboard goes back to the parent window, then the owner hears of it.
  static void on_focus_leaving(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    gchar* text = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    const bool forward = !(text && std::string_view(text) == "previous");
    g_free(text);
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_X11_DISPLAY(display)) {
      gdk_x11_display_error_trap_push(display);
      XSetInputFocus(gdk_x11_display_get_xdisplay(display), static_cast<Window>(self->config.parent_window),
                     RevertToParent, CurrentTime);
      gdk_x11_display_error_trap_pop_ignored(display);
    }
    if (self->events.focus_leaving) self->events.focus_leaving(forward);
  }

  static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->events.process_failed) self->events.process_failed(static_cast<int>(reason));
  }
};

WebView::WebView(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebView::~WebView() {
  if (!impl_) return;
  if (impl_->content) {
    g_signal_handlers_disconnect_by_data(impl_->content, impl_.get());
    webkit_user_content_manager_unregister_script_message_handler(impl_->content, kMessageHandler);
    webkit_user_content_manager_unregister_script_message_handler(impl_->content, kFocusHandler);
  }
  if (impl_->view) g_signal_handlers_disconnect_by_data(impl_->view, impl_.get());
  if (impl_->plug) gtk_widget_destroy(impl_->plug);
  if (impl_->content) g_object_unref(impl_->content);
}

vesk_pal::Result<std::unique_ptr<WebView>> WebView::create(const WebViewConfig& config, WebViewEvents events) {
  if (config.parent_window == 0) return vesk_pal::fail(std::string("窗口不在 X11 显示上"));
  if (auto gtk = start_gtk(); !gtk) return vesk_pal::fail(gtk.error());
  if (config.web_folder) {
    std::lock_guard lock(g_hosts_mutex);
    g_hosts[config.private_host] = *config.web_folder;
  }
  std::error_code ec;
  fs::create_directories(config.user_data_folder, ec);

  auto impl = std::make_unique<Impl>();
  impl->config = config;
  impl->events = std::move(events);
  impl->content = webkit_user_content_manager_new();
  WebKitUserScript* bridge = webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(impl->content, bridge);
  webkit_user_script_unref(bridge);
  webkit_user_content_manager_register_script_message_handler(impl->content, kMessageHandler);
  g_signal_connect(impl->content, "script-message-received::veskweb", G_CALLBACK(Impl::on_message), impl.get());
  WebKitUserScript* focus = webkit_user_script_new(kFocusScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(impl->content, focus);
  webkit_user_script_unref(focus);
  webkit_user_content_manager_register_script_message_handler(impl->content, kFocusHandler);
  g_signal_connect(impl->content, "script-message-received::veskwebfocus", G_CALLBACK(Impl::on_focus_leaving),
                   impl.get());

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_for(config.user_data_folder),
                                            "user-content-manager", impl->content, "settings", settings, nullptr));
  g_object_unref(settings);
  impl->view = WEBKIT_WEB_VIEW(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(Impl::on_decide), impl.get());
  g_signal_connect(view, "load-failed", G_CALLBACK(Impl::on_load_failed), impl.get());
  g_signal_connect(view, "load-changed", G_CALLBACK(Impl::on_load_changed), impl.get());
  g_signal_connect(view, "notify::title", G_CALLBACK(Impl::on_title), impl.get());
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(Impl::on_terminated), impl.get());
  g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  g_signal_connect(view, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  // Script dialogs are handled by showing nothing: alert returns, confirm and prompt decline.
  g_signal_connect(view, "script-dialog",
                   G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  g_signal_connect(view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);

  impl->plug = gtk_plug_new(static_cast<Window>(config.parent_window));
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  impl->notice = gtk_event_box_new();
  impl->notice_label = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(impl->notice_label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(impl->notice_label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_selectable(GTK_LABEL(impl->notice_label), FALSE);
  gtk_widget_set_halign(impl->notice_label, GTK_ALIGN_START);
  gtk_widget_set_valign(impl->notice_label, GTK_ALIGN_START);
  gtk_widget_set_margin_start(impl->notice_label, 32);
  gtk_widget_set_margin_top(impl->notice_label, 32);
  gtk_widget_set_margin_end(impl->notice_label, 32);
  gtk_container_add(GTK_CONTAINER(impl->notice), impl->notice_label);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "* { background-color: #ffffff; color: #1b1f24; font-size: 14px; }", -1, nullptr);
  for (GtkWidget* w : {impl->notice, impl->notice_label})
    gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_widget_show(impl->notice_label);
  gtk_widget_set_no_show_all(impl->notice, TRUE);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), impl->notice);
  gtk_container_add(GTK_CONTAINER(impl->plug), overlay);
  gtk_widget_show_all(impl->plug);
  return std::unique_ptr<WebView>(new WebView(std::move(impl)));
}

namespace {
vesk_pal::Result<void> need_view(WebKitWebView* view) {
  if (!view) return vesk_pal::fail(std::string("网页视图已关闭"));
  return {};
}
}  // namespace

vesk_pal::Result<void> WebView::navigate(const std::string& address) {
  if (auto ok = need_view(impl_->view); !ok) return ok;
  webkit_web_view_load_uri(impl_->view, impl_->inward(address).c_str());
  return {};
}

vesk_pal::Result<void> WebView::load_html(const std::string& html) {
  if (auto ok = need_view(impl_->view); !ok) return ok;
  webkit_web_view_load_html(impl_->view, html.c_str(), nullptr);
  return {};
}

vesk_pal::Result<void> WebView::go_back() {
  webkit_web_view_go_back(impl_->view);
  return {};
}
vesk_pal::Result<void> WebView::go_forward() {
  webkit_web_view_go_forward(impl_->view);
  return {};
}
vesk_pal::Result<void> WebView::reload() {
  webkit_web_view_reload(impl_->view);
  return {};
}
vesk_pal::Result<void> WebView::stop() {
  webkit_web_view_stop_loading(impl_->view);
  return {};
}

std::string WebView::current_address() const {
  // After a failed load the view still holds the page before it; the address is the one that
  // failed, as the page in its place says.
  if (impl_->load_failed && !impl_->failed_address.empty()) return impl_->outward(impl_->failed_address);
  const char* uri = webkit_web_view_get_uri(impl_->view);
  return uri && *uri ? impl_->outward(uri) : std::string("about:blank");
}

namespace {
struct ScriptDone {
  std::function<void(vesk_pal::Result<std::string>)> done;
};
}  // namespace

vesk_pal::Result<void> WebView::evaluate_script(const std::string& script,
                                                std::function<void(vesk_pal::Result<std::string>)> done) {
  auto* pending = new ScriptDone{std::move(done)};
  webkit_web_view_evaluate_javascript(
      impl_->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<ScriptDone> pending(static_cast<ScriptDone*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          std::string text = error && error->message ? error->message : "脚本执行失败";
          if (error) g_error_free(error);
          if (pending->done) pending->done(vesk_pal::fail(std::move(text)));
          return;
        }
        gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
        std::string text = json ? json : "null";
        g_free(json);
        g_object_unref(value);
        if (pending->done) pending->done(std::move(text));
      },
      pending);
  return {};
}

vesk_pal::Result<void> WebView::post_web_message_json(const std::string& json) {
  const std::string script =
      "window.chrome && window.chrome.webview && window.chrome.webview.__deliver(" + json + ");";
  webkit_web_view_evaluate_javascript(impl_->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
  return {};
}

void WebView::set_web_messages_enabled(bool on) { impl_->messages = on; }

void WebView::set_bounds(int left, int top, int right, int bottom, bool visible) {
  if (!impl_->plug) return;
  if (!(left < right && top < bottom && visible)) {
    gtk_widget_hide(impl_->plug);
    return;
  }
  gtk_widget_set_size_request(GTK_WIDGET(impl_->view), right - left, bottom - top);
  gtk_widget_show_all(impl_->plug);
  // The parent speaks no embedding protocol: the plug is placed and mapped here, as an
  // embedder would.
  if (GdkWindow* window = gtk_widget_get_window(impl_->plug)) {
    gdk_window_move_resize(window, left, top, right - left, bottom - top);
    gdk_window_show(window);
  }
}

// The keyboard goes to the view's own window (the parent speaks no embedding protocol that
// would hand it over) and, inside the page, to its first focusable element going forward or its
// last going backward, as a Tab into the page would.
bool WebView::move_focus(bool forward) {
  if (!impl_->view || !gtk_widget_get_visible(impl_->plug)) return false;
  GdkWindow* window = gtk_widget_get_window(impl_->plug);
  GdkDisplay* display = gdk_display_get_default();
  if (window && display && GDK_IS_X11_DISPLAY(display)) {
    gdk_x11_display_error_trap_push(display);
    XSetInputFocus(gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(window), RevertToParent,
                   CurrentTime);
    gdk_x11_display_error_trap_pop_ignored(display);
  }
  gtk_widget_grab_focus(GTK_WIDGET(impl_->view));
  const std::string script = std::string("(function () { var l = Array.prototype.filter.call(document.querySelectorAll("
                                         "'a[href],area[href],button,input,select,textarea,iframe,summary,[tabindex],"
                                         "[contenteditable=\"\"],[contenteditable=\"true\"]'), "
                                         "function (e) { return !e.disabled && e.tabIndex >= 0 && "
                                         "e.getClientRects().length > 0; }); var e = l[") +
                             (forward ? "0" : "l.length - 1") + "]; if (e) e.focus(); })();";
  webkit_web_view_evaluate_javascript(impl_->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  return true;
}

bool webview_pump() {
  int handled = 0;
  while (handled < 200 && g_main_context_iteration(nullptr, FALSE)) ++handled;
  return handled > 0;
}

}  // namespace platform_webview

// The engine starts its web and network processes through GIO's subprocess launcher, which
// hands each child a copy of this process's whole environment: the AI keys and the device
// service's token with it. The engine offers no setting for its children's environment, so the
// launcher it asks for is taken here first (this definition comes before GIO's for the engine's
// calls) and every secret variable is struck from it; the engine's own settings are kept.
extern "C" GSubprocessLauncher* g_subprocess_launcher_new(GSubprocessFlags flags) {
  using Create = GSubprocessLauncher* (*)(GSubprocessFlags);
  static const Create gio_create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "g_subprocess_launcher_new"));
  if (!gio_create) return nullptr;
  GSubprocessLauncher* launcher = gio_create(flags);
  if (!launcher) return launcher;
  gchar** environment = g_get_environ();
  for (gchar** entry = environment; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string name(text.substr(0, text.find('=')));
    if (vesk_pal::is_secret_variable_name(name)) g_subprocess_launcher_unsetenv(launcher, name.c_str());
  }
  g_strfreev(environment);
  return launcher;
}
