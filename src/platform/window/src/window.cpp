// Windows over SDL2. SDL keeps some settings fixed after creation (title-bar buttons, the taskbar
// entry); the window remembers what was asked so that callers read back one consistent state,
// and applies what SDL can change.
#include "platform-window/window.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox.h"
#include "x11.h"
#include "vesk-pal/text.h"

namespace platform_window {

namespace {

using vesk_pal::fail;
using vesk_pal::Result;

constexpr auto kPumpSlice = std::chrono::milliseconds(10);

// SDL's start-up and shut-down are not safe to race, and hints set before start-up live until
// SDL_Quit: one lock orders them, and the last user shuts SDL down completely so that nothing
// (hints, per-thread error texts) outlives the last window.
std::mutex g_video_mutex;
int g_video_users = 0;

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0];
}

// Without WAYLAND_DISPLAY and XDG_RUNTIME_DIR no Wayland compositor can be reached, yet SDL's
// probe of it makes the Wayland library print "XDG_RUNTIME_DIR is invalid or not set" on the
// user's error stream. Unless the user chose a driver, the others are tried in SDL's own order.
void skip_unreachable_wayland() {
  if (env_set("SDL_VIDEODRIVER") || env_set("WAYLAND_DISPLAY") || env_set("XDG_RUNTIME_DIR")) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string_view name = SDL_GetVideoDriver(i);
    if (name == "wayland") continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  if (!drivers.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// Opens SDL's video subsystem; every successful call is paired with close_video.
Result<void> open_video() {
  std::lock_guard lock(g_video_mutex);
  // Windows here show pixels drawn in software; the driver's own framebuffer serves them without
  // starting a GPU renderer just to copy a bitmap.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  skip_unreachable_wayland();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::string err = std::string("cannot open the video system: ") + SDL_GetError();
    if (g_video_users == 0) SDL_Quit();
    return fail(err);
  }
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string_view(driver) == "x11")
    filter_x11_errors();
  ++g_video_users;
  return {};
}

void close_video() {
  std::lock_guard lock(g_video_mutex);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (--g_video_users == 0 && SDL_WasInit(0) == 0) SDL_Quit();
}

SDL_bool sdl_bool(bool b) { return b ? SDL_TRUE : SDL_FALSE; }

}  // namespace

Result<VideoSession> VideoSession::open() {
  VESK_TRY(open_video());
  VideoSession session;
  session.open_ = true;
  return session;
}

VideoSession::~VideoSession() {
  if (open_) close_video();
}

namespace {

int run_thread_body(void* data) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(data));
  (*body)();
  return 0;
}

}  // namespace

Result<WindowThread> WindowThread::start(const char* name, std::function<void()> body) {
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  SDL_Thread* t = SDL_CreateThread(run_thread_body, name, owned.get());
  if (!t) return fail(std::string("cannot start the thread: ") + SDL_GetError());
  owned.release();  // the thread owns it now
  WindowThread thread;
  thread.thread_ = t;
  return thread;
}

void WindowThread::join() {
  if (!thread_) return;
  SDL_WaitThread(thread_, nullptr);
  thread_ = nullptr;
}

Result<ScreenMetrics> screen_metrics() {
  VESK_TRY(open_video());
  SDL_DisplayMode mode{};
  ScreenMetrics m;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    m.width = mode.w;
    m.height = mode.h;
  }
  // X11 reports only a physical DPI, often far from the user's chosen scale, so the logical
  // DPI stays at the baseline of 96.
  m.dpi = 96.0;
  close_video();
  return m;
}

Result<std::unique_ptr<Window>> Window::create(const WindowSpec& spec) {
  VESK_TRY(open_video());
  Uint32 flags = spec.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  if (!spec.decorated) flags |= SDL_WINDOW_BORDERLESS;
  if (spec.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (spec.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (spec.tool_window) flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY;
  SDL_Window* w = nullptr;
  {
    // The hint is read while the window is created; the lock keeps it to this window.
    std::lock_guard lock(g_video_mutex);
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, spec.tool_window ? "1" : "0");
    if (spec.shaped) {
      // Shown once its shape is set, at the asked position.
      w = SDL_CreateShapedWindow(spec.title.c_str(), static_cast<unsigned>(std::max(spec.x, 0)),
                                 static_cast<unsigned>(std::max(spec.y, 0)),
                                 static_cast<unsigned>(std::max(spec.width, 1)),
                                 static_cast<unsigned>(std::max(spec.height, 1)), flags);
    }
    if (!w)
      w = SDL_CreateWindow(spec.title.c_str(), spec.centered ? SDL_WINDOWPOS_CENTERED : spec.x,
                           spec.centered ? SDL_WINDOWPOS_CENTERED : spec.y, std::max(spec.width, 1),
                           std::max(spec.height, 1), flags);
  }
  if (!w) {
    std::string err = std::string("cannot create the window: ") + SDL_GetError();
    close_video();
    return fail(err);
  }
  std::unique_ptr<Window> window(new Window());
  window->window_ = w;
  window->owner_ = std::this_thread::get_id();
  window->mailbox_ = std::make_shared<Mailbox>();
  window->class_name_ = spec.class_name;
  window->decorated_ = spec.decorated;
  window->resizable_ = spec.resizable;
  window->level_ = spec.topmost ? WindowLevel::AlwaysOnTop : WindowLevel::Normal;
  window->skip_taskbar_ = spec.tool_window;
  window->shape_pending_ = SDL_IsShapedWindow(w) == SDL_TRUE;
  if (spec.tool_window) window->ex_style_ = kStyleToolWindow;
  register_window(window->class_name_, window->mailbox_);
  return window;
}

Window::~Window() {
  unregister_window(class_name_, mailbox_);
  mailbox_->close();
  SDL_DestroyWindow(window_);
  close_video();
}

void Window::run_on_window_thread(std::function<void(Window&)> change) {
  if (on_owner_thread()) {
    change(*this);
    return;
  }
  Message m;
  m.kind = Message::Kind::Closure;
  m.closure = std::move(change);
  mailbox_->post(std::move(m));  // a window that is gone needs no change
}

void Window::set_decorations(bool on) {
  decorated_ = on;
  SDL_SetWindowBordered(window_, sdl_bool(on));
}

void Window::set_resizable(bool on) {
  resizable_ = on;
  SDL_SetWindowResizable(window_, sdl_bool(on));
}

void Window::set_enabled_buttons(unsigned buttons) {
  buttons_ = buttons & (kButtonClose | kButtonMinimize | kButtonMaximize);
}

void Window::set_skip_taskbar(bool on) { skip_taskbar_ = on; }

void Window::set_level(WindowLevel level) {
  level_ = level;
  SDL_SetWindowAlwaysOnTop(window_, sdl_bool(level == WindowLevel::AlwaysOnTop));
}

void Window::set_minimized(bool on) {
  if (on == minimized_) return;
  minimized_ = on;
  if (on) SDL_MinimizeWindow(window_);
  else if (maximized_) SDL_MaximizeWindow(window_);
  else SDL_RestoreWindow(window_);
}

void Window::set_maximized(bool on) {
  if (on == maximized_) return;
  maximized_ = on;
  if (on) SDL_MaximizeWindow(window_);
  else SDL_RestoreWindow(window_);
}

void Window::bring_to_foreground() {
  SDL_RaiseWindow(window_);
  // Raising only asks a window manager to activate the window; without one nothing hands the
  // keyboard over, so on X11 the window also takes the input focus itself.
  if (const char* driver = SDL_GetCurrentVideoDriver(); driver && std::string_view(driver) == "x11")
    SDL_SetWindowInputFocus(window_);
}

void Window::set_extended_style(uint32_t style) {
  ex_style_ = style;
  apply_opacity();
}

void Window::set_layered_alpha(uint8_t alpha) {
  layered_alpha_ = alpha;
  apply_opacity();
}

void Window::apply_opacity() {
  float alpha = 1.0f;
  if ((ex_style_ & kStyleLayered) && layered_alpha_) alpha = static_cast<float>(*layered_alpha_) / 255.0f;
  SDL_SetWindowOpacity(window_, alpha);  // unsupported by some drivers; then the window stays opaque
}

void Window::refresh_frame() {
  // SDL applies frame changes itself; a refresh only has to make the window system catch up.
  SDL_PumpEvents();
}

double Window::scale_factor() const {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GetWindowSizeInPixels(window_, &pw, &ph);
  if (w <= 0 || pw <= 0) return 1.0;
  return static_cast<double>(pw) / static_cast<double>(w);
}

namespace {

// Converts the pixels into the window's surface (clipped to it) and shows them: all of them, or
// only the rectangles given. Returns the surface, null when there was none.
SDL_Surface* show_pixels(SDL_Window* window, const uint8_t* pixels, int width, int height, size_t stride,
                         Uint32 format, const std::span<const ScreenRect>* only = nullptr) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return nullptr;
  int w = std::min(width, surface->w);
  int h = std::min(height, surface->h);
  if (w <= 0 || h <= 0) return surface;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return nullptr;
  std::vector<SDL_Rect> rects;
  if (!only) {
    SDL_ConvertPixels(w, h, format, pixels, static_cast<int>(stride), surface->format->format,
                      surface->pixels, surface->pitch);
  } else {
    const int bpp = surface->format->BytesPerPixel;
    for (const ScreenRect& r : *only) {
      const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
      const int x1 = static_cast<int>(std::min<int64_t>(int64_t{r.x} + r.width, w));
      const int y1 = static_cast<int>(std::min<int64_t>(int64_t{r.y} + r.height, h));
      if (x0 >= x1 || y0 >= y1) continue;
      SDL_ConvertPixels(x1 - x0, y1 - y0, format, pixels + size_t(y0) * stride + size_t(x0) * 4,
                        static_cast<int>(stride), surface->format->format,
                        static_cast<uint8_t*>(surface->pixels) + size_t(y0) * surface->pitch + size_t(x0) * bpp,
                        surface->pitch);
      rects.push_back({x0, y0, x1 - x0, y1 - y0});
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (!only) SDL_UpdateWindowSurface(window);
  else if (!rects.empty()) SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
  return surface;
}

}  // namespace

void Window::present_bgra(const uint8_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  if (shape_pending_) {
    shape_pending_ = false;
    // ARGB8888 is a 32-bit value whose bytes in memory are blue, green, red, alpha.
    SDL_Surface* mask = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), width,
                                                           height, 32, width * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (mask) {
      SDL_WindowShapeMode mode{};
      mode.mode = ShapeModeBinarizeAlpha;
      mode.parameters.binarizationCutoff = 128;
      SDL_SetWindowShape(window_, mask, &mode);
      SDL_FreeSurface(mask);
    }
  }
  show_pixels(window_, pixels, width, height, size_t(width) * 4, SDL_PIXELFORMAT_ARGB8888);
  shown_surface_ = nullptr;
}

void Window::present_rgba(const uint8_t* pixels, int width, int height, size_t stride) {
  if (!pixels || width <= 0 || height <= 0) return;
  shown_surface_ = show_pixels(window_, pixels, width, height, stride, SDL_PIXELFORMAT_RGBA32);
  shown_width_ = width;
  shown_height_ = height;
}

void Window::present_rgba_changed(const uint8_t* pixels, int width, int height, size_t stride,
                                  std::span<const ScreenRect> changed) {
  if (!pixels || width <= 0 || height <= 0) return;
  // The window system makes a new surface when the window's size changes.
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface || surface != shown_surface_ || width != shown_width_ || height != shown_height_) {
    present_rgba(pixels, width, height, stride);
    return;
  }
  shown_surface_ = show_pixels(window_, pixels, width, height, stride, SDL_PIXELFORMAT_RGBA32, &changed);
}

uint32_t Window::id() const { return SDL_GetWindowID(window_); }

void Window::show() { SDL_ShowWindow(window_); }

std::pair<int, int> Window::client_size() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return {w, h};
}

ScreenRect Window::outer_rect() const {
  int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &w, &h);
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  return {x - left, y - top, w + left + right, h + top + bottom};
}

void Window::set_outer_position(int x, int y) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = 0;
  SDL_SetWindowPosition(window_, x + left, y + top);
}

void Window::set_client_size(int width, int height) {
  SDL_SetWindowSize(window_, std::max(width, 1), std::max(height, 1));
}

std::optional<ScreenRect> Window::usable_bounds() const {
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0) return std::nullopt;
  SDL_Rect r{};
  if (SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) {
    if (SDL_GetDisplayBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) return std::nullopt;
  }
  return ScreenRect{r.x, r.y, r.w, r.h};
}

std::optional<double> Window::refresh_rate() const {
  int display = SDL_GetWindowDisplayIndex(window_);
  SDL_DisplayMode mode{};
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
    return std::nullopt;
  return static_cast<double>(mode.refresh_rate);
}

void Window::set_fullscreen_desktop() { SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP); }

void Window::set_windowed() { SDL_SetWindowFullscreen(window_, 0); }

bool Window::is_fullscreen() const {
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void Window::set_owner(Window& owner) { SDL_SetWindowModalFor(window_, owner.window_); }

void Window::set_icon_rgba(const uint8_t* pixels, int width, int height) {
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), width, height,
                                                         32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_SetWindowIcon(window_, icon);
  SDL_FreeSurface(icon);
}

void Window::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

std::string Window::title() const {
  const char* t = SDL_GetWindowTitle(window_);
  return t ? t : "";
}

void Window::set_text_input_rect(int x, int y, int width, int height) {
  SDL_Rect r{x, y, std::max(width, 1), std::max(height, 1)};
  SDL_SetTextInputRect(&r);
}

void Window::set_ime_allowed(bool allowed) {
  if ((SDL_IsTextInputActive() == SDL_TRUE) == allowed) return;
  if (allowed) SDL_StartTextInput();
  else SDL_StopTextInput();
}

bool Window::ime_allowed() const { return SDL_IsTextInputActive() == SDL_TRUE; }

Result<std::string> clipboard_get_text() {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return fail("无法打开剪贴板");
  if (SDL_HasClipboardText() != SDL_TRUE) return fail("剪贴板没有文本");
  char* text = SDL_GetClipboardText();
  if (!text) return fail("无法读取剪贴板文本");
  std::string out = vesk_pal::utf8_lossy(text);
  SDL_free(text);
  if (out.empty()) return fail("剪贴板没有文本");
  return out;
}

vesk_pal::Status clipboard_set_text(std::string_view text) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return fail("无法打开剪贴板");
  const std::string copy(text.substr(0, text.find('\0')));
  if (SDL_SetClipboardText(copy.c_str()) != 0) return fail("写入剪贴板失败");
  return {};
}

std::optional<Message> Window::wait_message(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const Uint32 id = SDL_GetWindowID(window_);
  for (;;) {
    SDL_PumpEvents();
    SDL_Event ev;
    bool close_requested = false;
    while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) > 0) {
      if (ev.window.windowID != id) continue;
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) close_requested = true;
      if (ev.window.event == SDL_WINDOWEVENT_MINIMIZED) minimized_ = true;
      if (ev.window.event == SDL_WINDOWEVENT_RESTORED) minimized_ = false;
    }
    if (close_requested) return Message{};
    auto now = std::chrono::steady_clock::now();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    std::optional<Message> m = mailbox_->take(std::min(left, kPumpSlice));
    if (m) {
      if (m->kind != Message::Kind::Closure) return m;
      if (m->closure) m->closure(*this);
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  }
}

}  // namespace platform_window
