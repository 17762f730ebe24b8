// Applying a form's window-level properties to its native window, the window surface's raster
// target, and the small window-layer services of the desktop body.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace platform_window {
class Window;
}

namespace vesk_platform {

// What a border style asks of the window.
struct BorderPlan {
  bool decorations = true;
  bool resizable = true;
  unsigned buttons = 0;  // platform_window::kButton* bits
  bool skip_taskbar = false;
};

// `style` is "none", "sizeable", "single", "tool_window" or any other text (a framed window);
// `owned` is true for a window opened over an owner form.
BorderPlan border_style_plan(std::string_view style, bool resizable, bool owned);

// The extended-style and layered-attribute writes that set an opacity.
struct OpacityPlan {
  uint32_t style = 0;                  // the new extended style
  bool write_style = false;            // the style changed
  std::optional<uint8_t> set_alpha;    // layered attributes to set
  bool refresh_frame = false;          // the layered or tool-window bit changed
};

OpacityPlan opacity_plan(uint32_t current_style, std::optional<uint8_t> current_alpha,
                         bool is_tool_window, float opacity);

// These run on the window's thread at once, or are posted there from another thread.
void window_set_border_style(platform_window::Window& window, std::string_view style, bool resizable,
                             bool owned);
void window_set_state(platform_window::Window& window, std::string_view state);
void window_set_topmost(platform_window::Window& window, bool on);

// Does nothing unless called on the window's thread.
void window_set_opacity(platform_window::Window& window, bool is_tool_window, float opacity);

// The window's current DPI scale factor.
double window_scale_factor(const platform_window::Window& window);

// The CPU raster target into which a window's 2D content is drawn.
struct WindowSurface {
  std::vector<uint32_t> target;  // width × height premultiplied pixels
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t frame_slot = 0;
  bool drawn = false;  // set by the desktop body after it has drawn a frame
};

// The largest side of a raster target.
inline constexpr uint32_t kMaxSurfaceSide = 16384;

// Gives the surface a new target of width × height. The same size is success without work; a
// side of 0 or beyond the limit fails with "Cannot allocate Vesk2D target <w>x<h>" and leaves the
// surface as it was.
vesk_pal::Status resize_window_surface(WindowSurface& surface, uint32_t width, uint32_t height);

// A decoded texture: RGBA8 pixels, width, height.
struct DecodedTexture {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The process-wide texture decoder of the 3D renderer: the first image of the bytes, or none.
std::optional<DecodedTexture> texture_decode_hook(std::span<const uint8_t> bytes);

// The system's description of an error code with the code; none for 0 (success).
std::optional<std::string> win_error_to_string(int error_code);

}  // namespace vesk_platform
