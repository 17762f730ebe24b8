// The message box of an X11 display, drawn by ourselves.
#pragma once

#include <string_view>

#include "platform-dialog/message_box.h"

namespace platform_dialog {

// Shows the box on the display named by DISPLAY and returns once it is closed; false, showing
// nothing, when that display cannot be opened.
bool show_x11_box(MessageBoxIcon icon, std::string_view caption, std::string_view text);

}  // namespace platform_dialog
