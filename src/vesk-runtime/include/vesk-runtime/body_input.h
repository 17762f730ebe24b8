// Input of the desktop body's windows: window events routed to the interaction handlers (with the
// scripted-input and modal filters and the forms embedded in panels), keys with their names and
// the clipboard shortcuts, and the input-method area at the caret.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform-window/event_loop.h"
#include "vesk-pal/result.h"
#include "vesk-runtime/desktop_body.h"

namespace vesk_runtime {

// The event loop's window-event callback. Never fails: input for a window without a form, for
// a disabled window or a form other than the innermost modal one, and real input while
// TOLVA_SCRIPTED_INPUT is "1" are dropped.
void body_window_event(DesktopBody& body, platform_window::EventLoop* loop,
                       const platform_window::WindowEvent& event);

// Pointer motion over a form in the window's logical units, and the left button at the form's
// last pointer position.
void body_pointer_moved(DesktopBody& body, size_t form, float x, float y);
void body_mouse_button(DesktopBody& body, size_t form, bool pressed);

// The embedded form a host-window point belongs to, with the point in that form's units: the
// form holding a press keeps the pointer, else the form under the point.
std::optional<std::tuple<size_t, float, float>> embedded_pointer_target(DesktopBody& body, size_t host,
                                                                        float x, float y);
// The innermost embedded form under a host-window point (at most 16 levels down), with the point
// in that form's panel space; none for a panel that is hidden, empty or of the wrong kind, or
// whose host keeps the pointer (a drop-down, menu or popup open over it).
std::optional<std::tuple<size_t, float, float>> embedded_form_at(DesktopBody& body, size_t host,
                                                                 float x, float y);
// The form a host window's keys and text go to: following, from `form`, the embedded form of
// each host that took the last press inside it; `form` itself when none did.
size_t embedded_focus_form(const DesktopBody& body, size_t form);
// A press in `inner`, shown inside `host`: each host on the way keeps the form inside it that
// took the press, so keys and text find the innermost one.
void embedded_take_focus(DesktopBody& body, size_t inner, size_t host);

// The KeyboardInput branch of a window event for the window's form.
void body_key_event(DesktopBody& body, platform_window::EventLoop* loop, size_t form,
                    const platform_window::WindowEvent& key);

// The text scripts and key handlers see for a key; "Unidentified" for dead and unknown keys.
std::string key_name(const platform_window::LogicalKey& key);
// "shift", "ctrl", "alt", "meta", in that order, for the bits held.
std::vector<std::string> modifier_names(uint32_t modifiers);

vesk_pal::Result<std::string> clipboard_read_text();
vesk_pal::Status clipboard_write_text(std::string_view text);

// Switches the input method on only for a focused text input with no popup open, and places
// its window at that input's caret, through the panels of an embedded form's hosts.
void update_ime_area(DesktopBody& body, size_t form);
// update_ime_area, then a redraw of the form.
void body_refresh_caret_area(DesktopBody& body, size_t form);

}  // namespace vesk_runtime
