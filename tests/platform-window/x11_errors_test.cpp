// Under an X server, with SDL on its X11 driver: a message sent to a window that is already
// destroyed ends nothing (SDL wakes a waiting loop this way, racing the window's destruction),
// and every other X error still reaches the handler that was there before.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform-window/window.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

int g_errors = 0;
unsigned char g_last_request = 0;

int record(Display*, XErrorEvent* e) {
  ++g_errors;
  g_last_request = e->request_code;
  return 0;
}

void message_to_a_destroyed_window_is_dropped() {
  setenv("SDL_VIDEODRIVER", "x11", 1);
  XSetErrorHandler(record);
  {
    auto session = platform_window::VideoSession::open();
    ASSERT_TRUE(session) << session.error();
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(d, w);
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = w;
    wake.xclient.format = 32;
    wake.xclient.message_type = XInternAtom(d, "_SDL_WAKEUP", False);
    XSendEvent(d, w, False, NoEventMask, &wake);
    XSync(d, False);
    EXPECT_EQ(g_errors, 0);

    XMapWindow(d, w);
    XSync(d, False);
    EXPECT_EQ(g_errors, 1);
    EXPECT_EQ(g_last_request, X_MapWindow);
    XCloseDisplay(d);
  }
  XSetErrorHandler(nullptr);
}

// The test exists only where an X server is named: ctest runs this binary once more under an
// X server of its own for it, and a run without one lists no test that could only be skipped.
class X11Errors : public testing::Test {
 public:
  void TestBody() override { message_to_a_destroyed_window_is_dropped(); }
};

[[maybe_unused]] const bool kX11ErrorsRegistered = [] {
  if (!std::getenv("DISPLAY")) return false;
  testing::RegisterTest("X11Errors", "MessageToADestroyedWindowIsDropped", nullptr, nullptr, __FILE__, __LINE__,
                        []() -> X11Errors* { return new X11Errors; });
  return true;
}();

}  // namespace
