// Video and VisionView: frames in every format with their size checks, the vision modes, the
// overlay command lines and their token readers, fitting, mirroring and the mappings between
// control and frame, the vision view's labels, and a reference image per group.
#include <cmath>
#include <filesystem>

#include "../plant_draw.h"
#include "run_program.h"
#include "vesk-pal/text.h"
#include "vesk-ui/plant.h"
#include "vesk2d/codec.h"
#include "test_fonts.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

namespace {

// Two decimals hide float noise, so a width of 426.666… can be written as 426.67 in a table.
std::string fixed2(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  return buf;
}

// Writes each image drawn as (left,top,width,height), one after another. The expected texts hold
// one group, so a frame drawn twice or not at all fails too.
std::string images(const PlantDraw& d) {
  std::string out;
  for (const auto& i : d.all<draw_ops::Image>())
    out += vesk_pal::cat("(", fixed2(i.dest.left), ",", fixed2(i.dest.top), ",", fixed2(i.dest.right - i.dest.left), ",",
                         fixed2(i.dest.bottom - i.dest.top), ")");
  return out;
}

}  // namespace
TEST(Video, FitMirrorAndOverlays) {
  FormState form = load(
      "Form Main:\n"
      "    width = 400\n    height = 400\n"
      "    Video v:\n        width = 320\n        height = 320\n        show_fps = true\n");
  // Exactly 640 × 480 × 3 = 921600 bytes. One more row would need 923520, so the call with 481
  // rows is refused.
  std::vector<uint8_t> bgr(640 * 480 * 3, 10);
  ASSERT_TRUE(video_show_frame(form, catalog(), "v", 640, 480, 0, "bgr", bgr));
  EXPECT_FALSE(video_show_frame(form, catalog(), "v", 640, 481, 0, "bgr", bgr));  // size and bytes disagree
  form.video_views["v"].fps = 29.97f;  // as measured a second after the first frame
  // The 640 × 480 frame goes into a 320 × 320 control. "contain" takes the smaller scale, 0.5,
  // giving 320 × 240 with (320 - 240) / 2 = 40 above. "cover" takes the larger, 0.667, giving
  // 426.67 × 320 with half of the excess, 53.33, off the left. "fill" scales each axis by itself.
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
    // Each drawing replaces the recorded operations of the one before, so one PlantDraw can serve
    // the whole loop.
    d.draw(form);
    EXPECT_EQ(images(d), f.dest) << f.fit;
  }
  EXPECT_TRUE(d.has_text("30.0 fps"));

  // A normalized circle of radius 20 on a frame shown at half size has radius 10; mirrored,
  // points flip about the frame's centre line.
  set_control_property(form, catalog(), "v", "fit", "contain");
  set_control_property(form, catalog(), "v", "mirror", true);
  // A reference to the live view: shapes pushed into overlays are already published and appear in
  // the next drawing, without going through pending.
  VideoViewState& st = form.video_views["v"];
  st.overlays.push_back({overlay_shape::Circle{0.25f, 0.5f, 20, false}, 0xFFFF0000, 2, true});
  st.overlays.push_back({overlay_shape::Circle{0, 0, 0.5f, true}, 0xFF00FF00, 2, false});
  d.draw(form);
  std::vector<vesk_render::RoundedRect> circles;
  // The circles are picked out by their colours, since other rounded rectangles may be drawn as
  // well. They keep drawing order, so circles[0] is the red one.
  for (const auto& r : d.all<draw_ops::RRect>())
    if (r.paint.color == 0xFFFF0000u || r.paint.color == 0xFF00FF00u) circles.push_back(r.rrect);
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_FLOAT_EQ(circles[0].left, 240 - 10);  // (640 − 160) × 0.5 = 240
  // 40 is the empty band above the picture and 120 is half of its drawn height of 240; the radius
  // of 10 is then taken off to reach the top edge.
  EXPECT_FLOAT_EQ(circles[0].top, 40 + 120 - 10);
  // A radius of 0.5 at half scale would be 0.25. It is raised to 1, so the circle is 2 wide and
  // does not vanish.
  EXPECT_FLOAT_EQ(circles[1].right - circles[1].left, 2);  // radius below 1: 1

  // Worked by hand: x = 10 + (640 - 0.25 × 640) × 0.5 = 250. The next call is neither mirrored nor
  // normalized: y = 20 + 100 × 0.5 = 70.
  EXPECT_EQ(overlay_map_point(640, 480, true, 10, 0.5f, 20, 0.5f, 0.25f, 0.5f, true).x, 250);
  EXPECT_EQ(overlay_map_point(640, 480, false, 10, 0.5f, 20, 0.5f, 100, 100, false).y, 70);
}

TEST(Video, UploadedFramesTakeTheGpuImageRoute) {
  FormState form = load("Form Main:\n    width = 100\n    height = 80\n    Video v:\n        width = 100\n        height = 80\n");
  std::vector<uint8_t> rgba(40 * 40 * 4, 200);
  ASSERT_TRUE(video_show_frame(form, catalog(), "v", 40, 40, 0, "rgba", rgba));
  // Keeps the image alive: the texture below holds a bare pointer into these pixels, and the
  // view's own reference is dropped on the next line.
  const vesk_render::SharedImage pixels = form.video_views["v"].frame;
  form.video_views["v"].frame = nullptr;  // only the uploaded texture is left
  form.video_views["v"].texture = vesk_render::TextureSource{40, 40, 3, pixels->pixels.data()};
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  // Draws the form once as a window or as an embedded form, and returns the kinds of the frame's
  // layers with the alpha of the pixel at (50, 40), the middle of the 100 × 80 picture.
  auto kinds = [&](bool embedded) {
    form.embedded = embedded;
    // Set on both runs, because they share one form: 0.5 forces an opacity layer, and 1.0 states
    // plainly that there is none.
    set_control_property(form, catalog(), "Main", "opacity", embedded ? 0.5 : 1.0);
    auto target = vesk_render::PixelBuffer::make(100, 80);
    vesk_render::Canvas canvas = vesk_render::canvas_new_segmented(*target);
    draw_form(form, canvas, {engine, fonts}, catalog());
    // The layers are available only after draw_form has filled the segmented canvas, so this must
    // follow it.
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
  // The missing GpuImage alone would also fit a frame that was not drawn at all; an alpha above 0
  // shows that something reached the pixels.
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
  // The first match has a name and millimetres. The copy below drops both, so its label falls back
  // to the position in frame pixels, without a unit or decimals.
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
  // The label gives the size as written in roi_text, in frame pixels, not the doubled size on
  // screen.
  EXPECT_TRUE(d.has_text("ROI 100x50"));
  // No station is bound, so the title says so in brackets after the control's name.
  EXPECT_TRUE(d.has_text("RizuDurize · vis (未绑定工位)"));
  const auto fills = d.all<draw_ops::FillRect>();
  std::vector<vesk_render::Rect> roi;
  // The region's fill is found by its translucent colour. Both views are searched together, so a
  // rectangle from the second one would make the count 2.
  for (const auto& f : fills)
    if (f.paint.color == 0x1FF59E0Bu) roi.push_back(f.rect);
  ASSERT_EQ(roi.size(), 1u);  // "1,2,3" has too few numbers
  // The 320 × 180 frame fills 640 × 360. 10,20 becomes 20, 40; the far corner is (10 + 100) × 2 =
  // 220 and (20 + 50) × 2 = 140. The text mixes ",", ";" and "x" between its four numbers.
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
  // Red grows with the column, up to 159, and green by 2 a row, up to 198, so both fit a byte. A
  // frame that is flipped, turned or shifted gives a visibly different picture.
  for (size_t i = 0; i < 160 * 100; ++i) {
    rgb[i * 3] = static_cast<uint8_t>(i % 160);
    rgb[i * 3 + 1] = static_cast<uint8_t>(i / 160 * 2);
    rgb[i * 3 + 2] = 120;
  }
  ASSERT_TRUE(video_show_frame(form, catalog(), "v", 160, 100, 0, "rgb", rgb));
  VideoViewState& st = form.video_views["v"];
  // One overlay of each shape kind, mixing pixel and normalized coordinates, a translucent fill, a
  // closed polyline and text that is not ASCII.
  st.overlays.push_back({overlay_shape::Line{10, 10, 150, 90}, 0xFFFF4D4F, 3, false});
  st.overlays.push_back({overlay_shape::Rect{0.1f, 0.5f, 0.3f, 0.3f, false}, 0xFF22C55E, 2, true});
  st.overlays.push_back({overlay_shape::Circle{120, 30, 15, true}, 0x99FACC15, 2, false});
  st.overlays.push_back({overlay_shape::Polyline{{{90, 60}, {110, 80}, {140, 60}}, true}, 0xFF38BDF8, 2, false});
  st.overlays.push_back({overlay_shape::Text{14, 12, 30, "OK 件数 3"}, 0xFFFFFFFF, 1, false});
  PlantDraw d;
  d.draw(form);
  // The drawing target holds premultiplied pixels, so the encoder for those is used; its last
  // argument is the length of a row in bytes.
  auto png = vesk2d::encode_png_premultiplied(d.target->pixels, d.target->width, d.target->height, d.target->width * 4);
  ASSERT_TRUE(png);
  namespace fs = std::filesystem;
  const fs::path out = fs::path(TOLVA_BIN_DIR "/../test-output") / "video_overlays.png";
  // An existing directory is no error here, so the test can be run again.
  fs::create_directories(out.parent_path());
  {
    FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(png->data(), 1, png->size(), f);
    // Closing writes out what is still buffered. The comparison below runs as another program and
    // reads the file from disk, so it must come after this.
    std::fclose(f);
  }
  const std::string reference = TOLVA_SOURCE_DIR "/tests/render/reference/video_overlays.png";
  const char* update = std::getenv("TOLVA_UPDATE_REFERENCES");
  // Only the exact value "1" replaces the reference. The comparison then runs against the copy
  // just made, so on such a run it confirms nothing about the picture.
  if (update && std::string(update) == "1") fs::copy_file(out, reference, fs::copy_options::overwrite_existing);
  auto cmp = tolva_test::run_program("tolva-render", {"--compare", reference, out.string()});
  EXPECT_EQ(cmp.exit_code, 0) << cmp.out << cmp.err;
}

namespace {

// Holds a Video, a VisionView and a Label; the Label is there as a control that exists but must
// refuse frames.
FormState two_views() {
  return load(
      "Form Main:\n    width = 700\n    height = 300\n"
      "    Video v:\n        width = 320\n        height = 240\n"
      "    VisionView vis:\n        left = 340\n        width = 320\n        height = 240\n"
      "    Label l:\n        top = 260\n");
}

// Gives all four bytes, alpha included. The index counts pixels row by row, not bytes.
std::vector<uint8_t> rgb_of(const VideoViewState& st, size_t pixel) {
  return {st.pixels[pixel * 4], st.pixels[pixel * 4 + 1], st.pixels[pixel * 4 + 2], st.pixels[pixel * 4 + 3]};
}

}  // namespace

TEST(Video, FrameSizesAndFormats) {
  // A 4 × 2 rgb frame has rows of 12 bytes and needs 24. Stride 0 means rows without padding. At
  // stride 16 it needs 16 + 12 = 28, as the last row's padding may be missing. Format names ignore
  // case. The stride 0xFFFFFFF0 plus a 16 byte row wraps to 0 in 32 bits, which 16 bytes would
  // seem to satisfy.
  struct Case {
    const char* control;
    size_t bytes;
    uint32_t w, h, stride;
    const char* format;
    bool accepted;
  } cases[] = {
      {"v", 24, 4, 2, 0, "rgb", true},        {"v", 23, 4, 2, 0, "rgb", false},
      {"v", 28, 4, 2, 16, "rgb", true},       {"v", 27, 4, 2, 16, "rgb", false},
      {"v", 24, 4, 2, 11, "rgb", false},      // a stride below the row
      {"v", 32, 4, 2, 0, "RGBA", true},       {"v", 32, 4, 2, 0, "bgra", true},
      {"v", 8, 4, 2, 0, "gray", true},        {"v", 24, 4, 2, 0, "bgr", true},
      {"v", 64, 4, 2, 0, "yuv", false},       {"v", 64, 0, 2, 0, "rgb", false},
      {"v", 64, 4, 0, 0, "rgb", false},       {"l", 24, 4, 2, 0, "rgb", false},
      {"nobody", 24, 4, 2, 0, "rgb", false},  {"vis", 24, 4, 2, 0, "rgb", true},
      // Products that overflow 32 bits, and frames past the codecs' limits, are refused at once.
      {"v", 16, 70000, 70000, 0, "rgba", false}, {"v", 16, 4, 2, 0xFFFFFFF0u, "rgba", false},
      {"v", 16, 16385, 1, 0, "gray", false},     {"v", 16, 16384, 16384, 0, "gray", false},
  };
  for (const Case& c : cases) {
    // A new form for each row, so that whether a frame size exists afterwards depends on this row
    // alone.
    FormState form = two_views();
    std::vector<uint8_t> bytes(c.bytes, 7);
    EXPECT_EQ(video_show_frame(form, catalog(), c.control, c.w, c.h, c.stride, c.format, bytes), c.accepted)
        << c.control << " " << c.bytes << " " << c.w << "x" << c.h << " " << c.stride << " " << c.format;
    EXPECT_EQ(video_frame_size(form, c.control).has_value(), c.accepted) << c.format;
  }

  // Rows at a stride, each format to straight RGBA; the outputs follow the frame.
  FormState form = two_views();
  const std::vector<uint8_t> bgr = {1, 2, 3, 9, 4, 5, 6, 9};  // one pixel a row, stride 4
  ASSERT_TRUE(video_show_frame(form, catalog(), "v", 1, 2, 4, "bgr", bgr));
  // The reference is kept over the later calls and shows whichever frame was accepted last.
  const VideoViewState& st = form.video_views["v"];
  EXPECT_EQ(rgb_of(st, 0), (std::vector<uint8_t>{3, 2, 1, 255}));
  EXPECT_EQ(rgb_of(st, 1), (std::vector<uint8_t>{6, 5, 4, 255}));
  EXPECT_EQ(node(form, "v").props.at("frame_width"), 1);
  EXPECT_EQ(node(form, "v").props.at("frame_height"), 2);
  EXPECT_EQ(node(form, "v").props.at("fps"), 0);  // 0 until a second after the first frame
  // The alpha of 4 comes through and the colours are not multiplied by it.
  const std::vector<uint8_t> bgra = {1, 2, 3, 4};
  ASSERT_TRUE(video_show_frame(form, catalog(), "v", 1, 1, 0, "BGRA", bgra));
  EXPECT_EQ(rgb_of(st, 0), (std::vector<uint8_t>{3, 2, 1, 4}));

  // A refused frame changes nothing.
  const vesk_render::SharedImage before = st.frame;
  // 2 × 2 rgb needs 12 bytes and only 4 are given.
  EXPECT_FALSE(video_show_frame(form, catalog(), "v", 2, 2, 0, "rgb", bgra));
  EXPECT_EQ(st.frame, before);
  EXPECT_EQ(video_frame_size(form, "v"), (std::pair<uint32_t, uint32_t>{1, 1}));

  // Every format and width (whole groups of pixels and the pixels left over), rows at a padded
  // stride, against the per-pixel rule.
  struct Layout {
    const char* format;
    // Bytes per source pixel. For gray it is 1 and the three colour offsets are 0, so the one byte
    // is read three times.
    uint32_t bpp;
    int r, g, b, a;  // where each channel sits in a source pixel; -1: opaque
  } layouts[] = {{"gray", 1, 0, 0, 0, -1}, {"rgb", 3, 0, 1, 2, -1}, {"bgr", 3, 2, 1, 0, -1},
                 {"rgba", 4, 0, 1, 2, 3},  {"bgra", 4, 2, 1, 0, 3}};
  for (const Layout& l : layouts)
    for (uint32_t w = 1; w <= 9; ++w) {
      // Five bytes of padding end each row, so code that took the rows as packed would read the
      // wrong pixels from the second row on.
      const uint32_t h = 3, stride = w * l.bpp + 5;
      std::vector<uint8_t> src(size_t{stride} * h);
      // 29 is odd, so the values repeat only after 256 bytes. The largest source is (9 × 4 + 5) ×
      // 3 = 123 bytes, so each byte in it is different and a read from a wrong place cannot match
      // by chance.
      for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 29 + 3);
      // Must stop on failure: the loop below indexes the pixels by this width and height, and a
      // refused frame would leave the smaller one before it.
      ASSERT_TRUE(video_show_frame(form, catalog(), "v", w, h, stride, l.format, src)) << l.format << w;
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* s = &src[size_t{y} * stride + size_t{x} * l.bpp];
          const std::vector<uint8_t> want = {s[l.r], s[l.g], s[l.b], l.a < 0 ? uint8_t{255} : s[l.a]};
          ASSERT_EQ(rgb_of(st, size_t{y} * w + x), want) << l.format << " " << w << " at " << x << "," << y;
        }
    }
}

TEST(Video, VisionModes) {
  FormState form = two_views();
  // The mode is set before the frame, since the frame is converted as it is shown and the stored
  // pixels are the result. The view is returned as a copy, so the next call does not change an
  // earlier result.
  auto show = [&](const char* mode, uint32_t w, uint32_t h, const std::vector<uint8_t>& gray) {
    set_control_property(form, catalog(), "vis", "view_mode", mode);
    EXPECT_TRUE(video_show_frame(form, catalog(), "vis", w, h, 0, "gray", gray)) << mode;
    return form.video_views["vis"];
  };
  // Gray: (77 R + 150 G + 29 B) >> 8 of an RGB pixel.
  set_control_property(form, catalog(), "vis", "view_mode", "gray");
  // 77 × 200 + 150 × 100 + 29 × 50 = 31850, and shifted right by 8 that is 124. Alpha stays 255.
  ASSERT_TRUE(video_show_frame(form, catalog(), "vis", 1, 1, 0, "rgb", std::vector<uint8_t>{200, 100, 50}));
  EXPECT_EQ(rgb_of(form.video_views["vis"], 0), (std::vector<uint8_t>{124, 124, 124, 255}));

  // Binary: half 10, half 200 thresholds between them.
  std::vector<uint8_t> halves(64, 10);
  std::fill(halves.begin() + 32, halves.end(), 200);
  const VideoViewState bin = show("binary", 8, 8, halves);
  // The two sides are drawn as 15 and 245, not as pure black and white.
  for (size_t i = 0; i < 64; ++i) ASSERT_EQ(bin.pixels[i * 4], i < 32 ? 15 : 245) << i;

  // Edges: a 2 × 2 frame is uniformly dark; a vertical step lights the columns beside it.
  const VideoViewState tiny = show("edges", 2, 2, {0, 255, 255, 0});
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rgb_of(tiny, i), (std::vector<uint8_t>{12, 16, 24, 255}));
  std::vector<uint8_t> step(5 * 3);
  // Columns 0 to 2 stay 0 and columns 3 and 4 become 90. With three rows only the middle one has
  // inner pixels, at columns 1 to 3, so the checks below start from index 5.
  for (size_t y = 0; y < 3; ++y)
    for (size_t x = 3; x < 5; ++x) step[y * 5 + x] = 90;
  const VideoViewState edges = show("edges", 5, 3, step);
  // gx = 4 × 90 beside the step: m = min(360 / 3, 255) = 120, drawn (40, 120, 120).
  EXPECT_EQ(rgb_of(edges, 5 + 2), (std::vector<uint8_t>{40, 120, 120, 255}));
  EXPECT_EQ(rgb_of(edges, 5 + 3), (std::vector<uint8_t>{40, 120, 120, 255}));
  EXPECT_EQ(rgb_of(edges, 5 + 1), (std::vector<uint8_t>{0, 0, 0, 255}));     // inner and flat: m = 0
  EXPECT_EQ(rgb_of(edges, 5 + 4), (std::vector<uint8_t>{12, 16, 24, 255}));  // the border keeps the ground
  // "Color" is no mode: the picture is left as it came.
  EXPECT_EQ(rgb_of(show("Color", 1, 1, {77}), 0), (std::vector<uint8_t>{77, 77, 77, 255}));
}

TEST(Video, OverlayCommandsAndTokens) {
  FormState form = two_views();
  // The unknown "blink" makes the result false, yet the five good lines are kept: false does not
  // mean that nothing was applied. The \r and the empty line do no harm.
  EXPECT_FALSE(video_overlay_apply(form, "v",
                                   "line 1 2 3 4 #FF0000 0\r\n"
                                   "circle 5 6 7 blue 3 1\n"
                                   "rect 1 1 2 2\n"
                                   "blink 1 2 3\n"
                                   "\n"
                                   "poly red 2 1 0 0 10 0 10 x 99\n"
                                   "text 4 5 3 white 温度  88 ℃"));
  const VideoViewState& st = form.video_views["v"];
  ASSERT_EQ(st.pending.size(), 5u);
  EXPECT_TRUE(st.overlays.empty());  // not yet published
  // std::get throws if the shape is of another kind, so these reads also check that the shapes
  // stand in the order of their lines.
  const auto& line = std::get<overlay_shape::Line>(st.pending[0].shape);
  EXPECT_EQ((std::array<float, 4>{line.x1, line.y1, line.x2, line.y2}), (std::array<float, 4>{1, 2, 3, 4}));
  EXPECT_EQ(st.pending[0].color, 0xFFFF0000u);
  EXPECT_EQ(st.pending[0].width, 0.5f);  // a width of 0 gives 0.5
  EXPECT_TRUE(std::get<overlay_shape::Circle>(st.pending[1].shape).filled);
  // "blue" is a colour of the overlay's own palette, not 0000FF.
  EXPECT_EQ(st.pending[1].color, 0xFF2F5BEAu);
  EXPECT_EQ(st.pending[2].color, 0xFF00FF00u);  // a missing colour is green
  EXPECT_FALSE(std::get<overlay_shape::Rect>(st.pending[2].shape).filled);
  const auto& poly = std::get<overlay_shape::Polyline>(st.pending[3].shape);
  EXPECT_TRUE(poly.closed);
  EXPECT_EQ(poly.points, (std::vector<std::pair<float, float>>{{0, 0}, {10, 0}, {10, 0}}));  // "x" reads 0, 99 unpaired
  const auto& text = std::get<overlay_shape::Text>(st.pending[4].shape);
  // The two spaces survive, so the text is the rest of the line as written and not its tokens
  // joined again. The size of 3 is raised to 6.
  EXPECT_EQ(text.text, "温度  88 ℃");
  EXPECT_EQ(text.font_size, 6);

  // "norm" holds for the lines after it until it is changed. "publish" moves the five waiting
  // shapes and the circle into overlays, making 6; "clear" leaves those alone, and the line drawn
  // after it waits in pending.
  EXPECT_TRUE(video_overlay_apply(form, "v", "norm 1\ncircle 0.5 0.5 0.1\npublish\nclear\nnorm 0\nline 0 0 1 1"));
  ASSERT_EQ(st.overlays.size(), 6u);
  EXPECT_TRUE(st.overlays.back().normalized);
  ASSERT_EQ(st.pending.size(), 1u);
  EXPECT_FALSE(st.pending[0].normalized);
  // A frame publishes the pending shapes too.
  ASSERT_TRUE(video_show_frame(form, catalog(), "v", 1, 1, 0, "gray", std::vector<uint8_t>{1}));
  // Publishing replaces the shown shapes: the 6 from before are gone and only the waiting line is
  // left.
  EXPECT_EQ(st.overlays.size(), 1u);

  const std::string_view tokens[] = {"1.5", "x", "#00F"};
  EXPECT_EQ(overlay_token_number(tokens, 0), 1.5f);
  EXPECT_EQ(overlay_token_number(tokens, 1), 0);
  // An index past the last token reads as 0, or as "" for text, so a short command line needs no
  // length check of its own.
  EXPECT_EQ(overlay_token_number(tokens, 7), 0);
  EXPECT_EQ(overlay_token_text(tokens, 2), "#00F");
  EXPECT_EQ(overlay_token_text(tokens, 3), "");
  // Three digits are read as the plain hex number 0x00F with full alpha, not doubled to 0000FF as
  // in CSS. An unknown name gives the same green as a missing colour.
  EXPECT_EQ(overlay_token_color("#00F"), 0xFF00000Fu);
  EXPECT_EQ(overlay_token_color("none"), 0xFF00FF00u);
}

TEST(Video, MirrorAndFrameMapping) {
  FormState form = load("Form Main:\n    width = 420\n    height = 240\n"
                        "    Video v:\n        left = 10\n        width = 400\n        height = 240\n        mirror = true\n");
  // At scale 1 the frame is 320 wide in a control of 400, so 40 is left on each side; with the
  // control at 10, the picture starts at 50.
  std::vector<uint8_t> px(320 * 240, 9);
  ASSERT_TRUE(video_show_frame(form, catalog(), "v", 320, 240, 0, "gray", px));
  video_overlay_apply(form, "v", "line 0 0 10 0 red 2\npublish");
  PlantDraw d;
  d.draw(form);
  const auto lines = d.all<draw_ops::Line>();
  ASSERT_EQ(lines.size(), 1u);
  // The picture spans 50 … 370; mirrored, the line starts at its right edge and runs left.
  EXPECT_FLOAT_EQ(lines[0].x0, 370);
  EXPECT_FLOAT_EQ(lines[0].x1, 360);

  const ChildRect r{10, 0, 400, 240};
  // Mirroring plays no part in this mapping: x = 50 gives frame column 0 although the control is
  // mirrored.
  EXPECT_EQ(video_point_to_frame(form, "v", r, 50, 0), (vesk_render::Point{0, 0}));
  EXPECT_EQ(video_point_to_frame(form, "v", r, 210, 120), (vesk_render::Point{160, 120}));
  // Points outside the picture are held to its edges. The right edge gives 320, the width itself,
  // which is one past the last column.
  EXPECT_EQ(video_point_to_frame(form, "v", r, 500, -9), (vesk_render::Point{320, 0}));  // clamped
  EXPECT_FALSE(video_point_to_frame(form, "nobody", r, 1, 1));
  // An empty rectangle leaves no scale to divide by, so there is no result, just as for a control
  // that does not exist.
  EXPECT_FALSE(video_point_to_frame(form, "v", {0, 0, 0, 0}, 1, 1));
}

TEST(Video, PlantReferences) {
  // The frame file is bare pixels without a header, so its size, stride (0 for packed rows) and
  // format have to be given on the command line below.
  const std::string fm = fixtures_dir() + "/plant19_video.fm", frame = fixtures_dir() + "/frame_320x240.rgb";
  const std::string out = tolva_test::test_output_dir(TOLVA_BIN_DIR "/..");
  auto overlay = tolva_test::run_program(
      "tolva-render", {fm, out + "/plant19_overlay.png", "--frame", "v1", frame, "320", "240", "0", "rgb", "--overlay", "v1",
                       "norm 1\nrect 0.25 0.25 0.5 0.5 #FF0000 2\npublish"});
  ASSERT_EQ(overlay.exit_code, 0) << overlay.err;
  // With each overlay line valid, the program prints a single true.
  EXPECT_EQ(overlay.out, "true\n");
  auto cmp = tolva_test::compare_reference(TOLVA_SOURCE_DIR, out + "/plant19_overlay.png", "plant19_overlay");
  EXPECT_TRUE(cmp.ok) << cmp.message;

  // Edges in the VisionView beside a mirrored Video with a line from its top-left corner.
  auto vision = tolva_test::run_program(
      "tolva-render", {fm, out + "/plant19_vision.png", "--set", "v1.mirror=true", "--frame", "v1", frame, "320", "240",
                       "0", "rgb", "--frame", "vv1", frame, "320", "240", "0", "rgb", "--overlay", "v1",
                       "line 0 0 100 0 #FF0000 4\npublish"});
  // Checked before the comparison, so that a failed run reports its own error text and not a
  // difference in the picture.
  ASSERT_EQ(vision.exit_code, 0) << vision.err;
  cmp = tolva_test::compare_reference(TOLVA_SOURCE_DIR, out + "/plant19_vision.png", "plant19_vision");
  EXPECT_TRUE(cmp.ok) << cmp.message;
}
