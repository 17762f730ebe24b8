// The X11 id of a window, apart from the rest: the X headers define names (Status, None, Bool)
// that clash with ours.
#include "platform-window/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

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

}  // namespace platform_window
