// The Trend control's frame: its display settings, the live state at run time or a synthetic
// preview in the designer, and the frame around the chart (background, clip). The chart itself
// plots into the frame once the trend chart is there; until then the plot stays empty.
#include <cmath>

#include "plant_util.h"
#include "util.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

using namespace plant;

namespace {

struct TrendViewSettings {
  std::string title, mode, layout;
  std::vector<TrendLimit> limits;
  std::optional<ArgbColor> background;
  double time_span = 600;
  bool show_legend = true, show_grid = true, show_axes = true, design = false;
};

// The chart inside the frame; it has nothing to plot with yet.
void draw_trend(DrawContext&, const ChildRect&, TrendState&, const TrendViewSettings&, double) {}

void trend_draw_frame(DrawContext& ctx, const ChildRect& r, TrendState& state, const TrendViewSettings& settings,
                      double now) {
  if (r.width < 40 || r.height < 30) return;
  if (settings.background && (*settings.background >> 24) != 0)
    rrect_fill(ctx, r.left, r.top, r.left + r.width, r.top + r.height, 6, *settings.background);
  ctx.save();
  ctx.clip_rect(detail::ltrb(r), true);
  draw_trend(ctx, r, state, settings, now);
  ctx.restore();
}

// A plausible chart for the designer: each series a smooth wave between 5 % and 95 % of its
// range over the time span ending at the last whole minute.
TrendState trend_preview(const ControlNode& n, const Catalog& catalog, double span, double end) {
  TrendState state;
  const Json* series = prop_resolved(n, catalog, "series");
  std::vector<std::pair<double, double>> ranges;
  if (series && series->is_array())
    for (const Json& s : *series) {
      TrendSeries out;
      out.name = s.is_object() ? json_member_text(s, "name") : json_value_text(s);
      state.series.push_back(std::move(out));
      double lo = 0, hi = 100;
      if (s.is_object()) {
        if (auto it = s.find("minimum"); it != s.end() && it->is_number()) lo = it->get<double>();
        if (auto it = s.find("maximum"); it != s.end() && it->is_number()) hi = it->get<double>();
      }
      ranges.push_back({lo, hi});
    }
  if (state.series.empty()) {
    for (const char* name : {"A", "B"}) {
      TrendSeries s;
      s.name = name;
      state.series.push_back(std::move(s));
      ranges.push_back({0, 100});
    }
  }
  const double start = end - span;
  for (size_t i = 0; i < state.series.size(); ++i) {
    const double di = static_cast<double>(i);
    const auto [lo, hi] = ranges[i];
    for (int k = 0; k < 160; ++k) {
      const double dk = k;
      double c = 0.5 + 0.28 * std::sin(1.7 * di + dk / 13) + 0.12 * std::sin(di + dk / 4.1) + 0.05 * std::sin(2 * di + 1.3 * dk);
      c = std::clamp(c, 0.05, 0.95);
      state.series[i].live.push_back({start + dk * span / 160, lo + (hi - lo) * c});
    }
  }
  return state;
}

void draw_trend_control(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const ControlNode& n = call.node;
  const Catalog& c = ctx.catalog;
  TrendViewSettings s;
  s.title = prop_text(n, "title");
  s.mode = trend_mode(n.props);
  s.layout = detail::trim_lower(prop_text(n, "layout"));
  s.limits = trend_limits_from_value(prop_resolved(n, c, "limits"));
  s.background = prop_color(n, c, "color");
  s.time_span = std::max(static_cast<double>(prop_number(n, c, "time_span")), 1.0);
  if (std::isnan(s.time_span)) s.time_span = 1;
  s.show_legend = prop_bool(n, c, "show_legend");
  s.show_grid = prop_bool(n, c, "show_grid");
  s.show_axes = prop_bool(n, c, "show_axes");
  s.design = ctx.form.design_mode;
  const ChildRect r{call.box.x, call.box.y, call.box.w, call.box.h};
  const double now = unix_time_secs_f64();
  if (!s.design) {
    auto it = ctx.form.trend_states.find(n.name);
    TrendState empty;
    trend_draw_frame(ctx, r, it != ctx.form.trend_states.end() ? it->second : empty, s, now);
    return;
  }
  const double end = std::floor(now / 60) * 60;
  TrendState preview = trend_preview(n, c, s.time_span, end);
  trend_draw_frame(ctx, r, preview, s, end);
}

constexpr KindFace kFaces[] = {{"Trend", &draw_trend_control}};

}  // namespace

std::span<const KindFace> chart_faces() { return kFaces; }

}  // namespace vesk_ui
