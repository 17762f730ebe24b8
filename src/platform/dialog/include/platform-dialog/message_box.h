// Modal message boxes without an owner window.
#pragma once

#include <string_view>

namespace platform_dialog {

enum class MessageBoxIcon { Information, Warning, Error };

// Shows a box with one OK button and returns when it is closed. Without a display (no X11 or
// Wayland display, or SDL's offscreen or dummy video driver chosen) the caption and text go to
// the standard error stream instead. Texts are UTF-8. Errors are ignored.
void show_message_box(MessageBoxIcon icon, std::string_view caption, std::string_view text);

// True when a box would be shown on a display rather than written to stderr.
bool display_available();

}  // namespace platform_dialog
