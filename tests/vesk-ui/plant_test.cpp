// The instrument, pipe and region faces: geometry as tables, the looks that values and states
// select, pipe styles, anchors and routes, region effects, and a reference image per group.
#include <cmath>

#include "plant_draw.h"
#include "vesk-ui/plant.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

namespace {

// A form of one control of `type` at (10, 20) with the given properties.
FormState one(const std::string& type, const std::string& props, float w, float h) {
  return load("Form Main:\n    width = 700\n    height = 500\n    " + type + " c:\n        left = 10\n        top = 20\n" +
              "        width = " + std::to_string(w) + "\n        height = " + std::to_string(h) + "\n" + props);
}

}  // namespace

TEST(Instruments, GeometryTables) {
  struct GaugeCase {
    const char* props;
    float w, h, r, tw, cx, cy;
  } gauges[] = {
      {"", 200, 200, 80, 11.2f, 110, 124},                                  // dial: centre (x + 100, y + 104)
      {"        style = \"ARC\"\n", 200, 120, 69.44f, 9.7216f, 110, 113.6f},  // R = min(84, 0.62 × 112)
      {"        style = \"semi\"\n        title = \"T\"\n", 200, 120, 59.52f, 8.3328f, 110, 113.6f},
      {"", 20, 20, 16, 5, 20, 30.4f},  // R and tw at their floors
  };
  for (const GaugeCase& g : gauges) {
    FormState form = one("Gauge", g.props, g.w, g.h);
    const GaugeGeometry geo = gauge_geometry(node(form, "c"), {10, 20, g.w, g.h});
    EXPECT_NEAR(geo.r, g.r, 1e-3) << g.props;
    EXPECT_NEAR(geo.tw, g.tw, 1e-3) << g.props;
    EXPECT_NEAR(geo.cx, g.cx, 1e-3);
    EXPECT_NEAR(geo.cy, g.cy, 1e-3) << g.props;
  }

  struct TankCase {
    const char* props;
    float x, y, w, h;
  } tanks[] = {
      {"        show_scale = false\n", 20, 28, 80, 168},
      {"        title = \"水箱\"\n", 20, 44, 58, 152},
  };
  for (const TankCase& t : tanks) {
    FormState form = one("Tank", t.props, 100, 200);
    const TankVessel v = tank_vessel(node(form, "c"), catalog(), {10, 20, 100, 200});
    EXPECT_EQ((std::array<float, 4>{v.x, v.y, v.w, v.h}), (std::array<float, 4>{t.x, t.y, t.w, t.h})) << t.props;
  }

  struct LedCase {
    const char* props;
    float w, h, d, cx, text_x;
  } leds[] = {
      {"        text = \"运行\"\n", 160, 40, 28.8f, 32.72f, 55.12f},  // text at x + 45.12
      {"", 40, 40, 32.8f, 30, 0},
      {"", 8, 8, 9.84f, 14, 0},  // at least 12 before the 0.82
  };
  for (const LedCase& l : leds) {
    FormState form = one("Led", l.props, l.w, l.h);
    const LedGeometry g = led_geometry(node(form, "c"), {10, 20, l.w, l.h});
    EXPECT_NEAR(g.d, l.d, 1e-3) << l.props;
    EXPECT_NEAR(g.cx, l.cx, 1e-3) << l.props;
    if (l.text_x) {
      EXPECT_NEAR(g.text_x, l.text_x, 1e-3);
    }
  }
}

TEST(Instruments, ZonesAlarmsAndValueTexts) {
  // The value arc is stroked at tw in the state colour.
  struct ZoneCase {
    float value;
    GaugeZone zone;
    ArgbColor arc;
  } zones[] = {{50, GaugeZone::Normal, 0xFF22C55E}, {80, GaugeZone::Warn, 0xFFF59E0B}, {95, GaugeZone::Alarm, 0xFFEF4444}};
  for (const ZoneCase& z : zones) {
    FormState form = one("Gauge", "        value = " + std::to_string(z.value) + "\n", 200, 200);
    EXPECT_EQ(gauge_zone(node(form, "c"), catalog()), z.zone) << z.value;
    PlantDraw d;
    d.draw(form);
    const auto arcs = d.strokes(11.2f);
    ASSERT_EQ(arcs.size(), 2u);  // track, value
    EXPECT_EQ(arcs[0].paint.color, 0xFF1E293Bu);
    EXPECT_EQ(arcs[1].paint.color, z.arc) << z.value;
    EXPECT_EQ(d.strokes(2.5f).size(), 3u);  // normal, warning and alarm zones
  }

  // Stale: grey arc, no zones, the badge, a grey readout.
  FormState stale = one("Gauge", "        value = 50\n        stale = true\n", 200, 200);
  PlantDraw d;
  d.draw(stale);
  EXPECT_EQ(d.strokes(11.2f).back().paint.color, 0xFF64748Bu);
  EXPECT_TRUE(d.strokes(2.5f).empty());
  EXPECT_TRUE(d.has_text("STALE"));
  const auto texts = d.all<draw_ops::Text>();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const auto& t) { return t.color == 0xFF94A3B8u && t.buffer.runs[0].text == "50.0"; }));

  // A warning limit below the minimum leaves no normal zone; an alarm limit above the maximum
  // no alarm zone.
  FormState limits = one("Gauge", "        warn_high = -10\n        alarm_high = 120\n", 200, 200);
  d.draw(limits);
  ASSERT_EQ(d.strokes(2.5f).size(), 1u);
  EXPECT_EQ(d.strokes(2.5f)[0].paint.color, 0xC8F59E0Bu);

  struct TankAlarm {
    float value;
    bool alarm;
  } tanks[] = {{15, true}, {50, false}, {85, true}};
  for (const TankAlarm& t : tanks) {
    FormState form = one("Tank", "        value = " + std::to_string(t.value) + "\n", 100, 200);
    EXPECT_EQ(tank_vessel(node(form, "c"), catalog(), {10, 20, 100, 200}).alarm, t.alarm) << t.value;
  }

  struct TextCase {
    const char* type;
    const char* props;
    const char* text;
  } texts_cases[] = {
      {"NumericInput", "        decimals = 0\n        value = 12.6\n        unit = \"mm\"\n", "13 mm"},
      {"Tank", "        value = 42.5\n", "42.5"},                  // no own unit: none shown
      {"Gauge", "        value = \"nan\"\n        minimum = 5\n", "5.0"},  // not finite: the minimum
      {"DigitalDisplay", "        value = 7\n", "7.00"},
      {"NumericInput", "        decimals = 9\n        value = 1\n", "1.000000"},  // at most 6
  };
  for (const TextCase& t : texts_cases) {
    FormState form = one(t.type, t.props, 200, 80);
    d.draw(form);
    EXPECT_TRUE(d.has_text(t.text)) << t.type << " " << t.text;
  }

  // DigitalDisplay alarms only with a positive limit reached.
  struct Limit {
    const char* props;
    ArgbColor border;
  } limits_cases[] = {{"        value = 100\n        high_limit = 100\n", 0xFFEF4444u}, {"        value = 500\n", 0xFF1E3A5Fu}};
  for (const Limit& l : limits_cases) {
    FormState form = one("DigitalDisplay", l.props, 200, 80);
    d.draw(form);
    const auto rr = d.all<draw_ops::RRect>();
    EXPECT_TRUE(std::any_of(rr.begin(), rr.end(), [&](const auto& r) { return r.paint.stroke && r.paint.color == l.border; }));
  }
}

TEST(Instruments, VoraRaCardTexts) {
  struct Case {
    const char* props;
    const char* detail;
  } cases[] = {
      {"        debug_mode = \"device\"\n", "设备 USB 自动 · mini\nmain.vpy"},
      {"        debug_mode = \"Device\"\n        code_file = \"programs\\pump\\main.vpy\"\n", "仿真 · mini\nmain.vpy"},
      {"        debug_mode = \"device\"\n        debug_port = \"COM3\"\n        profile = \"max\"\n        code_file = \"a/b/\"\n",
       "设备 COM3 · max\n"},
  };
  for (const Case& c : cases) {
    FormState form = one("VoraRa", c.props, 220, 60);
    PlantDraw d;
    d.draw(form);
    const auto texts = d.all<draw_ops::Text>();
    ASSERT_EQ(texts.size(), 2u);
    std::string detail;
    for (const auto& run : texts[1].buffer.runs) detail += run.text;
    // The buffer's runs hold its lines without the break.
    std::string want = c.detail;
    want.erase(std::remove(want.begin(), want.end(), '\n'), want.end());
    EXPECT_EQ(detail, want) << c.props;
  }
}

TEST(Instruments, ReferenceImages) {
  expect_fixture_reference("plant_gauge.fm", "plant_gauge");
  expect_fixture_reference("plant_gauge.fm", "gauge_stale", {"--set", "g1.stale=true"});
  expect_fixture_reference("plant_trend.fm", "plant_trend");
}

TEST(Pipes, StyleResolution) {
  FormState form = load(
      "Form Main:\n"
      "    PipeNet steelnet:\n        style = \"steel\"\n"
      "    PipeNet runnet:\n        flow_enabled = TRUE\n        flow_state = \"Running\"\n"
      "    Pipe inherits:\n        net = \"steelnet\"\n"
      "    Pipe flat:\n        pipe_width = \"abc\"\n"
      "    Pipe thin:\n        pipe_width = 0.2\n        medium = \"Hot_Water\"\n"
      "    Pipe steelwater:\n        style = \"steel\"\n"
      "    Pipe bad:\n        net = \"runnet\"\n        quality = \"bad\"\n"
      "    Pipe badflowing:\n        net = \"runnet\"\n        quality = \"bad\"\n        flowing = true\n"
      "    Pipe none:\n        net = \"runnet\"\n        flow_direction = \"none\"\n"
      "    Pipe rev:\n        net = \"runnet\"\n        flow_direction = \"reverse\"\n        color = \"#FF112233\"\n"
      "    Pipe miter:\n        corner_style = \"miter\"\n        corner_radius = 3\n"
      "    Pipe radius:\n        corner_radius = 5\n");
  auto style = [&](const char* name) { return pipe_style_resolve(form, catalog(), node(form, name)); };
  EXPECT_TRUE(style("inherits").steel);
  EXPECT_FALSE(style("flat").steel);
  EXPECT_EQ(style("flat").width, 12);
  EXPECT_EQ(style("flat").corner_radius, 12);  // auto: the width
  EXPECT_EQ(style("thin").width, 1);
  EXPECT_EQ(style("thin").color, 0xFFE0605Au);
  EXPECT_EQ(style("thin").flow_color, 0xFFF4C7C5u);
  EXPECT_EQ(style("flat").flow_color, 0xFFB6D2F8u);
  EXPECT_EQ(style("steelwater").flow_color, 0xFF2F80EDu);
  EXPECT_FALSE(style("bad").flowing);
  EXPECT_TRUE(style("badflowing").flowing);
  EXPECT_FALSE(style("none").flowing);
  EXPECT_TRUE(style("rev").flowing);
  EXPECT_TRUE(style("rev").reverse);
  EXPECT_EQ(style("rev").color, 0xFF112233u);
  EXPECT_EQ(style("miter").corner_radius, 0);
  EXPECT_EQ(style("radius").corner_radius, 5);
  EXPECT_EQ(style("flat").flow_speed, 40);

  struct Medium {
    const char* text;
    ArgbColor color;
  } media[] = {{"", 0xFF2F80ED}, {" STEAM ", 0xFFB8C2CC}, {"sewage", 0xFF6D7B3A}, {"lava", 0xFF607D8B}};
  for (const Medium& m : media) EXPECT_EQ(pipe_medium_color(m.text), m.color) << m.text;
}

TEST(Pipes, AnchorsAndRoutes) {
  struct Case {
    const char* text;
    bool some;
    const char* target;
    const char* port;
    float x, y;
  } cases[] = {
      {"Tank1 at 0.5,1", true, "Tank1", "", 0.5f, 1},
      {"Pump at inlet", true, "Pump", "inlet", 0, 0},
      {"at 20, 40", true, "", "", 20, 40},
      {"20,40", false, "", "", 0, 0},
      {"Tank at 1.5,-2", true, "Tank", "", 1, 0},  // clamped to the target
      {"at 1.5,-2", true, "", "", 1.5f, -2},
      {"", false, "", "", 0, 0},
      {"Tank at x,1", false, "", "", 0, 0},
  };
  for (const Case& c : cases) {
    auto a = pipe_anchor_parse(c.text);
    ASSERT_EQ(a.has_value(), c.some) << c.text;
    if (!a) continue;
    EXPECT_EQ(a->target, c.target);
    EXPECT_EQ(a->port, c.port);
    EXPECT_EQ(a->x, c.x) << c.text;
    EXPECT_EQ(a->y, c.y) << c.text;
  }

  FormState form = load(
      "Form Main:\n"
      "    Panel box:\n        left = 100\n        top = 50\n        width = 300\n        height = 200\n"
      "        Pipe inner:\n            path = \"10,10;10.005,10.004;20,10\"\n            end = \"gone at 0.5,0.5\"\n"
      "    Device pump:\n        left = 0\n        top = 300\n        width = 100\n        height = 50\n"
      "        ports:\n            \"inlet\":\n                u = 0\n                v = 0.5\n"
      "    Pipe top:\n        start = \"pump at inlet\"\n        end = \"pump at 1,0\"\n");
  const PipeRoute inner = pipe_route_points(form, catalog(), *find_control_path(form, "inner"));
  ASSERT_EQ(inner.points.size(), 2u);  // the near point merged
  EXPECT_EQ(inner.points[0], (vesk_render::Point{110, 60}));  // relative to the panel
  EXPECT_FALSE(inner.start_broken);
  EXPECT_TRUE(inner.end_broken);
  const PipeRoute top = pipe_route_points(form, catalog(), *find_control_path(form, "top"));
  ASSERT_EQ(top.points.size(), 2u);
  EXPECT_EQ(top.points[0], (vesk_render::Point{0, 325}));
  EXPECT_EQ(top.points[1], (vesk_render::Point{100, 300}));
}

TEST(Pipes, BodiesFlowAndJunctions) {
  FormState form = load(
      "Form Main:\n"
      "    width = 400\n    height = 300\n"
      "    Pipe p:\n        alarm_state = \"alarm\"\n        flowing = true\n        start = \"at 10,10\"\n"
      "        path = \"20,10\"\n        end = \"at 20,50\"\n"
      "    Pipe wide:\n        pipe_width = 20\n        start = \"j at 0.5,0.5\"\n        end = \"at 300,100\"\n"
      "    PipeJunction j:\n        left = 100\n        top = 100\n        width = 20\n        height = 20\n"
      "    PipeJunction lonely:\n        left = 200\n        top = 200\n        width = 30\n        height = 30\n"
      "    Pipe p2:\n        end = \"j at 0.5,0.5\"\n        start = \"at 100,200\"\n");
  PlantDraw d;
  d.draw(form);
  const auto halo = d.strokes(20);
  ASSERT_FALSE(halo.empty());
  EXPECT_EQ(halo[0].paint.color, 0x90E53935u);  // 12 + 8
  EXPECT_EQ(halo[0].paint.line_join, 1);
  // The corner between segments of 10 and 40 is rounded with radius 5: the line stops 5 before it.
  EXPECT_EQ(halo[0].path.points[1], (vesk_render::Point{15, 10}));
  const auto flow = d.strokes(4.2f);
  ASSERT_EQ(flow.size(), 1u);
  EXPECT_EQ(flow[0].paint.dash_offset, 0);  // phase 0
  EXPECT_EQ(*flow[0].paint.dash, (std::vector<float>{24, 12}));

  // A phase that grows by d moves the offset back by d, modulo 3w.
  form.device_anim["p"] = 10;
  d.draw(form);
  EXPECT_FLOAT_EQ(d.strokes(4.2f)[0].paint.dash_offset, 26);
  form.device_anim["p"] = -5;
  d.draw(form);
  EXPECT_FLOAT_EQ(d.strokes(4.2f)[0].paint.dash_offset, 5);

  // Junction j joins widths 20 and 12: radius 12 (outer 13), in the first pipe's colours.
  std::vector<float> radii;
  for (const auto& op : d.recording.ops)
    if (auto* rr = std::get_if<draw_ops::RRect>(&op); rr && !rr->paint.stroke && rr->rrect.left > 95 && rr->rrect.right < 125)
      radii.push_back((rr->rrect.right - rr->rrect.left) / 2);
  EXPECT_EQ(radii, (std::vector<float>{13, 12}));
  // The lonely junction shows only its grey ring: radius 14.
  const auto rings = d.all<draw_ops::RRect>();
  EXPECT_TRUE(std::any_of(rings.begin(), rings.end(), [](const auto& r) {
    return r.paint.stroke && r.paint.color == 0xFF8A93A0u && r.rrect.right - r.rrect.left == 28;
  }));
}

TEST(Pipes, ReferenceImage) { expect_fixture_reference("plant_pipes.fm", "plant_pipes"); }

TEST(Regions, EffectValuesAndItems) {
  struct Case {
    RegionEffect kind;
    float from, to, period, t, value;
  } cases[] = {
      {RegionEffect::Blink, 0, 0.8f, 2, 0.5f, 0.8f}, {RegionEffect::Blink, 0, 0.8f, 2, 1.5f, 0},
      {RegionEffect::Pulse, 0, 1, 4, 0, 0},          {RegionEffect::Pulse, 0, 1, 4, 1, 0.5f},
      {RegionEffect::Pulse, 0, 1, 4, 2, 1},          {RegionEffect::Fade, 0.2f, 0.6f, 2, 1, 0.4f},
      {RegionEffect::Fade, 0.2f, 0.6f, 2, 5, 0.6f},  {RegionEffect::Flow, 0, 0.7f, 1, 0.3f, 0.7f},
  };
  for (const Case& c : cases) {
    RegionEffectState s;
    s.effect = c.kind;
    s.phase = c.from;
    s.intensity = c.to;
    s.period = c.period;
    s.elapsed = c.t;
    EXPECT_NEAR(region_effect_value(s), c.value, 1e-5) << static_cast<int>(c.kind) << " t=" << c.t;
  }

  FormState form = load(
      "Form Main:\n"
      "    Region glow:\n        intensity = 1\n        width = 100\n        height = 50\n"
      "    Region hole:\n        intensity = 1\n        mode = \"absorb\"\n"
      "    Region off:\n        intensity = 0\n"
      "    Region hidden:\n        intensity = 1\n        visible = false\n"
      "    Region sharp:\n        intensity = 1\n        radius = 6\n");
  const auto items = region_effect_items(form, catalog(), {}, "");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].blur_x, 12);  // Auto: 12 for emit
  EXPECT_EQ(items[1].blur_x, 0);   // and none for absorb
  EXPECT_EQ(items[2].blur_x, 6);
  EXPECT_EQ(box(items[0].geometry->bounds), (std::array<float, 4>{0, 0, 100, 50}));
}

TEST(Regions, DesignOutlinesAndComposedLight) {
  const std::string text =
      "Form Main:\n"
      "    width = 200\n    height = 100\n    color = $FF000000\n"
      "    Region a:\n        intensity = 1\n        color = $FF800000\n        radius = 0\n        width = 60\n        height = 60\n"
      "    Region b:\n        intensity = 1\n        color = $FF800000\n        radius = 0\n        left = 30\n        width = 60\n        height = 60\n"
      "    Region cut:\n        intensity = 1\n        mode = \"absorb\"\n        layer = 1\n        left = 40\n        top = 40\n        width = 10\n        height = 10\n"
      "    Region bad:\n        shape = \"polygon\"\n        left = 120\n        width = 40\n        height = 40\n";
  FormState form = load(text);
  PlantDraw d;
  d.draw(form);
  EXPECT_TRUE(d.all<draw_ops::DrawPath>().empty());  // run mode: the Regions draw nothing themselves
  EXPECT_EQ(d.pixel(10, 10)[0], 0x80);               // one glow
  EXPECT_EQ(d.pixel(45, 10)[0], 0xFF);               // two glows add up, saturating
  EXPECT_EQ(d.pixel(45, 45)[0], 0x00);               // the absorb cuts the light…
  EXPECT_EQ(d.pixel(45, 45)[3], 0xFF);               // …not the form below
  EXPECT_EQ(d.pixel(150, 20)[0], 0x00);

  form.design_mode = true;
  d.draw(form);
  std::vector<ArgbColor> outlines;
  for (const auto& p : d.all<draw_ops::DrawPath>()) outlines.push_back(p.paint.color);
  EXPECT_EQ(outlines, (std::vector<ArgbColor>{0xFF2F80ED, 0xFF2F80ED, 0xFFAC4CCB}));
  const auto rr = d.all<draw_ops::RRect>();
  EXPECT_TRUE(std::any_of(rr.begin(), rr.end(), [](const auto& r) {
    return r.paint.stroke && r.paint.stroke_width == 2 && r.paint.color == 0xFFE53935u && r.rrect.left == 120;
  }));  // a polygon without points has no outline
}

TEST(Regions, RegistrationToAnImage) {
  const std::string text =
      "Form Main:\n"
      "    Image base:\n        source = \"plant_pump.png\"\n        left = 20\n        top = 10\n        width = 128\n"
      "        height = 96\n"
      "    Region held:\n        target_image = \"base\"\n        reference_size = \"64, 48\"\n        left = 16\n"
      "        top = 8\n        width = 32\n        height = 24\n"
      "    Region stale:\n        target_image = \"base\"\n        reference_size = \"1000, 500\"\n"
      "    Region wrong:\n        target_image = \"label\"\n"
      "    Label label:\n        text = \"x\"\n"
      "    Panel other:\n        Image inner:\n            source = \"plant_pump.png\"\n"
      "    Region apart:\n        target_image = \"inner\"\n        reference_size = \"64, 48\"\n";
  FormState form = load(text);
  form.base_dir = fixtures_dir();
  auto rect = [&](const char* name) { return control_rect_at_path(form, catalog(), *find_control_path(form, name)); };
  EXPECT_EQ(rect("held"), (ChildRect{52, 26, 64, 48}));  // the picture shown at twice its size
  for (const char* name : {"stale", "wrong", "apart"}) {
    EXPECT_EQ(rect(name), (ChildRect{0, 0, 0, 0})) << name;
    EXPECT_FALSE(region_shape_path(form, catalog(), *find_control_path(form, name))) << name;
  }
}

TEST(Regions, ReferenceImages) {
  expect_fixture_reference("plant_region.fm", "plant_region");
  expect_fixture_reference("plant_region.fm", "plant_region_design", {"--design"});
}
