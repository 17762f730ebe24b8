// What the window layer does on X11 alone, kept apart: the X headers define names (Status,
// None, Bool) that clash with ours.
#pragma once

namespace platform_window {

// Called whenever the video system is opened on the X11 driver: a ClientMessage sent to a window
// that has just been destroyed is dropped instead of ending the process. SDL wakes a waiting
// event loop by sending such a message to one of its windows, from the thread that posts, on a
// connection of its own; a window destroyed on the loop's thread in the meantime made the X
// server answer BadWindow, and Xlib's default handler exits. Every other error still reaches
// the handler installed before.
void filter_x11_errors();

}  // namespace platform_window
