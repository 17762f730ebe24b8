// The device, video and chat faces: state looks, blinking and frames, picture variants, the
// state dump; video fitting, overlays and the vision view's labels; the chat layout and its
// hit targets; and a reference image per group.
#include <cmath>
#include <filesystem>
#include <map>

#include "plant_draw.h"
#include "run_program.h"
#include "vesk-ui/plant.h"
#include "vesk-pal/text.h"
#include "vesk2d/codec.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

namespace {

FormState with_pictures(const std::string& text) {
  FormState form = load(text);
  form.base_dir = fixtures_dir();
  return form;
}

std::string fixed2(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  return buf;
}

std::string images(const PlantDraw& d) {
  std::string out;
  for (const auto& i : d.all<draw_ops::Image>())
    out += vesk_pal::cat("(", fixed2(i.dest.left), ",", fixed2(i.dest.top), ",", fixed2(i.dest.right - i.dest.left), ",",
                         fixed2(i.dest.bottom - i.dest.top), ")");
  return out;
}

}  // namespace

TEST(Devices, StateLooks) {
  struct Case {
    const char* states;
    const char* state;
    const char* effect;
    ArgbColor color;
    bool blink;
  } cases[] = {
      {"[]", "alarm", "tint", 0xFFE53935, true},
      {"[]", " Running ", "tint", 0xFF22A06B, false},
      {"[]", "warning", "tint", 0xFFF2A900, false},
      {"[]", "stopping", "tint", 0xFF22A06B, true},
      {"[]", "disabled", "disabled", 0xFF9AA0A6, false},
      {"[]", "exploded", "none", 0xFF9AA0A6, false},
      {R"([{"name":" RUNNING ","effect":"GLOW","blink":"1"}])", "running", "glow", 0xFF22A06B, true},
      {R"([{"name":"idle","color":"#FF010203"}])", "IDLE", "tint", 0xFF010203, false},
      {R"([{"name":"idle","color":""}])", "idle", "none", 0xFF9AA0A6, false},
  };
  for (const Case& c : cases) {
    const Json states = Json::parse(c.states);
    const DeviceAppearance look = device_state_appearance(c.state, &states);
    EXPECT_EQ(look.effect, c.effect) << c.state;
    EXPECT_EQ(look.color, c.color) << c.state;
    EXPECT_EQ(look.blink, c.blink) << c.state;
  }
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
  const DeviceAppearance alarm = device_state_appearance("alarm", nullptr);
  struct Blink {
    float t;
    bool visible;
  } blinks[] = {{0, true}, {0.2f, true}, {0.3f, false}, {0.55f, true}};
  for (const Blink& b : blinks) {
    form.device_anim["pump"] = b.t;
    EXPECT_EQ(device_anim_frame(form, pump, alarm).first, b.visible) << b.t;
  }
  form.design_mode = true;
  EXPECT_TRUE(device_anim_frame(form, pump, alarm).first);  // the designer does not blink
  form.design_mode = false;

  // A 64 × 48 picture kept in aspect inside 96 × 96.
  EXPECT_EQ(device_image_rect(form, catalog(), pump, {0, 0, 96, 96}), (ChildRect{0, 12, 96, 72}));

  // The strip of four frames at 8 fps: 125 ms each.
  const ControlNode& fan = node(form, "fan");
  const DeviceAppearance run = device_state_appearance("run", prop_own(fan, "states"));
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
  EXPECT_FALSE(device_anim_load(form, "no_such.png", 1, 10));
  EXPECT_FALSE(device_anim_load(form, "", 1, 10));

  // Variants of one straight pixel (R, G, B) = (200, 100, 50), alpha 255 and one transparent.
  vesk_render::CanvasImage px{2, 1, {200, 100, 50, 255, 0, 0, 0, 0}};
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
  PlantDraw d;
  d.draw(form);
  const auto imgs = d.all<draw_ops::Image>();
  ASSERT_EQ(imgs.size(), 1u);
  EXPECT_FLOAT_EQ(*imgs[0].paint.opacity, 0.45f);  // the grey picture
  EXPECT_TRUE(d.has_text("?"));
  const auto rr = d.all<draw_ops::RRect>();
  // The placeholder box in the running tint at 85 %.
  EXPECT_TRUE(std::any_of(rr.begin(), rr.end(), [](const auto& r) {
    return !r.paint.stroke && r.paint.color == 0xFF22A06Bu && r.paint.opacity && std::fabs(*r.paint.opacity - 0.85f) < 1e-6f;
  }));
  // Two lines right-aligned to the left of the control.
  const auto texts = d.all<draw_ops::Text>();
  std::vector<std::pair<float, float>> at;
  for (const auto& t : texts)
    if (t.color == 0xFF37474Fu) at.push_back({t.x + t.buffer.width.value_or(0), t.y});
  ASSERT_EQ(at.size(), 2u);
  EXPECT_FLOAT_EQ(at[0].first, 247);  // right edge at x − 3
  EXPECT_FLOAT_EQ(at[1].second - at[0].second, 16);
  EXPECT_TRUE(d.has_text("85.2 °C"));
}

TEST(Devices, DumpStateAndReference) {
  namespace fs = std::filesystem;
  const fs::path png = fs::path(TOLVA_BIN_DIR "/../test-output") / "plant_device_dump.png";
  fs::create_directories(png.parent_path());
  auto r = tolva_test::run_program("tolva-render", {fixtures_dir() + "/plant_device.fm", png.string(), "--set",
                                                    "dev1.state=\"alarm\"", "--dump-state"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Json state = Json::parse(r.out);
  Json face;
  for (const Json& c : state["controls"])
    if (c["name"] == "dev1") face = c["face"];
  EXPECT_EQ(face.dump(),
            R"({"look":{"effect":"tint","color":"#FFE53935","blink":true},"frame":0,"visible":true,"image_rect":[20,20,96,72]})");

  auto g = tolva_test::run_program("tolva-render", {fixtures_dir() + "/plant_gauge.fm", png.string(), "--dump-state"});
  ASSERT_EQ(g.exit_code, 0) << g.err;
  const Json gauges = Json::parse(g.out);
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

TEST(Video, FitMirrorAndOverlays) {
  FormState form = load(
      "Form Main:\n"
      "    width = 400\n    height = 400\n"
      "    Video v:\n        width = 320\n        height = 320\n        show_fps = true\n");
  std::vector<uint8_t> bgr(640 * 480 * 3, 10);
  ASSERT_TRUE(video_show_frame(form, catalog(), "v", 640, 480, 0, "bgr", bgr));
  EXPECT_FALSE(video_show_frame(form, catalog(), "v", 640, 481, 0, "bgr", bgr));  // size and bytes disagree
  form.video_views["v"].fps = 29.97f;  // as measured a second after the first frame
  struct Fit {
    const char* fit;
    const char* dest;
  } fits[] = {
      {"contain", "(0.00,40.00,320.00,240.00)"},
      {"cover", "(-53.33,0.00,426.67,320.00)"},
      {"fill", "(0.00,0.00,320.00,320.00)"},
  };
  PlantDraw d;
  for (const Fit& f : fits) {
    set_control_property(form, catalog(), "v", "fit", f.fit);
    d.draw(form);
    EXPECT_EQ(images(d), f.dest) << f.fit;
  }
  EXPECT_TRUE(d.has_text("30.0 fps"));

  // A normalized circle of radius 20 on a frame shown at half size has radius 10; mirrored,
  // points flip about the frame's centre line.
  set_control_property(form, catalog(), "v", "fit", "contain");
  set_control_property(form, catalog(), "v", "mirror", true);
  VideoViewState& st = form.video_views["v"];
  st.overlays.push_back({overlay_shape::Circle{0.25f, 0.5f, 20, false}, 0xFFFF0000, 2, true});
  st.overlays.push_back({overlay_shape::Circle{0, 0, 0.5f, true}, 0xFF00FF00, 2, false});
  d.draw(form);
  std::vector<vesk_render::RoundedRect> circles;
  for (const auto& r : d.all<draw_ops::RRect>())
    if (r.paint.color == 0xFFFF0000u || r.paint.color == 0xFF00FF00u) circles.push_back(r.rrect);
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_FLOAT_EQ(circles[0].left, 240 - 10);  // (640 − 160) × 0.5 = 240
  EXPECT_FLOAT_EQ(circles[0].top, 40 + 120 - 10);
  EXPECT_FLOAT_EQ(circles[1].right - circles[1].left, 2);  // radius below 1: 1

  EXPECT_EQ(overlay_map_point(640, 480, true, 10, 0.5f, 20, 0.5f, 0.25f, 0.5f, true).x, 250);
  EXPECT_EQ(overlay_map_point(640, 480, false, 10, 0.5f, 20, 0.5f, 100, 100, false).y, 70);
}

TEST(Video, UploadedFramesTakeTheGpuImageRoute) {
  FormState form = load("Form Main:\n    width = 100\n    height = 80\n    Video v:\n        width = 100\n        height = 80\n");
  std::vector<uint8_t> rgba(40 * 40 * 4, 200);
  ASSERT_TRUE(video_show_frame(form, catalog(), "v", 40, 40, 0, "rgba", rgba));
  const vesk_render::SharedImage pixels = form.video_views["v"].frame;
  form.video_views["v"].frame = nullptr;  // only the uploaded texture is left
  form.video_views["v"].texture = vesk_render::TextureSource{40, 40, 3, pixels->pixels.data()};
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  auto kinds = [&](bool embedded) {
    form.embedded = embedded;
    set_control_property(form, catalog(), "Main", "opacity", embedded ? 0.5 : 1.0);
    auto target = vesk_render::PixelBuffer::make(100, 80);
    vesk_render::Canvas canvas = vesk_render::canvas_new_segmented(*target);
    draw_form(form, canvas, {engine, fonts}, catalog());
    auto layers = vesk_render::canvas_collect_frame_layers(canvas);
    EXPECT_TRUE(layers) << (layers ? "" : layers.error());
    std::string out;
    if (layers)
      for (const auto& l : *layers) out += std::string(vesk_render::frame_layer_kind(l)) + " ";
    return std::make_pair(out, target->pixels[(40 * 100 + 50) * 4 + 3]);
  };
  const auto [window, window_alpha] = kinds(false);
  EXPECT_NE(window.find("GpuImage"), std::string::npos) << window;
  // Inside the embedded form's opacity layer the frame is drawn from its pixels.
  const auto [embedded, embedded_alpha] = kinds(true);
  EXPECT_EQ(embedded.find("GpuImage"), std::string::npos) << embedded;
  EXPECT_GT(embedded_alpha, 0);
  (void)window_alpha;
}

TEST(Video, VisionViewLabelsRoiAndTitle) {
  FormState form = load(
      "Form Main:\n"
      "    width = 700\n    height = 400\n"
      "    VisionView vis:\n        width = 640\n        height = 360\n        roi_text = \"10,20;100 x 50\"\n"
      "    VisionView bare:\n        top = 370\n        width = 100\n        height = 30\n        roi_text = \"1,2,3\"\n");
  std::vector<uint8_t> gray(320 * 180, 90);
  ASSERT_TRUE(video_show_frame(form, catalog(), "vis", 320, 180, 0, "gray", gray));
  VisionMatch m;
  m.id = 3;
  m.name = "bolt";
  m.x_mm = 12.5f;
  m.y_mm = 40;
  m.x = 160;
  m.y = 90;
  m.w = 40;
  m.h = 20;
  m.angle = 90;
  form.video_views["vis"].matches.push_back(m);
  VisionMatch px = m;
  px.name.clear();
  px.x_mm.reset();
  px.id = 7;
  form.video_views["vis"].matches.push_back(px);
  PlantDraw d;
  d.draw(form);
  EXPECT_TRUE(d.has_text("#3 bolt (12.5,40.0mm) 90.0°"));
  EXPECT_TRUE(d.has_text("#7 (160,90) 90.0°"));
  EXPECT_TRUE(d.has_text("ROI 100x50"));
  EXPECT_TRUE(d.has_text("RizuDurize · vis (未绑定工位)"));
  const auto fills = d.all<draw_ops::FillRect>();
  std::vector<vesk_render::Rect> roi;
  for (const auto& f : fills)
    if (f.paint.color == 0x1FF59E0Bu) roi.push_back(f.rect);
  ASSERT_EQ(roi.size(), 1u);  // "1,2,3" has too few numbers
  EXPECT_EQ(box(roi[0]), (std::array<float, 4>{20, 40, 220, 140}));  // frame scaled by 2

  // show_overlay as the string false still shows them; the JSON false hides them.
  set_control_property(form, catalog(), "vis", "show_overlay", "false");
  d.draw(form);
  EXPECT_TRUE(d.has_text("ROI 100x50"));
  set_control_property(form, catalog(), "vis", "show_overlay", false);
  d.draw(form);
  EXPECT_FALSE(d.has_text("ROI 100x50"));
}

TEST(Video, ReferenceImages) {
  expect_fixture_reference("plant_video.fm", "plant_video");

  // A frame with every kind of script overlay, composed as a window frame.
  FormState form = load("Form Main:\n    width = 320\n    height = 200\n    Video v:\n        width = 320\n        height = 200\n");
  std::vector<uint8_t> rgb(160 * 100 * 3);
  for (size_t i = 0; i < 160 * 100; ++i) {
    rgb[i * 3] = static_cast<uint8_t>(i % 160);
    rgb[i * 3 + 1] = static_cast<uint8_t>(i / 160 * 2);
    rgb[i * 3 + 2] = 120;
  }
  ASSERT_TRUE(video_show_frame(form, catalog(), "v", 160, 100, 0, "rgb", rgb));
  VideoViewState& st = form.video_views["v"];
  st.overlays.push_back({overlay_shape::Line{10, 10, 150, 90}, 0xFFFF4D4F, 3, false});
  st.overlays.push_back({overlay_shape::Rect{0.1f, 0.5f, 0.3f, 0.3f, false}, 0xFF22C55E, 2, true});
  st.overlays.push_back({overlay_shape::Circle{120, 30, 15, true}, 0x99FACC15, 2, false});
  st.overlays.push_back({overlay_shape::Polyline{{{90, 60}, {110, 80}, {140, 60}}, true}, 0xFF38BDF8, 2, false});
  st.overlays.push_back({overlay_shape::Text{14, 12, 30, "OK 件数 3"}, 0xFFFFFFFF, 1, false});
  PlantDraw d;
  d.draw(form);
  auto png = vesk2d::encode_png_premultiplied(d.target->pixels, d.target->width, d.target->height, d.target->width * 4);
  ASSERT_TRUE(png);
  namespace fs = std::filesystem;
  const fs::path out = fs::path(TOLVA_BIN_DIR "/../test-output") / "video_overlays.png";
  fs::create_directories(out.parent_path());
  {
    FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(png->data(), 1, png->size(), f);
    std::fclose(f);
  }
  const std::string reference = TOLVA_SOURCE_DIR "/tests/render/reference/video_overlays.png";
  const char* update = std::getenv("TOLVA_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") fs::copy_file(out, reference, fs::copy_options::overwrite_existing);
  auto cmp = tolva_test::run_program("tolva-render", {"--compare", reference, out.string()});
  EXPECT_EQ(cmp.exit_code, 0) << cmp.out << cmp.err;
}

TEST(Chat, LayoutScrollAndTargets) {
  auto chat = [](const std::string& messages, const std::string& extra = "") {
    return load("Form Main:\n    width = 400\n    height = 400\n    AIChat c:\n        width = 300\n        height = 344\n" +
                extra + (messages.empty() ? "" : "        messages:\n" + messages));
  };
  PlantDraw d;
  FormState empty = chat("");
  d.draw(empty);
  EXPECT_TRUE(d.has_text("你好，我是 AI 助手。可以问设备的状态，也可以让我建议操作（由你确认）。"));
  EXPECT_TRUE(d.has_text("问点什么……"));
  EXPECT_TRUE(d.has_text("发送"));
  const ChatHitLayout& hits = empty.chat_layouts.at("c");
  EXPECT_EQ(hits.max_scroll, 0);
  EXPECT_EQ(box(hits.send), (std::array<float, 4>{220, 307, 292, 337}));

  // One character from the user: 20 + its width wide, 10 from the right edge, 31 high.
  FormState one = chat("            \"1\":\n                role = \"user\"\n                text = \"好\"\n");
  d.draw(one);
  const auto rr = d.all<draw_ops::RRect>();
  auto bubble = std::find_if(rr.begin(), rr.end(), [](const auto& r) { return r.paint.color == 0xFF95E577u; });
  ASSERT_NE(bubble, rr.end());
  EXPECT_FLOAT_EQ(bubble->rrect.right, 290);
  EXPECT_FLOAT_EQ(bubble->rrect.bottom - bubble->rrect.top, 31);
  EXPECT_FLOAT_EQ(bubble->rrect.top, 10);

  const std::string card =
      "            \"1\":\n                role = \"card\"\n                id = \"s9\"\n                title = \"停泵\"\n"
      "                state = \"waiting\"\n";
  FormState waiting = chat(card);
  d.draw(waiting);
  const auto& targets = waiting.chat_layouts.at("c").targets;
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].first, "card:s9:yes");
  EXPECT_EQ(targets[1].first, "card:s9:no");
  EXPECT_EQ(targets[1].second.left, 116);
  EXPECT_TRUE(d.has_text("原因：（没有写）"));

  FormState allowed = chat(
      "            \"1\":\n                role = \"card\"\n                id = \"s9\"\n                state = \"allowed\"\n"
      "                result = \"已执行\"\n");
  d.draw(allowed);
  EXPECT_TRUE(allowed.chat_layouts.at("c").targets.empty());
  const auto texts = d.all<draw_ops::Text>();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const auto& t) { return t.color == 0xFF17A673u; }));

  // Forty notes overflow the list; scrolled to the end the card's buttons are out of view.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "            \"n" + std::to_string(i) + "\":\n                text = \"注\"\n";
  FormState scrolled = chat(card + many);
  d.draw(scrolled);
  const float max_scroll = scrolled.chat_layouts.at("c").max_scroll;
  // 20 + card (16 + 4 lines of round(1.45 × 12) + 38, + 8) + 40 notes (round(1.45 × 11) + 8)
  // − the list's 300.
  const float card_h = 16 + 4 * 17.0f + 38;
  EXPECT_FLOAT_EQ(max_scroll, 20 + card_h + 8 + 40 * (16 + 8) - 300);
  control_at_path_mut(scrolled, *find_control_path(scrolled, "c")).scroll = 5000;
  d.draw(scrolled);
  EXPECT_TRUE(scrolled.chat_layouts.at("c").targets.empty());

  struct Busy {
    const char* extra;
    const char* label;
    ArgbColor color;
  } busy[] = {
      {"        busy = true\n", "停止", 0xFFD93025},
      {"        busy = \"true\"\n", "发送", 0xFFB8C2D6},
      {"        text = \" 问 \"\n", "发送", 0xFF2F6FEB},
      {"        text = \"  \"\n        font_size = 3\n", "发送", 0xFFB8C2D6},
  };
  for (const Busy& b : busy) {
    FormState form = chat("", b.extra);
    d.draw(form);
    EXPECT_TRUE(d.has_text(b.label)) << b.extra;
    const auto r = d.all<draw_ops::RRect>();
    EXPECT_TRUE(std::any_of(r.begin(), r.end(), [&](const auto& x) { return x.paint.color == b.color && x.rrect.left == 220; }))
        << b.extra;
  }
}

TEST(Chat, ReferenceImage) { expect_fixture_reference("plant_chat.fm", "plant_chat"); }
