// The live view state of a Trend control that the form model changes: whether its visible time
// window is pinned (paused) and the samples of its series.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk_ui {

struct TrendSample {
  double time = 0;  // seconds since 1970
  double value = 0;
};

struct TrendSeries {
  std::string name;
  bool hidden = false;
  std::deque<TrendSample> live;      // the ring of recent samples, oldest first
  std::vector<TrendSample> history;  // older samples loaded from the historian, in time order
};

struct TrendState {
  std::optional<double> pinned_end;     // the window ends here instead of now: paused
  std::optional<double> window_length;  // seconds, chosen with the wheel
  std::optional<double> loaded_from;    // start of the oldest history span loaded
  bool history_requested = false;
  bool panning = false;
  std::optional<std::pair<float, float>> crosshair;
  std::vector<TrendSeries> series;
};

// (start, end) of the visible window in seconds since 1970.
std::pair<double, double> trend_time_window(const TrendState& state, std::string_view mode,
                                            double span, double now);
// Pins the window where it ends now; nothing when already pinned.
void trend_pause(TrendState& state, std::string_view mode, double span, double now);
// Follows live data again: unpins, forgets the chosen span and the loaded history.
void trend_resume(TrendState& state);

}  // namespace vesk_ui
