// Generated message and input dialogs, the modal stack, closing a form's window and releasing
// its composition surface.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vesk-pal/result.h"
#include "vesk-runtime/desktop_body.h"

namespace vesk_runtime {

// "是" for "yes", "确定" for "ok" …; none for a name that is not a dialog button.
std::optional<std::string_view> dialog_button_caption(std::string_view button);

// Builds the dialog a JSON description asks for as a new form without a window (its caller
// opens the window and pushes the modal); a refused description gives its Chinese message.
vesk_pal::Result<size_t> body_create_dialog(DesktopBody& body, const Json& spec);
// The `.fm` text of a dialog: its layout for a message of the given measured height.
struct DialogLayout {
  std::string form_text;
  std::string title, mark;
  std::vector<std::string> buttons;
  DialogDescription description;
};
vesk_pal::Result<DialogLayout> dialog_layout(const Json& spec, std::string_view main_title,
                                             float message_text_height);

// Starts a modal for the form: every other enabled form with a window is disabled. The token.
uint64_t body_push_modal(DesktopBody& body, size_t form);
// Ends the form's modal: re-enables what it disabled and, when it reports, sends
// {"kind":"event","type":"modal_closed","token":T,"result":R}. Without a modal nothing happens.
void body_end_modal(DesktopBody& body, size_t form, const Json& result);
// The innermost modal form, else the main form.
std::optional<size_t> body_next_active_form(const DesktopBody& body);
// Raises the form's window and gives it the keyboard, unless it has none or is minimized.
void body_activate_form(DesktopBody& body, size_t form);
// Closes the form's window and activates the next active form. A closed dialog whose modal has
// ended keeps only an empty slot: its state and description are dropped.
void body_close_form_window(DesktopBody& body, size_t form);
// Answers a dialog with a button name: the answer (for an input dialog the input's text on
// "ok", else its default text) ends its modal and closes its window. Only while it has one.
void body_resolve_ai_write(DesktopBody& body, size_t form, std::string_view answer);

// Releases a window's surface: waits for its compositor, then the renderers, the atlas, the
// buffers and compositor, the device and the window. A wait that fails on a working device is
// reported once and the surface is kept (returned) rather than freed while it may be in use.
std::shared_ptr<FormWindow> form_window_release(DesktopBody& body, std::shared_ptr<FormWindow> surface);
// The same after a wait whose outcome is given.
std::shared_ptr<FormWindow> form_window_release_after_wait(DesktopBody& body,
                                                           std::shared_ptr<FormWindow> surface,
                                                           const vesk_pal::Status& waited);

}  // namespace vesk_runtime
