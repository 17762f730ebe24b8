// Trend: the state read from "series" and "limits", the sample writer, windows, scales and texts
// as tables, the decimation bound on a million samples, the snapshots, and one reference image
// per chart layout.
#include <cmath>
#include <map>

#include "../plant_draw.h"
#include "run_program.h"
#include "test_fonts.h"
#include "vesk-ui/helpers.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/input.h"
#include "vesk-ui/regions.h"
#include "vesk-ui/trend.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

TEST(trend, StateFromSeries) {
  const Json series = Json::parse(R"([{"name":"A","width":"0.1","decimals":"+2"},{"name":"A"},{"unit":"x"},5,
    {"name":"B","width":"abc","decimals":"2.5","style":"STEP","visible":"False","fill":"TRUE","min":"-5","max":"x"},
    {"name":"C"},{"name":"D"},{"name":"E"},{"name":"F"},{"name":"G"},{"name":"H"},{"name":"I"},
    {"name":"J","color":"#FF112233"}])");
  TrendState s = trend_state_from_series(&series, 1);
  ASSERT_EQ(s.series.size(), 10u);
  EXPECT_EQ(s.capacity, 2u);
  EXPECT_EQ(s.series[0].width, 0.5f);
  EXPECT_EQ(s.series[0].decimals, 2);
  EXPECT_EQ(s.series[1].width, 1.6f);
  EXPECT_EQ(s.series[1].decimals, -1);
  EXPECT_EQ(s.series[1].style, "step");
  EXPECT_FALSE(s.series[1].visible);
  EXPECT_TRUE(s.series[1].fill);
  EXPECT_EQ(s.series[1].min, -5);
  EXPECT_FALSE(s.series[1].max);
  EXPECT_EQ(s.series[9].color, 0xFF112233u);
  EXPECT_EQ(s.series[8].color, s.series[0].color);  // the ninth series wraps around
  const Json text = "  [{\"name\":\"T\"}]";
  EXPECT_EQ(trend_state_from_series(&text, 10).series.size(), 1u);
  const Json bad = "{\"name\":\"T\"}";
  EXPECT_TRUE(trend_state_from_series(&bad, 10).series.empty());
  // The writer keeps times non-decreasing and at most `capacity` samples.
  EXPECT_TRUE(trend_add_sample(s, "A", 10, 1));
  EXPECT_TRUE(trend_add_sample(s, "A", 5, 2));
  EXPECT_TRUE(trend_add_sample(s, "A", 12, std::nullopt));
  EXPECT_FALSE(trend_add_sample(s, "nobody", 1, 1));
  ASSERT_EQ(s.series[0].samples.size(), 2u);
  EXPECT_EQ(s.series[0].samples[0].time, 10);
  EXPECT_EQ(s.series[0].samples[0].value, 2);
  EXPECT_FALSE(s.series[0].samples[1].value);
}

TEST(trend, Limits) {
  const Json limits = Json::parse(R"([{"name":"x"},{"value":80},{"value":"10","kind":"LOW","name":"低","color":"#FF000000"}])");
  const auto l = trend_limits_from_value(&limits);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].name, "high 80");
  EXPECT_EQ(l[0].kind, "high");
  EXPECT_EQ(l[0].color, 0xFFE5484Du);
  EXPECT_EQ(l[1].kind, "low");
  EXPECT_EQ(l[1].color, 0xFF000000u);
  const Json junk = "not a list";
  EXPECT_TRUE(trend_limits_from_value(&junk).empty());
}

TEST(trend, Windows) {
  const Json series = Json::parse(R"([{"name":"A"}])");
  TrendState s = trend_state_from_series(&series, 100);
  for (int t = 100; t <= 160; t += 10) trend_add_sample(s, "A", t, t);
  using W = std::pair<double, double>;
  EXPECT_EQ(trend_time_window(s, "static", 600, 1000), (W{100, 160}));
  s.zoom_span = 30;
  EXPECT_EQ(trend_time_window(s, "static", 600, 1000), (W{130, 160}));
  s.zoom_span.reset();
  EXPECT_EQ(trend_time_window(s, "realtime", 600, 1000), (W{400, 1000}));
  s.view_end = 150;
  EXPECT_EQ(trend_time_window(s, "realtime", 0, 1000), (W{149, 150}));  // at least 1 s
  // The window's samples start before it and end after it.
  const auto w = trend_series_window_samples(s.series[0], 125, 135);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w.front().time, 120);
  EXPECT_EQ(w.back().time, 140);
  s.series[0].history = {{50, 1}, {80, 2}, {100, 3}};
  const auto [hb, he] = trend_history_prefix(s.series[0]);
  EXPECT_EQ(he - hb, 2);
  const auto early = trend_series_window_samples(s.series[0], 60, 105);
  ASSERT_EQ(early.size(), 4u);  // 50, 80 from history, then 100 and 110 in memory
  EXPECT_EQ(early.front().time, 50);
  EXPECT_EQ(early.back().time, 110);
}

TEST(trend, ScalesAndTexts) {
  struct Step {
    double x, step;
  };
  for (const Step& c : {Step{0, 1}, Step{-3, 1}, Step{0.7, 1}, Step{1, 1}, Step{1.5, 2}, Step{3, 5}, Step{7, 10},
                        Step{0.023, 0.05}, Step{NAN, 1}})
    EXPECT_DOUBLE_EQ(trend_nice_step(c.x), c.step) << c.x;
  const auto [lo, hi] = trend_padded_range(5, 5);
  EXPECT_NEAR(lo, 3.84, 1e-12);
  EXPECT_NEAR(hi, 6.16, 1e-12);
  EXPECT_EQ(trend_padded_range(0.02, 10).first, 0);
  struct Number {
    double v;
    int decimals;
    double scale;
    const char* text;
  };
  for (const Number& c : {Number{-0.0004, 3, 1, "0.000"}, Number{3.14159, -1, 5, "3.14"}, Number{1234.5, -1, 2000, "1234"},
                          Number{12.25, -1, 50, "12.2"}, Number{0.1234, -1, 0.5, "0.123"}, Number{-2, 0, 1, "-2"}})
    EXPECT_EQ(trend_format_number(c.v, c.decimals, c.scale), c.text) << c.v;
  const double t = 1709791509;  // 2024-03-07 06:05:09 UTC
  const char* kinds[] = {"03-07", "03-07 14:05", "14:05", "14:05:09", "2024-03-07 14:05:09"};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(trend_format_time(t, 28800, k), kinds[k]);
  EXPECT_EQ(trend_format_time(-1, 0, 4), "1969-12-31 23:59:59");
  // Automatic ranges: widened to whole steps; a fixed range is kept.
  const Json series = Json::parse(R"([{"name":"A"},{"name":"B","min":0,"max":"50"}])");
  TrendState s = trend_state_from_series(&series, 100);
  trend_add_sample(s, "A", 1, 5);
  const TrendRange r = trend_value_range(s, {0}, {}, 0, 10, 200);
  EXPECT_LE(r.lo, 3.84);
  EXPECT_GE(r.hi, 6.16);
  EXPECT_NEAR(std::remainder(r.lo, r.step), 0, 1e-9);
  const TrendRange fixed = trend_value_range(s, {1}, {}, 0, 10, 200);
  EXPECT_EQ(fixed.lo, 0);
  EXPECT_EQ(fixed.hi, 50);
}

namespace {

// A 520 × 300 form with a 480 × 240 Trend t1 at (20, 20) that has the further properties `rest`,
// drawn at `now` in UTC; the Trend's state is made.
FormState trend_form(const std::string& rest, double now) {
  auto doc = vesk_fm::fm_parse_document(
      "Form Main:\n    width = 520\n    height = 300\n    Trend t1:\n        left = 20\n        top = 20\n"
      "        width = 480\n        height = 240\n" + rest);
  if (!doc) {
    ADD_FAILURE() << doc.error();
    return {};
  }
  FormState form = form_from_definition(catalog(), "Main", *doc, std::nullopt);
  form.trend_now = now;
  form.trend_tz_offset = 0;
  EXPECT_TRUE(trend_state_get_or_create(form, "t1"));
  return form;
}

}  // namespace

TEST(trend, trend_decimation) {
  FormState form = trend_form("        time_span = 1000\n        capacity = 2000000\n        show_grid = false\n"
                              "        series:\n            \"s\":\n                unit = \"V\"\n",
                              1000);
  TrendState* state = &form.trend_states.at("t1");
  for (int i = 0; i < 1000000; ++i) trend_add_sample(*state, "s", i / 1000.0, std::sin(i * 0.37) * 50);
  PlantDraw d;
  d.draw(form);
  // The series is drawn as its line and, where columns hold many samples, as boxes filled in its colour.
  size_t most = 0, paths = 0;
  for (const auto& op : d.all<draw_ops::DrawPath>()) {
    const bool line = op.paint.stroke && op.paint.stroke_width >= 1.5f;
    const bool boxes = !op.paint.stroke && op.paint.color == state->series[0].color && op.path.points.size() > 8;
    if (!line && !boxes) continue;
    ++paths;
    std::map<int, size_t> per_column;
    for (const vesk_render::Point& p : op.path.points) most = std::max(most, ++per_column[int(std::floor(p.x))]);
  }
  EXPECT_GE(paths, 1u);
  EXPECT_LE(most, 5u);
  ASSERT_TRUE(state->last_layout);
}

// A redraw takes the columns on the same walk as the value range, in the plot the drawing before had;
// it must draw what a first drawing draws, also once the plot has moved. The samples hold gaps, a
// value that is not a number, and samples past the window's end.
TEST(trend, RedrawMatchesFirstDrawing) {
  FormState form = trend_form("        time_span = 100\n        capacity = 100000\n        series:\n"
                              "            \"s\":\n                unit = \"V\"\n            \"k\":\n"
                              "                style = \"step\"\n",
                              150);
  TrendState* state = &form.trend_states.at("t1");
  for (int i = 0; i < 20000; ++i) {
    const double t = i / 100.0;
    std::optional<double> v = std::sin(i * 0.37) * 50 + i / 100.0;
    if (i % 997 == 0) v.reset();
    if (i == 12345) v = NAN;
    trend_add_sample(*state, "s", t, v);
    trend_add_sample(*state, "k", t, std::floor(i / 700.0));
  }
  auto pixels = [](FormState& f) {
    PlantDraw d;
    d.draw(f);
    return d.target->pixels;
  };
  auto fresh = [&](FormState f) {
    f.trend_states.at("t1").last_layout.reset();
    return pixels(f);
  };
  const auto first = pixels(form);
  ASSERT_TRUE(form.trend_states.at("t1").last_layout);
  EXPECT_EQ(pixels(form), first);
  ASSERT_TRUE(control_apply_props(form, catalog(), "t1", {{"width", 400}}));
  const auto moved = fresh(form);
  EXPECT_NE(moved, first);
  EXPECT_EQ(pixels(form), moved);
}

// Presses on the pause button and the legend hit the rectangles the last drawing recorded.
TEST(trend, PressesUseTheDrawnChipAndLegend) {
  FormState form = trend_form("        series:\n            \"温度\":\n                unit = \"°C\"\n"
                              "            \"压力\":\n                unit = \"bar\"\n",
                              1000);
  TrendState* state = &form.trend_states.at("t1");
  PlantDraw d;
  auto press = [&](float x, float y, uint64_t ms) {
    const InputTime now{ms, 1000};
    on_mouse_down(form, catalog(), {d.engine, d.fonts}, x, y, now);
    on_mouse_up(form, catalog(), x, y, now);
  };
  // Before any drawing there is nothing to hit: the press pans.
  press(480, 30, 1000);
  EXPECT_FALSE(state->view_end);
  d.draw(form);
  ASSERT_TRUE(state->last_layout && state->last_layout->chip_drawn);
  const TrendDrawRecord rec = *state->last_layout;
  press(rec.chip_x + 1, rec.chip_y + 1, 3000);
  ASSERT_TRUE(state->view_end);
  EXPECT_EQ(*state->view_end, 1000);
  EXPECT_EQ(form.root.children[0].props["paused"], true);
  press(rec.chip_x + rec.chip_width - 0.5f, rec.chip_y + 17.5f, 5000);
  EXPECT_FALSE(state->view_end);
  EXPECT_EQ(form.root.children[0].props["paused"], false);
  press(rec.chip_x + rec.chip_width, rec.chip_y + 1, 7000);  // the right edge is outside
  EXPECT_FALSE(state->view_end);
  ASSERT_EQ(rec.legend.size(), 2u);
  const TrendLegendChip& second = rec.legend[1];
  press(second.x + 2, second.y + 2, 9000);
  EXPECT_TRUE(state->series[0].visible);
  EXPECT_FALSE(state->series[1].visible);
  press(second.x + 2, second.y + 2, 11000);
  EXPECT_TRUE(state->series[1].visible);
}

namespace {

Json render_snapshot(const std::string& form, const std::string& name, std::vector<std::string> extra = {}) {
  const std::string png = tolva_test::test_output_dir(TOLVA_BIN_DIR "/..") + "/" + name + ".png";
  std::vector<std::string> args{fixtures_dir() + "/" + form, png, "--now", "1709791509", "--tz-offset", "28800",
                                "--snapshot"};
  args.insert(args.end(), extra.begin(), extra.end());
  auto r = tolva_test::run_program("tolva-render", args);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto cmp = tolva_test::compare_reference(TOLVA_SOURCE_DIR, png, name);
  EXPECT_TRUE(cmp.ok) << cmp.message;
  return Json::parse(r.out, nullptr, false);
}

}  // namespace

TEST(trend, LayoutReferences) {
  const std::vector<std::string> samples{"--trend-samples", "t1", fixtures_dir() + "/trend_lanes.json"};
  struct Case {
    const char* name;
    bool lanes;
    const char* sides;
  };
  for (const Case& c : {Case{"lanes", true, R"(["lane","lane","lane"])"}, Case{"two", false, R"(["left","right"])"},
                        Case{"shared", false, R"(["left"])"}, Case{"limits", false, R"(["left"])"},
                        Case{"static", false, R"(["left","right"])"}}) {
    const std::string name = std::string("plant19_trend_") + c.name;
    const Json snap = render_snapshot(name + ".fm", name, samples);
    const Json& t = snap["trends"]["t1"];
    EXPECT_EQ(t["lanes"], c.lanes) << c.name;
    Json sides = Json::array();
    for (const Json& g : t["groups"]) sides.push_back(g["side"]);
    EXPECT_EQ(sides.dump(), c.sides) << c.name;
  }
}

TEST(snapshot, TrendHistoryAndNarrow) {
  const Json snap = render_snapshot("plant19_trend_history.fm", "plant19_trend_history");
  const Json& t = snap["trends"]["t1"];
  EXPECT_EQ(t["mode"], "history");
  EXPECT_EQ(t["paused"], true);
  EXPECT_EQ(t["history_from"], nullptr);
  EXPECT_EQ(t["readout"].size(), 0u);
  EXPECT_TRUE(t["chip"].is_array());
  EXPECT_FALSE(snap["trends"]["narrow"].contains("plot"));
  EXPECT_EQ(snap["trends"]["narrow"]["paused"], true);
}

TEST(snapshot, TrendReadout) {
  const std::string png = tolva_test::test_output_dir(TOLVA_BIN_DIR "/..") + "/trend_readout.png";
  auto r = tolva_test::run_program("tolva-render", {fixtures_dir() + "/plant19_trend_two.fm", png, "--now", "1709791509",
                                                    "--tz-offset", "28800", "--trend-samples", "t1",
                                                    fixtures_dir() + "/trend_lanes.json", "--pointer", "300", "150",
                                                    "--snapshot"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Json t = Json::parse(r.out)["trends"]["t1"];
  ASSERT_EQ(t["readout"].size(), 3u);
  EXPECT_EQ(t["readout"][0].get<std::string>().size(), 8u);  // hh:mm:ss
  EXPECT_EQ(t["readout"][1].get<std::string>().rfind("温度  ", 0), 0u);
  EXPECT_EQ(t["series"]["温度"]["points"], 121);
  EXPECT_EQ(t["series"]["压力"]["color"], "$FF17A673");
  EXPECT_EQ(t["legend"].size(), 2u);
}

// The designer's preview: 160 samples a span/160 apart, the last one step before the whole minute,
// so the latest value labelled is that of sample 159 (24.84 between 20 and 30), not one at the minute.
TEST(trend, DesignPreviewEndsOneStepBeforeTheMinute) {
  FormState form = trend_form("        time_span = 160\n        series:\n            \"A\":\n"
                              "                min = 20\n                max = 30\n",
                              6030);
  form.design_mode = true;
  PlantDraw d;
  d.draw(form);
  EXPECT_TRUE(d.has_text("24.8"));
  EXPECT_FALSE(d.has_text("25.8"));  // the value a sample at the minute would have
}

// The settings of a drawing: the layout is the control's own text (an unset one is empty, not
// the catalogue's "auto"), trimmed and lower-cased; a span below a second is one second.
TEST(trend, ViewSettingsFromProperties) {
  struct Case {
    const char* props;
    const char* layout;
    const char* mode;
    double span;
  };
  for (const Case& c : {Case{"", "", "realtime", 600}, Case{"        layout = \" Lanes \"\n", "lanes", "realtime", 600},
                        Case{"        layout = \"SHARED\"\n        time_span = 0\n        mode = \"History\"\n",
                             "shared", "history", 1}}) {
    FormState form = trend_form(c.props, 6030);
    const TrendView v = trend_view_settings(form.root.children.at(0), catalog(), false);
    EXPECT_EQ(v.layout, c.layout) << c.props;
    EXPECT_EQ(v.mode, c.mode) << c.props;
    EXPECT_EQ(v.time_span, c.span) << c.props;
    EXPECT_FALSE(v.design);
  }
}
