// The station's inspections on pictures alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "model_maker.h"
#include "vesk-runtime-vision/inspect.h"
#include "vesk2d/codec.h"

namespace vesk_runtime {
namespace {

// All four channels get v, alpha included; paint, by contrast, sets alpha to 255. Widening w first
// keeps the byte count from wrapping at 32 bits.
CameraFrame filled(uint32_t w, uint32_t h, uint8_t v) { return {std::vector<uint8_t>(size_t{w} * h * 4, v), w, h}; }

// There is no bounds check, so callers must keep x below the width and y below the height.
void paint(CameraFrame& f, uint32_t x, uint32_t y, uint8_t v) {
  uint8_t* p = f.rgba.data() + (size_t{y} * f.width + x) * 4;
  p[0] = p[1] = p[2] = v;
  p[3] = 255;
}

bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Bazel sets TEST_TMPDIR for each test; outside it the files go to /tmp.
std::string temp_dir() {
  const char* t = std::getenv("TEST_TMPDIR");
  return t ? t : "/tmp";
}

std::optional<CameraFrame> picture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto img = vesk2d::image_decode_rgba(bytes);
  if (!img || img->frames.empty()) return std::nullopt;
  return CameraFrame{img->frames[0].rgba, uint32_t(img->width), uint32_t(img->height)};
}

std::vector<CodeRecord> codes_of(const CameraFrame& f) { return read_codes_gray(frame_gray(f), f.width, f.height); }

// Commas, semicolons and spaces all separate numbers. Pieces that are no number drop out before
// the values are assigned, so "0x10,0,20,20,30" becomes x 0, y 20 and 20 × 30. A side under 8
// rejects the whole text: "10,20,5,40" gives the middle third of the frame, 640 / 3 = 213 and 480
// / 3 = 160.
TEST(Roi, TextsAndFallbacks) {
  struct Case {
    // A region past the edge is pulled back so that 8 pixels remain: x 700 on a width of 640
    // becomes 632, and the width of 100 is cut to 8. A region that merely overhangs keeps its
    // corner, so 1000 from x 1 becomes 639.
    const char* text;
    uint32_t w, h, x, y, rw, rh;
  } cases[] = {
      {"10, 20; 30 40", 640, 480, 10, 20, 30, 40},
      {"10,20,5,40", 640, 480, 213, 160, 213, 160},
      {"700,0,100,100", 640, 480, 632, 0, 8, 100},
      {"abc,1,2,30,40", 640, 480, 1, 2, 30, 40},  // a piece that is no number is skipped
      {"", 640, 480, 213, 160, 213, 160},
      {"-5,-5,9.5,8", 640, 480, 0, 0, 10, 8},  // rounded half away from zero, negative as 0
      {"0x10,0,20,20,30", 640, 480, 0, 20, 20, 30},
      {"1,1,1000,1000", 640, 480, 1, 1, 639, 479},
      {"2,2,20,20", 5, 5, 0, 0, 5, 5},  // frames below 8 pixels: clamped to the frame
      {"", 10, 12, 0, 0, 10, 12},       // below 16: the default is the whole frame
      {"", 1, 1, 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    const auto r = station_roi(c.text, c.w, c.h);
    // The four numbers are compared as one vector, so a failure prints both rectangles whole.
    EXPECT_EQ(std::vector<uint32_t>({r.x, r.y, r.width, r.height}), std::vector<uint32_t>({c.x, c.y, c.rw, c.rh}))
        << c.text << " on " << c.w << "x" << c.h;
    EXPECT_LE(r.x + r.width, c.w);
    EXPECT_LE(r.y + r.height, c.h);
  }
}

// The first text holds the marks of three kinds and still gives Codes, so codes are tested before
// AI, and "ai_measure" shows AI tested before measuring. Changing that order would change what
// existing recipe names do. Names with none of the marks fall to Templates.
TEST(Recipe, KindsInOrder) {
  EXPECT_EQ(recipe_kind("qr_ai_measure"), RecipeKind::Codes);
  EXPECT_EQ(recipe_kind("barcode"), RecipeKind::Codes);
  EXPECT_EQ(recipe_kind("ai_measure"), RecipeKind::Ai);
  EXPECT_EQ(recipe_kind("measure"), RecipeKind::Measure);
  EXPECT_EQ(recipe_kind("part"), RecipeKind::Templates);
  EXPECT_EQ(recipe_kind("QR"), RecipeKind::Templates);  // case-sensitive
}

TEST(Rounding, HalfAwayFromZero) {
  // 2.25 is exact in binary, so 22.5 is a true half: away from zero gives 2.3, where rounding to
  // even would give 2.2.
  EXPECT_EQ(round_decimals(2.25, 1), 2.3);
  EXPECT_EQ(round_decimals(-2.25, 1), -2.3);
  EXPECT_EQ(round_decimals(0.0005, 3), 0.001);
  EXPECT_EQ(round_decimals(1.005, 2), 1.0);  // 1.005 is below the half in binary
  // -0.0 == 0.0 holds for doubles, so this compares the value and not the sign.
  EXPECT_EQ(round_decimals(-0.4, 0), -0.0);
}

// Scores are held to 0.25 to 0.99, counts to 1 to 100 and scales to 0.5 to 2. An upper scale below
// the lower one is raised to it: 1.5 with 1.2 gives 1.5 for both. Counts differ by kind: 0 is
// clamped to 1, but -3 and 5.5 are not whole non-negative numbers and give the default 20.
TEST(Matching, ParametersClamp) {
  struct Case {
    Json min_score, max_matches, scale_min, scale_max;
    float score;
    uint32_t matches;
    float smin, smax;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, 0.6f, 20, 1, 1},
      {0.1, 0, 1.5, 1.2, 0.25f, 1, 1.5f, 1.5f},
      {1.5, 500, 0.1, 3, 0.99f, 100, 0.5f, 2.0f},
      {1, -3, "x", 2, 0.99f, 20, 1.0f, 2.0f},
      {0.7, 5.5, 1, 1, 0.7f, 20, 1, 1},
      {0.7, 7, 1, 1, 0.7f, 7, 1, 1},
  };
  for (const Case& c : cases) {
    // A JSON null stands for a property that is not set. The lambda returns the address of its
    // argument, which works because the arguments are fields of a case that outlives the call; a
    // temporary would leave the pointer dangling.
    auto ptr = [](const Json& j) { return j.is_null() ? nullptr : &j; };
    const auto p = station_match_params(ptr(c.min_score), ptr(c.max_matches), ptr(c.scale_min), ptr(c.scale_max));
    EXPECT_FLOAT_EQ(p.min_score, c.score) << c.min_score;
    EXPECT_EQ(p.max_matches, c.matches) << c.max_matches;
    EXPECT_FLOAT_EQ(p.scale_min, c.smin);
    EXPECT_FLOAT_EQ(p.scale_max, c.smax);
    // These five do not come from the arguments and must be the same for each row: a full turn, a
    // fixed scale step and overlap, and no search region.
    EXPECT_FLOAT_EQ(p.angle_start, 0);
    EXPECT_FLOAT_EQ(p.angle_end, 360);
    EXPECT_FLOAT_EQ(p.scale_step, 0.05f);
    EXPECT_FLOAT_EQ(p.overlap, 0.6f);
    EXPECT_FALSE(p.use_region);
  }
}

TEST(Matching, PublishedFormRoundsAndRotatesTheGluePath) {
  std::vector<rizudurize::ShapeMatch> found{{"a", 10.25, 20.35, 90, 1.005f, 30, 40, 0.87651f},
                                            {"a", -1.25, 2, 0, 1, 30, 40, 0.5f}};
  PlaneCalibration cal;
  // The six numbers are two rows of three, so x_mm = 0.1 x + 5 and y_mm = 0.1 y - 3. The first
  // match gives 6.03 and -0.96 at two decimals.
  cal.transform = rizudurize::AffineTransform{{0.1, 0, 5, 0, 0.1, -3}};
  // The second argument is the number of templates, which decides whether markers are named. The
  // points of the last argument are offsets from a match, and each match gets its own copy of the
  // path.
  MatchPublish p = match_publish(found, 1, cal, {{1, 0}, {0, 2}, {3, 3}});
  // The whole text is compared, so the key order is fixed too, along with the decimals of each
  // field: one for x and y, three for the score, where 0.87651 becomes 0.877.
  EXPECT_EQ(p.matches[0].dump(),
            R"({"id":1,"label":"a","x":10.3,"y":20.4,"angle_deg":90.0,"scale":1.0,"score":0.877,"x_mm":6.03,"y_mm":-0.96})");
  EXPECT_EQ(p.matches[1]["x"], -1.3);
  ASSERT_EQ(p.markers.size(), 2u);
  EXPECT_EQ(p.markers[0].label, "");  // one template: markers carry no name
  EXPECT_EQ(p.markers[1].number, 2u);
  ASSERT_EQ(p.glue.size(), 2u);
  EXPECT_EQ(p.glue[1].label, "Glue #2");
  EXPECT_EQ(p.glue[0].argb, 0xFFF59E0Bu);
  ASSERT_EQ(p.glue[0].points.size(), 3u);
  // 90 degrees: (1, 0) → (0, 1) from the match.
  EXPECT_NEAR(p.glue[0].points[0].first, 10.25, 1e-4);
  // The offset is rotated and added but not scaled. This match has scale 1.005, which would put
  // the point at 21.355, outside the tolerance.
  EXPECT_NEAR(p.glue[0].points[0].second, 21.35, 1e-4);
  EXPECT_EQ(match_publish(found, 2, std::nullopt, {}).markers[0].label, "a");
  EXPECT_TRUE(match_publish(found, 2, std::nullopt, {}).glue.empty());
  // A calibration whose height range excludes the plane: no millimetres.
  cal.z_min_mm = 0.5;
  EXPECT_FALSE(match_publish(found, 1, cal, {}).matches[0].contains("x_mm"));
}

TEST(TemplateFile, StrictReaderBothForms) {
  // Each text is nested in the next: a level in a pyramid, the pyramid in a library. A feature is
  // four numbers, of which the last is gy.
  const std::string level = R"({"width":4,"height":3,"origin_x":1.5,"origin_y":1,"features":[[1,2,0.5,-0.5]]})";
  const std::string pyramid = R"({"width":4,"height":3,"levels":[)" + level + "]}";
  const std::string library = R"({"templates":[{"name":"g","template":)" + pyramid + "}]}";
  auto lib = template_file_parse(library);
  ASSERT_TRUE(lib);
  EXPECT_EQ((*lib)[0].name, "g");
  EXPECT_EQ((*lib)[0].shape.levels[0].features[0].gy, -0.5f);
  auto bare = template_file_parse(pyramid);
  ASSERT_TRUE(bare);
  // A file with just a pyramid carries no name, so the reader supplies "part".
  EXPECT_EQ((*bare)[0].name, "part");
  // Positional form, extra keys skipped, white space after the value.
  EXPECT_TRUE(template_file_parse(R"([[["g",[4,3,[[4,3,1.5,1,[[1,2,0,1]]]]]]]])"));
  EXPECT_TRUE(template_file_parse(R"({"templates":[],"note":1})" "\n  "));
  // One defect per text, among them text or a comma after the value, a repeated key, missing
  // levels, a negative or fractional width, a feature of three numbers, and a comma before a
  // closing bracket. The reader must refuse the whole file for any of them, not load a part of it.
  for (const std::string& bad : std::vector<std::string>{library + ",", library + " x", pyramid + ",", pyramid + " x", R"({"templates":[{"name":"g","name":"h","template":)" + pyramid + "}]}",
                                R"({"width":4,"height":3})", R"({"width":-1,"height":3,"levels":[]})",
                                R"({"width":4.5,"height":3,"levels":[]})", R"({"width":4,"height":3,"levels":[[4,3,1,1,[[1,2,3]]]]})",
                                R"({"templates":[1,]})"})
    EXPECT_FALSE(template_file_parse(bad)) << bad;
  // What the writer writes reads back the same.
  auto again = template_file_parse(template_library_text(*lib));
  ASSERT_TRUE(again);
  // The writer's text is compared because it has one fixed form. The next check pins that form:
  // features and origins are written as decimals, 1 as 1.0, and sizes as whole numbers.
  EXPECT_EQ(template_library_text(*again), template_library_text(*lib));
  EXPECT_EQ(template_library_text(*lib), R"({"templates":[{"name":"g","template":{"width":4,"height":3,"levels":[{"width":4,"height":3,"origin_x":1.5,"origin_y":1.0,"features":[[1.0,2.0,0.5,-0.5]]}]}}]})");
  std::vector<NamedPartTemplate> list = *lib;
  // "g" exists, so its shape is replaced in place and it stays first; "h" is new and is appended.
  // That leaves two entries, with the first now without levels.
  template_set_upsert(list, "g", {});
  template_set_upsert(list, "h", {});
  EXPECT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].shape.levels.empty());
}

TEST(Calibration, FitsAndMessages) {
  // Each element is pixel x, pixel y, millimetre x, millimetre y. Here 100 pixels are 10 mm on
  // both axes, hence the 0.1 on the diagonal and zeros elsewhere.
  auto pairs = calibration_points_arg(Json::parse("[[0,0,0,0],[100,0,10,0],[0,100,0,10]]"));
  ASSERT_TRUE(pairs);
  auto cal = calibration_fit(*pairs);
  ASSERT_TRUE(cal) << cal.error().message();
  const auto& m = std::get<rizudurize::AffineTransform>(cal->transform).m;
  const double want[6] = {0.1, 0, 0, 0, 0.1, 0};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(m[i], want[i], 1e-12);
  EXPECT_EQ(cal->revision, "cal-1");
  Json rec = calibration_record_json(*cal);
  std::vector<std::string> keys;
  for (auto it = rec.begin(); it != rec.end(); ++it) keys.push_back(it.key());
  // The keys are collected in iteration order, so this fails if the record is written in another
  // order, even with the same content.
  EXPECT_EQ(keys, (std::vector<std::string>{"revision", "transform", "z_min_mm", "z_max_mm", "control_rms_mm",
                                            "checkpoint_max_mm", "checkpoint_rms_mm"}));
  // The JSON text form, booleans not numbers, short elements skipped.
  auto text = calibration_points_arg(Json("[[0,0,0,0],[1,1,true,0],[5],[100,0,10,0]]"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->size(), 2u);
  EXPECT_EQ(calibration_fit(*text).error().message(), "need at least 3 control points, got 2");
  EXPECT_FALSE(calibration_points_arg(Json("not json")));
  EXPECT_FALSE(calibration_points_arg(Json::object()));
  // All three pixels lie on the line y = x, so many affine maps would fit and none can be chosen.
  EXPECT_EQ(calibration_fit({{0, 0, 0, 0}, {1, 1, 1, 0}, {2, 2, 0, 1}}).error().message(),
            "degenerate/collinear calibration points");
  // Four pairs of a projective view: the homography maps them back.
  std::vector<rizudurize::CalibrationPoint> quad{{10, 10, 0, 0}, {200, 20, 100, 0}, {220, 180, 100, 80}, {5, 160, 0, 80}, {110, 95, 51.0, 39.5}};
  // Four pairs give eight equations for the eight free numbers of a homography, so the fit can be
  // exact. The ninth number is fixed at 1, which is why m[8] is compared without a tolerance.
  auto h = calibration_fit({quad.begin(), quad.begin() + 4});
  ASSERT_TRUE(h) << h.error().message();
  ASSERT_TRUE(std::holds_alternative<rizudurize::HomographyTransform>(h->transform));
  EXPECT_EQ(std::get<rizudurize::HomographyTransform>(h->transform).m[8], 1.0);
  for (size_t i = 0; i < 4; ++i) {
    auto mm = rizudurize::plane_calibration_pixel_to_mm(*h, quad[i].px, quad[i].py);
    ASSERT_TRUE(mm);
    EXPECT_NEAR(mm->first, quad[i].mx, 1e-6);
    EXPECT_NEAR(mm->second, quad[i].my, 1e-6);
  }
  // Four pairs do not help when they all lie on one line.
  EXPECT_FALSE(calibration_fit({{0, 0, 0, 0}, {1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}));
}

TEST(Calibration, FileReader) {
  const std::string ok = R"({"revision":"r","transform":{"Affine":[0.1,0,5,0,0.1,-3]},"z_min_mm":-1,"z_max_mm":5,"control_rms_mm":0,"checkpoint_max_mm":0,"checkpoint_rms_mm":0})";
  auto cal = calibration_parse(ok);
  ASSERT_TRUE(cal);
  // Worked through: 0.1 · 100 + 5 = 15 and 0.1 · 200 - 3 = 17.
  auto mm = rizudurize::plane_calibration_pixel_to_mm(*cal, 100, 200);
  ASSERT_TRUE(mm);
  EXPECT_NEAR(mm->first, 15, 1e-12);
  EXPECT_NEAR(mm->second, 17, 1e-12);
  EXPECT_TRUE(calibration_parse(R"(["r",{"Homography":[1,0,0,0,1,0,0,0,1]},-100,100,0,0,0])"));
  EXPECT_TRUE(calibration_parse(calibration_record_json(*cal).dump()));
  // In turn: an affine transform of five numbers, a transform with a name and no numbers, an
  // unknown transform name, a repeated key, a missing last field, and text after the value. A
  // calibration read in part would give wrong millimetres, so each must fail.
  for (const std::string& bad : std::vector<std::string>{
           std::string(R"({"revision":"r","transform":{"Affine":[0.1,0,5,0,0.1]},"z_min_mm":-1,"z_max_mm":5,"control_rms_mm":0,"checkpoint_max_mm":0,"checkpoint_rms_mm":0})"),
           std::string(R"({"revision":"r","transform":"Affine","z_min_mm":-1,"z_max_mm":5,"control_rms_mm":0,"checkpoint_max_mm":0,"checkpoint_rms_mm":0})"),
           std::string(R"({"revision":"r","transform":{"Shear":[1]},"z_min_mm":-1,"z_max_mm":5,"control_rms_mm":0,"checkpoint_max_mm":0,"checkpoint_rms_mm":0})"),
           std::string(R"({"revision":"r","revision":"s","transform":{"Affine":[0.1,0,5,0,0.1,-3]},"z_min_mm":-1,"z_max_mm":5,"control_rms_mm":0,"checkpoint_max_mm":0,"checkpoint_rms_mm":0})"),
           std::string(R"({"revision":"r","transform":{"Affine":[0.1,0,5,0,0.1,-3]},"z_min_mm":-1,"z_max_mm":5,"control_rms_mm":0,"checkpoint_max_mm":0})"),
           ok + "x"})
    EXPECT_FALSE(calibration_parse(bad)) << bad;
}

TEST(Measure, ColourCircleAndEdges) {
  CameraFrame disc = filled(100, 100, 220);
  CameraFrame steps = filled(100, 100, 220);
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 100; ++x) {
      // The double constant turns x and y into doubles before the subtraction, so pixels left of
      // the centre do not wrap as unsigned values would. 400 is the square of the radius, 20.
      if ((x - 50.5) * (x - 50.5) + (y - 50.5) * (y - 50.5) <= 400) paint(disc, x, y, 30);
      // The dark band covers columns 30 to 69, so its edges lie at 30 and 70, 40 pixels apart.
      if (x >= 30 && x < 70) paint(steps, x, y, 30);
    }
  auto c = measure_frame(disc, std::nullopt, "circle", "0,0,100,100");
  ASSERT_TRUE(c) << c.error();
  EXPECT_NEAR(c->value["cx"].get<double>(), 50.5, 0.5);
  EXPECT_NEAR(c->value["cy"].get<double>(), 50.5, 0.5);
  EXPECT_NEAR(c->value["radius_px"].get<double>(), 20, 1);
  EXPECT_LT(c->value["rms_px"].get<double>(), 1);
  EXPECT_TRUE(c->value["center_mm"].is_null());
  ASSERT_EQ(c->overlays.size(), 1u);
  EXPECT_EQ(c->overlays[0].kind, InspectOverlay::Circle);
  EXPECT_EQ(c->overlays[0].argb, 0xFF22C55Eu);

  // The region runs from x 10 to 90 and each half is searched for one edge: 10 to 50 holds the
  // step at 30, and 50 to 90 the one at 70.
  auto e = measure_frame(steps, std::nullopt, "edge_distance", "10,40,80,20");
  ASSERT_TRUE(e);
  EXPECT_NEAR(e->value["x1"].get<double>(), 30, 1);
  EXPECT_NEAR(e->value["x2"].get<double>(), 70, 1);
  EXPECT_NEAR(e->value["distance_px"].get<double>(), 40, 1);
  EXPECT_EQ(e->overlays[0].label, "W=40.0px");
  // Mode names are case-sensitive, and one that is not known measures the edge distance instead of
  // failing.
  auto capital = measure_frame(steps, std::nullopt, "Circle", "10,40,80,20");
  EXPECT_EQ(capital->value["mode"], "edge_distance");
  // Calibrated: millimetres beside the pixels, in the label too.
  PlaneCalibration cal;
  cal.transform = rizudurize::AffineTransform{{0.1, 0, 0, 0, 0.1, 0}};
  auto mm = measure_frame(steps, cal, "", "10,40,80,20");
  // 40 pixels at 0.1 mm each make 4 mm.
  EXPECT_NEAR(mm->value["distance_mm"].get<double>(), 4, 0.1);
  EXPECT_EQ(mm->overlays[0].label, "W=40.0px (4.00mm)");
  // Halves of 4 pixels find no edge: the no-edges result, no overlay.
  auto narrow = measure_frame(steps, std::nullopt, "edges", "26,40,8,20");
  EXPECT_EQ(narrow->value.dump(), R"({"mode":"edges","ok":false,"reason":"未检测到足够边缘"})");
  EXPECT_TRUE(narrow->overlays.empty());

  CameraFrame uniform = filled(100, 100, 77);
  auto col = measure_frame(uniform, std::nullopt, "color", "");
  EXPECT_EQ(col->value.dump(), R"({"mode":"color","r":77.0,"g":77.0,"b":77.0})");
  // The value keeps decimals, 77.0, while the label shows whole numbers.
  EXPECT_EQ(col->overlays[0].label, "RGB(77,77,77)");
  EXPECT_EQ(measure_frame(uniform, std::nullopt, "circle", "").error(), "ROI 内边缘点不足，无法拟合圆");
}

TEST(Codes, RowsAndRuns) {
  // Widths of a Code 128 row in set C: start C, 12, 34, 56, the check 44, stop; 3 pixels a module
  // with one pixel of blur either way on some bars.
  auto row_of = [](const std::vector<std::string>& symbols, const std::vector<int>& jitter) {
    // Builds one grey row from symbols given as digits, each digit the width in modules of a bar
    // or gap, starting with a bar. The 40 light pixels on each side are the quiet zone. Jitter is
    // added by position, counted through all symbols, so a list of six changes the first symbol
    // only.
    std::vector<uint8_t> row(40, 255);
    size_t k = 0;
    for (const std::string& s : symbols) {
      bool bar = true;
      for (char d : s) {
        const int n = (d - '0') * 3 + (k < jitter.size() ? jitter[k] : 0);
        ++k;
        row.insert(row.end(), size_t(n), bar ? 0 : 255);
        bar = !bar;
      }
    }
    row.insert(row.end(), 40, 255);
    return row;
  };
  // The check value is the start's 105 plus each value times its position, modulo 103: 105 + 12 ·
  // 1 + 34 · 2 + 56 · 3 = 353, and 353 - 309 = 44.
  const std::vector<std::string> c = {"211232", "112232", "131123", "331121", "132131", "2331112"};
  EXPECT_EQ(decode_code128_row(row_of(c, {})), "123456");
  // The jitter sums to zero, so the start symbol keeps its 33 pixels and just the edges inside it
  // move: 7, 2, 3, 7, 9, 5 instead of 6, 3, 3, 6, 9, 6.
  EXPECT_EQ(decode_code128_row(row_of(c, {1, -1, 0, 1, 0, -1})), "123456");
  std::vector<std::string> wrong = c;
  wrong[4] = "212222";  // another check symbol
  EXPECT_FALSE(decode_code128_row(row_of(wrong, {})));
  EXPECT_FALSE(decode_code128_row(std::vector<uint8_t>(100, 200)));  // no contrast
  // A spread of 39 grey levels, 100 to 139, is still too little contrast to split light from dark.
  EXPECT_FALSE(binarize_row(std::vector<uint8_t>{100, 139, 120}));
  // The row falls into light 1, dark 2, light 1, dark 1. Runs alternate, so first_dark is enough
  // to tell the colour of each one.
  auto runs = binarize_row(std::vector<uint8_t>{200, 10, 10, 200, 10});
  ASSERT_TRUE(runs);
  EXPECT_EQ(runs->length, (std::vector<uint32_t>{1, 2, 1, 1}));
  EXPECT_EQ(runs->start, (std::vector<uint32_t>{0, 1, 3, 4}));
  EXPECT_FALSE(runs->first_dark);
}

// The path is filled in any case; the frame is empty when the command failed or its file could not
// be decoded, so tests assert it before use.
struct Made {
  std::string path;
  std::optional<CameraFrame> frame;
};

// The output option is added here, so the command must be one that takes -o, as zint and qrencode
// do.
Made make(const std::string& name, const std::string& command) {
  const std::string path = temp_dir() + "/" + name;
  if (std::system((command + " -o " + path + " >/dev/null 2>&1").c_str()) != 0) return {path, std::nullopt};
  return {path, picture(path)};
}

// Gives what zbarimg reads from the picture, or an empty string when it reads nothing or cannot
// start. With --raw it ends the text with a line break, which is taken off, so a text ending in
// one could not be compared.
std::string zbar(const std::string& path) {
  std::string out;
  if (FILE* p = popen(("zbarimg -q --raw " + path + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    // Appending by length keeps zero bytes, which one of the Code 128 texts contains.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Code 128 texts that use every part of the code sets: set C pairs 96-99, set A control
// characters (values 64-95), SHIFT for one character, changes between the sets. zint makes
// each picture and zbarimg is the oracle: the text read must be the text zbarimg reads, and
// both the text given to zint.
TEST(Codes, Code128TextsReadAsZbarimgReadsThem) {
  if (!have("zint") || !have("zbarimg")) GTEST_SKIP() << "zint or zbarimg missing";
  struct Case {
    const char* escaped;  // as zint --esc takes it
    // A std::string with an explicit length, because a plain literal would end at the zero byte in
    // "AB\0C". Some literals are split after an escape, since \x takes all hex digits that follow:
    // "\x01c" would be a single character.
    std::string text;
  };
  const Case cases[] = {
      {"9812", "9812"},
      {"009699", "009699"},
      {"979899", "979899"},
      {"12345678901234", "12345678901234"},
      {"AB9812", "AB9812"},
      {"12ab34cd5678", "12ab34cd5678"},
      {"abc\\tdef", "abc\tdef"},
      {"ab\\x01c", "ab\x01" "c"},
      {"A\\x1fB\\x7f", "A\x1f" "B\x7f"},
      {"AB\\x00C", std::string("AB\0C", 4)},
      {"\\x01a\\x02b\\x03c", "\x01" "a\x02" "b\x03" "c"},
      {"\\x1b[1;31m99", "\x1b[1;31m99"},
      {"aBcD", "aBcD"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "c128_" + std::to_string(n++) + ".png";
    // Single quotes keep the shell from touching the backslashes, so zint receives the escapes and
    // resolves them itself.
    Made m = make(name, std::string("zint -b 20 --notext --scale 2 --esc -d '") + c.escaped + "'");
    ASSERT_TRUE(m.frame) << c.escaped;
    EXPECT_EQ(zbar(m.path), c.text) << "oracle disagrees on " << c.escaped;
    const auto found = codes_of(*m.frame);
    ASSERT_EQ(found.size(), 1u) << c.escaped;
    EXPECT_EQ(found[0].text, c.text) << c.escaped;
  }
  // FNC4 marks ISO 8859-1 characters above 127 (zint takes UTF-8 and writes them so); the text
  // comes back in UTF-8. zbarimg drops the mark (it reads "D9"), so the text given is the oracle.
  Made latin = make("c128_latin.png", "zint -b 20 --notext --scale 2 -d 'Ä9'");
  ASSERT_TRUE(latin.frame);
  const auto found = codes_of(*latin.frame);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].text, "Ä9");
  // Six marked characters in a row and then a plain X: the mark has to hold over the run and end
  // before the X.
  Made latched = make("c128_latched.png", "zint -b 20 --notext --scale 2 -d 'ÄÖÜéèàX'");
  ASSERT_TRUE(latched.frame);
  const auto all = codes_of(*latched.frame);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].text, "ÄÖÜéèàX");
}

TEST(Codes, ZintAndQrencodePictures) {
  if (!have("zint") || !have("qrencode") || !have("zbarimg")) GTEST_FAIL() << "zint, qrencode or zbarimg missing (scripts/bootstrap installs them)";
  struct Case {
    const char* name;
    const char* command;
    const char* symbology;
    const char* text;  // empty: nothing is read
  } cases[] = {
      {"b.png", "zint -b 20 --notext --scale 2 -d 'ABC'", "Code128", "ABC"},
      {"c.png", "zint -b 20 --notext --scale 2 -d '123456'", "Code128", "123456"},
      {"m.png", "zint -b 20 --notext --scale 2 -d 'ABC-123'", "Code128", "ABC-123"},
      {"x.png", "zint -b 20 --notext --scale 3 -d 'Tolva 9'", "Code128", "Tolva 9"},
      {"d.png", "zint -b 8 --notext -d 'CODE-39'", "Code39", "CODE-39"},
      {"e.png", "zint -b 8 --notext --scale 2 -d 'A1 .Z'", "Code39", "A1 .Z"},
      {"f.png", "zint -b 8 --notext --scale 2 -d 'A$B'", "", ""},
  };
  for (const Case& c : cases) {
    Made m = make(c.name, c.command);
    ASSERT_TRUE(m.frame) << c.command;
    const auto found = codes_of(*m.frame);
    // The oracle is not asked about such a picture, and the checks below would index an empty
    // list, hence the continue.
    if (!*c.text) {
      EXPECT_TRUE(found.empty()) << c.command;
      continue;
    }
    EXPECT_EQ(zbar(m.path), c.text) << "oracle disagrees on " << c.command;
    ASSERT_EQ(found.size(), 1u) << c.command;  // read once, though three scan rows cross it
    EXPECT_EQ(symbology_name(found[0].symbology), std::string(c.symbology));
    EXPECT_EQ(found[0].text, c.text);
    // The box does not follow the symbol: in each of these pictures x is 8 percent of the frame
    // width and the height is 48.
    EXPECT_FLOAT_EQ(found[0].x, 0.08f * float(m.frame->width));
    EXPECT_FLOAT_EQ(found[0].height, 48);
  }
  // A wrong check symbol: the symbol's check bars changed into another symbol's.
  Made good = make("k.png", "zint -b 20 --notext --scale 2 -d 'ABC'");
  ASSERT_TRUE(good.frame);
  {
    // The check symbol is the one before the 13-module stop pattern (2 px a module here).
    CameraFrame f = *good.frame;
    const uint32_t w = f.width;
    auto row = frame_gray(f);
    uint32_t last_dark = w - 1;
    while (row[size_t(f.height / 2) * w + last_dark] >= 128) --last_dark;
    // The scan goes left along the middle row to the last dark pixel, the end of the stop pattern.
    // From the pixel after it, 26 pixels of stop and 22 of check symbol are taken off: with the
    // last dark pixel at 199, the check symbol starts at 152 and the stop at 174.
    const uint32_t check_start = last_dark + 1 - 13 * 2 - 11 * 2;
    // Paint symbol 0 ("212222") over the check symbol on every row.
    for (uint32_t y = 0; y < f.height; ++y) {
      uint32_t x = check_start;
      bool bar = true;
      // The digits add up to 11 modules, 22 pixels, so the new symbol covers the old one exactly
      // and the stop pattern stays whole. Only the checksum can then reject the code.
      for (char d : std::string("212222")) {
        for (int i = 0; i < (d - '0') * 2; ++i, ++x) paint(f, x, y, bar ? 0 : 255);
        bar = !bar;
      }
    }
    EXPECT_TRUE(codes_of(f).empty());
  }
  // A mark beside the code on every scan row changes the run count: nothing is read.
  {
    // zint draws no quiet zone: put the symbol in a wider light picture first.
    const CameraFrame& g = *good.frame;
    CameraFrame f = filled(g.width + 40, g.height, 255);
    for (uint32_t y = 0; y < g.height; ++y)
      std::copy_n(g.rgba.data() + size_t{y} * g.width * 4, size_t{g.width} * 4, f.rgba.data() + (size_t{y} * f.width + 20) * 4);
    // The wider picture must still be read before the mark is painted; otherwise the empty result
    // below would prove nothing about the mark.
    ASSERT_EQ(codes_of(f).size(), 1u);
    // Column 5 lies in the 20 pixel margin, apart from the symbol.
    for (uint32_t y = 0; y < f.height; ++y) paint(f, 5, y, 0);
    EXPECT_TRUE(codes_of(f).empty());
  }
  Made qr = make("q.png", "qrencode -s 6 hello");
  ASSERT_TRUE(qr.frame);
  EXPECT_EQ(zbar(qr.path), "hello");
  auto q = codes_of(*qr.frame);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].symbology, Symbology::Qr);
  // rfind from position 0 tests for a prefix. The reader finds the QR symbol without decoding it,
  // so the text is a location and not "hello".
  EXPECT_EQ(q[0].text.rfind("QR_LOCATED (", 0), 0u) << q[0].text;
  // The box holds the three finder patterns: 4 modules of quiet zone, 7-module finders.
  EXPECT_NEAR(q[0].x, 24, 6);
  EXPECT_NEAR(q[0].y, 24, 16);
  // Five letters fit the smallest QR symbol, 21 modules wide: 21 · 6 = 126.
  EXPECT_GT(q[0].width, 120);
  // Too narrow a picture reads nothing.
  EXPECT_TRUE(codes_of(filled(23, 100, 0)).empty());
  Json j = codes_inspection(q).value;
  EXPECT_EQ(j[0].begin().key(), "symbology");
  EXPECT_EQ(codes_inspection(q).overlays[0].argb, 0xFF22D3EEu);
}

TEST(Ai, DetectorAndClassifierDecoding) {
  std::vector<float> boxes(40, 0), classes(10, 0), scores(10, 0.9f), count{3};
  // A box is top, left, bottom, right as fractions of the frame. On 200 × 100 the clipped top and
  // bottom, 0 and 1, give y 0 and height 100; left 0.25 and right 0.5 give x 50 and width 50.
  boxes[0] = -0.5f, boxes[1] = 0.25f, boxes[2] = 2, boxes[3] = 0.5f;  // clipped to the frame
  // Class numbers come as floats: 2.7 is cut to 2, not rounded to 3, and -1 becomes 0.
  classes[0] = 2.7f, classes[1] = -1;
  scores[1] = 0.95f;
  std::vector<std::span<const float>> det{boxes, classes, scores, count};
  auto d = ai_decode(det, {"a", "b", "c"}, 200, 100, 0.5f);
  // The count of 3 limits the result, although all ten scores pass the threshold.
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].class_id, 0u);  // the best score first
  EXPECT_FLOAT_EQ(d[0].score, 0.95f);
  // Boxes 0 and 2 tie at 0.9 and box 0 is expected first, so equal scores keep the order of the
  // tensor.
  EXPECT_EQ(d[1].class_id, 2u);
  EXPECT_EQ(d[1].label, "c");
  EXPECT_FLOAT_EQ(d[1].x, 50);
  EXPECT_FLOAT_EQ(d[1].y, 0);
  EXPECT_FLOAT_EQ(d[1].width, 50);
  EXPECT_FLOAT_EQ(d[1].height, 100);
  EXPECT_FLOAT_EQ(d[0].width, 4);  // a box of zero size becomes 4 × 4
  // No count values: all ten, up to the boxes.
  std::vector<float> none;
  EXPECT_EQ(ai_decode({boxes, classes, scores, none}, {}, 200, 100, 0.5f).size(), 10u);
  // Eight floats hold two boxes, so the shorter tensor sets the limit and nothing past its end is
  // read.
  EXPECT_EQ(ai_decode({std::span<const float>(boxes).first(8), classes, scores, none}, {}, 200, 100, 0.5f).size(), 2u);
  std::vector<float> negative{-4};
  // A negative count means none, unlike an absent one, which means all that the other tensors
  // hold.
  EXPECT_TRUE(ai_decode({boxes, classes, scores, negative}, {}, 200, 100, 0.5f).empty());
  // Twelve above the threshold: the ten best.
  std::vector<float> cls(1000, 0.1f);
  for (int i = 0; i < 12; ++i) cls[size_t(100 + i)] = 0.5f + 0.01f * float(i);
  // A single output tensor is read as class scores. Classes 100 to 111 score 0.50 to 0.61, so 111
  // comes first and the two lowest, 100 and 101, fall away. With no labels given, the name is made
  // from the class number.
  auto c = ai_decode({cls}, {}, 20, 20, 0.4f);
  ASSERT_EQ(c.size(), 10u);
  EXPECT_EQ(c[0].class_id, 111u);
  EXPECT_EQ(c[0].label, "class_111");
  EXPECT_FLOAT_EQ(c[0].x, 8);
  EXPECT_FLOAT_EQ(c[0].width, 8);
  EXPECT_FLOAT_EQ(c[0].height, 8);
  EXPECT_TRUE(ai_decode({cls}, {}, 20, 20, 1.0f).empty());
  cls[3] = 1.0f;
  // A score equal to the threshold passes.
  EXPECT_EQ(ai_decode({cls}, {}, 20, 20, 1.0f).size(), 1u);
  Json j = ai_inspection(c).value;
  // The 39 characters end just before the score's value, so the key order is checked without
  // depending on how the float prints.
  EXPECT_EQ(j[0].dump().substr(0, 39), R"({"class_id":111,"label":"class_111","sc)");
  EXPECT_EQ(ai_inspection(c).overlays[0].label, "class_111 61%");
}

TEST(Ai, ModelsLoadFillAndRun) {
  using rizu_test::floats;
  using rizu_test::op;
  using rizu_test::tensor;
  // A classifier of five classes over a 2 × 2 RGB input: scores = bias + weights · input.
  rizu_test::json cls{{"tensors", {tensor({1, 2, 2, 3}), floats({5, 1}, {1, 0, 0, 0, 0}), floats({5}, {0, 0.5, 0.7, 0.1, 0}),
                                   tensor({1, 5})}},
                      {"inputs", {0}}, {"outputs", {3}}, {"operators", {op("FULLY_CONNECTED", {0, 1, 2}, {3})}}};
  // Each variant is a copy of the working model with one thing changed, so a failure to load can
  // come from that change alone.
  rizu_test::json flat = cls;
  flat["tensors"][0] = tensor({1, 12});
  rizu_test::json no_out = cls;
  no_out["outputs"] = rizu_test::json::array();
  rizu_test::json bad_out = cls;
  // The model has tensors 0 to 3, so output 9 does not exist.
  bad_out["outputs"] = {9};
  auto models = rizu_test::make_models({{"cls", cls}, {"flat", flat}, {"no_out", no_out}, {"bad_out", bad_out}});
  auto m = station_ai_model_load(models["cls"], "m.tflite", std::string("  zero \r\nfirst\n\n second\n"));
  ASSERT_TRUE(m) << m.error();
  // Spaces and carriage returns are trimmed and the blank line is dropped, so class 2 is "second".
  // Keeping the blank line would shift each label after it.
  EXPECT_EQ(m->labels, (std::vector<std::string>{"zero", "first", "second"}));
  EXPECT_EQ(m->input.size(), 12u);
  EXPECT_EQ(station_ai_model_load(models["flat"], "f", std::nullopt).error(), "expected 4D NHWC input, got [1, 12]");
  EXPECT_EQ(station_ai_model_load(models["no_out"], "f", std::nullopt).error(), "model has no usable output tensors");
  auto bad = station_ai_model_load(models["bad_out"], "f", std::nullopt);
  EXPECT_FALSE(bad);
  // Nearest neighbour from a 4 × 2 frame: columns 0 and 2 of each row.
  CameraFrame f = filled(4, 2, 0);
  paint(f, 0, 0, 255);
  paint(f, 2, 1, 51);
  ai_fill_input(*m, f);
  EXPECT_FLOAT_EQ(m->input[0], 1.0f);
  EXPECT_FLOAT_EQ(m->input[3], 0.0f);
  // Index 9 is row 1, column 1, red: (1 · 2 + 1) · 3. It comes from column 2 of row 1, painted 51,
  // and 0.003921569 is 1 / 255, so the value is 0.2.
  EXPECT_FLOAT_EQ(m->input[9], 51 * 0.003921569f);
  // Classes 3 and 4 score 0.1 and 0, below the threshold, so three of five remain.
  auto d = ai_detect_frame(*m, f, 0.4f);
  ASSERT_TRUE(d) << d.error();
  // class 0 scores input[0] = 1, then 0.7, 0.5
  ASSERT_EQ(d->size(), 3u);
  EXPECT_EQ((*d)[0].label, "zero");
  EXPECT_EQ((*d)[1].label, "second");
  EXPECT_EQ((*d)[2].label, "first");
  // A 2 × 2 frame needs 16 bytes and this one has none; the size is checked so that no pixel is
  // read past the end.
  EXPECT_EQ(ai_detect_frame(*m, CameraFrame{{}, 2, 2}, 0.4f).error(), "invalid RGBA frame");
}

// Each part has a window of encoder ticks, a flag, a reason and a state. The test steps the
// encoder to 150, to 250 and back to 100, and looks at how each part's state follows.
TEST(Encoder, UpdateRule) {
  EncoderTracker t;
  t.parts = {{100, 200, true, std::nullopt, 0}, {300, 400, true, std::nullopt, 1}, {0, 10, false, std::nullopt, 0},
             {0, 10, true, std::nullopt, 3}};
  encoder_update(t, 150);
  // 150 lies inside 100 to 200, so this part moves to 2, while the one starting at 300 is still
  // ahead and stays at 1.
  EXPECT_EQ(t.parts[0].state, 2);
  EXPECT_EQ(t.parts[1].state, 1);
  EXPECT_EQ(t.parts[2].state, 5);
  EXPECT_EQ(*t.parts[2].reason, "encoder epoch mismatch");
  // State 3 is kept although 150 is far past this part's window of 0 to 10.
  EXPECT_EQ(t.parts[3].state, 3);
  encoder_update(t, 250);
  // 250 is past the window's end at 200, and the part was still in state 2.
  EXPECT_EQ(t.parts[0].state, 4);
  EXPECT_EQ(*t.parts[0].reason, "passed tracking window or timed out");
  encoder_update(t, 100);  // backwards
  EXPECT_EQ(t.parts[1].state, 5);
  EXPECT_EQ(*t.parts[1].reason, "encoder reset or reverse motion");
  // Going backwards does not touch a part that has already reached 4, even though 100 is inside
  // its window again.
  EXPECT_EQ(t.parts[0].state, 4);
  // The lower value is still recorded, so the next update is compared with 100 and not with 250.
  EXPECT_EQ(*t.last_ticks, 100);
}

TEST(Files, ReplacingKeepsTheOldFileOnFailure) {
  const std::string path = temp_dir() + "/lib.json";
  ASSERT_TRUE(write_file_replacing(path, "one"));
  // The second write meets an existing file, so this covers replacing as well as creating.
  ASSERT_TRUE(write_file_replacing(path, "two"));
  std::ifstream in(path);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(s, "two");
  EXPECT_FALSE(write_file_replacing(temp_dir() + "/no/such/folder/lib.json", "x"));
  // A target that cannot be replaced (a folder) leaves no temporary file behind.
  const std::string dir = temp_dir() + "/a_folder";
  // The inner folder makes the target non-empty, so no rename can put a file in its place.
  std::filesystem::create_directories(dir + "/inside");
  EXPECT_FALSE(write_file_replacing(dir, "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  size_t n = 0;
  // Adds one for each name that contains the temporary mark. The folder is shared with the other
  // tests, so a leftover from any earlier write in it would count too.
  for (const auto& e : std::filesystem::directory_iterator(temp_dir())) n += e.path().filename().string().find(".tmp-") != std::string::npos;
  EXPECT_EQ(n, 0u);
}

}  // namespace
}  // namespace vesk_runtime
