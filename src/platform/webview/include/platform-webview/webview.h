// A web view over a rectangle of a native window: navigation with a policy hook, a private host
// whose pages are read from one folder, web messages both ways and script evaluation. Pop-up
// windows, permission requests, downloads, script dialogs, developer tools and host objects are
// refused. Everything runs on the thread that created the view; its events arrive while
// `webview_pump` runs there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "vesk-pal/result.h"

namespace platform_webview {

struct WebViewConfig {
  uint64_t parent_window = 0;  // the X11 id of the window the view sits in
  // Pages under "https://" + private_host + "/" are read from web_folder (none: not served).
  std::string private_host;
  std::optional<std::filesystem::path> web_folder;
  std::filesystem::path user_data_folder;  // cookies, storage and caches
};

// Called on the view's thread. Addresses of the private host are given in their https form.
struct WebViewEvents {
  // Whether the page or any frame in it may load the address; false refuses it. Unset: every one.
  std::function<bool(const std::string& address)> address_allowed;
  // The page's own (main-frame) navigation starts; false stops it. `id` numbers the navigations.
  // A frame's navigation inside the page is never one.
  std::function<bool(const std::string& address, uint64_t id)> navigation_starting;
  std::function<void(uint64_t id, bool success, int web_error, int http_status)> navigation_completed;
  // A page posted a message: the page's address and the message as JSON text.
  std::function<void(const std::string& source, const std::string& json)> web_message;
  std::function<void(const std::string& title)> title_changed;
  std::function<void(int kind)> process_failed;
  // The user tabbed out of the view (true: forward).
  std::function<void(bool forward)> focus_leaving;
};

class WebView {
 public:
  // Fails without an X11 display or when the engine cannot start; the text says why.
  static vesk_pal::Result<std::unique_ptr<WebView>> create(const WebViewConfig& config, WebViewEvents events);
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  vesk_pal::Result<void> navigate(const std::string& address);
  vesk_pal::Result<void> load_html(const std::string& html);
  vesk_pal::Result<void> go_back();
  vesk_pal::Result<void> go_forward();
  vesk_pal::Result<void> reload();
  vesk_pal::Result<void> stop();
  // The current address ("about:blank" before any page).
  std::string current_address() const;
  // Runs the script in the page; `done` gets the result as JSON text or the error.
  vesk_pal::Result<void> evaluate_script(const std::string& script,
                                         std::function<void(vesk_pal::Result<std::string>)> done);
  // Delivers a JSON value to the page's "message" listeners of window.chrome.webview.
  vesk_pal::Result<void> post_web_message_json(const std::string& json);
  // Whether page messages are passed on at all.
  void set_web_messages_enabled(bool on);
  // The rectangle in the parent's pixels; hidden when empty or not visible.
  void set_bounds(int left, int top, int right, int bottom, bool visible);
  bool move_focus(bool forward);

  struct Impl;

 private:
  explicit WebView(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Runs what the engine has waiting on this thread without blocking; true when it did anything.
bool webview_pump();

}  // namespace platform_webview
