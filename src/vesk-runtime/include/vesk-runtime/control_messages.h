// The control messages a Studio or a test agent sends to a running project: their dispatch on
// the main thread, the reply envelope, and what the handlers read or compute.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-render/canvas.h"
#include "vesk-runtime/desktop_body.h"

namespace vesk_runtime {

// Dispatches one control message by its "kind" (exact, case-sensitive): debug, ui, query,
// screenshot, state_snapshot, devices, points, ai_write, ai_action, stop. Anything else, or no
// "kind", is ignored. Replies leave through body_send_to_studio.
void handle_control_message(DesktopBody& body, platform_window::EventLoop* loop, const Json& message);

// {"kind": kind + "_reply", "seq": a copy of the request's "seq" or null, "ok": ok}.
Json control_reply(std::string_view kind, const Json& request, bool ok);

// A property name whose lower-case form names a secret (password, secret, token, credential,
// passphrase, api_key, apikey): its value never leaves through the link.
bool secret_property_name(std::string_view name);

// The window's scale factor for the offscreen preview, 1.0 for a form without a window.
double form_preview_scale(const DesktopBody& body, size_t form);
// A logical size times the scale as whole pixels: truncated, negative to 0, capped at 2^32 − 1.
std::array<uint32_t, 2> scaled_pixel_size(float width, float height, double scale);

// The points a "drag" passes: the 8 moves from (x, y) to (x2, y2), the last one at the end.
std::vector<std::array<float, 2>> drag_steps(float x, float y, float x2, float y2);

// "wait" of an AI write in seconds: missing or not a non-negative integer 90, below 6 → 5,
// above 90 → 90.
uint32_t ai_write_wait_seconds(const Json& request);

// The offscreen preview of a form as PNG bytes with its pixel size; none when no image can be
// made (a zero or too large size).
struct PreviewImage {
  std::vector<uint8_t> png;
  uint32_t width = 0, height = 0;
};
std::optional<PreviewImage> form_offscreen_png(DesktopBody& body, size_t form);
// The drawn pixels of that preview (premultiplied RGBA).
std::optional<vesk_render::PixelBuffer> form_offscreen_pixels(DesktopBody& body, size_t form);

// Where a form shown in a panel is on screen: the form whose window shows it and the rectangle
// it fills there, in that window's logical units. None for a form not shown in a panel, or in a
// hidden one, or under a host without a window.
struct EmbeddedPlace {
  size_t window_form = 0;
  float left = 0, top = 0, width = 0, height = 0;
};
std::optional<EmbeddedPlace> embedded_place(const DesktopBody& body, size_t form);

// The query reply for a form name; "ok":false with "没有这个窗体" when no open form has it.
Json form_query_reply(DesktopBody& body, const Json& request);
// The mirror of every open form.
Json state_snapshot_reply(DesktopBody& body, const Json& request);

}  // namespace vesk_runtime
