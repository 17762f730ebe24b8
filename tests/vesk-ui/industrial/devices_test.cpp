// Device symbols: state appearances, blinking and animation frames, pictures and sprite sheets
// with their delays, tinted frames and their bound, the tick need and pointer hits, the faces,
// the inspector snapshot and a reference image per group.
#include <cmath>
#include <filesystem>
#include <map>

#include "../plant_draw.h"
#include "run_program.h"
#include "vesk-pal/text.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/tick.h"
#include "vesk-ui/plant.h"
#include "test_fonts.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

namespace {

// Picture names in the forms are relative, so the base directory must be set before a device loads
// one.
FormState with_pictures(const std::string& text) {
  FormState form = load(text);
  form.base_dir = fixtures_dir();
  return form;
}

}  // namespace
TEST(Devices, StateLooks) {
  // One row is the form's state list as JSON, the state text and the look expected from both. The
  // last two fields default to the values of a look without animation: no frame count and 10
  // frames per second.
  struct Case {
    const char* states;
    const char* state;
    const char* effect;
    ArgbColor color;
    bool blink;
    uint64_t frames = 0;
    float fps = 10;
  } cases[] = {
      {"[]", "alarm", "tint", 0xFFE53935, true},
      {"null", "Alarm ", "tint", 0xFFE53935, true},
      {"[]", " Running ", "tint", 0xFF22A06B, false},
      {"[]", "warning", "tint", 0xFFF2A900, false},
      {"[]", "stopping", "tint", 0xFF22A06B, true},
      {"[]", "disabled", "disabled", 0xFF9AA0A6, false},
      {"[]", "exploded", "none", 0xFF9AA0A6, false},
      {R"([{"name":" RUNNING ","effect":"GLOW","blink":"1"}])", "running", "glow", 0xFF22A06B, true},
      {R"([{"name":"running","effect":"glow"}])", "running", "glow", 0xFF22A06B, false},
      {R"([{"name":"running","color":"#FF102030"}])", "running", "tint", 0xFF102030, false},
      {R"([{"name":"idle","color":"#FF010203"}])", "IDLE", "tint", 0xFF010203, false},
      {R"([{"name":"idle","color":""}])", "idle", "none", 0xFF9AA0A6, false},
      {R"([{"name":"idle","effect":"none","color":"blue"}])", "idle", "tint", 0xFF2F5BEA, false},
      {R"([{"name":"idle","effect":"none"}])", "idle", "none", 0xFF9AA0A6, false},
      {R"([{"name":"alarm","effect":"","blink":""}])", "alarm", "tint", 0xFFE53935, true},
      {R"([{"name":"alarm","blink":"yes"}])", "alarm", "tint", 0xFFE53935, false},
      {R"([{"name":"x","frames":"+3","fps":"0"}])", "x", "none", 0xFF9AA0A6, false, 3, 10},
      {R"([{"name":"x","frames":"-3","fps":"2.5"}])", "x", "none", 0xFF9AA0A6, false, 0, 2.5f},
      {R"([{"name":"x","frames":4},{"name":"x","frames":9}])", "x", "none", 0xFF9AA0A6, false, 4, 10},
  };
  for (const Case& c : cases) {
    // The text "null" makes a pointer to a JSON null, which is a different input from the null
    // pointer used in the next test. Both must fall back to the built-in looks.
    const Json states = Json::parse(c.states);
    const DeviceAppearance look = device_state_appearance(c.state, &states);
    EXPECT_EQ(look.effect, c.effect) << c.states << " " << c.state;
    EXPECT_EQ(look.color, c.color) << c.states << " " << c.state;
    EXPECT_EQ(look.blink, c.blink) << c.states << " " << c.state;
    EXPECT_EQ(look.frames, c.frames) << c.states;
    EXPECT_EQ(look.fps, c.fps) << c.states;
  }
  // Numbers may come as text or as numbers: "4" and 12.5 are both accepted.
  const Json anim = Json::parse(R"([{"name":"run","animation":"a.gif","frames":"4","fps":12.5,"image":"b.png"}])");
  const DeviceAppearance look = device_state_appearance("run", &anim);
  EXPECT_EQ(look.animation, "a.gif");
  EXPECT_EQ(look.image, "b.png");
  EXPECT_EQ(look.frames, 4u);
  EXPECT_EQ(look.fps, 12.5f);
}

TEST(Devices, BlinkFramesAndPictures) {
  FormState form = with_pictures(
      "Form Main:\n"
      "    Device pump:\n        image = \"plant_pump.png\"\n        state = \"alarm\"\n        width = 96\n        height = 96\n"
      "    Device fan:\n        image = \"plant_fan.png\"\n        state = \"run\"\n"
      "        states:\n            \"run\":\n                animation = \"plant_fan.png\"\n                frames = 4\n"
      "                fps = 8\n");
  const ControlNode& pump = node(form, "pump");
  // Without a state list the built-in alarm look applies, and it blinks.
  const DeviceAppearance alarm = device_state_appearance("alarm", nullptr);
  struct Blink {
    float t;
    bool visible;
  } blinks[] = {{0, true}, {0.2f, true}, {0.3f, false}, {0.55f, true}};
  for (const Blink& b : blinks) {
    // device_anim holds the running time in seconds under the control's name. Writing it directly
    // puts the device at an exact moment without ticks and their rounding.
    form.device_anim["pump"] = b.t;
    EXPECT_EQ(device_anim_frame(form, pump, alarm).first, b.visible) << b.t;
  }
  form.design_mode = true;
  EXPECT_TRUE(device_anim_frame(form, pump, alarm).first);  // the designer does not blink
  // Switched back because the checks that follow need the animation running.
  form.design_mode = false;

  // A 64 × 48 picture kept in aspect inside 96 × 96.
  EXPECT_EQ(device_image_rect(form, catalog(), pump, {0, 0, 96, 96}), (ChildRect{0, 12, 96, 72}));

  // The strip of four frames at 8 fps: 125 ms each.
  const ControlNode& fan = node(form, "fan");
  const DeviceAppearance run = device_state_appearance("run", prop_own(fan, "states"));
  // The strip lasts 4 × 125 = 500 ms and then starts over, so 0.5 s is frame 0 again. A negative
  // time wraps backwards: −100 ms counts as 400 ms, which is frame 3.
  struct Frame {
    float t;
    size_t index;
  } frames[] = {{0, 0}, {0.124f, 0}, {0.13f, 1}, {0.3f, 2}, {0.49f, 3}, {0.5f, 0}, {-0.1f, 3}};
  for (const Frame& f : frames) {
    form.device_anim["fan"] = f.t;
    EXPECT_EQ(device_anim_frame(form, fan, run).second, f.index) << f.t;
  }
  auto frame = device_anim_image(form, "plant_fan.png", 4, 8, 9);  // past the end: frame 0
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 32u);
  // A name that cannot be loaded and an empty name both report failure through the result, so the
  // caller can draw something else.
  EXPECT_FALSE(device_anim_load(form, "no_such.png", 1, 10));
  EXPECT_FALSE(device_anim_load(form, "", 1, 10));

  // Variants of one straight pixel (R, G, B) = (200, 100, 50), alpha 255 and one transparent.
  vesk_render::CanvasImage px{2, 1, {200, 100, 50, 255, 0, 0, 0, 0}};
  // Luma is 0.299 × 200 + 0.587 × 100 + 0.114 × 50 = 124.2, so grey gives 124, or 0.4871 of 255.
  // The tint multiplies each channel by twice that: 229 × 0.9741 = 223. Shape ignores the
  // picture's colours and keeps just its alpha.
  struct Variant {
    DeviceVariant effect;
    ArgbColor color;
    std::array<uint8_t, 4> out;
  } variants[] = {
      {DeviceVariant::Gray, 0, {124, 124, 124, 255}},                 // L = 0.4871
      {DeviceVariant::Tint, 0xFFE53935, {223, 56, 52, 255}},          // L < 0.5: 2 L c
      {DeviceVariant::Shape, 0xFF102030, {16, 32, 48, 255}},
  };
  for (const Variant& v : variants) {
    auto out = image_recolor(px, v.effect, v.color);
    ASSERT_TRUE(out);
    EXPECT_EQ((std::array<uint8_t, 4>{out->pixels[0], out->pixels[1], out->pixels[2], out->pixels[3]}), v.out);
    // Byte 7 is the alpha of the second pixel. Recolouring must leave it at 0, or the clear area
    // around a symbol would turn into a coloured box.
    EXPECT_EQ(out->pixels[7], 0);
  }
}

TEST(Devices, FacesAndLabels) {
  FormState form = with_pictures(
      "Form Main:\n"
      "    width = 400\n    height = 300\n"
      "    Device bad:\n        image = \"plant_pump.png\"\n        quality = \"BAD\"\n        state = \"running\"\n"
      "        width = 64\n        height = 48\n"
      "    Device missing:\n        image = \"nope.png\"\n        state = \"running\"\n        left = 100\n"
      "        width = 80\n        height = 60\n"
      "    Device labelled:\n        label_position = \"left\"\n        tag = \"TT-101\"\n        value = \"85.2\"\n"
      "        unit = \"°C\"\n        left = 250\n        top = 100\n        width = 80\n        height = 60\n");
  // Records the drawing operations, so the checks read their geometry and colours instead of
  // pixels.
  PlantDraw d;
  d.draw(form);
  const auto imgs = d.all<draw_ops::Image>();
  // One picture for three devices: the second names a file that is not there and the third names
  // none.
  ASSERT_EQ(imgs.size(), 1u);
  // Bad quality overrides the look of the state: this device is running, yet its picture is faded
  // instead of tinted green.
  EXPECT_FLOAT_EQ(*imgs[0].paint.opacity, 0.45f);  // the grey picture
  EXPECT_TRUE(d.has_text("?"));
  const auto rr = d.all<draw_ops::RRect>();
  // The placeholder box in the running tint at 85 %.
  EXPECT_TRUE(std::any_of(rr.begin(), rr.end(), [](const auto& r) {
    // The opacity is compared with a tolerance because it is a float, and it is tested for
    // presence first because the paint may carry none.
    return !r.paint.stroke && r.paint.color == 0xFF22A06Bu && r.paint.opacity && std::fabs(*r.paint.opacity - 0.85f) < 1e-6f;
  }));
  // Two lines right-aligned to the left of the control.
  const auto texts = d.all<draw_ops::Text>();
  // Collects the right edge and the y position of the texts in the label colour. Right-aligned
  // lines differ in x but must share x + width.
  std::vector<std::pair<float, float>> at;
  for (const auto& t : texts)
    if (t.color == 0xFF37474Fu) at.push_back({t.x + t.buffer.width.value_or(0), t.y});
  ASSERT_EQ(at.size(), 2u);
  // The control starts at 250, so with a gap of 3 the labels end at 247.
  EXPECT_FLOAT_EQ(at[0].first, 247);  // right edge at x − 3
  EXPECT_FLOAT_EQ(at[1].second - at[0].second, 16);
  EXPECT_TRUE(d.has_text("85.2 °C"));
}

// The ports are marked only in the designer and only while the device is the one control
// selected there.
TEST(Devices, PortsMarkedOnlyForTheOnlySelection) {
  struct Case {
    bool design;
    std::vector<std::string> selection;
    size_t rings;
  } cases[] = {
      {true, {"pump"}, 2},
      {true, {}, 0},
      {true, {"pump", "other"}, 0},
      {true, {"other"}, 0},
      {false, {"pump"}, 0},
  };
  // Each case loads its own form, so mode and selection cannot leak into the next one.
  for (const Case& c : cases) {
    FormState form = with_pictures(
        "Form Main:\n"
        "    width = 200\n    height = 120\n"
        "    Device pump:\n        image = \"plant_pump.png\"\n        keep_aspect = false\n"
        "        left = 10\n        top = 10\n        width = 100\n        height = 50\n"
        "        ports:\n            \"in\":\n                u = 0\n                v = 0.5\n"
        "            \"out\":\n                u = 1\n                v = 0.5\n"
        "    Label other:\n        left = 120\n        width = 40\n        height = 20\n");
    form.design_mode = c.design;
    form.design_selection = c.selection;
    // The focus is on the pump in each case, including those that expect no rings, which shows
    // that it has no influence.
    form.focus_path = find_control_path(form, "pump");  // focus is not the designer's selection
    PlantDraw d;
    d.draw(form);
    std::vector<std::array<float, 4>> rings;
    // The rings are told from other rounded rectangles by being stroked in the marker colour.
    for (const auto& r : d.all<draw_ops::RRect>())
      if (r.paint.stroke && r.paint.color == 0xFF1E88E5u)
        rings.push_back({r.rrect.left, r.rrect.top, r.rrect.right, r.rrect.bottom});
    // An assertion rather than an expectation, since the entries are indexed below.
    ASSERT_EQ(rings.size(), c.rings) << c.design << " " << c.selection.size();
    if (c.rings == 2) {
      EXPECT_EQ(rings[0], (std::array<float, 4>{6, 31, 14, 39}));  // (10 + 0 × 100, 10 + 0.5 × 50) ± 4
      // The aspect is not kept here, so the ports are measured on the control's full 100 × 50
      // rectangle: u = 1 gives x = 10 + 100 = 110 and a ring from 106 to 114.
      EXPECT_EQ(rings[1], (std::array<float, 4>{106, 31, 114, 39}));
    }
  }
}

TEST(Devices, DumpStateAndReference) {
  namespace fs = std::filesystem;
  const fs::path png = fs::path(TOLVA_BIN_DIR "/../test-output") / "plant_device_dump.png";
  fs::create_directories(png.parent_path());
  // Goes through the command line program, so setting a property, drawing and writing the state
  // are checked together. The JSON comes on standard output and the picture goes to the file.
  auto r = tolva_test::run_program("tolva-render", {fixtures_dir() + "/plant_device.fm", png.string(), "--set",
                                                    "dev1.state=\"alarm\"", "--dump-state"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Json state = Json::parse(r.out);
  // Stays null when no control has the name, and the comparison of the dumped text then fails with
  // a readable difference.
  Json face;
  for (const Json& c : state["controls"])
    if (c["name"] == "dev1") face = c["face"];
  // Compared as text, so the order of the keys and the way numbers are written are part of what is
  // checked.
  EXPECT_EQ(face.dump(),
            R"({"look":{"effect":"tint","color":"#FFE53935","blink":true},"frame":0,"visible":true,"image_rect":[20,20,96,72]})");

  auto g = tolva_test::run_program("tolva-render", {fixtures_dir() + "/plant_gauge.fm", png.string(), "--dump-state"});
  ASSERT_EQ(g.exit_code, 0) << g.err;
  const Json gauges = Json::parse(g.out);
  // Keeps just the controls that report a face. Reading a missing name with [] would insert a null
  // entry, so the absence of dd1 has to be tested with contains.
  std::map<std::string, Json> faces;
  for (const Json& c : gauges["controls"])
    if (c.contains("face")) faces[c["name"].get<std::string>()] = c["face"];
  EXPECT_EQ(faces["g1"]["r"], 80);
  EXPECT_NEAR(faces["g1"]["tw"].get<double>(), 11.2, 1e-5);
  EXPECT_EQ(faces["g1"]["centre"].dump(), "[110,114]");
  EXPECT_EQ(faces["g1"]["zone"], "normal");
  EXPECT_EQ(faces["g2"]["zone"], "warn");
  EXPECT_EQ(faces["g3"]["zone"], "alarm");
  EXPECT_EQ(faces["t1"].dump(), R"({"vessel":[440,18,58,168],"alarm":true})");
  EXPECT_NEAR(faces["l1"]["d"].get<double>(), 28.8, 1e-5);
  EXPECT_FALSE(faces.contains("dd1"));  // only the kinds with computed geometry
  expect_fixture_reference("plant_device.fm", "plant_device");
}

namespace {

// A picture of the given frames and delays straight into the form's image cache, as a decoder
// would hand it over.
void cache_picture(FormState& form, const std::string& name, uint32_t w, uint32_t h, std::vector<uint32_t> delays) {
  // Puts the picture where the loader looks first, so delays that an encoder would not write, such
  // as 0, can be tested without a file. One frame is made per delay.
  auto image = std::make_shared<FormImage>();
  image->width = static_cast<int32_t>(w);
  image->height = static_cast<int32_t>(h);
  for (size_t i = 0; i < delays.size(); ++i) {
    // Each frame is filled with its own value, 60, 100 and 140 for the first three, so the frames
    // differ.
    std::vector<uint8_t> px(size_t{w} * h * 4, static_cast<uint8_t>(40 * i + 60));
    image->frames.push_back(vesk_render::image_from_rgba(px, w, h, false));
  }
  // Moved after the loop, which still needs the number of delays.
  image->delays_ms = std::move(delays);
  form.image_cache[name] = image;
}

}  // namespace

TEST(Devices, SpriteSheetsDelaysAndFailures) {
  FormState form = with_pictures("Form Main:\n    Device d:\n        state = \"running\"\n");
  // The 400 × 100 sheet in four columns at 8 fps: 100-wide frames of 125 ms.
  ASSERT_TRUE(device_anim_load(form, "plant19_sheet.png", 4, 8));
  // Entries are keyed by name, frame count and the bit pattern of the speed, so the same sheet at
  // another speed is a separate entry. at() throws when the load stored it under a different key.
  const DeviceImageEntry& sheet = form.device_images.entries.at({"plant19_sheet.png", 4, std::bit_cast<uint32_t>(8.0f)});
  ASSERT_EQ(sheet.frames.size(), 4u);
  EXPECT_EQ(sheet.frames[3]->width, 100u);
  EXPECT_EQ(sheet.frames[3]->height, 100u);
  EXPECT_EQ(sheet.durations_ms, (std::vector<uint32_t>{125, 125, 125, 125}));

  // Three pixels cut into four columns would give frames of width 3 / 4 = 0, so the picture is
  // kept whole.
  cache_picture(form, "narrow", 3, 2, {0});
  ASSERT_TRUE(device_anim_load(form, "narrow", 4, 10));  // narrower than its frames: one frame
  EXPECT_EQ(form.device_images.entries.at({"narrow", 4, std::bit_cast<uint32_t>(10.0f)}).frames.size(), 1u);

  // The delay of 0 in the middle is replaced by 100 ms, as a frame without duration could not be
  // shown. The name is trimmed before it is looked up.
  cache_picture(form, "anim", 2, 2, {100, 0, 50});
  ASSERT_TRUE(device_anim_load(form, " anim ", 3, 10));  // a multi-frame picture is not cut
  const DeviceImageEntry& anim = form.device_images.entries.at({"anim", 3, std::bit_cast<uint32_t>(10.0f)});
  EXPECT_EQ(anim.durations_ms, (std::vector<uint32_t>{100, 100, 50}));
  DeviceAppearance look;
  look.animation = "anim";
  look.frames = 3;
  // The three frames last 100 + 100 + 50 = 250 ms. A frame begins exactly at its boundary, so 0.1
  // s is already frame 1, and 60.4 s leaves 150 ms after 241 rounds, which is frame 1 too.
  struct At {
    float t;
    size_t index;
  } at[] = {{0, 0}, {0.099f, 0}, {0.1f, 1}, {0.2f, 2}, {0.25f, 0}, {60.4f, 1}};
  for (const At& a : at) {
    form.device_anim["d"] = a.t;
    EXPECT_EQ(device_anim_frame(form, node(form, "d"), look).second, a.index) << a.t;
  }

  // A GIF made with gifsicle: hundredths 10, 0 and 5. The decoder gives its shortest frames
  // 10 ms, so only a decoder's 0 would become 100 here.
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(tolva_test::test_output_dir(TOLVA_BIN_DIR "/..")) / "devices_gif";
  fs::create_directories(dir);
  const std::string f = fixtures_dir() + "/plant19_anim_";
  auto g = tolva_test::run_program("/bin/sh", {"-c", "gifsicle --delay 10 " + f + "0.gif --delay 0 " + f +
                                                         "1.gif --delay 5 " + f + "2.gif > " + (dir / "a.gif").string()});
  ASSERT_EQ(g.exit_code, 0) << g.err;
  // From here on names are looked up beside the new GIF, no longer among the fixtures.
  form.base_dir = dir.string();
  ASSERT_TRUE(device_anim_load(form, "a.gif", 0, 10));
  // A requested frame count of 0 is stored under 1, so both requests share one entry.
  EXPECT_EQ(form.device_images.entries.at({"a.gif", 1, std::bit_cast<uint32_t>(10.0f)}).durations_ms,
            (std::vector<uint32_t>{100, 10, 50}));

  // A picture that does not decode is cached as failed, and the face draws the placeholder.
  EXPECT_FALSE(device_anim_load(form, "missing.png", 1, 10));
  // The failure is remembered as an entry without frames. Otherwise each redraw would try to read
  // and decode the missing file again.
  const auto failed = form.device_images.entries.find({"missing.png", 1, std::bit_cast<uint32_t>(10.0f)});
  ASSERT_NE(failed, form.device_images.entries.end());
  EXPECT_TRUE(failed->second.frames.empty());
  EXPECT_FALSE(device_anim_load(form, "", 1, 10));
}

TEST(Devices, TintedFramesAreBoundedPerForm) {
  FormState form = with_pictures("Form Main:\n");
  // The result is held until the end, so the later comparison of pointers cannot be misled by a
  // freed address that was used again.
  const auto first = device_tinted_frame(form, "plant19_valve.png", 1, 10, 0, DeviceVariant::Tint, 0xFF000000);
  ASSERT_TRUE(first);
  // The same request returns the same object, not an equal copy, which shows that it came from the
  // cache.
  EXPECT_EQ(device_tinted_frame(form, "plant19_valve.png", 1, 10, 0, DeviceVariant::Tint, 0xFF000000), first);
  // The picture has one frame, so index 1 gives nothing.
  EXPECT_FALSE(device_tinted_frame(form, "plant19_valve.png", 1, 10, 1, DeviceVariant::Tint, 0xFF000000));
  // A script animating the colour: the map stays at its bound, least recently used out first.
  for (uint32_t c = 1; c <= 600; ++c) {
    ASSERT_TRUE(device_tinted_frame(form, "plant19_valve.png", 1, 10, 0, DeviceVariant::Tint, 0xFF000000 | c));
    // Colour 2 is asked for again after each hundred new colours, which moves it back to the most
    // recent end. The test therefore needs a bound above 100, so that it survives between two
    // uses, and below about 600, so that colour 3 is gone by the end.
    if (c % 100 == 0) device_tinted_frame(form, "plant19_valve.png", 1, 10, 0, DeviceVariant::Tint, 0xFF000000 | 2);
  }
  EXPECT_EQ(form.device_images.variants.size(), kDeviceTintedFrames);
  // The order list must have exactly one place per stored picture. If a use added a second one,
  // the list would outgrow the map.
  EXPECT_EQ(form.device_images.variant_order.size(), kDeviceTintedFrames);
  // Builds the key that the lookups above must have used: name, frame count, speed bits, frame
  // index, effect and colour.
  const auto key = [](uint32_t c) {
    return DeviceVariantKey{"plant19_valve.png", 1, std::bit_cast<uint32_t>(10.0f), 0,
                            static_cast<uint8_t>(DeviceVariant::Tint), 0xFF000000 | c};
  };
  EXPECT_FALSE(form.device_images.variants.contains(key(0)));
  EXPECT_FALSE(form.device_images.variants.contains(key(3)));
  EXPECT_TRUE(form.device_images.variants.contains(key(2)));  // kept by its uses
  // Rebuilt after eviction, the frame is the same picture.
  const auto again = device_tinted_frame(form, "plant19_valve.png", 1, 10, 0, DeviceVariant::Tint, 0xFF000000);
  ASSERT_TRUE(again);
  // A different object shows that the picture was really dropped and made again; the next line
  // shows that nothing in it changed.
  EXPECT_NE(again, first);
  EXPECT_EQ(again->pixels, first->pixels);
}

TEST(Devices, TickNeedAndHits) {
  FormState form = with_pictures(
      "Form Main:\n"
      "    Device blink:\n        state = \"alarm\"\n"
      "    Device bad:\n        state = \"alarm\"\n        quality = \"BAD\"\n"
      "    Device hidden:\n        state = \"alarm\"\n        visible = false\n"
      "    Device still:\n        state = \"running\"\n"
      "    Device fan:\n        state = \"running\"\n        states:\n            \"running\":\n"
      "                animation = \"plant19_sheet.png\"\n                frames = 4\n"
      "    Device valve:\n        image = \"plant19_valve.png\"\n        left = 100\n        top = 0\n"
      "        width = 48\n        height = 48\n");
  // Blinking or an animation asks for ticks. Bad quality and being hidden switch that need off
  // although the state still blinks, so such devices do not keep the form redrawing.
  struct Need {
    const char* name;
    bool ticks;
  } needs[] = {{"blink", true}, {"bad", false}, {"hidden", false}, {"still", false}, {"fan", true}};
  for (const Need& n : needs) EXPECT_EQ(device_needs_tick(form, catalog(), node(form, n.name)), n.ticks) << n.name;
  // 59.9 + 0.2 = 60.1, which wraps to 0.1. The tolerance allows for the coarser steps of a float
  // near 60.
  form.device_anim["blink"] = 59.9f;
  tick_form(form, catalog(), 0.2f);
  EXPECT_NEAR(form.device_anim["blink"], 0.1f, 1e-4);  // wrapped at 60 s
  // A device that does not need ticks gets no clock entry.
  EXPECT_FALSE(form.device_anim.contains("still"));
  form.design_mode = true;
  EXPECT_FALSE(device_needs_tick(form, catalog(), node(form, "blink")));

  // The valve's corners are transparent, its body opaque; the designer hits the rectangle.
  const ChildRect r{100, 0, 48, 48};
  const ControlNode& valve = node(form, "valve");
  // Design mode is still on from the check above. There a clear corner must count as a hit, so
  // that the device can be picked anywhere in its rectangle.
  EXPECT_TRUE(device_hit(form, catalog(), valve, r, {101, 1}));
  form.design_mode = false;
  EXPECT_FALSE(device_hit(form, catalog(), valve, r, {101, 1}));
  // This point and the next are on the opaque body near its left and right ends. At 147.9 the
  // point is still inside the rectangle, which ends at 148, but on a clear pixel.
  EXPECT_TRUE(device_hit(form, catalog(), valve, r, {110, 26}));
  EXPECT_TRUE(device_hit(form, catalog(), valve, r, {143, 26}));
  EXPECT_FALSE(device_hit(form, catalog(), valve, r, {147.9f, 26}));  // the clear right edge
  EXPECT_FALSE(device_hit(form, catalog(), valve, r, {149, 26}));     // outside the picture
}

TEST(Devices, PlantSnapshotAndReference) {
  namespace fs = std::filesystem;
  // The fixture beside its pictures and the GIF the test makes.
  const fs::path dir = fs::path(tolva_test::test_output_dir(TOLVA_BIN_DIR "/..")) / "plant19_devices";
  fs::create_directories(dir);
  // The form finds its pictures beside itself, so they are copied along. Overwriting lets the test
  // run again in a directory left by an earlier run.
  for (const char* f : {"plant19_devices.fm", "plant19_valve.png", "plant19_sheet.png"})
    fs::copy_file(fixtures_dir() + "/" + f, dir / f, fs::copy_options::overwrite_existing);
  const std::string g = fixtures_dir() + "/plant19_anim_";
  auto gif = tolva_test::run_program("/bin/sh", {"-c", "gifsicle --delay 10 " + g + "0.gif --delay 0 " + g + "1.gif --delay 5 " +
                                                           g + "2.gif > " + (dir / "plant19_anim.gif").string()});
  ASSERT_EQ(gif.exit_code, 0) << gif.err;
  // Runs one tick of the given length and returns the devices part of the snapshot, so dt is also
  // the devices' running time.
  auto snapshot = [&](const char* dt, const std::string& png) {
    auto r = tolva_test::run_program("tolva-render", {(dir / "plant19_devices.fm").string(), png, "--ticks", "1", "--dt", dt,
                                                      "--snapshot"});
    // An expectation, because GoogleTest's ASSERT macros return without a value and cannot be used
    // in a lambda that returns one.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Json::parse(r.out, nullptr, false)["devices"];
  };
  const std::string png = (dir / "plant19_devices.png").string();
  const Json at3 = snapshot("0.3", png);
  // The state is reported as the form wrote it, with the capital letter and the trailing space,
  // although the look was found by the trimmed name.
  EXPECT_EQ(at3["alarm1"]["state"], "Alarm ");
  EXPECT_EQ(at3["alarm1"]["effect"], "tint");
  // The snapshot writes colours with "$", while the state dump in the earlier test uses "#".
  EXPECT_EQ(at3["alarm1"]["color"], "$FFE53935");
  EXPECT_EQ(at3["alarm1"]["blink_on"], false);
  EXPECT_EQ(at3["alarm1"]["ticking"], true);
  EXPECT_EQ(at3["bad1"]["ticking"], false);
  EXPECT_EQ(at3["stop1"]["state"], "stopped");
  EXPECT_EQ(at3["stop1"]["effect"], "none");
  EXPECT_EQ(at3["fan1"]["frame"], 2);                          // 300 ms of 125 ms frames
  EXPECT_EQ(at3["anim1"]["ticking"], true);                    // the GIF loads with three frames
  // One round lasts 160 ms, so 300 ms leaves 140, past the first 110 and therefore in the third
  // frame.
  EXPECT_EQ(at3["anim1"]["frame"], 2);                         // 300 ms into 100, 10 and 50 ms
  // The scale is 60 / 48 = 1.25, and the 20 pixels left over in width are split evenly, which
  // moves the picture 10 to the right of the control.
  EXPECT_EQ(at3["run1"]["image_rect"].dump(), "[30,20,60,60]");  // 48 × 48 fitted in 80 × 60
  auto cmp = tolva_test::compare_reference(TOLVA_SOURCE_DIR, png, "plant19_devices");
  EXPECT_TRUE(cmp.ok) << cmp.message;
  // Writes to a picture of its own, so the one compared with the reference stays on disk. At 0.55
  // s the blink is in a visible phase again.
  EXPECT_EQ(snapshot("0.55", (dir / "later.png").string())["alarm1"]["blink_on"], true);
}
