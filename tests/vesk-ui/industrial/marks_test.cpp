// The small marks and sounds shared by several faces: shade scaling, the game sound table, stars,
// quads, segments, the preview projection and handle equality.
#include <cmath>
#include <numbers>

#include "../plant_draw.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/views.h"
#include "test_fonts.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

// Compares the pure helpers directly with literal results, and checks the drawing helpers through
// the operations they leave in a DrawRecording instead of through pixels. The first test needs no
// form at all. The second loads a small one only to obtain a target, engine and fonts for its
// DrawContext, then reads the recorded paths and lines back in call order, so reordering the draw
// calls shifts the indices used below them.
TEST(Marks, ShadesAndSoundPresets) {
  // Alpha stays 0x80 and the products are truncated: 255 * 0.5 = 127.5 gives 0x7F, and 128 * 0.5
  // gives 0x40.
  EXPECT_EQ(views::argb_scale_rgb(0x80FF8000, 0.5f), 0x807F4000u);
  // Channels saturate instead of spilling into their neighbour: 0x80 * 2 = 256 ends as 0xFF.
  EXPECT_EQ(views::argb_scale_rgb(0x80FF8000, 2), 0x80FFFF00u);
  // A factor that is not a number, like a negative one, gives black with the alpha kept.
  EXPECT_EQ(views::argb_scale_rgb(0x80FF8000, NAN), 0x80000000u);
  EXPECT_EQ(views::argb_scale_rgb(0xFF102030, -1), 0xFF000000u);

  struct Case {
    const char* name;
    uint8_t waveform;
    float start_hz, end_hz, duration, attack, release, volume;
  } cases[] = {
      {"coin", 3, 880, 1320, 0.18f, 0.005f, 0.175f, 0.45f},  {"laser", 2, 960, 180, 0.15f, 0.005f, 0.145f, 0.35f},
      {"explosion", 4, 180, 40, 0.45f, 0.01f, 0.44f, 0.55f}, {"crash", 4, 180, 40, 0.45f, 0.01f, 0.44f, 0.55f},
      {"click", 0, 700, 480, 0.04f, 0.003f, 0.037f, 0.35f},  {"alarm", 1, 800, 800, 0.25f, 0.01f, 0.24f, 0.3f},
      {"engine", 2, 72, 72, 0.5f, 0, 0, 0.22f},              {"screech", 4, 1450, 1450, 0.4f, 0, 0, 0.28f},
      {"nitro", 4, 320, 1800, 0.55f, 0.03f, 0.52f, 0.45f},   {"Coin", 1, 220, 660, 0.16f, 0.01f, 0.15f, 0.35f},
      {"jump", 1, 220, 660, 0.16f, 0.01f, 0.15f, 0.35f},     {"", 1, 220, 660, 0.16f, 0.01f, 0.15f, 0.35f},
  };
  // Names match with their case: "coin" has its own row, while "Coin" falls through to the same
  // values as "jump" and the empty name. The floats are compared exactly, so a preset must hold
  // these very literals.
  for (const Case& c : cases) {
    const GameSoundPreset p = game_sound_preset(c.name);
    EXPECT_EQ(p.waveform, c.waveform) << c.name;
    EXPECT_EQ((std::array<float, 6>{p.start_hz, p.end_hz, p.duration, p.attack, p.release, p.volume}),
              (std::array<float, 6>{c.start_hz, c.end_hz, c.duration, c.attack, c.release, c.volume}))
        << c.name;
  }
}

TEST(Marks, StarsQuadsSegmentsAndProjection) {
  FormState form = load("Form Main:\n    width = 60\n    height = 60\n");
  PlantDraw d;
  d.draw(form);
  vesk_render::Canvas canvas = vesk_render::canvas_new(*d.target);
  DrawRecording rec;
  // The recorder is handed to this context alone, so rec holds just the four calls below and
  // nothing from the form drawn before.
  DrawContext ctx(form, canvas, {d.engine, d.fonts}, catalog(), &rec);
  draw_star(ctx, 30, 30, 10, 4, 0xFFFFCC00);
  draw_quad(ctx, {vesk_render::Point{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0xFF112233, true, 0xFF445566);
  draw_quad(ctx, {vesk_render::Point{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 0xFF112233, false, 0);
  draw_line_segment(ctx, 1, 2, 3, 4, 0xFF000000, 2.5f);
  std::vector<draw_ops::DrawPath> paths;
  std::vector<draw_ops::Line> lines;
  for (const DrawOp& op : rec.ops) {
    if (auto* p = std::get_if<draw_ops::DrawPath>(&op)) paths.push_back(*p);
    if (auto* l = std::get_if<draw_ops::Line>(&op)) lines.push_back(*l);
  }
  // Stops the test on a wrong count, because the checks below index up to paths[4].
  ASSERT_EQ(paths.size(), 5u);  // star fill and outline, quad fill and outline, quad fill
  EXPECT_NEAR(paths[0].path.points[0].x, 30, 1e-4);
  EXPECT_NEAR(paths[0].path.points[0].y, 20, 1e-4);  // the first vertex 10 above the centre
  // The star's outline colour and its width of 1.4 come from draw_star itself; the caller passes
  // the fill colour only.
  EXPECT_EQ(paths[1].paint.color, 0xFFFFFBEBu);
  EXPECT_FLOAT_EQ(paths[1].paint.stroke_width, 1.4f);
  EXPECT_EQ(paths[3].paint.color, 0xFF445566u);
  EXPECT_FLOAT_EQ(paths[3].paint.stroke_width, 1.1f);
  EXPECT_FALSE(paths[4].paint.stroke);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].paint.line_cap, 0);
  EXPECT_TRUE(lines[0].paint.anti_alias);

  // Seen straight on (yaw 0, pitch 90°) a point at the origin lands at the panel's centre; x
  // moves right and y moves up by k / 2.6 per unit.
  const PreviewView view{0, std::numbers::pi_v<float> / 2, 26, 5, -5, 200, 100};
  // The origin lands at half the panel size plus the pan: 200 / 2 + 5 = 105 and 100 / 2 - 5 = 45.
  const vesk_render::Point o = project_point(view, 0, 0, 0);
  EXPECT_NEAR(o.x, 105, 1e-4);
  EXPECT_NEAR(o.y, 45, 1e-4);
  // With the scale at 26, one unit is 26 / 2.6 = 10 pixels, and up means a smaller y.
  const vesk_render::Point up = project_point(view, 0, 1, 0);
  EXPECT_NEAR(up.y, 45 - 10, 1e-3);

  using Handle = std::optional<std::pair<uint32_t, uint32_t>>;
  // Two empty handles are equal, an empty one never equals a filled one, and a difference in the
  // second number alone is enough to tell two handles apart.
  EXPECT_TRUE(option_u32_pair_eq(Handle{}, Handle{}));
  EXPECT_TRUE(option_u32_pair_eq(Handle{{3, 1}}, Handle{{3, 1}}));
  EXPECT_FALSE(option_u32_pair_eq(Handle{{3, 1}}, Handle{{3, 2}}));
  EXPECT_FALSE(option_u32_pair_eq(Handle{{3, 1}}, Handle{}));
}
