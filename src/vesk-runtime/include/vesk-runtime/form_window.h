// A form's window: its native window and composition surface, opening it with the project's look
// and placement, drawing and presenting its frames, and the one failure path of window work.
#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform-window/frame_latency.h"
#include "vesk-pal/result.h"
#include "vesk-platform/log.h"
#include "vesk-render/canvas.h"
#include "vesk-rhi/compositor.h"
#include "vesk-rhi/frame_damage.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-ui/view_render.h"

namespace platform_window {
class Window;
class EventLoop;
}  // namespace platform_window

namespace vesk_runtime {

// The composition surface of one window: the device, three back buffers, the compositor, the
// CPU frame pixmap and, in batched mode, the retained atlas.
struct FormWindow {
  std::unique_ptr<platform_window::Window> window;
  std::unique_ptr<vesk_rhi::RhiDevice> device;
  std::string adapter;
  std::array<vesk_rhi::TextureRef, 3> buffers;
  uint32_t back_buffer = 0;  // the buffer the next frame draws into
  // The swap chain's frame queue (two frames at most ahead of the display) and its latency
  // object, which the frame path waits on before it draws.
  platform_window::FrameLatency latency_event;
  uint32_t width = 0, height = 0;
  vesk_rhi::CompositorPtr compositor;
  std::optional<vesk_render::PixelBuffer> pixmap;
  vesk_rhi::TextureRef atlas;  // batched mode only
  std::unique_ptr<vesk_render::BatchCache> cache;
  bool frame_open = false;
  bool batched = true;
  bool presented = false;
  uint32_t last_back_buffer = 0;
  std::chrono::steady_clock::time_point last_present{};
  vesk_platform::FrameStats stats;
  // One 3D renderer per 3D view of the window's forms, made on first use.
  vesk_ui::ViewRenderers renderers;
  // The 3D views that failed, with the reason, each logged once.
  std::unordered_set<std::string> view_failures;
  // Frames are composed and shown again only where they changed: the sketch of the frame shown
  // last, the changes of the last frames (by frame number modulo 3), the number of the frame
  // each back buffer holds (0: none), and whether the window lost its picture (exposed).
  vesk_rhi::FrameSketch last_sketch;
  std::array<std::vector<vesk_rhi::PixelRect>, 3> recent_damage;
  std::array<uint64_t, 3> buffer_frame{};
  uint64_t frame_number = 0;
  bool screen_stale = true;
};

// "Vesk2D CPU (batched)" or "Vesk2D CPU (raster)" on the soft device, else "Vesk2D D3D12 …".
std::string_view form_window_backend(const FormWindow& surface);

// Builds the surface for a window with the given client size (each side at least 1).
vesk_pal::Result<std::unique_ptr<FormWindow>> create_form_window_surface(
    std::unique_ptr<platform_window::Window> window, uint32_t width, uint32_t height,
    SurfaceOptions options);

// Composes a frame's layers into the next back buffer (cleared to opaque black; in raster mode
// the whole pixmap above them) and submits the pass. The surface's size is the frame's. With
// `only`, just those pixels are composed (the buffer holds the rest of the frame already).
vesk_pal::Status form_window_compose(FormWindow& surface,
                                     std::span<const vesk_render::FrameLayer> layers,
                                     std::span<const vesk_rhi::TextureRef> images = {},
                                     std::optional<std::vector<vesk_rhi::PixelRect>> only = std::nullopt);

// Opens the window of a form (nothing when it has one): theme, window, surface, placement,
// registration, then "on_show" for a form that is not a dialog. Failures are reported through
// body_report_window_failure.
void body_open_form_window(DesktopBody& body, platform_window::EventLoop* loop, size_t form,
                           bool as_dialog);

// Draws, composes and presents one frame of a form's window.
void body_draw_form_frame(DesktopBody& body, platform_window::EventLoop* loop, size_t form);

// The run-ending failure of window and frame work.
void body_report_window_failure(DesktopBody& body, platform_window::EventLoop* loop,
                                std::string_view message);

// Makes "width" and "height" follow a window's client size in logical units.
void form_apply_window_size(vesk_ui::FormState& form, float width, float height);

// The last presented frame of a form's window as premultiplied RGBA rows; none before the first.
struct PresentedFrame {
  const uint8_t* pixels = nullptr;
  uint32_t width = 0, height = 0;
};
std::optional<PresentedFrame> form_window_last_frame(const DesktopBody& body, size_t form);

// Runs the main loop until quit: window events, posted events, frames, the idle schedule.
void body_run(DesktopBody& body, platform_window::EventLoop& loop);

}  // namespace vesk_runtime
