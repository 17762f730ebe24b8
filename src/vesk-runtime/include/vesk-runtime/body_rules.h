// The desktop body's decisions that depend only on numbers and texts: the frame ticker's period
// and step, the surface options read from the environment, the project look of a form, window
// placement on the work area, and the idle callback's redraw and wake-up schedule.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "vesk-ui/form.h"

namespace vesk_project {
struct ProjectSettings;
}

namespace vesk_runtime {

using BodyClock = std::chrono::steady_clock;

// Frame ticker periods, microseconds.
inline constexpr uint64_t kIdleTickerPeriodUs = 40'000;
inline constexpr uint64_t kGameViewTickerPeriodUs = 16'667;

// The ticker period after a frame tick: 40 ms while paused or when nothing animates fast, 60 Hz
// with a running game view, else one refresh of the display (60 Hz when unknown, held to
// 30..144 Hz) when a window shows animated 3D content.
uint64_t body_ticker_period_us(bool paused, bool running_game_view, bool animating_3d,
                               std::optional<double> refresh_hz);

// The longest a window with animated 3D views goes without a new frame while its swap chain is busy.
inline constexpr BodyClock::duration kBusySwapChainSkipLimit = std::chrono::milliseconds(250);

// Whether a frame is skipped to let the swap chain drain: only when the frame draws 3D views and
// one of them animates, the swap chain's latency object is not signalled, and the last present
// is less than kBusySwapChainSkipLimit ago. Any other frame waits for the object (at most
// 100 ms) and draws.
bool body_skip_busy_frame(bool animating_3d_views, bool latency_signalled, BodyClock::duration since_last_present);

// The step a frame tick advances animations by: the time since the previous tick, at most 0.2 s,
// so a stalled loop does not make animations jump.
float body_frame_tick_dt(BodyClock::duration since_previous);

// True only for the exact text "1" (an unset variable is null).
bool env_flag_exactly_one(const char* value);

// The composition surface's options from TOLVA_VESK2D_BATCH and TOLVA_WARP.
struct SurfaceOptions {
  bool batched = true;  // off only when the batch variable is exactly "0"
  bool warp = false;    // on only when the warp variable is exactly "1"
};
SurfaceOptions surface_options_from(const char* batch_value, const char* warp_value);
SurfaceOptions surface_options_from_environment();

// The project look of a form: absent when the project sets no style, no accent colour and no
// corner style.
std::optional<vesk_ui::FormTheme> body_form_theme(const vesk_project::ProjectSettings& settings);

// "#RRGGBB", "#AARRGGBB" (or with "$"): the colour as 0xAARRGGBB; none for anything else.
std::optional<uint32_t> parse_accent_color(std::string_view text);

struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
};
struct PixelSize {
  int width = 0, height = 0;
};

// Centring on a work area: the inner size to request (none when it need not shrink) and the
// outer top-left. The frame around the client area keeps its size when the client shrinks.
struct WorkAreaPlacement {
  std::optional<PixelSize> inner;
  int x = 0, y = 0;
};
WorkAreaPlacement body_centre_on_work_area(PixelRect work, PixelSize outer, PixelSize inner);

// A window centred on its owner's outer rectangle; divisions truncate toward zero.
std::pair<int, int> body_centre_on_owner(PixelRect owner_outer, PixelSize outer);

// The caret's blink half-period.
inline constexpr uint64_t kCaretHalfPeriodMs = 530;
// True while the caret shows: an even number of half-periods since `epoch_ms`.
bool caret_visible(uint64_t ui_clock_ms, uint64_t epoch_ms);

// What the idle callback sees of one form.
struct IdleForm {
  bool has_window = false;
  bool blinking_caret = false;  // focus on a TextBox, Memo or AIChat
};

struct IdleOutcome {
  std::vector<size_t> redraw;                   // windows to redraw now, form order
  std::optional<BodyClock::time_point> until;  // none: sleep until the next event
};

// The idle callback's redraw and wake-up schedule. `pending` (form index -> first deferred
// request) loses the entries drawn now; `caret_phase` keeps the phase forms with a caret were
// last drawn with.
IdleOutcome body_plan_idle(BodyClock::time_point now, BodyClock::time_point last_host_message,
                           std::map<size_t, BodyClock::time_point>& pending,
                           const std::vector<IdleForm>& forms, bool cameras_running,
                           uint64_t ui_clock_ms, uint64_t caret_epoch_ms, bool& caret_phase);

}  // namespace vesk_runtime
