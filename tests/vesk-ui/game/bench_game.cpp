// The game views' costs: the headless play test of 600 frames on a scene of 50 bodies (target:
// at most 30 ms), against the same world stepped 600 times by the physics alone; and the 3D
// painter with 200 boxes at 800 × 600 (faces built, sorted, filled; target: at most 3 ms),
// against filling the same quads unsorted.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../bench_frame.h"
#include "bench_ratio.h"
#include "vesk-fm/document.h"
#include "vesk-render/path.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/game.h"
#include "vesk-ui/props.h"
#include "veskgame/scene.h"
#include "vesk2d/batch.h"

namespace {

using namespace vesk_ui;

// These repeat the view's width, height and pixels_per_meter in form_text, so change both
// together. At 40 pixels to the metre the 800 × 400 view covers 20 m by 10 m.
constexpr float kPpm = 40, kWidth = 800, kHeight = 400;

// A body of the scene in form pixels: left, top, width, height.
struct Px {
  float left, top, w, h;
};
// Ground, hero, coin and 47 boxes in three rows above the ground.
std::vector<Px> boxes() {
  std::vector<Px> out;
  // i % 16 picks the column (46 px apart) and i / 16 the row (50 px apart), giving rows of 16, 16
  // and 15. Box 46 lands in column 14 of row 2, at left 684 and top 220.
  for (int i = 0; i < 47; ++i)
    out.push_back({40 + static_cast<float>(i % 16) * 46, 120 + static_cast<float>(i / 16) * 50, 24, 24});
  return out;
}

std::string form_text() {
  std::string fm = "Form bench:\n    width = 800\n    height = 400\n    GameView2D game1:\n"
                   "        width = 800\n        height = 400\n        pixels_per_meter = 40\n"
                   "        gravity_y = -20\n";
  // The twelve spaces nest these lines under a body, whose own header is indented by eight inside
  // the GameView2D.
  auto at = [](const Px& p) {
    return "            left = " + std::to_string(p.left) + "\n            top = " + std::to_string(p.top) +
           "\n            width = " + std::to_string(p.w) + "\n            height = " + std::to_string(p.h) + "\n";
  };
  fm += "        RigidBody2D ground:\n            body_type = \"static\"\n" + at({0, 312, 800, 40});
  fm += "        Character2D hero:\n" + at({380, 232, 28, 60});
  fm += "        RigidBody2D coin:\n            is_trigger = True\n" + at({670, 282, 20, 20});
  int i = 0;
  // The boxes name no body_type and take the form's default, while scene_text spells out "dynamic"
  // for the same boxes.
  for (const Px& p : boxes()) fm += "        RigidBody2D box" + std::to_string(i++) + ":\n" + at(p);
  return fm;
}

// The same bodies as a scene, built once: the reference steps its world alone.
std::string scene_text() {
  // Turns a pixel rectangle into the metre position of its centre: x counts from the view's
  // middle, y goes up from 78 % of its height, which is pixel 312. The ground gives x = (0 + 400 -
  // 400) / 40 = 0 and y = (312 - 332) / 40 = -0.5, so its 1 m thick box has its top at y = 0.
  auto pos = [](const Px& p) {
    const float cx = (p.left + p.w / 2 - kWidth / 2) / kPpm, cy = (0.78f * kHeight - (p.top + p.h / 2)) / kPpm;
    return "[" + std::to_string(cx) + ", " + std::to_string(cy) + "]";
  };
  auto size = [](const Px& p) { return "[" + std::to_string(p.w / kPpm) + ", " + std::to_string(p.h / kPpm) + "]"; };
  std::string s = "GameScene2D game1:\n    gravity = [0.0, -20.0]\n";
  // The same rectangles as in form_text. If one copy changes alone, the two benchmarks no longer
  // step the same bodies and their ratio loses its meaning.
  const Px ground{0, 312, 800, 40}, hero{380, 232, 28, 60}, coin{670, 282, 20, 20};
  s += "    RigidBody2D ground:\n        kind = \"static\"\n        shape = \"box\"\n        pos = " + pos(ground) +
       "\n        size = " + size(ground) + "\n";
  // A character is given by half extents, the other bodies by full sizes: the 28 × 60 px hero
  // becomes 0.35 and 0.75.
  s += "    Character2D hero:\n        pos = " + pos(hero) + "\n        half_width = " + std::to_string(hero.w / kPpm / 2) +
       "\n        half_height = " + std::to_string(hero.h / kPpm / 2) + "\n";
  s += "    Trigger2D coin:\n        pos = " + pos(coin) + "\n        size = " + size(coin) + "\n";
  int i = 0;
  for (const Px& p : boxes())
    s += "    RigidBody2D box" + std::to_string(i++) + ":\n        kind = \"dynamic\"\n        shape = \"box\"\n"
         "        pos = " + pos(p) + "\n        size = " + size(p) + "\n";
  return s;
}

// Holds the two inputs of the play test comparison, the loaded form and the equivalent scene. Any
// load failure aborts the program, in builds without assertions too, so no time is ever reported
// for a partial setup.
struct PlayBench {
  const Catalog& catalog = Catalog::builtin();
  FormState form;
  veskgame::GameScene2D scene;
  PlayBench() {
    auto doc = vesk_fm::fm_parse_document(form_text());
    if (!doc) std::abort();
    auto f = load_form_layers(catalog, "bench", *doc);
    if (!f) std::abort();
    form = std::move(*f);
    auto scene_doc = vesk_fm::fm_parse_document(scene_text());
    if (!scene_doc) std::abort();
    scene = veskgame::scene_load(*scene_doc);
    // 49 world bodies and the coin, which the scene keeps as a trigger area.
    if (scene.world.bodies.live_count() != 49 || scene.triggers.size() != 1) std::abort();
  }
};

PlayBench& play_bench() {
  // Built on the first call and then shared by both play benchmarks. They fetch it before
  // timed_median, which keeps parsing and loading out of the timed body.
  static PlayBench b;
  return b;
}

void BM_Playtest600(benchmark::State& state) {
  PlayBench& b = play_bench();
  tolva_bench::timed_median(state, [&] {
    auto report = run_headless_playtest(b.form, b.catalog, std::nullopt, std::nullopt, 600);
    if (!report) std::abort();
    benchmark::DoNotOptimize(report->data());
  });
}
BENCHMARK(BM_Playtest600)->Unit(benchmark::kMillisecond);

void BM_World600(benchmark::State& state) {
  PlayBench& b = play_bench();
  tolva_bench::timed_median(state, [&] {
    // A fresh copy for each run, so that each one starts from the same untouched world and not
    // from where the last run ended. The copy is part of the timed body. The 600 steps of 1/60 s
    // simulate ten seconds.
    veskphy2d::PhysicsWorld2D world = b.scene.world;
    for (int i = 0; i < 600; ++i) world.step(1.0f / 60);
    benchmark::DoNotOptimize(world.bodies.live_count());
  });
}
BENCHMARK(BM_World600)->Unit(benchmark::kMillisecond);

// 200 boxes on a 20 × 10 grid in front of the camera, turned a little each.
struct PaintBench {
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  FormState form;
  vesk_render::BatchCache cache = vesk2d::batch_cache_new();
  vesk_render::PixelBuffer buffer = *vesk_render::PixelBuffer::make(800, 600);
  // The 800 × 600 here matches the pixel buffer and the form below. queue() projects through this
  // camera, so it has to be set before the constructor body calls queue().
  GameCamera camera = game_camera({{0, 14, 26}, {0, 0, -4}, 60}, 0, 0, 800, 600);
  std::vector<GameFace> unsorted;
  PaintBench() {
    auto doc = vesk_fm::fm_parse_document("Form paint:\n    width = 800\n    height = 600\n");
    if (!doc) std::abort();
    form = std::move(*load_form_layers(Catalog::builtin(), "paint", *doc));
    // Filled once here, so the unsorted reference pays only for drawing and not for building
    // faces.
    queue(unsorted);
  }
  // Appends to the list without clearing it; a caller that reuses a list must empty it first.
  void queue(std::vector<GameFace>& faces) const {
    for (int i = 0; i < 200; ++i) {
      // Twenty columns 2.2 apart and ten rows 2.6 apart, going away along negative z. Box 0 stands
      // at (-21, 0.6, 0), box 199 at (20.8, 0.6, -23.4).
      const Vec3 at{static_cast<float>(i % 20) * 2.2f - 21, 0.6f, -static_cast<float>(i / 20) * 2.6f};
      const float a = 0.05f * static_cast<float>(i);
      // The sine and cosine of one angle make a unit quaternion for any i, so it needs no
      // normalizing. Box 0 gets {0, 0, 0, 1}, which is no turn.
      const Quat turn{0, std::sin(a), 0, std::cos(a)};
      game_box_corners(faces, at, turn, {1.2f, 1.2f, 1.2f}, 0xFF3B82F6, false, 0, camera, game_light());
    }
  }
};

PaintBench& paint_bench() {
  static PaintBench b;
  return b;
}

void BM_Painter200Boxes(benchmark::State& state) {
  PaintBench& b = paint_bench();
  std::vector<GameFace> faces;
  // Six faces for each of 200 boxes. Reserved outside the timed body, and clear() keeps the
  // capacity, so the runs measure the painter and not the vector's growth.
  faces.reserve(1200);
  tolva_bench::timed_median(state, [&] {
    tolva_bench::batched_frame(b.buffer, b.cache, [&](vesk_render::Canvas& c) {
      DrawContext ctx(b.form, c, {b.engine, b.fonts}, Catalog::builtin());
      faces.clear();
      b.queue(faces);
      game_draw_faces(ctx, faces);
    });
  });
}
BENCHMARK(BM_Painter200Boxes)->Unit(benchmark::kMillisecond);

void BM_FillSameQuadsUnsorted(benchmark::State& state) {
  PaintBench& b = paint_bench();
  tolva_bench::timed_median(state, [&] {
    tolva_bench::batched_frame(b.buffer, b.cache, [&](vesk_render::Canvas& c) {
      DrawContext ctx(b.form, c, {b.engine, b.fonts}, Catalog::builtin());
      // Draws the stored faces in the order they were queued, one path each, through the same kind
      // of DrawContext and batched frame as the painter. What differs is the building, the sorting
      // and the way faces are drawn.
      for (const GameFace& f : b.unsorted) {
        vesk_render::PathBuilder path;
        path.move_to(f.points[0].x, f.points[0].y);
        for (int k = 1; k < 4; ++k) path.line_to(f.points[k].x, f.points[k].y);
        path.close();
        // finish() can return no path; such a face is skipped.
        if (auto p = path.finish()) {
          vesk_render::CanvasPaint paint;
          paint.color = f.fill;
          ctx.draw_path(*p, paint);
        }
      }
    });
  });
}
BENCHMARK(BM_FillSameQuadsUnsorted)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A main of its own is needed because the ratios are read back from this reporter after the run.
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double play = reporter.at("BM_Playtest600"), world = reporter.at("BM_World600");
  const double paint = reporter.at("BM_Painter200Boxes"), fill = reporter.at("BM_FillSameQuadsUnsorted");
  // The reporter's times are in nanoseconds, hence the division by 1e6. A value that is not above
  // zero, as for a benchmark left out by a filter, prints no line and never becomes a divisor.
  // Targets are only printed: the exit code is 0 whether or not they are met.
  if (play > 0) std::printf("play test, 600 frames, 50 bodies: %.3f ms (target <= 30 ms)\n", play / 1e6);
  if (play > 0 && world > 0) std::printf("play test / world steps alone: %.3f\n", play / world);
  if (paint > 0) std::printf("painter, 200 boxes at 800 x 600: %.3f ms (target <= 3 ms)\n", paint / 1e6);
  if (paint > 0 && fill > 0) std::printf("painter / unsorted fill of the same quads: %.3f\n", paint / fill);
  return 0;
}
