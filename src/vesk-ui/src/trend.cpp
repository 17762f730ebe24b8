// The Trend window that property writes pause and resume.
#include <algorithm>
#include <cmath>
#include <limits>

#include "vesk-ui/trend.h"

namespace vesk_ui {

std::pair<double, double> trend_time_window(const TrendState& state, std::string_view mode,
                                            double span, double now) {
  const double end = state.pinned_end.value_or(now);
  if (mode == "static" && !state.pinned_end) {
    double first = std::numeric_limits<double>::infinity(), last = -first;
    auto extend = [&](double t) {
      first = std::min(first, t);
      last = std::max(last, t);
    };
    for (const TrendSeries& s : state.series) {
      if (!s.history.empty()) extend(s.history.front().time), extend(s.history.back().time);
      if (!s.live.empty()) extend(s.live.front().time), extend(s.live.back().time);
    }
    if (first <= last) {
      if (!state.window_length && last > first) return {first, last};
      return {last - std::max(state.window_length.value_or(span), 1.0), last};
    }
  }
  return {end - std::max(state.window_length.value_or(span), 1.0), end};
}

void trend_pause(TrendState& state, std::string_view mode, double span, double now) {
  if (state.pinned_end) return;
  state.pinned_end = trend_time_window(state, mode, span, now).second;
}

void trend_resume(TrendState& state) {
  state.pinned_end.reset();
  state.window_length.reset();
  state.loaded_from.reset();
  state.panning = false;
  for (TrendSeries& s : state.series) s.history.clear();
}

}  // namespace vesk_ui
