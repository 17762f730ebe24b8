// Ticker period, frame step, surface options, the project look, placement and the idle schedule.
#include "vesk-runtime/body_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vesk-project/settings.h"

namespace vesk_runtime {

using namespace std::chrono;

// The tests run in order of priority: a pause beats a running game view, and a game view beats 3D
// animation. The display's refresh rate matters only in the last case.
uint64_t body_ticker_period_us(bool paused, bool running_game_view, bool animating_3d,
                               std::optional<double> refresh_hz) {
  if (paused) return kIdleTickerPeriodUs;
  if (running_game_view) return kGameViewTickerPeriodUs;
  if (!animating_3d) return kIdleTickerPeriodUs;
  // A missing, non-finite, zero or negative refresh rate counts as 60 Hz, which gives 16666 us.
  // The clamp then bounds the rest: 240 Hz becomes 144 Hz, a period of 6944 us.
  double rate = refresh_hz && std::isfinite(*refresh_hz) && *refresh_hz > 0 ? *refresh_hz : 60.0;
  rate = std::clamp(rate, 30.0, 144.0);
  return static_cast<uint64_t>(1'000'000.0 / rate);
}

// The time limit keeps a 3D view from standing still when the latency signal fails to come: once
// that long has passed since the last present, the frame is drawn anyway.
bool body_skip_busy_frame(bool animating_3d_views, bool latency_signalled, BodyClock::duration since_last_present) {
  return animating_3d_views && !latency_signalled && since_last_present < kBusySwapChainSkipLimit;
}

float body_frame_tick_dt(BodyClock::duration since_previous) {
  float dt = duration<float>(since_previous).count();
  // Zero and negative steps both end here, so animation time never runs backwards. The cap below
  // makes a 3 s stall advance the scene by only 0.2 s.
  if (!(dt > 0)) return 0;
  return std::min(dt, 0.2f);
}

bool env_flag_exactly_one(const char* value) { return value && std::strcmp(value, "1") == 0; }

SurfaceOptions surface_options_from(const char* batch_value, const char* warp_value) {
  SurfaceOptions o;
  // The two switches have opposite defaults: batching stays on unless the value is exactly "0",
  // while warp stays off unless it is exactly "1". An unset variable arrives as null and takes the
  // default.
  o.batched = !(batch_value && std::strcmp(batch_value, "0") == 0);
  o.warp = env_flag_exactly_one(warp_value);
  return o;
}

SurfaceOptions surface_options_from_environment() {
  return surface_options_from(std::getenv("TOLVA_VESK2D_BATCH"), std::getenv("TOLVA_WARP"));
}

namespace {

// The rows below are filled by position, so a field added or moved here must be moved in every row
// too. Colours are 0xAARRGGBB.
struct ThemeRow {
  uint32_t background, surface, border, text, muted_text, accent, on_accent, accent_soft;
  float corner_radius, border_width;
  bool dark, offset_shadow, flat, glass_effect, classic_effect;
};

// One row per style, in the order of vesk_project::ProjectStyle.
constexpr ThemeRow kThemeRows[] = {
    {0xFFF5F7FA, 0xFFFFFFFF, 0xFFC4C9D2, 0xFF1B1F24, 0xFF6B7280, 0xFF2F5BEA, 0xFFFFFFFF, 0xFFDDE6FF, 6, 1, false, false, false, false, false},
    {0xFF181C24, 0xFF252A34, 0xFF3E4654, 0xFFE8ECF2, 0xFF94A0B2, 0xFF3B7BF6, 0xFFFFFFFF, 0xFF274372, 6, 1, true, false, false, false, false},
    {0xFFF3F4F6, 0xFFFFFFFF, 0xFFD1D5DB, 0xFF1D1D1F, 0xFF6E6E73, 0xFF007AFF, 0xFFFFFFFF, 0xFFDCECFF, 7, 1, false, false, false, false, false},
    {0xFFF2F2F7, 0xFFFFFFFF, 0xFFE5E5EA, 0xFF000000, 0xFF8E8E93, 0xFF0A84FF, 0xFFFFFFFF, 0xFFDBEEFF, 12, 1, false, false, true, false, false},
    {0xFFE2ECF8, 0xCCFFFFFF, 0xE6FFFFFF, 0xFF152238, 0xFF4F647F, 0xFF0EA5E9, 0xFFFFFFFF, 0xFFCFECFA, 10, 1.2f, false, false, false, true, false},
    {0xFFFFF8E7, 0xFFFFFFFF, 0xFF1E1B18, 0xFF1E1B18, 0xFF6B5E53, 0xFFFF6B35, 0xFFFFFFFF, 0xFFFFE0D1, 10, 2.2f, false, true, false, false, false},
    {0xFFF0F2F5, 0xFFFFFFFF, 0xFFD9DFE7, 0xFF1F2937, 0xFF6B7280, 0xFF10B981, 0xFFFFFFFF, 0xFFD1FAE5, 4, 1, false, false, true, false, false},
    {0xFFD4D0C8, 0xFFECE9D8, 0xFF808080, 0xFF000000, 0xFF404040, 0xFF0A246A, 0xFFFFFFFF, 0xFFB6C6E3, 0, 1.5f, false, false, true, false, true},
    {0xFF0D1526, 0xFF162238, 0xFF2A4166, 0xFFE2EEFF, 0xFF7D98B8, 0xFF00C8FF, 0xFF061523, 0xFF113E59, 3, 1.2f, true, false, true, false, false},
    {0xFF000000, 0xFF121212, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFD4D4D4, 0xFFFFD600, 0xFF000000, 0xFF4A3F00, 2, 1.6f, true, false, true, false, false},
    {0xFF0B0818, 0xFF171230, 0xFF00F0FF, 0xFFF0F4FF, 0xFF9C8EC4, 0xFFE832FF, 0xFFFFFFFF, 0xFF391858, 8, 1.2f, true, false, false, true, false},
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// "#2F5BEA" gives 0xFF2F5BEA, opaque; with eight digits the first two are the alpha, so
// "#802F5BEA" gives 0x802F5BEA. Any other length, prefix or character gives no colour.
std::optional<uint32_t> parse_accent_color(std::string_view text) {
  if (text.empty() || (text[0] != '#' && text[0] != '$')) return std::nullopt;
  std::string_view digits = text.substr(1);
  if (digits.size() != 6 && digits.size() != 8) return std::nullopt;
  uint32_t v = 0;
  for (char c : digits) {
    int d = hex_digit(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | static_cast<uint32_t>(d);
  }
  return digits.size() == 6 ? 0xFF000000u | v : v;
}

std::optional<vesk_ui::FormTheme> body_form_theme(const vesk_project::ProjectSettings& settings) {
  using vesk_project::ProjectCornerStyle;
  using vesk_project::ProjectStyle;
  // No theme is returned only when style, accent and corners are all left at their defaults. An
  // accent text that is set but unreadable still yields a theme, with the row's own accent
  // colours.
  if (!settings.accentColor && settings.style == ProjectStyle::Default &&
      settings.cornerStyle == ProjectCornerStyle::NotSet)
    return std::nullopt;
  size_t row_index = static_cast<size_t>(settings.style);
  // A style value beyond the table falls back to the first row instead of reading past the end.
  const ThemeRow& row = kThemeRows[row_index < std::size(kThemeRows) ? row_index : 0];
  vesk_ui::FormTheme t;
  t.background = row.background;
  t.surface = row.surface;
  t.border = row.border;
  t.text = row.text;
  t.muted_text = row.muted_text;
  t.accent = row.accent;
  t.on_accent = row.on_accent;
  t.accent_soft = row.accent_soft;
  t.corner_radius = row.corner_radius;
  t.border_width = row.border_width;
  t.shadow = row.offset_shadow;
  t.flat = row.flat;
  // Control drawing knows the classic look as its bevelled kind; every other style is kind 0.
  t.kind = row.classic_effect ? 1 : 0;
  if (settings.accentColor) {
    if (auto c = parse_accent_color(*settings.accentColor)) {
      t.accent = *c;
      // The soft accent is the same colour with its alpha replaced by 0x33, about 20 percent.
      t.accent_soft = (*c & 0x00FFFFFFu) | 0x33000000u;
      double r = (*c >> 16) & 0xFF, g = (*c >> 8) & 0xFF, b = *c & 0xFF;
      double luminance = 0.299 * r + 0.587 * g + 0.114 * b;
      // Text on the accent turns dark on bright colours: 0xFFFFD600 has luminance of about 202 and
      // gets dark text, 0xFF2F5BEA about 94 and gets white.
      t.on_accent = luminance > 170 ? 0xFF111827u : 0xFFFFFFFFu;
    }
  }
  // Sharp sets the radius outright, even on a row whose radius is 0; Round only ever raises it.
  if (settings.cornerStyle == ProjectCornerStyle::Sharp) t.corner_radius = 2;
  else if (settings.cornerStyle == ProjectCornerStyle::Round)
    t.corner_radius = std::max(t.corner_radius, 12.0f);
  return t;
}

namespace {
int sat_sub(int a, int b) { return a > b ? a - b : 0; }
}  // namespace

WorkAreaPlacement body_centre_on_work_area(PixelRect work, PixelSize outer, PixelSize inner) {
  work.width = std::max(work.width, 1);
  work.height = std::max(work.height, 1);
  WorkAreaPlacement p;
  // The inner size loses just what the outer size has over the work area. With a work area 1040
  // high, an outer height of 1100 and an inner of 1061, the excess of 60 leaves 1001, and the
  // outer height becomes 1040.
  PixelSize next{std::max(sat_sub(inner.width, sat_sub(outer.width, work.width)), 1),
                 std::max(sat_sub(inner.height, sat_sub(outer.height, work.height)), 1)};
  if (next.width < inner.width || next.height < inner.height) {
    p.inner = next;
    outer.width -= inner.width - next.width;
    outer.height -= inner.height - next.height;
  }
  // A window still larger than the work area gets offset 0, so its top left corner stays within
  // reach.
  p.x = work.x + sat_sub(work.width, outer.width) / 2;
  p.y = work.y + sat_sub(work.height, outer.height) / 2;
  return p;
}

// The offset may be negative here: a 600 wide window over a 400 wide owner at x = 100 lands at x =
// 0.
std::pair<int, int> body_centre_on_owner(PixelRect owner_outer, PixelSize outer) {
  return {owner_outer.x + (owner_outer.width - outer.width) / 2,
          owner_outer.y + (owner_outer.height - outer.height) / 2};
}

bool caret_visible(uint64_t ui_clock_ms, uint64_t epoch_ms) {
  // A clock behind the epoch counts as zero elapsed time, so the caret shows.
  uint64_t e = ui_clock_ms > epoch_ms ? ui_clock_ms - epoch_ms : 0;
  return (e / kCaretHalfPeriodMs) % 2 == 0;
}

// `pending` and `caret_phase` are updated in place, so each call acts on what the last one left.
// An empty `until` means that nothing here needs a timed wake.
IdleOutcome body_plan_idle(BodyClock::time_point now, BodyClock::time_point last_host_message,
                           std::map<size_t, BodyClock::time_point>& pending,
                           const std::vector<IdleForm>& forms, bool cameras_running,
                           uint64_t ui_clock_ms, uint64_t caret_epoch_ms, bool& caret_phase) {
  IdleOutcome out;
  auto fold = [&](BodyClock::time_point t) {
    if (!out.until || t < *out.until) out.until = t;
  };
  const bool host_quiet = now - last_host_message >= 4ms;
  for (auto it = pending.begin(); it != pending.end();) {
    auto [form, first] = *it;
    // A redraw waits for 4 ms of host silence, but at most 50 ms from its first request, so a
    // steady stream of messages cannot hold it back for good.
    if (host_quiet || now - first >= 50ms) {
      // The entry goes even when its form has no window. `form` is a copy and stays valid after
      // the erase.
      it = pending.erase(it);
      if (form < forms.size() && forms[form].has_window) out.redraw.push_back(form);
      continue;
    }
    fold(std::min(last_host_message + 4ms, first + 50ms));
    ++it;
  }
  if (cameras_running) fold(now + 33ms);

  const bool phase = caret_visible(ui_clock_ms, caret_epoch_ms);
  bool any_caret = false;
  for (size_t i = 0; i < forms.size(); ++i) {
    if (!forms[i].has_window || !forms[i].blinking_caret) continue;
    any_caret = true;
    if (phase != caret_phase &&
        std::find(out.redraw.begin(), out.redraw.end(), i) == out.redraw.end())
      out.redraw.push_back(i);
  }
  // The phase is stored only after the loop, so every form with a caret is compared with the old
  // one.
  if (any_caret) {
    caret_phase = phase;
    uint64_t e = ui_clock_ms > caret_epoch_ms ? ui_clock_ms - caret_epoch_ms : 0;
    uint64_t p = e % kCaretHalfPeriodMs;
    // Near the end of a half period the wait is a fixed 16 ms, so the loop is not woken after a
    // tiny remainder.
    uint64_t wait_ms = p < 514 ? kCaretHalfPeriodMs - p : 16;
    fold(now + milliseconds(wait_ms));
  }
  std::sort(out.redraw.begin(), out.redraw.end());
  return out;
}

}  // namespace vesk_runtime
