// The runtime state of a Trend control: its series with their sample rings and history, the
// visible time window (paused, zoomed, following now), the record the last drawing left for
// input and snapshots, and the scales and texts of its axes and readouts.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesk_ui {

struct TrendSample {
  double time = 0;              // seconds since 1970 UTC
  std::optional<double> value;  // absent: a gap, the line breaks there
};

struct TrendSeries {
  std::optional<double> min, max;  // fixed ends of the value axis
  std::string name, unit, source;
  std::string style = "line";  // "line", "step" or "points"
  std::deque<TrendSample> samples;   // in memory, time order, at most the state's capacity
  std::vector<TrendSample> history;  // read back from the historian, time order
  uint32_t color = 0xFF2F6FEB;
  int32_t decimals = -1;  // -1: automatic
  float width = 1.6f;
  bool visible = true;
  bool fill = false;
};

struct TrendLimit;

struct TrendGroup {
  std::vector<size_t> series;  // indexes into the state
  std::string unit;
  bool right_axis = false;
  float x = 0, y = 0, width = 0, height = 0;
  double lo = 0, hi = 100, step = 10;
};

struct TrendLegendChip {
  float x = 0, y = 0, width = 0, height = 0;
  std::string series;
};

// What the last drawing produced; input handling and snapshots read it.
struct TrendDrawRecord {
  std::vector<TrendGroup> groups;
  std::vector<TrendLegendChip> legend;
  std::vector<std::string> readout;
  double start = 0, end = 0, now = 0;
  float plot_left = 0, plot_top = 0, plot_width = 0, plot_height = 0;
  bool chip_drawn = false;
  float chip_x = 0, chip_y = 0, chip_width = 0;  // height 18
  bool lanes = false;
};

struct TrendPointer {
  bool inside = false;
  float x = 0, y = 0;
};

struct TrendState {
  std::optional<double> view_end;      // the window ends here: paused or showing history
  std::optional<double> zoom_span;     // seconds, replacing time_span while set
  std::optional<double> history_from;  // history has been read back from here on
  std::vector<TrendSeries> series;
  uint64_t capacity = 100000;  // at least 2
  std::optional<TrendDrawRecord> last_layout;
  TrendPointer pointer;
  bool dragging = false;
  bool loading = false;
};

// The colours series take in turn when they name none (0xAARRGGBB).
inline constexpr std::array<uint32_t, 8> trend_series_palette = {0xFF2F6FEB, 0xFF17A673, 0xFFE08A00, 0xFF8E5CD9,
                                                                  0xFF00A3BF, 0xFF8D6E63, 0xFF6B7A8F, 0xFFA5A000};
// The colour of the series made n-th (from 0) when the control names none: eight in turn.
uint32_t trend_series_color(size_t index);
// A state with the series of a `series` value (array, or text holding one) and the capacity.
TrendState trend_state_from_series(const nlohmann::ordered_json* series, uint64_t capacity);
// Appends one sample through the writer rule: times never go back within a series, the oldest
// samples beyond the capacity are dropped. False, and nothing stored, for an unknown series.
bool trend_add_sample(TrendState& state, std::string_view series, double time, std::optional<double> value);

// (start, end) of the visible window.
std::pair<double, double> trend_time_window(const TrendState& state, std::string_view mode,
                                            double span, double now);
// Pins the window where it ends now; nothing when already pinned.
void trend_pause(TrendState& state, std::string_view mode, double span, double now);
// Follows live data again: unpins, forgets the zoom and the loaded history.
void trend_resume(TrendState& state);

std::vector<TrendSample> trend_series_window_samples(const TrendSeries& series, double start, double end);
// The history samples older than the first in-memory one (all when the ring is empty).
std::pair<const TrendSample*, const TrendSample*> trend_history_prefix(const TrendSeries& series);

// Hands the window's samples over in place as at most two runs of contiguous samples (the history
// prefix, then memory), from the last one before start through the first one after end; the history
// is taken first only when memory does not reach back to start.
template <class Run>
void trend_for_each_window_run(const TrendSeries& s, double start, double end, Run run) {
  auto before = [](const TrendSample& x, double t) { return x.time < t; };
  // Cuts the run just after its first sample beyond end; true when it was cut there.
  auto take = [&](auto first, auto last) {
    auto beyond = std::upper_bound(first, last, end, [](double t, const TrendSample& x) { return t < x.time; });
    const bool cut = beyond != last;
    if (cut) ++beyond;
    if (first != beyond) run(first, beyond);
    return cut;
  };
  const auto mem = std::lower_bound(s.samples.begin(), s.samples.end(), start, before);
  if (mem != s.samples.begin()) {
    take(mem - 1, s.samples.end());
    return;
  }
  const auto [hb, he] = trend_history_prefix(s);
  const TrendSample* h = std::lower_bound(hb, he, start, before);
  if (h != hb) --h;
  if (take(h, he)) return;
  take(s.samples.begin(), s.samples.end());
}

// The same samples one by one.
template <class Visit>
void trend_for_each_window_sample(const TrendSeries& s, double start, double end, Visit visit) {
  trend_for_each_window_run(s, start, end, [&](auto first, auto last) {
    for (; first != last; ++first) visit(*first);
  });
}
// The last sample with a value at or before `end`, counting only when at or after `start`.
std::optional<TrendSample> trend_latest_value(const TrendSeries& series, double start, double end);
// The last sample at or before `t`; none when the series has none there.
std::optional<TrendSample> trend_value_at(const TrendSeries& series, double t);

double trend_nice_step(double x);
// (lo, hi, step) of a group's value axis for a plot height `h`.
struct TrendRange {
  double lo = 0, hi = 100, step = 10;
};
TrendRange trend_value_range(const TrendState& state, const std::vector<size_t>& series,
                             const std::vector<TrendLimit>& limits, double start, double end, double h);
// The lowest and highest finite value of a series' window samples at or before end; lo > hi when none.
struct TrendExtent {
  double lo = std::numeric_limits<double>::infinity(), hi = -std::numeric_limits<double>::infinity();
};
TrendExtent trend_window_extent(const TrendSeries& series, double start, double end);
// The same range from extents already taken, indexed like the state's series.
TrendRange trend_value_range(const TrendState& state, const std::vector<size_t>& series,
                             const std::vector<TrendLimit>& limits, const std::vector<TrendExtent>& extents, double h);
// The automatic range before it is widened to whole steps: (lo, hi) after the margin.
std::pair<double, double> trend_padded_range(double lo, double hi);
std::string trend_format_number(double value, int32_t decimals, double scale);
// Kinds: 0 "03-07", 1 "03-07 14:05", 2 "14:05", 3 "14:05:09", 4 "2024-03-07 14:05:09".
std::string trend_format_time(double time, double offset, int kind);
// The zone offset of the process's local time at `time` (TZ honoured), seconds east of UTC.
double trend_local_offset(double time);

}  // namespace vesk_ui
