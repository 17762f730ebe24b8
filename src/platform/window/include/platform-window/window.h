// Native windows: creation, the settings forms and the splash ask of them, presenting pixels,
// and a mailbox through which other threads reach a window's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "vesk-pal/result.h"

struct SDL_Window;
struct SDL_Thread;

namespace platform_window {

class Window;
class Mailbox;

// The primary screen, with the size raised to nothing and the DPI 96 when the system tells none.
struct ScreenMetrics {
  int width = 0;
  int height = 0;
  double dpi = 96.0;
};

// Title-bar buttons as a bit set.
inline constexpr unsigned kButtonClose = 1;
inline constexpr unsigned kButtonMinimize = 2;
inline constexpr unsigned kButtonMaximize = 4;

// Extended style bits of a window, named after what they change: a tool window is kept off the
// taskbar, an app window always has a taskbar entry, a layered window has a constant alpha.
inline constexpr uint32_t kStyleToolWindow = 1;
inline constexpr uint32_t kStyleAppWindow = 2;
inline constexpr uint32_t kStyleLayered = 4;

enum class WindowLevel { Normal, AlwaysOnTop };

struct WindowSpec {
  std::string title;
  std::string class_name;  // for find_window; empty: not findable
  int x = 0, y = 0;        // top-left in screen pixels
  int width = 0, height = 0;
  bool decorated = true;
  bool resizable = true;
  bool topmost = false;
  bool tool_window = false;  // off the taskbar, no activation on show
  // The visible area follows the alpha of the first presented picture (pixels of alpha below one
  // half are cut away), where the window system can shape windows; elsewhere a plain rectangle.
  bool shaped = false;
  bool hidden = false;             // created hidden; show() makes it visible
  bool centered = false;           // let the system centre it (x, y ignored)
};

// A rectangle in screen pixels.
struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
};

// A message for a window's thread. A closure runs on that thread with the window.
struct Message {
  enum class Kind { Close, App, Closure };
  Kind kind = Kind::Close;
  std::shared_ptr<Mailbox> target;  // App: the window the message is about (may be null)
  std::function<void(Window&)> closure;
};

// Keeps the video system open on the calling thread while it lives, so that querying the screen
// and then creating a window does not shut the system down and start it again in between.
class VideoSession {
 public:
  static vesk_pal::Result<VideoSession> open();
  VideoSession(VideoSession&& other) noexcept : open_(other.open_) { other.open_ = false; }
  VideoSession& operator=(VideoSession&&) = delete;
  ~VideoSession();

 private:
  VideoSession() = default;
  bool open_ = false;
};

// A thread that runs windows of its own: named, and the window system's per-thread state is
// released when it ends. Joined by join() or at destruction.
class WindowThread {
 public:
  static vesk_pal::Result<WindowThread> start(const char* name, std::function<void()> body);
  WindowThread(WindowThread&& other) noexcept : thread_(other.thread_) { other.thread_ = nullptr; }
  WindowThread& operator=(WindowThread&&) = delete;
  ~WindowThread() { join(); }
  void join();

 private:
  WindowThread() = default;
  ::SDL_Thread* thread_ = nullptr;
};

// Opens the video system on the calling thread if needed; the screen metrics then.
vesk_pal::Result<ScreenMetrics> screen_metrics();

// The mailbox of a live window created with `class_name`, or null.
std::shared_ptr<Mailbox> find_window(std::string_view class_name);

// The system clipboard's text, read and written as UTF-8 on the thread that runs the windows.
// Failures are the clipboard's own texts: "无法打开剪贴板" (no window system to reach it),
// "剪贴板没有文本", "无法读取剪贴板文本" and "写入剪贴板失败". Read text ends at its first NUL
// and carries U+FFFD where the bytes were not UTF-8.
vesk_pal::Result<std::string> clipboard_get_text();
vesk_pal::Status clipboard_set_text(std::string_view text);

// Queues a message; false when the window is gone. Any thread.
bool post_message(const std::shared_ptr<Mailbox>& to, Message message);

class Window {
 public:
  // Creates and shows the window on the calling thread, which becomes its thread.
  static vesk_pal::Result<std::unique_ptr<Window>> create(const WindowSpec& spec);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  std::thread::id owner_thread() const { return owner_; }
  bool on_owner_thread() const { return std::this_thread::get_id() == owner_; }
  const std::shared_ptr<Mailbox>& mailbox() const { return mailbox_; }

  // Runs `change` now on the window's thread, else posts it there.
  void run_on_window_thread(std::function<void(Window&)> change);

  // Settings; call on the window's thread.
  void set_decorations(bool on);
  bool decorations() const { return decorated_; }
  void set_resizable(bool on);
  bool resizable() const { return resizable_; }
  void set_enabled_buttons(unsigned buttons);
  unsigned enabled_buttons() const { return buttons_; }
  void set_skip_taskbar(bool on);
  bool skip_taskbar() const { return skip_taskbar_; }
  void set_level(WindowLevel level);
  WindowLevel level() const { return level_; }
  void set_minimized(bool on);
  bool is_minimized() const { return minimized_; }
  void set_maximized(bool on);
  bool is_maximized() const { return maximized_; }
  void bring_to_foreground();

  uint32_t extended_style() const { return ex_style_; }
  void set_extended_style(uint32_t style);
  // The constant alpha of a layered window, when one has been set.
  std::optional<uint8_t> layered_alpha() const { return layered_alpha_; }
  void set_layered_alpha(uint8_t alpha);
  void refresh_frame();

  // The DPI scale factor of the display the window is on (1.0 at 96 DPI).
  double scale_factor() const;

  // Shows premultiplied pixels, 32 bits each as blue, green, red, alpha bytes, rows top down.
  void present_bgra(const uint8_t* pixels, int width, int height);
  // Shows premultiplied pixels as red, green, blue, alpha bytes, rows `stride` bytes apart.
  void present_rgba(const uint8_t* pixels, int width, int height, size_t stride);
  // The same picture where it differs from the one shown last: only the rectangles are copied
  // (none: nothing), unless the window's surface is new since, which takes the whole picture.
  void present_rgba_changed(const uint8_t* pixels, int width, int height, size_t stride,
                            std::span<const ScreenRect> changed);

  // The window system's id of the window (the one its events carry).
  uint32_t id() const;
  // The X11 id of the window; none on another window system (the offscreen driver, Wayland).
  std::optional<uint64_t> x11_window() const;
  void show();
  // Client size in pixels; the outer rectangle includes the frame the window manager draws.
  std::pair<int, int> client_size() const;
  ScreenRect outer_rect() const;
  void set_outer_position(int x, int y);
  void set_client_size(int width, int height);
  // The usable area (without task bars) of the display that holds most of the window; the
  // display's whole bounds when the system tells no usable area.
  std::optional<ScreenRect> usable_bounds() const;
  // The refresh rate of the window's display in Hz; none when unknown.
  std::optional<double> refresh_rate() const;
  // Borderless full screen on the window's display.
  void set_fullscreen_desktop();
  // Back to a normal window, and whether the window is full screen now.
  void set_windowed();
  bool is_fullscreen() const;
  // Keeps the window above `owner` (and out of the taskbar where the system allows).
  void set_owner(Window& owner);
  void set_icon_rgba(const uint8_t* pixels, int width, int height);
  void set_title(const std::string& title);
  std::string title() const;
  // Where the input method shows its composition window: a rectangle in window pixels.
  void set_text_input_rect(int x, int y, int width, int height);
  // Switches the input method (and committed-text events) on or off; a repeated switch to the
  // state already in force leaves a composition in progress alone.
  void set_ime_allowed(bool allowed);
  bool ime_allowed() const;

  // Pumps the window system and waits up to `timeout` for a Close or App message; closures that
  // arrive meanwhile are run here. A close request from the window system becomes Close.
  std::optional<Message> wait_message(std::chrono::milliseconds timeout);

 private:
  Window() = default;
  void apply_opacity();

  ::SDL_Window* window_ = nullptr;
  std::thread::id owner_;
  std::shared_ptr<Mailbox> mailbox_;
  std::string class_name_;
  bool decorated_ = true, resizable_ = true, skip_taskbar_ = false;
  bool minimized_ = false, maximized_ = false;
  unsigned buttons_ = kButtonClose | kButtonMinimize | kButtonMaximize;
  WindowLevel level_ = WindowLevel::Normal;
  uint32_t ex_style_ = 0;
  std::optional<uint8_t> layered_alpha_;
  bool shape_pending_ = false;
  // The surface the last picture went to, and that picture's size: a picture shown only where it changed
  // needs the rest of it there.
  const void* shown_surface_ = nullptr;
  int shown_width_ = 0, shown_height_ = 0;
};

}  // namespace platform_window
