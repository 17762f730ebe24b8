// Teaching and finding shape templates, on pictures drawn with ImageMagick.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "model_maker.h"
#include "rizudurize/matching.h"
#include "run_program.h"
#include "vesk2d/codec.h"

namespace {

using namespace rizudurize;
using rizu_test::temp_dir;

// Holds one picture in the two layouts the matcher needs: four bytes per pixel for searching and
// one for teaching.
struct Picture {
  std::vector<uint8_t> rgba, gray;
  uint32_t width = 0, height = 0;
};

// `convert ARGS OUT.png`, decoded.
Picture draw(const std::string& name, const std::string& args) {
  // The file stays in the shared temporary folder under this name, where a later picture of the
  // same name would replace it. The tool test relies on finding its pictures there.
  std::string path = temp_dir() + "/" + name + ".png";
  std::string cmd = "convert " + args + " '" + path + "'";
  // A failed command marks the test as failed but does not stop it; if nothing can be decoded, an
  // empty 0 × 0 picture is returned.
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  auto image = vesk2d::decode_image(bytes);
  Picture p;
  if (!image) return p;
  p.width = image->width;
  p.height = image->height;
  p.rgba = image->frames.front().rgba;
  p.gray.resize(uint64_t{p.width} * p.height);
  // The red channel stands for the grey level, which holds because the pictures drawn here are
  // black, white and grey.
  for (size_t i = 0; i < p.gray.size(); ++i) p.gray[i] = p.rgba[4 * i];
  return p;
}

// No rotation maps this four-sided shape onto itself, so there is one correct angle. It spans 60
// to 140 both ways, and the taught region of 40 to 159 leaves a margin around its edges.
const char* kQuad = "-size 200x200 xc:black -fill white -draw 'polygon 60,60 140,70 120,140 70,120'";

TEST(Match, TeachLevelsAndErrors) {
  Picture quad = draw("quad", kQuad);
  auto t = train_shape_template(quad.gray, quad.width, quad.height, {40, 40, 120, 120});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->width, 120u);
  ASSERT_EQ(t->levels.size(), 3u);
  EXPECT_EQ(t->levels[0].features.size(), 220u);
  EXPECT_EQ(t->levels[1].features.size(), 110u);
  EXPECT_EQ(t->levels[2].features.size(), 60u);
  // The origin is the middle of the pixel grid, (120 − 1) / 2 = 59.5. The next level halves the
  // size to 60.
  EXPECT_FLOAT_EQ(t->levels[0].origin_x, 59.5f);
  EXPECT_EQ(t->levels[1].width, 60u);
  // Gradients are stored at length 1, so a feature keeps the direction of an edge and not its
  // contrast.
  for (const auto& f : t->levels[0].features) EXPECT_NEAR(std::hypot(f.gx, f.gy), 1.0f, 1e-5f);

  // A plain rectangle: one level without features, which never matches.
  Picture grey = draw("grey", "-size 64x64 xc:gray50");
  auto plain = train_shape_template(grey.gray, 64, 64, {8, 8, 40, 40});
  ASSERT_TRUE(plain);
  ASSERT_EQ(plain->levels.size(), 1u);
  EXPECT_TRUE(plain->levels[0].features.empty());
  // A template without features is valid input: the search succeeds with an empty list instead of
  // an error.
  auto none = match_template(grey.rgba, 64, 64, {{"plain", *plain}}, MatchParams{});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  EXPECT_EQ(train_shape_template(quad.gray, 200, 200, {10, 10, 0, 5}).error().message(), "ROI width or height is zero");
  EXPECT_EQ(train_shape_template(quad.gray, 200, 200, {0, 0, 201, 10}).error().kind, FrameError::RegionOutside);
  // Teaching needs one byte per pixel, 200 × 200 = 40000, even though the region asked for would
  // fit in the 100 bytes given.
  EXPECT_EQ(train_shape_template(std::span(quad.gray).first(100), 200, 200, {0, 0, 10, 10}).error().message(),
            "buffer length 100 is smaller than required 40000");
}

TEST(Match, FindsARotatedPartAndItsPosition) {
  Picture quad = draw("quad2", kQuad);
  auto t = train_shape_template(quad.gray, quad.width, quad.height, {40, 40, 120, 120});
  ASSERT_TRUE(t);
  std::vector<NamedPartTemplate> lib{{"quad", *t}};
  // Rotated 30° clockwise about the centre of a larger canvas, and shifted.
  Picture turned = draw("turned", std::string(kQuad) + " -background black -rotate 30");
  MatchParams p;
  p.angle_start = -180;
  p.angle_end = 180;
  auto found = match_template(turned.rgba, turned.width, turned.height, lib, p);
  ASSERT_TRUE(found);
  // The range includes both −180 and 180, which are the same pose, and the part must still be
  // reported once.
  ASSERT_EQ(found->size(), 1u);
  const ShapeMatch& m = (*found)[0];
  EXPECT_EQ(m.name, "quad");
  EXPECT_NEAR(m.angle, 30, 1);
  EXPECT_GE(m.score, 0.9f);
  // The taught region is centred on the picture, (40 + 159) / 2 = 99.5, and the rotation keeps the
  // picture's centre in the middle of the larger canvas. The match must therefore lie at the
  // centre of the new picture, whatever its size.
  EXPECT_NEAR(m.x, (turned.width - 1) / 2.0, 1.5);
  EXPECT_NEAR(m.y, (turned.height - 1) / 2.0, 1.5);

  // Two copies side by side are both found, ordered left to right; a region limits the search.
  Picture two = draw("two", "-size 420x200 xc:black -fill white -draw 'polygon 60,60 140,70 120,140 70,120' "
                            "-draw 'polygon 280,60 360,70 340,140 290,120'");
  p.angle_start = -20;
  p.angle_end = 20;
  auto both = match_template(two.rgba, two.width, two.height, lib, p);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  EXPECT_LT((*both)[0].x, (*both)[1].x);
  // The second polygon is the first one moved right by 220, so this distance checks both positions
  // without depending on the origin.
  EXPECT_NEAR((*both)[1].x - (*both)[0].x, 220, 1.5);
  p.use_region = true;
  // The region ends at 200 + 220 = 420, exactly the picture's width, and is accepted; one column
  // more is refused further down.
  p.region = {200, 0, 220, 200};
  auto right = match_template(two.rgba, two.width, two.height, lib, p);
  ASSERT_TRUE(right);
  ASSERT_EQ(right->size(), 1u);
  // Positions refer to the whole picture even when a region is set. The second part is near x =
  // 99.5 + 220 = 319.5; counted from the region's corner it would be 119.5 and fail here.
  EXPECT_GT((*right)[0].x, 200);
  p.region = {200, 0, 221, 200};
  EXPECT_EQ(match_template(two.rgba, two.width, two.height, lib, p).error().kind, FrameError::RegionOutside);

  // A scaled copy is found at its scale.
  Picture big = draw("big", "-size 260x260 xc:black -fill white -draw 'polygon 78,78 182,91 156,182 91,156'");
  // The corners are those of the first shape times 1.3, for example 60 → 78 and 140 → 182. The
  // scales tried run from 1.0 to 1.4 in steps of 0.1, so 1.3 is among them.
  MatchParams s;
  s.angle_start = -10;
  s.angle_end = 10;
  s.scale_min = 1.0f;
  s.scale_max = 1.4f;
  s.scale_step = 0.1f;
  auto scaled = match_template(big.rgba, big.width, big.height, lib, s);
  ASSERT_TRUE(scaled);
  ASSERT_FALSE(scaled->empty());
  EXPECT_NEAR((*scaled)[0].scale, 1.3f, 1e-4f);
}

TEST(Match, SearchParametersAndSmallImages) {
  MatchParams p;
  p.scale_min = 0.1f;
  p.scale_max = 0.2f;
  // A range that lies wholly below the smallest scale allowed is not an error; it shrinks to that
  // one scale, 0.4.
  EXPECT_EQ(match_scales(p), std::vector<float>{0.4f});
  p.scale_min = 1.0f;
  p.scale_max = 1.2f;
  p.scale_step = 0.1f;
  auto s = match_scales(p);
  // The upper end must be included although 0.1 has no exact float value, hence three scales and a
  // small tolerance on the last.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_NEAR(s[2], 1.2f, 1e-4f);
  p.scale_max = NAN;
  // A NaN limit gives no scales at all, which the search below turns into an InvalidParameter
  // error.
  EXPECT_TRUE(match_scales(p).empty());
  p.angle_start = 0;
  p.angle_end = 360;
  auto full = match_coarse_angles(p);
  // A full circle is walked in steps of 6 degrees and stops at 354, since 360 would repeat 0. The
  // narrow range uses 15 steps of 4 degrees and does include its end, which gives 16 angles.
  EXPECT_EQ(full.size(), 60u);
  EXPECT_EQ(full.back(), 354);
  p.angle_start = -30;
  p.angle_end = 30;
  auto narrow = match_coarse_angles(p);
  EXPECT_EQ(narrow.size(), 16u);
  EXPECT_EQ(narrow.back(), 30);
  // A score of 0.9 is relaxed to 0.55 for the coarse search, but 0.3 comes out slightly higher at
  // 0.32, so the coarse limit is not simply the lower of the two.
  EXPECT_FLOAT_EQ(match_coarse_threshold(0.9f), 0.55f);
  EXPECT_FLOAT_EQ(match_coarse_threshold(0.3f), 0.32f);

  Picture quad = draw("quad3", kQuad);
  auto t = train_shape_template(quad.gray, quad.width, quad.height, {40, 40, 120, 120});
  ASSERT_TRUE(t);
  // Seven pixels across is too narrow to search. That gives an empty result and no error, so
  // callers need not check the size first.
  std::vector<uint8_t> thin(7 * 100 * 4, 255);
  auto none = match_template(thin, 7, 100, {{"quad", *t}}, MatchParams{});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  MatchParams nan_scale;
  nan_scale.scale_min = NAN;
  EXPECT_EQ(match_template(quad.rgba, 200, 200, {{"quad", *t}}, nan_scale).error().kind, FrameError::InvalidParameter);
  MatchParams zero;
  zero.max_matches = 0;
  EXPECT_TRUE(match_template(quad.rgba, 200, 200, {{"quad", *t}}, zero)->empty());
}

TEST(Match, TemplateFilesRoundTripAndRefuseJunk) {
  Picture quad = draw("quad4", kQuad);
  auto t = train_shape_template(quad.gray, quad.width, quad.height, {40, 40, 120, 120});
  ASSERT_TRUE(t);
  TemplateLibrary lib{{{"泵体", *t}}};
  auto back = template_library_from_json(template_library_to_json(lib));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->templates.size(), 1u);
  EXPECT_EQ(back->templates[0].name, "泵体");
  EXPECT_EQ(back->templates[0].shape.levels[2].features.size(), 60u);
  // Compared for exact equality: the text must carry enough digits for a float to come back
  // unchanged.
  EXPECT_EQ(back->templates[0].shape.levels[0].features[5].gx, t->levels[0].features[5].gx);
  // The cases go from no JSON at all to the wrong outer type, a numeric name, a template without
  // levels, and well-formed JSON whose feature has the unusable value 1e30.
  for (const char* junk : {"", "[]", "{\"templates\":[{\"name\":1}]}",
                           "{\"templates\":[{\"name\":\"a\",\"template\":{\"width\":1,\"height\":1,\"levels\":[]}}]}",
                           "{\"templates\":[{\"name\":\"a\",\"template\":{\"width\":1,\"height\":1,\"levels\":[{\"width\":1,"
                           "\"height\":1,\"origin_x\":0,\"origin_y\":0,\"features\":[[1e30,0,1,0]]}]}}]}"})
    EXPECT_FALSE(template_library_from_json(junk)) << junk;
}

TEST(Match, ToolTeachesAndMatches) {
  std::string dir = temp_dir();
  draw("tool_s", kQuad);
  draw("tool_r", std::string(kQuad) + " -background black -rotate 30");
  draw("tool_thin", "-size 7x100 xc:black");
  // Uses the same region as the library tests and writes s.tpl, which the match commands below
  // read, so this step has to succeed first.
  auto teach = tolva_test::run_program("tolva-vision", {"teach", dir + "/tool_s.png", "40,40,120,120", dir + "/s.tpl"});
  ASSERT_EQ(teach.exit_code, 0) << teach.err;
  auto m = tolva_test::run_program("tolva-vision", {"match", dir + "/tool_r.png", dir + "/s.tpl", "--angles", "-180,180"});
  ASSERT_EQ(m.exit_code, 0) << m.err;
  auto j = nlohmann::json::parse(m.out);
  ASSERT_EQ(j.size(), 1u);
  EXPECT_NEAR(j[0]["angle"].get<double>(), 30, 1);
  EXPECT_GE(j[0]["score"].get<double>(), 0.9);
  auto thin = tolva_test::run_program("tolva-vision", {"match", dir + "/tool_thin.png", dir + "/s.tpl"});
  EXPECT_EQ(thin.out, "[]\n");
  // The scale actually used after limiting the range is reported on the error output, which keeps
  // the JSON on the normal output parseable.
  auto scales = tolva_test::run_program("tolva-vision", {"match", dir + "/tool_r.png", dir + "/s.tpl", "--scales", "0.1,0.2"});
  EXPECT_EQ(scales.err, "scales: 0.4\n");
}

}  // namespace
