// The instrument and region faces: geometry as tables, the looks that values and states select,
// region effects, and a reference image per group.
#include <cmath>

#include "plant_draw.h"
#include "vesk-ui/plant.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

namespace {

// A form of one control of `type` at (10, 20) with the given properties.
FormState one(const std::string& type, const std::string& props, float w, float h) {
  // The properties in `props` are appended as they stand, so each one must bring its own
  // eight-space indent and closing newline. The sizes go through std::to_string, which writes 200
  // as 200.000000.
  return load("Form Main:\n    width = 700\n    height = 500\n    " + type + " c:\n        left = 10\n        top = 20\n" +
              "        width = " + std::to_string(w) + "\n        height = " + std::to_string(h) + "\n" + props);
}

}  // namespace

// Each table passes the control's rectangle to the geometry functions directly, without drawing.
// The rectangle repeats the (10, 20) origin that one() writes into the form, so the expected
// coordinates include that offset.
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
  // In the first three rows the arc width is 0.14 of the radius: 0.14 × 80 = 11.2 and 0.14 × 69.44
  // = 9.7216. The last row would give 0.14 × 16 = 2.24 and is raised to 5. The title in the third
  // row takes 16 off the height that limits the radius, 0.62 × (112 − 16) = 59.52, but leaves the
  // centre where it was.
  for (const GaugeCase& g : gauges) {
    FormState form = one("Gauge", g.props, g.w, g.h);
    const GaugeGeometry geo = gauge_geometry(node(form, "c"), {10, 20, g.w, g.h});
    EXPECT_NEAR(geo.r, g.r, 1e-3) << g.props;
    EXPECT_NEAR(geo.tw, g.tw, 1e-3) << g.props;
    EXPECT_NEAR(geo.cx, g.cx, 1e-3);
    EXPECT_NEAR(geo.cy, g.cy, 1e-3) << g.props;
  }

  // Both vessels end at y = 196 (28 + 168 and 44 + 152): a title pushes the top down by 16 and the
  // height pays for it. The second row leaves the scale on, which narrows the vessel from 80 to
  // 58.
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

  // With a text the lamp is 0.72 of the height, 0.72 × 40 = 28.8, and the text starts 8 past its
  // edge: 32.72 + 14.4 + 8 = 55.12. Without one it is 0.82 of the side and centred. In the 8 × 8
  // row the centre still follows the real size, 10 + 4 = 14, although the diameter is worked out
  // from 12.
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
    // A zero in the table marks a row without a text, where there is no text position to compare.
    if (l.text_x) {
      EXPECT_NEAR(g.text_x, l.text_x, 1e-3);
    }
  }
}

// The looks are checked through the recorded canvas calls: stroke widths tell the parts of a gauge
// apart, and colours tell its state.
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
    // 11.2 is the arc width of a 200 × 200 dial, as in the geometry table, so this lookup holds
    // only while the form above keeps that size. strokes() returns the paths in drawing order,
    // which makes index 0 the track and index 1 the value.
    const auto arcs = d.strokes(11.2f);
    ASSERT_EQ(arcs.size(), 2u);  // track, value
    EXPECT_EQ(arcs[0].paint.color, 0xFF1E293Bu);
    EXPECT_EQ(arcs[1].paint.color, z.arc) << z.value;
    EXPECT_EQ(d.strokes(2.5f).size(), 3u);  // normal, warning and alarm zones
  }

  // Stale: grey arc, no zones, the badge, a grey readout.
  FormState stale = one("Gauge", "        value = 50\n        stale = true\n", 200, 200);
  // This one recorder serves the rest of the test. draw() clears the recorded calls first, so
  // every query below sees only the form drawn last.
  PlantDraw d;
  d.draw(stale);
  EXPECT_EQ(d.strokes(11.2f).back().paint.color, 0xFF64748Bu);
  EXPECT_TRUE(d.strokes(2.5f).empty());
  EXPECT_TRUE(d.has_text("STALE"));
  const auto texts = d.all<draw_ops::Text>();
  // Colour and text are matched on the same call, which has_text cannot do because it ignores
  // colour.
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const auto& t) { return t.color == 0xFF94A3B8u && t.buffer.runs[0].text == "50.0"; }));

  // A warning limit below the minimum leaves no normal zone; an alarm limit above the maximum
  // no alarm zone.
  FormState limits = one("Gauge", "        warn_high = -10\n        alarm_high = 120\n", 200, 200);
  d.draw(limits);
  ASSERT_EQ(d.strokes(2.5f).size(), 1u);
  // The zone band has the same RGB as the warning value arc but is translucent, with alpha C8
  // instead of FF.
  EXPECT_EQ(d.strokes(2.5f)[0].paint.color, 0xC8F59E0Bu);

  struct TankAlarm {
    float value;
    bool alarm;
  } tanks[] = {{15, true}, {50, false}, {85, true}};
  // With no limits in the form, a Tank alarms at both ends: 15 is too low, 85 too high, and 50
  // lies between.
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
  // has_text compares a whole run or a whole buffer, never a part of one, so the number of
  // decimals is checked too: "7.0" would not pass for "7.00".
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
  // The first row sits exactly on its limit, so reaching the limit already counts. The second has
  // a large value but no high_limit and keeps the normal border.
  for (const Limit& l : limits_cases) {
    FormState form = one("DigitalDisplay", l.props, 200, 80);
    d.draw(form);
    const auto rr = d.all<draw_ops::RRect>();
    // Only stroked rounded rectangles count as the border; a fill of the same colour would not
    // satisfy this.
    EXPECT_TRUE(std::any_of(rr.begin(), rr.end(), [&](const auto& r) { return r.paint.stroke && r.paint.color == l.border; }));
  }
}

// The mode is matched with its case: "device" gives the device line, while "Device" falls back to
// the simulation line. A named port replaces the automatic USB text. Of code_file only the part
// after the last slash or backslash is shown, so "a/b/" leaves the second line empty.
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
    // The card makes exactly two text calls, and the second holds the detail lines. The count is
    // asserted because the next lines index into the list.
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
  // The same form file as above with one property overridden on the command line, compared with
  // its own reference.
  expect_fixture_reference("plant_gauge.fm", "gauge_stale", {"--set", "g1.stale=true"});
  // The clock and the zone offset are fixed so that the picture does not depend on when or where
  // the test runs.
  expect_fixture_reference("plant_trend.fm", "plant_trend", {"--now", "1709791509", "--tz-offset", "28800"});
}

TEST(Regions, EffectValuesAndItems) {
  struct Case {
    RegionEffect kind;
    float from, to, period, t, value;
  } cases[] = {
      {RegionEffect::Blink, 0, 0.8f, 2, 0.5f, 0.8f}, {RegionEffect::Blink, 0, 0.8f, 2, 1.5f, 0},
      {RegionEffect::Blink, 0, 0.8f, 2, 0, 0.8f},    {RegionEffect::Blink, 0, 0.8f, 2, 0.99f, 0.8f},
      {RegionEffect::Blink, 0, 0.8f, 2, 1, 0},       {RegionEffect::Blink, 0, 0.8f, 2, 1.99f, 0},
      {RegionEffect::Fade, 0.2f, 0.6f, 2, 2, 0.6f},
      {RegionEffect::Pulse, 0, 1, 4, 0, 0},          {RegionEffect::Pulse, 0, 1, 4, 1, 0.5f},
      {RegionEffect::Pulse, 0, 1, 4, 2, 1},          {RegionEffect::Fade, 0.2f, 0.6f, 2, 1, 0.4f},
      {RegionEffect::Fade, 0.2f, 0.6f, 2, 5, 0.6f},  {RegionEffect::Flow, 0, 0.7f, 1, 0.3f, 0.7f},
  };
  // Blink shows the upper value for the first half of the period and the lower from exactly
  // halfway: with period 2, 0.99 gives 0.8 and 1 gives 0. Pulse peaks at half the period. Fade
  // runs linearly once and then holds: 0.2 + 0.4 × 1/2 = 0.4 at t = 1, and still 0.6 at t = 5.
  // Flow gives the upper value here.
  for (const Case& c : cases) {
    RegionEffectState s;
    s.effect = c.kind;
    // For these effects phase carries the lower or starting value and intensity the upper one;
    // phase is not an offset in time.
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
  // Zero intensity and visible = false each drop a Region, which leaves glow, hole and sharp in
  // form order.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].blur_x, 12);  // Auto: 12 for emit
  EXPECT_EQ(items[1].blur_x, 0);   // and none for absorb
  EXPECT_EQ(items[2].blur_x, 6);
  EXPECT_EQ(box(items[0].geometry->bounds), (std::array<float, 4>{0, 0, 100, 50}));
}

TEST(Regions, DesignOutlinesAndComposedLight) {
  // Radius 0 keeps the edges sharp, so single pixels can be compared exactly. Regions a and b
  // overlap from x = 30 to 60, and cut covers 40 to 50 both ways inside that overlap, on a higher
  // layer.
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
  // 0x80 + 0x80 is 0x100, one more than a channel holds, so it stops at 0xFF.
  EXPECT_EQ(d.pixel(45, 10)[0], 0xFF);               // two glows add up, saturating
  EXPECT_EQ(d.pixel(45, 45)[0], 0x00);               // the absorb cuts the light…
  EXPECT_EQ(d.pixel(45, 45)[3], 0xFF);               // …not the form below
  EXPECT_EQ(d.pixel(150, 20)[0], 0x00);

  form.design_mode = true;
  d.draw(form);
  std::vector<ArgbColor> outlines;
  for (const auto& p : d.all<draw_ops::DrawPath>()) outlines.push_back(p.paint.color);
  // The whole list is compared, so the number and order of outlines matter as well: a, b, then the
  // absorbing Region in its own colour.
  EXPECT_EQ(outlines, (std::vector<ArgbColor>{0xFF2F80ED, 0xFF2F80ED, 0xFFAC4CCB}));
  const auto rr = d.all<draw_ops::RRect>();
  // The Region named bad is framed in red instead, recognised by its left edge at 120.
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
  // The form was loaded from a string and names its picture without a directory, so the base
  // directory has to be set before the first rectangle is asked for.
  form.base_dir = fixtures_dir();
  auto rect = [&](const char* name) { return control_rect_at_path(form, catalog(), *find_control_path(form, name)); };
  // The Image is 128 × 96 against a reference of 64 × 48, a scale of 2. The Region's left is 20 +
  // 2 × 16 = 52, its top 10 + 2 × 8 = 26, and its size doubles as well.
  EXPECT_EQ(rect("held"), (ChildRect{52, 26, 64, 48}));  // the picture shown at twice its size
  // Three ways to lose the registration: a reference size that differs from the picture's, a
  // target that is not an Image, and an Image inside a Panel that the Region is not in. Each gives
  // an empty rectangle and no shape, not a fallback to the Region's own position.
  for (const char* name : {"stale", "wrong", "apart"}) {
    EXPECT_EQ(rect(name), (ChildRect{0, 0, 0, 0})) << name;
    EXPECT_FALSE(region_shape_path(form, catalog(), *find_control_path(form, name))) << name;
  }
}

TEST(Regions, ReferenceImages) {
  expect_fixture_reference("plant_region.fm", "plant_region");
  // Design mode adds outlines to the same form, so it needs a reference of its own.
  expect_fixture_reference("plant_region.fm", "plant_region_design", {"--design"});
}
