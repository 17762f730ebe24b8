// Window-level form properties, applied through the window layer.
#include "vesk-platform/window_settings.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform-window/window.h"
#include "platform-image/decode.h"
#include "vesk-pal/text.h"

namespace vesk_platform {

namespace pw = platform_window;

BorderPlan border_style_plan(std::string_view style, bool resizable, bool owned) {
  BorderPlan plan;
  plan.decorations = style != "none";
  plan.resizable = resizable && !owned && (style == "none" || style == "sizeable");
  if (owned || style == "tool_window") {
    plan.buttons = pw::kButtonClose;
  } else if (style == "single") {
    plan.buttons = pw::kButtonClose | pw::kButtonMinimize;
  } else {
    plan.buttons = pw::kButtonClose | pw::kButtonMinimize | (resizable ? pw::kButtonMaximize : 0u);
  }
  plan.skip_taskbar = style == "tool_window";
  return plan;
}

OpacityPlan opacity_plan(uint32_t current_style, std::optional<uint8_t> current_alpha,
                         bool is_tool_window, float opacity) {
  float clamped = std::isnan(opacity) ? 1.0f : std::fmin(std::fmax(opacity, 0.0f), 1.0f);
  auto alpha = static_cast<uint8_t>(std::lround(static_cast<double>(clamped) * 255.0));
  uint32_t style = current_style;
  if (is_tool_window) {
    style = (style | pw::kStyleToolWindow) & ~pw::kStyleAppWindow;
  } else if (style & pw::kStyleToolWindow) {
    style = (style & ~pw::kStyleToolWindow) | pw::kStyleAppWindow;
  }
  if (alpha == 255) style &= ~pw::kStyleLayered;
  else style |= pw::kStyleLayered;
  OpacityPlan plan;
  plan.style = style;
  plan.write_style = style != current_style;
  if (alpha < 255 && current_alpha != alpha) plan.set_alpha = alpha;
  uint32_t watched = pw::kStyleLayered | pw::kStyleToolWindow;
  plan.refresh_frame = (style & watched) != (current_style & watched);
  return plan;
}

void window_set_border_style(pw::Window& window, std::string_view style, bool resizable,
                             bool owned) {
  BorderPlan plan = border_style_plan(style, resizable, owned);
  window.run_on_window_thread([plan](pw::Window& w) {
    w.set_decorations(plan.decorations);
    w.set_resizable(plan.resizable);
    w.set_enabled_buttons(plan.buttons);
    w.set_skip_taskbar(plan.skip_taskbar);
  });
}

void window_set_state(pw::Window& window, std::string_view state) {
  if (state == "minimized") {
    window.run_on_window_thread([](pw::Window& w) { w.set_minimized(true); });
    return;
  }
  bool maximize = state == "maximized";
  window.run_on_window_thread([maximize](pw::Window& w) {
    if (w.is_minimized()) w.set_minimized(false);
    w.set_maximized(maximize);
  });
}

void window_set_topmost(pw::Window& window, bool on) {
  window.run_on_window_thread([on](pw::Window& w) {
    w.set_level(on ? pw::WindowLevel::AlwaysOnTop : pw::WindowLevel::Normal);
  });
}

void window_set_opacity(pw::Window& window, bool is_tool_window, float opacity) {
  if (!window.on_owner_thread()) return;
  OpacityPlan plan = opacity_plan(window.extended_style(), window.layered_alpha(), is_tool_window,
                                  opacity);
  if (plan.write_style) window.set_extended_style(plan.style);
  if (plan.set_alpha) window.set_layered_alpha(*plan.set_alpha);
  if (plan.refresh_frame) window.refresh_frame();
}

double window_scale_factor(const pw::Window& window) { return window.scale_factor(); }

vesk_pal::Status resize_window_surface(WindowSurface& surface, uint32_t width, uint32_t height) {
  if (width == surface.width && height == surface.height) return {};
  auto refuse = [&] {
    return vesk_pal::fail(vesk_pal::cat("Cannot allocate Vesk2D target ", width, "x", height));
  };
  if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
    return refuse();
  std::vector<uint32_t> target;
  try {
    target.assign(static_cast<size_t>(width) * height, 0u);
  } catch (const std::bad_alloc&) {
    return refuse();
  }
  // No GPU work is queued against a CPU raster target, so nothing has to drain before the swap.
  surface.target = std::move(target);
  surface.width = width;
  surface.height = height;
  surface.frame_slot = 0;
  surface.drawn = false;
  return {};
}

std::optional<DecodedTexture> texture_decode_hook(std::span<const uint8_t> bytes) {
  std::optional<platform_image::RgbaImage> image = platform_image::image_decode_rgba(bytes);
  if (!image) return std::nullopt;
  return DecodedTexture{std::move(image->pixels), image->width, image->height};
}

std::optional<std::string> win_error_to_string(int error_code) {
  if (error_code == 0) return std::nullopt;
  char buf[256];
  // The GNU strerror_r returns the text, which may or may not be buf.
  const char* text = strerror_r(error_code, buf, sizeof buf);
  return vesk_pal::cat(text, " (os error ", error_code, ")");
}

}  // namespace vesk_platform
