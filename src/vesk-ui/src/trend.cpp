// Trend state: the series read from the "series" value, the sample writer, the visible window,
// the samples a window hands to the drawing, and the scales and texts of axes and readouts.
#include "vesk-ui/trend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "util.h"
#include "vesk-pal/text.h"
#include "vesk-render/draw.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {


// Brings a member to text whatever its JSON kind, so that 3 and "3", or true and "true", go
// through the same parsers afterwards. Missing and null both read as empty.
std::string field_text(const Json& entry, std::string_view key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return "";
  if (it->is_string()) return std::string(vesk_pal::trim(it->get_ref<const std::string&>()));
  return it->dump();
}

// Accepts an optional sign and decimal digits only, so "1.5", "7 " and a lone "-" give none.
std::optional<int32_t> parse_i32(std::string_view t) {
  if (t.empty()) return std::nullopt;
  size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  int64_t v = 0;
  for (size_t k = i; k < t.size(); ++k) {
    if (t[k] < '0' || t[k] > '9') return std::nullopt;
    v = v * 10 + (t[k] - '0');
    // Checked after each digit, which keeps the 64-bit sum far from overflow however long the text
    // is. 2147483648 still passes here because it is valid with a minus sign; the range test at
    // the end rejects it without one.
    if (v > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (t[0] == '-') v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(v);
}

}  // namespace

uint32_t trend_series_color(size_t index) { return trend_series_palette[index % trend_series_palette.size()]; }

TrendState trend_state_from_series(const Json* value, uint64_t capacity) {
  TrendState state;
  // Set before any early return, so even an empty state carries a usable capacity of at least 2.
  state.capacity = std::max<uint64_t>(capacity, 2);
  Json parsed;
  const Json* list = value;
  if (value && value->is_string()) {
    const std::string_view t = vesk_pal::trim(value->get_ref<const std::string&>());
    if (!t.starts_with("[")) return state;
    // Parsing with exceptions turned off yields a discarded value on bad input. That is not an
    // array, so the check below returns the empty state.
    parsed = Json::parse(t.begin(), t.end(), nullptr, false);
    list = &parsed;
  }
  if (!list || !list->is_array()) return state;
  size_t created = 0;
  for (const Json& e : *list) {
    if (!e.is_object()) continue;
    TrendSeries s;
    s.name = field_text(e, "name");
    // Samples are added by name, so names must be present and unique. The first entry with a name
    // wins and later ones are dropped; the comparison is case-sensitive.
    if (s.name.empty() || std::any_of(state.series.begin(), state.series.end(),
                                      [&](const TrendSeries& o) { return o.name == s.name; }))
      continue;
    // The counter moves only for accepted entries, so skipped ones leave no hole in the palette. A
    // series with a colour of its own still uses up its place.
    s.color = trend_series_color(created++);
    if (auto c = vesk_render::parse_color(Json(field_text(e, "color")))) s.color = *c;
    s.unit = field_text(e, "unit");
    s.source = field_text(e, "source");
    // A negative count makes trend_format_number choose the decimals by scale.
    s.decimals = parse_i32(field_text(e, "decimals")).value_or(-1);
    s.min = detail::parse_f64(field_text(e, "min"));
    s.max = detail::parse_f64(field_text(e, "max"));
    // Visible unless the field says false, whereas fill further down is off unless the field says
    // true.
    s.visible = !vesk_pal::ascii_iequals(field_text(e, "visible"), "false");
    const std::string style = vesk_pal::ascii_lower(field_text(e, "style"));
    // Unknown and missing styles fall back to a line.
    s.style = style == "step" || style == "points" ? style : "line";
    if (auto w = detail::parse_f64(field_text(e, "width")))
      s.width = std::max(static_cast<float>(*w), 0.5f);
    s.fill = vesk_pal::ascii_iequals(field_text(e, "fill"), "true");
    state.series.push_back(std::move(s));
  }
  return state;
}

// Appends to the series with exactly this name and reports false if there is none. A sample
// without a value is stored too and marks a gap.
bool trend_add_sample(TrendState& state, std::string_view name, double time, std::optional<double> value) {
  auto it = std::find_if(state.series.begin(), state.series.end(), [&](const TrendSeries& s) { return s.name == name; });
  if (it == state.series.end()) return false;
  // A late time is raised to that of the last sample, since the binary searches in this code need
  // ascending times. After a sample at 100, one stamped 98 is stored at 100.
  if (!it->samples.empty()) time = std::max(time, it->samples.back().time);
  // The oldest samples leave first once the capacity is passed.
  it->samples.push_back({time, value});
  while (it->samples.size() > state.capacity) it->samples.pop_front();
  return true;
}

// Returns the part of the history that lies strictly before the first live sample, so joining the
// two gives no overlap. History at 1 to 5 with live samples from 4 on gives 1, 2 and 3. Without
// live samples the whole history counts. The pointers look into s.history and end with any change
// to it.
std::pair<const TrendSample*, const TrendSample*> trend_history_prefix(const TrendSeries& s) {
  const TrendSample* b = s.history.data();
  const TrendSample* e = b + s.history.size();
  if (s.samples.empty()) return {b, e};
  const double first = s.samples.front().time;
  return {b, std::lower_bound(b, e, first, [](const TrendSample& x, double t) { return x.time < t; })};
}

std::pair<double, double> trend_time_window(const TrendState& state, std::string_view mode, double time_span,
                                            double now) {
  // A zoom replaces the configured span in each mode.
  const double span = state.zoom_span.value_or(time_span);
  double end = now;
  // A fixed end, set by a pause for instance, wins over the mode and over now.
  if (state.view_end) {
    end = *state.view_end;
  } else if (mode == "static") {
    double first = std::numeric_limits<double>::infinity(), last = -first;
    bool any = false;
    for (const TrendSeries& s : state.series) {
      const auto [hb, he] = trend_history_prefix(s);
      // The history prefix is older than the live samples, so its first entry is the earliest time
      // if there is one. For the latest time below the order is reversed, and live samples come
      // first.
      if (hb != he) first = std::min(first, hb->time), any = true;
      else if (!s.samples.empty()) first = std::min(first, s.samples.front().time), any = true;
      if (!s.samples.empty()) last = std::max(last, s.samples.back().time);
      else if (!s.history.empty()) last = std::max(last, s.history.back().time);
    }
    // Static mode shows exactly the range of the data. With a zoom, or when all data share one
    // instant, the window instead ends at the last sample and takes its width from the span.
    if (any && last > first && !state.zoom_span) return {first, last};
    if (any) end = last;
  }
  // The window is at least 1 wide, which keeps it from being empty for a zero or negative span.
  return {end - std::max(span, 1.0), end};
}

// Freezes the view at the end it has right now. A second call changes nothing, so the first pause
// keeps its position while new samples arrive.
void trend_pause(TrendState& state, std::string_view mode, double span, double now) {
  if (state.view_end) return;
  state.view_end = trend_time_window(state, mode, span, now).second;
}

// Returns to the live view by undoing pause, zoom and drag together. The loaded history is dropped
// as well; the live samples stay.
void trend_resume(TrendState& state) {
  state.view_end.reset();
  state.zoom_span.reset();
  state.history_from.reset();
  state.dragging = false;
  for (TrendSeries& s : state.series) s.history.clear();
}

std::vector<TrendSample> trend_series_window_samples(const TrendSeries& s, double start, double end) {
  std::vector<TrendSample> out;
  trend_for_each_window_sample(s, start, end, [&](const TrendSample& x) { out.push_back(x); });
  return out;
}

namespace {

// The last sample at or before t, in memory and else in the history prefix.
template <class Accept>
std::optional<TrendSample> last_at_or_before(const TrendSeries& s, double t, Accept accept) {
  // upper_bound finds the first sample after t, so the one before it is the newest at or before t.
  // From there the loop steps back until accept agrees, and the history is tried only after the
  // live samples are used up.
  auto up = std::upper_bound(s.samples.begin(), s.samples.end(), t,
                             [](double v, const TrendSample& x) { return v < x.time; });
  while (up != s.samples.begin()) {
    --up;
    if (accept(*up)) return *up;
  }
  const auto [hb, he] = trend_history_prefix(s);
  const TrendSample* h = std::upper_bound(hb, he, t, [](double v, const TrendSample& x) { return v < x.time; });
  while (h != hb) {
    --h;
    if (accept(*h)) return *h;
  }
  return std::nullopt;
}

}  // namespace

std::optional<TrendSample> trend_latest_value(const TrendSeries& s, double start, double end) {
  // Gaps are skipped, so this is the newest real value up to end. It may lie before the window,
  // which the next test turns into none.
  auto last = last_at_or_before(s, end, [](const TrendSample& x) { return x.value.has_value(); });
  if (!last || last->time < start) return std::nullopt;
  return last;
}

std::optional<TrendSample> trend_value_at(const TrendSeries& s, double t) {
  // Gaps are accepted here, so a sample without a value tells the caller that the series was
  // interrupted at t, instead of an older value being shown.
  return last_at_or_before(s, t, [](const TrendSample&) { return true; });
}

double trend_nice_step(double x) {
  if (!(x > 0) || !std::isfinite(x)) return 1;
  const double m = std::pow(10.0, std::floor(std::log10(x)));
  const double f = x / m;
  return m * (f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10);
}

std::pair<double, double> trend_padded_range(double lo, double hi) {
  // A flat range is opened by 1 on each side, as it would otherwise have no height to draw on.
  if (hi - lo < 1e-9) lo -= 1, hi += 1;
  const double pad = 0.08 * (hi - lo);
  // Padding does not push a non-negative range below zero. From 5 to 100 the pad is 7.6, so the
  // lower end becomes 0 and the upper 107.6. The next line mirrors this for ranges that end at or
  // below zero.
  lo = (lo >= 0 && lo < pad) ? 0 : lo - pad;
  hi = (hi <= 0 && 0 < hi + pad) ? 0 : hi + pad;
  return {lo, hi};
}

TrendExtent trend_window_extent(const TrendSeries& s, double start, double end) {
  TrendExtent e;
  trend_for_each_window_run(s, start, end, [&](auto it, auto last) {
    double lo = e.lo, hi = e.hi;  // kept local: the loop runs over every sample in the window
    // Gaps, non-finite values and samples later than end do not count. If nothing counts, the
    // extent keeps its initial bounds.
    for (; it != last; ++it)
      if (it->time <= end && it->value && std::isfinite(*it->value)) lo = std::min(lo, *it->value), hi = std::max(hi, *it->value);
    e.lo = lo, e.hi = hi;
  });
  return e;
}

TrendRange trend_value_range(const TrendState& state, const std::vector<size_t>& series,
                             const std::vector<TrendLimit>& limits, double start, double end, double h) {
  // Indexed like state.series, so the overload below can use the same indexes; entries of series
  // that are not listed stay at their default and are not read.
  std::vector<TrendExtent> extents(state.series.size());
  for (size_t i : series) extents[i] = trend_window_extent(state.series[i], start, end);
  return trend_value_range(state, series, limits, extents, h);
}

TrendRange trend_value_range(const TrendState& state, const std::vector<size_t>& series,
                             const std::vector<TrendLimit>& limits, const std::vector<TrendExtent>& extents, double h) {
  // Aims at one tick per 38 units of height, and at least two: a height of 190 gives 5.
  const double ticks = std::max(std::floor(h / 38), 2.0);
  for (size_t i : series) {
    const TrendSeries& s = state.series[i];
    // The first listed series with a valid pair of bounds fixes the axis exactly, without padding
    // or rounding. Data, limits and the remaining series then have no influence.
    if (s.min && s.max && *s.min < *s.max) return {*s.min, *s.max, trend_nice_step((*s.max - *s.min) / ticks)};
  }
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  auto take = [&](double v) {
    // Infinite or NaN bounds are ignored, so they cannot stretch the axis.
    if (!std::isfinite(v)) return;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  for (size_t i : series) {
    const TrendSeries& s = state.series[i];
    take(extents[i].lo), take(extents[i].hi);
    if (s.min) take(*s.min);
    if (s.max) take(*s.max);
    // A limit without a series name applies to each listed series; otherwise the name is compared
    // without regard to ASCII case.
    for (const TrendLimit& l : limits)
      if (l.series.empty() || vesk_pal::ascii_iequals(l.series, s.name)) take(l.value);
  }
  // No finite value at all falls back to 0 to 100.
  if (lo > hi) lo = 0, hi = 100;
  std::tie(lo, hi) = trend_padded_range(lo, hi);
  double step = trend_nice_step((hi - lo) / ticks);
  // Rounding out to whole steps can leave much of the axis empty, so a finer step is tried while
  // the rounded range exceeds 1.3 times the padded one. The refinement stops when it would need
  // more than one step per 18 of height. For 0 to 108 at height 190 the step starts at 50 and
  // would reach 150; 20 is tried next and gives 0 to 120.
  for (int pass = 0; pass < 9; ++pass) {
    const double a = std::floor(lo / step), b = std::ceil(hi / step);
    if ((b - a) * step <= 1.3 * (hi - lo) || pass == 8) break;
    const double finer = trend_nice_step(0.4 * step);
    if (std::ceil(hi / finer) - std::floor(lo / finer) > std::max(std::floor(h / 18), 2.0)) break;
    step = finer;
  }
  return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

std::string trend_format_number(double value, int32_t decimals, double scale) {
  if (decimals < 0) {
    // The decimals follow the size of scale and not of the value, so numbers formatted with one
    // scale get the same count.
    const double a = std::fabs(scale);
    decimals = a >= 1000 ? 0 : a >= 10 ? 1 : a >= 1 ? 2 : 3;
  }
  decimals = std::min(decimals, 20);
  // A value that would round to zero is set to 0, which avoids "-0.00" for -0.004 with two
  // decimals.
  if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0;
  // The largest double has 309 digits before the point; with sign, point, 20 decimals and the
  // terminator it still fits.
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

std::string trend_format_time(double time, double offset, int kind) {
  const double local = std::floor(time + offset);
  if (!std::isfinite(local)) return "";
  // The clamp keeps the cast within 64 bits and leaves room for the arithmetic that follows.
  int64_t secs = static_cast<int64_t>(std::clamp(local, -1e15, 1e15));
  // Division rounded down, also before 1970: second -1 belongs to day -1 with 86399 seconds left,
  // which is 23:59:59.
  int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
  int64_t rem = secs - days * 86400;
  // Days since 1970-01-01 to a proleptic Gregorian date.
  int64_t z = days + 719468;
  // The calendar repeats every 400 years, which are 146097 days. Counting starts on 1 March of
  // year 0, and subtracting 146096 first makes the division round down for negative days.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  // The day of a year that begins in March, so a leap day comes last and does not shift the months
  // before it. For 1970-01-01 the year of the era is 369 and this day is 306.
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month 0 is March. Day 306 gives month 10 and day 1, which the next lines turn into 1 January.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year:
  // 1969 becomes 1970.
  if (m <= 2) ++y;
  const int64_t hh = rem / 3600, mm = rem / 60 % 60, ss = rem % 60;
  char buf[160];
  switch (kind) {
    case 0: std::snprintf(buf, sizeof buf, "%02lld-%02lld", (long long)m, (long long)d); break;
    case 1: std::snprintf(buf, sizeof buf, "%02lld-%02lld %02lld:%02lld", (long long)m, (long long)d, (long long)hh, (long long)mm); break;
    case 2: std::snprintf(buf, sizeof buf, "%02lld:%02lld", (long long)hh, (long long)mm); break;
    case 3: std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", (long long)hh, (long long)mm, (long long)ss); break;
    default:
      std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", (long long)y, (long long)m,
                    (long long)d, (long long)hh, (long long)mm, (long long)ss);
  }
  return buf;
}

// Seconds east of UTC in the local time zone, in the form trend_format_time takes as its offset.
// It depends on the given moment, since daylight saving changes it during the year. Non-finite
// times and a failed lookup give 0.
double trend_local_offset(double time) {
  if (!std::isfinite(time)) return 0;
  const std::time_t t = static_cast<std::time_t>(std::clamp(time, -1e15, 1e15));
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return static_cast<double>(tm.tm_gmtoff);
}

}  // namespace vesk_ui
