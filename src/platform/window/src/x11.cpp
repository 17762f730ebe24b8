// The X11 id of a window and the X error filter, apart from the rest: the X headers define names
// (Status, None, Bool) that clash with ours.
#include "x11.h"

#include "platform-window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace platform_window {

std::optional<uint64_t> Window::x11_window() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window_, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
#if defined(SDL_VIDEO_DRIVER_X11)
  return static_cast<uint64_t>(info.info.x11.window);
#else
  return std::nullopt;
#endif
}

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// Set before the filter is installed and read only by it; Xlib calls error handlers on the
// thread that reads the error, under the display's lock.
XErrorHandler g_previous = nullptr;

int drop_requests_to_gone_windows(Display* display, XErrorEvent* error) {
  // The request had nowhere to go: its window is gone, and with it whatever it would wake or
  // change. A change of attributes queued for a window that was destroyed as a run ended lands
  // after the destruction; the default handler would end a clean run with status 1 for it.
  if (error->error_code == BadWindow &&
      (error->request_code == X_SendEvent || error->request_code == X_ChangeWindowAttributes))
    return 0;
  return g_previous ? g_previous(display, error) : 0;
}

}  // namespace

void filter_x11_errors() {
  // SDL installs its own handler when it opens the driver and puts back the one it found when
  // it closes it, so this runs at every first opening; installing twice must not chain the
  // filter to itself.
  XErrorHandler previous = XSetErrorHandler(drop_requests_to_gone_windows);
  if (previous != drop_requests_to_gone_windows) g_previous = previous;
}
#else
void filter_x11_errors() {}
#endif

}  // namespace platform_window
