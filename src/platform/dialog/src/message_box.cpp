// Message boxes: our own on an X11 display, else SDL's native one, else the standard error stream.
#include "platform-dialog/message_box.h"

#include <SDL.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "x11_box.h"

namespace platform_dialog {

namespace {

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0];
}

void write_stderr(std::string_view caption, std::string_view text) {
  std::string out;
  out.reserve(caption.size() + text.size() + 2);
  out.append(caption).append("\n").append(text).append("\n");
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

// A box starts threads (Pango's font loading, SDL's helpers), and a thread that cannot be made
// ends the whole process inside those libraries. A box asked for just as a script ran the
// address space out (its MemoryError) waits a little for that memory to be given back, and is
// left to the error stream when it is not.
bool room_for_a_box() {
  constexpr size_t kRoom = size_t{512} << 20;  // stacks and malloc arenas of a few threads
  for (int attempt = 0; attempt < 30; ++attempt) {
    void* probe = mmap(nullptr, kRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe != MAP_FAILED) {
      munmap(probe, kRoom);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace

bool display_available() {
  if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
    std::string_view d(driver);
    if (d == "offscreen" || d == "dummy") return false;
  }
  return env_set("DISPLAY") || env_set("WAYLAND_DISPLAY");
}

void show_message_box(MessageBoxIcon icon, std::string_view caption, std::string_view text) {
  if (!display_available()) {
    write_stderr(caption, text);
    return;
  }
  Uint32 flags = icon == MessageBoxIcon::Error     ? SDL_MESSAGEBOX_ERROR
                 : icon == MessageBoxIcon::Warning ? SDL_MESSAGEBOX_WARNING
                                                   : SDL_MESSAGEBOX_INFORMATION;
  if (!room_for_a_box()) {
    write_stderr(caption, text);
    return;
  }
  // Our own box first: SDL's needs a dialog helper program or the X core fonts, which a
  // display (Xvfb, many desktops) may not have, and those fonts hold no Chinese.
  if (env_set("DISPLAY") && show_x11_box(icon, caption, text)) return;
  std::string c(caption), t(text);
  if (SDL_ShowSimpleMessageBox(flags, c.c_str(), t.c_str(), nullptr) != 0) write_stderr(caption, text);
}

}  // namespace platform_dialog
