// The Trend chart: header with title, legend and status chip; value axes grouped by unit
// (shared, left and right, or lanes); the time axis on whole local multiples; dashed limit
// lines; series decimated to at most five points per pixel column; end dots and value chips;
// the hover readout. The drawing leaves a TrendDrawRecord that input and snapshots read.
#include <algorithm>
#include <cmath>

#include "plant_util.h"
#include "util.h"
#include "vesk-pal/text.h"
#include "vesk-ui/helpers.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

using namespace plant;

TrendState* trend_state_get_or_create(FormState& form, std::string_view name) {
  auto path = find_control_path(form, name);
  if (!path || path->empty()) return nullptr;
  const ControlNode& n = control_at_path(form, *path);
  if (n.type_name != "Trend") return nullptr;
  if (auto it = form.trend_states.find(n.name); it != form.trend_states.end()) return &it->second;
  const Catalog& catalog = Catalog::builtin();
  const double cap = prop_number(n, catalog, "capacity");
  const uint64_t capacity = !(cap > 0) ? 0 : cap >= 1.8e19 ? UINT64_MAX : static_cast<uint64_t>(cap);
  TrendState state = trend_state_from_series(prop_resolved(n, catalog, "series"), capacity);
  if (trend_mode_text(n) == "history") state.view_end = form.trend_now.value_or(unix_time_secs_f64());
  return &form.trend_states.insert_or_assign(n.name, std::move(state)).first->second;
}

std::string trend_mode_text(const ControlNode& node) { return trend_mode(node.props); }

namespace {


float text_width(DrawContext& ctx, std::string_view text, float size) {
  return vesk_text::text_buffer_width(ui_text(ctx, text, size));
}
// Left edge at x, the line box centred on y.
void text_at(DrawContext& ctx, std::string_view text, float size, float x, float y, ArgbColor color) {
  if (text.empty()) return;
  ctx.draw_text(ui_text(ctx, text, size), x, y - std::round(1.45f * size) / 2, color);
}

double to_x(const TrendDrawRecord& r, double t) {
  return r.plot_left + (t - r.start) / std::max(r.end - r.start, 1e-6) * r.plot_width;
}
double to_y(const TrendGroup& g, double v) { return g.y + g.height - (v - g.lo) / (g.hi - g.lo) * g.height; }

bool limit_applies(const TrendLimit& l, const TrendSeries& s, bool lanes, bool right_group) {
  if (!l.series.empty()) return vesk_pal::ascii_iequals(l.series, s.name);
  return lanes || !right_group;
}

// One pixel column of a series: the first, lowest, highest and last value of its samples there.
struct RawColumn {
  double column, first, lo, hi, last;
  bool starts;  // the first column of the window or after a gap
};
// The same placed in the plot: x of the column's centre and the values' y.
struct Column {
  float x, first, lo, hi, last;
  bool starts;
};

// The first position from `first` on where `later` holds, `later` being false up to some point and
// true from there: steps forward in growing strides, then halves the last stride.
template <class It, class Later>
It first_later(It first, It last, Later later) {
  typename std::iterator_traits<It>::difference_type n = last - first, stride = 1;
  while (stride <= n && !later(first[stride - 1])) first += stride, n -= stride, stride *= 2;
  return std::partition_point(first, first + std::min(stride - 1, n), [&](const auto& x) { return !later(x); });
}

// The series' samples in the window as pixel columns of the record's plot, into `out`, and the
// window's extent (the samples up to end) on the same walk. A sample without a finite value is a gap:
// the line breaks there. Samples are in time order, so a column's samples are found by a search for
// the first sample of a later column, and only their values are compared.
TrendExtent decimate(const TrendSeries& series, const TrendDrawRecord& r, std::vector<RawColumn>& out, bool& any) {
  out.clear();
  TrendExtent extent;
  auto column_of = [&](double t) { return std::floor(std::clamp(to_x(r, t), -1e6, 1e6)); };
  bool open = false, starts = true, counted = true;
  RawColumn c{};
  auto fold = [&] {
    if (open && counted) extent.lo = std::min(extent.lo, c.lo), extent.hi = std::max(extent.hi, c.hi);
  };
  auto flush = [&] {
    fold();
    if (open) out.push_back(c), starts = false;
    open = false;
  };
  // Takes the samples of [it, end), a column at a time.
  auto walk = [&](auto it, auto end) {
    while (it != end) {
      if (!it->value || !std::isfinite(*it->value)) {
        flush();
        starts = true;
        ++it;
        continue;
      }
      const double column = column_of(it->time), v = *it->value;
      if (open && column == c.column) {
        c.lo = std::min(c.lo, v), c.hi = std::max(c.hi, v), c.last = v;
      } else {
        flush();
        open = true;
        c = {column, v, v, v, v, starts};
      }
      const auto stop = first_later(++it, end, [&](const TrendSample& x) { return column_of(x.time) > column; });
      double lo = c.lo, hi = c.hi, last = c.last;  // kept local: the loop runs over every sample in the window
      for (; it != stop && it->value && std::isfinite(*it->value); ++it)
        lo = std::min(lo, *it->value), hi = std::max(hi, *it->value), last = *it->value;
      c.lo = lo, c.hi = hi, c.last = last;
    }
  };
  trend_for_each_window_run(series, r.start, r.end, [&](auto first, auto end) {
    any = true;
    // Only a run's last sample can lie beyond end: it is drawn but left out of the extent.
    const auto beyond = end - 1;
    if (!(beyond->time > r.end)) return walk(first, end);
    walk(first, beyond);
    fold();
    counted = false;
    walk(beyond, end);
  });
  flush();
  return extent;
}

// The columns placed against a group's value axis.
void place(const std::vector<RawColumn>& raw, const TrendGroup& g, std::vector<Column>& out) {
  out.clear();
  auto y = [&](double v) { return static_cast<float>(to_y(g, v)); };
  for (const RawColumn& c : raw) {
    const float a = y(c.lo), b = y(c.hi);
    out.push_back({static_cast<float>(c.column) + 0.5f, y(c.first), std::min(a, b), std::max(a, b), y(c.last), c.starts});
  }
}

// The points of a run of columns as a polyline: per column its first, lowest, highest and last y
// (a step adds the level of the column before), at most five per column.
void column_points(const Column* b, const Column* e, bool step, std::vector<vesk_render::Point>& out) {
  out.clear();
  for (const Column* c = b; c != e; ++c) {
    if (step && c != b) out.push_back({c->x, c[-1].last});
    out.push_back({c->x, c->first});
    if (c->lo != c->hi) out.push_back({c->x, c->lo}), out.push_back({c->x, c->hi});
    out.push_back({c->x, c->last});
  }
}

// Calls `run` with each run of columns between gaps.
template <class Run>
void for_each_run(const std::vector<Column>& columns, Run run) {
  for (size_t i = 0; i < columns.size();) {
    size_t j = i + 1;
    while (j < columns.size() && !columns[j].starts) ++j;
    run(columns.data() + i, columns.data() + j);
    i = j;
  }
}

// A run holds several samples in some column.
bool dense_run(const Column* first, const Column* end) {
  return std::any_of(first, end, [](const Column& c) { return c.lo != c.hi; });
}

// The span of a column: its lowest to highest y, for a step reaching the level of the column before.
std::pair<float, float> column_span(const Column* c, const Column* first, bool step) {
  if (!step || c == first) return {c->lo, c->hi};
  return {std::min(c->lo, c[-1].last), std::max(c->hi, c[-1].last)};
}

// Whether a span of a dense run is drawn as a filled box rather than stroked: when it is tall, where
// overlapping strokes cost the most and the square ends show the least.
bool boxed(float lo, float hi, float width) { return width >= 1 && hi - lo >= 8; }

// How a column of a dense run is drawn: its span, as a filled box or stroked, and whether the
// piece from the column before is left out because the two columns' bands cover it.
struct Span {
  float lo, hi;
  bool boxed, joined;
};

// The line of a series for strokes up to `widest`, round capped and joined, and the spans drawn
// with it. What a stroke of the column polyline covers is the union of a round-ended band around
// each of its pieces. In a run where columns hold several samples the pieces run up and down each
// column more than once, and a rasterizer pays for every overlapping edge; such a run is drawn
// instead with each column's span once (tall ones as boxes, span_boxes) and only those connecting
// pieces that the bands of the columns on both sides do not cover. A run of single samples stays
// the plain polyline.
std::optional<vesk_render::Path> series_line(const std::vector<Column>& columns, bool step, float width, float widest,
                                             std::vector<vesk_render::Point>& scratch, std::vector<Span>& spans) {
  vesk_render::PathBuilder b;
  const float r = widest / 2;
  spans.clear();
  for_each_run(columns, [&](const Column* first, const Column* end) {
    const size_t base = spans.size();
    for (const Column* c = first; c != end; ++c) {
      const auto [lo, hi] = column_span(c, first, step);
      spans.push_back({lo, hi, false, false});
    }
    if (!dense_run(first, end)) {
      column_points(first, end, step, scratch);
      b.move_to(scratch[0].x, scratch[0].y);
      for (size_t i = 1; i < scratch.size(); ++i) b.line_to(scratch[i].x, scratch[i].y);
      return;
    }
    Span* span = spans.data() + base;
    auto piece_of = [&](const Column* c) {
      return std::pair{vesk_render::Point{c[-1].x, c[-1].last}, vesk_render::Point{c->x, step ? c[-1].last : c->first}};
    };
    for (const Column* c = first; c != end; ++c) span[c - first].boxed = boxed(span[c - first].lo, span[c - first].hi, width);
    // A piece between neighbouring columns lies within their bands when the bands are at least a
    // column wide and each reaches a half width past the piece's ends: a stroked span must hold the
    // piece with that margin; a box, reaching that far past its span, only the piece's ends, and
    // grows by up to a pixel to take them in.
    for (const Column* c = first + 1; c < end; ++c) {
      Span &p = span[c - first - 1], &q = span[c - first];
      const auto [from, to] = piece_of(c);
      const float top = std::min(from.y, to.y), bottom = std::max(from.y, to.y);
      auto holds = [&](const Span& s) {
        return s.boxed ? s.lo - 1 <= top && bottom <= s.hi + 1 : s.lo <= top - r && bottom + r <= s.hi;
      };
      q.joined = width >= 1 && c->x - c[-1].x == 1 && holds(p) && holds(q);
      if (!q.joined) continue;
      for (Span* s : {&p, &q})
        if (s->boxed) s->lo = std::min(s->lo, top), s->hi = std::max(s->hi, bottom);
    }
    std::optional<vesk_render::Point> at;
    auto piece = [&](vesk_render::Point p, vesk_render::Point q) {
      if (!at || at->x != p.x || at->y != p.y) b.move_to(p.x, p.y);
      b.line_to(q.x, q.y);
      at = q;
    };
    for (const Column* c = first; c != end; ++c) {
      const Span& q = span[c - first];
      if (c != first && !q.joined) {
        const auto [from, to] = piece_of(c);
        piece(from, to);
      }
      if (q.boxed) continue;
      if (at && at->x == c->x && at->y == q.hi) piece({c->x, q.hi}, {c->x, q.lo});
      else if (q.lo != q.hi || !at || at->x != c->x || at->y != q.lo) piece({c->x, q.lo}, {c->x, q.hi});
    }
  });
  return b.finish();
}

// The boxed spans, a line width wide and reaching half a width past the span's ends, to be filled
// together (one union, so overlaps do not darken the edges).
std::optional<vesk_render::Path> span_boxes(const std::vector<Column>& columns, const std::vector<Span>& spans,
                                            float width) {
  vesk_render::PathBuilder b;
  const float r = width / 2;
  for (size_t i = 0; i < columns.size(); ++i)
    if (spans[i].boxed)
      vesk_render::path_builder_push_rect(b, {columns[i].x - r, spans[i].lo - r, columns[i].x + r, spans[i].hi + r});
  return b.finish();
}

void draw_series(DrawContext& ctx, const std::optional<vesk_render::Path>& line, const std::vector<Column>& columns,
                 const std::vector<Span>& spans, const TrendSeries& s, const TrendGroup& g, ArgbColor color,
                 float width, float dot, std::vector<vesk_render::Point>& scratch) {
  if (s.fill)
    for_each_run(columns, [&](const Column* first, const Column* end) {
      column_points(first, end, s.style == "step", scratch);
      vesk_render::PathBuilder f;
      f.move_to(scratch.front().x, g.y + g.height);
      for (const auto& p : scratch) f.line_to(p.x, p.y);
      f.line_to(scratch.back().x, g.y + g.height);
      f.close();
      if (auto area = f.finish()) {
        auto p = fill_paint(color);
        p.opacity = 0.1f;
        ctx.draw_path(*area, p);
      }
    });
  if (s.style == "points") {
    for_each_run(columns, [&](const Column* first, const Column* end) {
      column_points(first, end, false, scratch);
      for (const auto& p : scratch) disc(ctx, p.x, p.y, dot, color);
    });
    return;
  }
  if (auto boxes = span_boxes(columns, spans, width)) ctx.draw_path(*boxes, fill_paint(color));
  if (!line) return;
  auto p = stroke_paint(color, width);
  p.line_cap = 1;
  p.line_join = 1;
  ctx.draw_path(*line, p);
}

}  // namespace

std::optional<TrendDrawRecord> draw_trend(DrawContext& ctx, const ChildRect& box, const TrendState& state,
                                          const TrendView& v, double now, double offset) {
  const float left = box.left, top = box.top, right = box.left + box.width, bottom = box.top + box.height;
  TrendDrawRecord rec;
  std::tie(rec.start, rec.end) = trend_time_window(state, v.mode, v.time_span, now);
  rec.now = now;
  const double span = std::max(rec.end - rec.start, 1e-6);
  // 1. Header. The title and legend texts are dark for the light card; on a dark background
  // colour of the user's, the chart's own or the form's showing through it, they would all but
  // vanish, and take light shades instead.
  const std::optional<ArgbColor> behind = v.background && (*v.background >> 24) != 0 ? v.background : v.backdrop;
  const bool dark = behind && (*behind >> 24) != 0 && [&] {
    const ArgbColor c = *behind;
    return 0.2126 * ((c >> 16) & 0xFF) + 0.7152 * ((c >> 8) & 0xFF) + 0.0722 * (c & 0xFF) < 0.4 * 255;
  }();
  float x = left + 8;
  if (!v.title.empty()) {
    text_at(ctx, v.title, 13, x, top + 18, dark ? 0xFFF1F5F9 : 0xFF1B1F24);
    if (v.show_legend) x += text_width(ctx, v.title, 13) + 18;
  }
  if (v.show_legend)
    for (const TrendSeries& s : state.series) {
      const std::string label = s.unit.empty() ? s.name : s.name + " " + s.unit;
      const float w = text_width(ctx, label, 12) + 16;
      if (right - 78 < x + w) break;
      auto dot = fill_paint(s.color);
      dot.opacity = s.visible ? 1 : 0.3f;
      ctx.draw_circle(x + 3.5f, top + 18, 3.5f, dot);
      text_at(ctx, label, 12, x + 11, top + 18, s.visible ? (dark ? 0xFFCBD5E1 : 0xFF5B6370) : 0xFF8A93A0);
      rec.legend.push_back({x - 2, top + 6, w + 2, 24, s.name});
      x += w + 10;
    }
  if (!v.design) {
    const char* text = v.mode == "history" ? "历史" : state.view_end ? "‖ 已暂停" : "● 实时";
    const ArgbColor fg = v.mode == "history" ? 0xFF2F6FEB : state.view_end ? 0xFFB7791F : 0xFF17A673;
    const ArgbColor bg = v.mode == "history" ? 0xFFE8EEFB : state.view_end ? 0xFFFDF3E1 : 0xFFE8F5EE;
    const float w = text_width(ctx, text, 11) + 14;
    rec.chip_drawn = true;
    rec.chip_x = right - 8 - w, rec.chip_y = top + 9, rec.chip_width = w;
    rrect_fill(ctx, rec.chip_x, rec.chip_y, rec.chip_x + w, rec.chip_y + 18, 8, bg);
    text_at(ctx, text, 11, rec.chip_x + 7, top + 18, fg);
  }
  // 2-3. Frame and groups.
  const float plot_top = top + 32, plot_bottom = v.show_axes ? bottom - 26 : bottom - 6;
  std::vector<std::string> units;
  for (const TrendSeries& s : state.series)
    if (s.visible && std::find(units.begin(), units.end(), s.unit) == units.end()) units.push_back(s.unit);
  rec.lanes = v.layout == "lanes" || (v.layout != "shared" && units.size() > 2);
  std::vector<TrendGroup>& groups = rec.groups;
  if (v.layout == "shared" && units.size() > 2) {
    TrendGroup g;
    for (size_t i = 0; i < state.series.size(); ++i)
      if (state.series[i].visible) g.series.push_back(i);
    groups.push_back(g);
  } else {
    for (const std::string& u : units) {
      TrendGroup g;
      g.unit = u;
      for (size_t i = 0; i < state.series.size(); ++i)
        if (state.series[i].visible && state.series[i].unit == u) g.series.push_back(i);
      groups.push_back(g);
    }
  }
  // 4. One walk per series gives both its extent for the value axis and its columns, placed in the
  // plot the last drawing had; when this drawing's plot turns out different they are taken again.
  thread_local std::vector<std::vector<RawColumn>> raw;
  thread_local std::vector<TrendExtent> extents;
  raw.resize(state.series.size());
  extents.assign(state.series.size(), {});
  TrendDrawRecord guess = rec;
  const bool guessed = state.last_layout && state.last_layout->plot_width > 0;
  if (guessed) guess.plot_left = state.last_layout->plot_left, guess.plot_width = state.last_layout->plot_width;
  bool any = false;
  for (const TrendGroup& g : groups)
    for (size_t i : g.series)
      extents[i] = guessed ? decimate(state.series[i], guess, raw[i], any)
                           : trend_window_extent(state.series[i], rec.start, rec.end);
  const float n = static_cast<float>(groups.size());
  const float lane = rec.lanes && n > 0 ? (plot_bottom - plot_top - (n - 1) * 10) / n : 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    TrendGroup& g = groups[i];
    g.x = left + 8, g.width = right - 8 - (left + 8);
    if (rec.lanes) {
      g.y = plot_top + static_cast<float>(i) * (lane + 10), g.height = lane;
    } else {
      g.y = plot_top, g.height = plot_bottom - plot_top;
      g.right_axis = i == 1;
    }
    const TrendRange range = trend_value_range(state, g.series, v.limits, extents, g.height);
    g.lo = range.lo, g.hi = range.hi, g.step = range.step;
  }
  // 5. Axis widths.
  float left_w = 0, right_w = 0;
  auto ticks = [](const TrendGroup& g, auto&& f) {
    for (int m = 0; m < 400; ++m) {
      const double t = g.lo + m * g.step;
      if (t > g.hi + g.step / 2) break;
      f(t);
    }
  };
  if (v.show_axes)
    for (const TrendGroup& g : groups) {
      float w = g.unit.empty() ? 0 : text_width(ctx, g.unit, 11);
      ticks(g, [&](double t) { w = std::max(w, text_width(ctx, trend_format_number(t, -1, g.step * 10), 11)); });
      (g.right_axis ? right_w : left_w) = std::max(g.right_axis ? right_w : left_w, w + 8);
    }
  const float plot_left = left + 8 + left_w, plot_right = right - 8 - right_w - 4;
  const float plot_width = plot_right - plot_left;
  if (plot_width < 20) return std::nullopt;
  rec.plot_left = plot_left, rec.plot_top = plot_top, rec.plot_width = plot_width;
  rec.plot_height = plot_bottom - plot_top;
  for (TrendGroup& g : groups) g.x = plot_left, g.width = plot_width;
  // 6. Value grid and labels.
  for (const TrendGroup& g : groups) {
    const ArgbColor unit_color = g.series.empty() ? 0xFF8A93A3 : state.series[g.series[0]].color;
    ticks(g, [&](double t) {
      const float y = static_cast<float>(to_y(g, t));
      if (v.show_grid && !(g.right_axis && !rec.lanes))
        ctx.fill_rect({plot_left, std::round(y), plot_right, std::round(y) + 1}, 0xFFEDEFF3);
      if (!v.show_axes) return;
      const bool last = t + g.step > g.hi + g.step / 2;
      const bool unit = !rec.lanes && last && !g.unit.empty();
      const std::string label = unit ? g.unit : trend_format_number(t, -1, g.step * 10);
      const ArgbColor color = unit ? unit_color : 0xFF8A93A3;
      const float lx = g.right_axis ? plot_right + 6 : plot_left - 6 - text_width(ctx, label, 11);
      // Stacked lanes are only 10 apart: a label at a lane's edge stays inside its lane, or
      // it would cover the neighbouring lane's edge label.
      const float half = std::round(1.45f * 11) / 2;
      const float ly = rec.lanes && g.height >= 2 * half ? std::clamp(y, g.y + half, g.y + g.height - half) : y;
      text_at(ctx, label, 11, lx, ly, color);
    });
    if (v.show_axes && rec.lanes && !g.unit.empty()) text_at(ctx, g.unit, 11, g.x + 4, g.y + 7, unit_color);
  }
  // 7. Time grid and labels.
  static constexpr double kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800,
                                      21600, 43200, 86400, 172800, 604800, 2592000};
  double every = 2592000;
  for (double s : kSteps)
    if (s >= 90 * span / plot_width) {
      every = s;
      break;
    }
  const int kind = every >= 86400 ? 0 : span >= 86400 ? 1 : every >= 60 ? 2 : 3;
  const double first = std::ceil((rec.start + offset) / every) * every - offset;
  for (int m = 0; m < 400; ++m) {
    const double t = first + m * every;
    if (t > rec.end) break;
    const float tx = static_cast<float>(to_x(rec, t));
    if (v.show_grid)
      for (const TrendGroup& g : groups) ctx.fill_rect({std::round(tx), g.y, std::round(tx) + 1, g.y + g.height}, 0xFFEDEFF3);
    if (v.show_axes && tx - 26 >= plot_left - 2 && tx + 26 <= plot_right + right_w) {
      const std::string label = trend_format_time(t, offset, kind);
      text_at(ctx, label, 11, tx - text_width(ctx, label, 11) / 2, plot_bottom + 11, 0xFF8A93A3);
    }
  }
  // 8. Limit lines.
  for (const TrendLimit& l : v.limits)
    for (const TrendGroup& g : groups) {
      if (std::none_of(g.series.begin(), g.series.end(),
                       [&](size_t i) { return limit_applies(l, state.series[i], rec.lanes, g.right_axis); }))
        continue;
      const float y = static_cast<float>(to_y(g, l.value));
      if (!(g.y <= y && y <= g.y + g.height)) continue;
      auto p = stroke_paint(l.color, 1);
      p.opacity = 0.7f;
      p.dash = std::vector<float>{5, 4};
      ctx.stroke_line(plot_left, std::round(y) + 0.5f, plot_left + plot_width, std::round(y) + 0.5f, p);
    }
  // 9. Series.
  thread_local std::vector<Column> columns;
  thread_local std::vector<vesk_render::Point> scratch;
  thread_local std::vector<Span> spans;
  const bool placed = guessed && guess.plot_left == rec.plot_left && guess.plot_width == rec.plot_width;
  for (const TrendGroup& g : groups)
    for (size_t i : g.series) {
      const TrendSeries& s = state.series[i];
      if (!placed) decimate(s, rec, raw[i], any);
      place(raw[i], g, columns);
      if (columns.empty()) continue;
      const bool limited = std::any_of(v.limits.begin(), v.limits.end(),
                                       [&](const TrendLimit& l) { return limit_applies(l, s, rec.lanes, g.right_axis); });
      spans.clear();
      const auto line = s.style == "points" ? std::nullopt
                                             : series_line(columns, s.style == "step", s.width,
                                                           limited ? s.width + 0.6f : s.width, scratch, spans);
      ctx.save();
      ctx.clip_rect({g.x, g.y, g.x + g.width, g.y + g.height}, true);
      draw_series(ctx, line, columns, spans, s, g, s.color, s.width, 1.8f, scratch);
      ctx.restore();
      for (const TrendLimit& l : v.limits) {
        if (!limit_applies(l, s, rec.lanes, g.right_axis)) continue;
        const float y = static_cast<float>(to_y(g, l.value));
        ctx.save();
        if (l.kind == "high") ctx.clip_rect({g.x, g.y, g.x + g.width, std::clamp(y, g.y, g.y + g.height)}, true);
        else ctx.clip_rect({g.x, std::clamp(y, g.y, g.y + g.height), g.x + g.width, g.y + g.height}, true);
        draw_series(ctx, line, columns, spans, s, g, l.color, s.width + 0.6f, 2, scratch);
        ctx.restore();
      }
    }
  // 10. Limit labels.
  for (const TrendLimit& l : v.limits)
    for (const TrendGroup& g : groups) {
      auto it = std::find_if(g.series.begin(), g.series.end(),
                             [&](size_t i) { return limit_applies(l, state.series[i], rec.lanes, g.right_axis); });
      if (it == g.series.end()) continue;
      const float y = static_cast<float>(to_y(g, l.value));
      if (!(g.y <= y && y <= g.y + g.height)) continue;
      const std::string text = l.name + " " + trend_format_number(l.value, state.series[*it].decimals, g.hi - g.lo);
      const float x0 = g.x + 4 + (rec.lanes ? 40 : 0), w = text_width(ctx, text, 10);
      rrect_fill(ctx, x0, y - 16, x0 + w + 8, y - 2, 3, 0xE6FFFFFF);
      text_at(ctx, text, 10, x0 + 4, y - 9, l.color);
    }
  // 11. No data.
  if (!any) {
    const std::string text = v.mode == "history" ? "这段时间没有记录" : "还没有数据：trend.add(\"名字\", 值)";
    text_at(ctx, text, 12, plot_left + (plot_width - text_width(ctx, text, 12)) / 2,
            plot_top + (plot_bottom - plot_top) / 2, 0xFF8A93A0);
  }
  // 12. End dots and value chips.
  struct Chip {
    float x, y;
    double value;
    const TrendSeries* s;
    const TrendGroup* g;
    float p = 0;
  };
  std::vector<Chip> chips;
  for (const TrendGroup& g : groups)
    for (size_t i : g.series)
      if (auto last = trend_latest_value(state.series[i], rec.start, rec.end)) {
        const float cx = static_cast<float>(to_x(rec, last->time)), cy = static_cast<float>(to_y(g, *last->value));
        disc(ctx, cx, cy, 3, state.series[i].color);
        chips.push_back({cx, cy, *last->value, &state.series[i], &g});
      }
  std::stable_sort(chips.begin(), chips.end(), [](const Chip& a, const Chip& b) { return std::isless(a.y, b.y); });
  for (size_t i = 0; i < chips.size(); ++i) chips[i].p = i ? std::max(chips[i].y, chips[i - 1].p + 18) : chips[i].y;
  for (size_t k = chips.size(); k-- > 0;) {
    chips[k].p = std::min(chips[k].p, chips[k].g->y + chips[k].g->height - 8);
    if (k + 1 < chips.size()) chips[k].p = std::min(chips[k].p, chips[k + 1].p - 18);
  }
  for (const Chip& c : chips) {
    std::string text = trend_format_number(c.value, c.s->decimals, c.g->hi - c.g->lo);
    if (!c.s->unit.empty()) text += " " + c.s->unit;
    const float w = text_width(ctx, text, 11) + 12, cx = plot_right - w - 2;
    rrect_fill(ctx, cx, c.p - 8, cx + w, c.p + 8, 8, with_alpha(c.s->color, 235));
    text_at(ctx, text, 11, cx + 6, c.p, 0xFFFFFFFF);
  }
  // 13. Hover readout.
  const TrendPointer& ptr = state.pointer;
  if (ptr.inside && !state.dragging && plot_left <= ptr.x && ptr.x <= plot_right && top <= ptr.y && ptr.y < bottom &&
      any) {
    const double tau = rec.start + (ptr.x - plot_left) / plot_width * span;
    auto hair = stroke_paint(0xFF9AA3B2, 1);
    hair.opacity = 0.8f;
    const float hx = std::round(ptr.x) + 0.5f;
    ctx.stroke_line(hx, plot_top, hx, plot_bottom, hair);
    rec.readout.push_back(trend_format_time(tau, offset, span > 86400 ? 4 : 3));
    std::vector<ArgbColor> colors;
    for (const TrendGroup& g : groups)
      for (size_t i : g.series) {
        const TrendSeries& s = state.series[i];
        auto at = trend_value_at(s, tau);
        if (!at) continue;
        std::string line = s.name + "  ";
        if (at->value) {
          line += trend_format_number(*at->value, s.decimals, g.hi - g.lo);
          if (!s.unit.empty()) line += " " + s.unit;
          const float y = static_cast<float>(to_y(g, *at->value));
          disc(ctx, ptr.x, y, 4, 0xFFFFFFFF);
          disc(ctx, ptr.x, y, 2.5f, s.color);
        } else {
          line += "—";
        }
        rec.readout.push_back(line);
        colors.push_back(s.color);
      }
    float widest = 0;
    for (const std::string& l : rec.readout) widest = std::max(widest, text_width(ctx, l, 12));
    const float L = 30 + widest;
    const float bx = right - 4 < ptr.x + 12 + L ? ptr.x - 12 - L : ptr.x + 12, by = plot_top + 6;
    const float bh = static_cast<float>(rec.readout.size()) * 17 + 10;
    rrect_fill(ctx, bx, by, bx + L, by + bh, 6, 0xF2FFFFFF);
    rrect_stroke(ctx, bx, by, bx + L, by + bh, 6, 1, 0xFFE3E6EB);
    for (size_t i = 0; i < rec.readout.size(); ++i) {
      const float cy = by + 5 + 17 * static_cast<float>(i) + 8.5f;
      if (i == 0) {
        text_at(ctx, rec.readout[0], 11, bx + 10, cy, 0xFF5B6370);
      } else {
        disc(ctx, bx + 13, cy, 3, colors[i - 1]);
        text_at(ctx, rec.readout[i], 12, bx + 21, cy, 0xFF1B1F24);
      }
    }
  }
  return rec;
}

TrendView trend_view_settings(const ControlNode& n, const Catalog& c, bool design) {
  TrendView v;
  v.title = prop_text(n, "title");
  v.mode = trend_mode_text(n);
  v.layout = detail::trim_lower(prop_text(n, "layout"));
  v.limits = trend_limits_from_value(prop_resolved(n, c, "limits"));
  v.background = prop_color(n, c, "color");
  v.time_span = std::max(static_cast<double>(prop_number(n, c, "time_span")), 1.0);
  if (std::isnan(v.time_span)) v.time_span = 1;
  v.show_legend = prop_bool(n, c, "show_legend");
  v.show_grid = prop_bool(n, c, "show_grid");
  v.show_axes = prop_bool(n, c, "show_axes");
  v.design = design;
  return v;
}

namespace {

// The designer's chart: each series a smooth wave over the span ending at the last whole minute.
TrendState trend_demonstration(const ControlNode& n, const Catalog& catalog, double span, double now) {
  TrendState state = trend_state_from_series(prop_resolved(n, catalog, "series"), 400);
  if (state.series.empty()) {
    state.series.resize(2);
    state.series[0].name = "A", state.series[0].color = 0xFF2F6FEB;
    state.series[1].name = "B", state.series[1].color = 0xFF17A673;
  }
  for (size_t i = 0; i < state.series.size(); ++i) {
    TrendSeries& s = state.series[i];
    const double di = static_cast<double>(i), lo = s.min.value_or(0), hi = s.max.value_or(100);
    for (int k = 0; k < 160; ++k) {
      const double dk = k;
      const double c = std::clamp(0.5 + 0.28 * std::sin(1.7 * di + dk / 13) + 0.12 * std::sin(di + dk / 4.1) +
                                      0.05 * std::sin(2 * di + 1.3 * dk),
                                  0.05, 0.95);
      s.samples.push_back({now - span + dk * span / 160, lo + (hi - lo) * c});
    }
  }
  return state;
}

void draw_trend_face(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const ControlNode& n = call.node;
  const Catalog& c = ctx.catalog;
  TrendView v = trend_view_settings(n, c, ctx.form.design_mode);
  v.backdrop = form_background_color(ctx.form, c);
  const ChildRect r{call.box.x, call.box.y, call.box.w, call.box.h};
  double now = ctx.form.trend_now.value_or(unix_time_secs_f64());
  TrendState demo;
  TrendState* state = nullptr;
  if (v.design) {
    now = std::floor(now / 60) * 60;
    demo = trend_demonstration(n, c, v.time_span, now);
    state = &demo;
  } else {
    state = trend_state_get_or_create(ctx.form, n.name);
    if (!state) return;
  }
  const double offset = ctx.form.trend_tz_offset.value_or(trend_local_offset(now));
  draw_trend_control(ctx, r, *state, v, now, offset);
}

constexpr KindFace kFaces[] = {{"Trend", &draw_trend_face}};

}  // namespace

std::span<const KindFace> chart_faces() { return kFaces; }

}  // namespace vesk_ui
