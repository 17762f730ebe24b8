// The view faces: reference images of the view fixtures, the numbers of their projections and
// layouts, what each face draws from its state or its fallback (read from a recording), the
// viewport route, and the state snapshots.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

#include "drawn.h"
#include "form_fixture.h"
#include "reference_image.h"
#include "run_program.h"
#include "test_fonts.h"
#include "vesk-render/layers.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/observer.h"
#include "vesk-ui/recording.h"
#include "vesk-ui/snapshots.h"
#include "vesk-ui/view_frames.h"
#include "vesk-ui/view_render.h"
#include "vesk3d/geom/math.h"

using namespace vesk_ui;
using namespace vesk_ui_test;
using views::ScreenPoint;

namespace {

std::string fixture(const std::string& name) {
  return std::string(TOLVA_SOURCE_DIR "/tests/fixtures/forms/") + name;
}

std::string form_text(std::string_view body, int w = 400, int h = 300) {
  return "Form Main:\n    width = " + std::to_string(w) + "\n    height = " + std::to_string(h) +
         "\n" + std::string(body);
}

bool near(float a, float b, float eps = 1e-3f) {
  return std::fabs(a - b) <= eps;
}

std::vector<std::array<float, 4>> line_ends(const Drawn& d) {
  std::vector<std::array<float, 4>> out;
  for (const auto& l : d.all<draw_ops::Line>()) out.push_back({l.x0, l.y0, l.x1, l.y1});
  return out;
}

// The canvas calls of one control drawn alone, with a state under its name.
template <class State>
std::unique_ptr<Drawn> draw_alone(const std::string& control,
                                  std::optional<State> state = std::nullopt) {
  FormState form = load(form_text(control));
  if (state) {
    const std::string name = form.root.children.front().name;
    if constexpr (std::is_same_v<State, RobotArmState>)
      form.views.robot_states.emplace(name, *state);
    else if constexpr (std::is_same_v<State, GameView2DState>)
      form.game.views_2d.emplace(name, *state);
    else
      form.game.views_3d.emplace(name, *state);
  }
  auto d = std::make_unique<Drawn>();
  d->draw(form);
  return d;
}

}  // namespace

TEST(Views, ReferenceForms) {
  for (const auto& entry :
       std::filesystem::directory_iterator(TOLVA_SOURCE_DIR "/tests/fixtures/forms")) {
    const std::string file = entry.path().filename().string();
    if (!file.starts_with("view_") || entry.path().extension() != ".fm") continue;
    // The software pictures of the 3D controls; their rendered views have references of their own.
    auto r = tolva_test::check_render_reference(TOLVA_SOURCE_DIR, TOLVA_BIN_DIR "/..", {entry.path().string()},
                                                entry.path().stem().string(), {"--no-3d"});
    EXPECT_TRUE(r.ok) << file << ": " << r.message;
  }
}

TEST(Views, ToolDumpsFaceState) {
  const std::string png =
      (std::filesystem::path(TOLVA_BIN_DIR "/../test-output") / "view_dump.png").string();
  std::filesystem::create_directories(std::filesystem::path(png).parent_path());
  struct Case {
    const char* form;
    const char* control;
    const char* face;
  } cases[] = {
      {"view_scene.fm", "scene", R"({"source":"viewport"})"},  // the 3D pass rendered the cube
      {"view_scene.fm", "inner", R"({"source":"viewport"})"},  // under a half-opaque Panel
      {"view_observer.fm", "digits", R"({"pad":[14,85,140]})"},
      {"view_robot.fm", "picker", R"({"source":"viewport"})"},  // the 3D pass rendered it
      {"view_ai.fm", "forks", R"({"cards":[[24,436,452,46]]})"},
  };
  for (const Case& c : cases) {
    auto run = tolva_test::run_program("tolva-render", {fixture(c.form), png, "--dump-state"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Json state = Json::parse(run.out);
    bool found = false;
    for (const Json& control : state["controls"])
      if (control["name"] == c.control) {
        found = true;
        EXPECT_EQ(control.value("face", Json()).dump(), c.face) << c.form << " " << c.control;
      }
    EXPECT_TRUE(found) << c.control;
  }
  // A states file of an unknown kind is refused with its name.
  const auto dir = std::filesystem::path(TOLVA_BIN_DIR "/../test-output");
  std::filesystem::copy_file(fixture("view_sound.fm"), dir / "bad_states.fm",
                             std::filesystem::copy_options::overwrite_existing);
  { std::ofstream(dir / "bad_states.states.json") << R"({"coin": {"kind": "tank"}})"; }
  auto bad = tolva_test::run_program("tolva-render", {(dir / "bad_states.fm").string(), png});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("coin: unknown kind \"tank\""), std::string::npos) << bad.err;
}

TEST(Views, PreviewProjection) {
  // Face on, the z = +0.5 face lies at depth 2.1 and the z = -0.5 face at 3.1.
  const float focal = 240 * 0.5f / 0.48305506f;
  struct Case {
    Vec3 p;
    float yaw, pitch;
    ScreenPoint at;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f}, 0, 0, {160 + 0.5f * focal / 2.1f, 120 - 0.5f * focal / 2.1f}},
      {{-0.5f, -0.5f, -0.5f}, 0, 0, {160 - 0.5f * focal / 3.1f, 120 + 0.5f * focal / 3.1f}},
      {{0, 0, 0}, 1.0f, 0.7f, {160, 120}},
      // A quarter turn of yaw brings +x to the depth of +z.
      {{0.5f, 0, 0}, 1.5707964f, 0, {160, 120}},
  };
  for (const Case& c : cases) {
    const ScreenPoint s = views::project_preview_point(c.p, c.yaw, c.pitch, 0, 0, 320, 240);
    EXPECT_TRUE(near(s.x, c.at.x) && near(s.y, c.at.y)) << s.x << "," << s.y;
  }

  // Drawn with yaw = pitch = 0 and no viewport: two concentric squares joined by four lines.
  FormState form =
      load(form_text("    Scene3D s:\n        left = 0\n        top = 0\n        width = 320\n     "
                     "   height = 240\n        yaw = 0\n        pitch = 0\n"));
  Drawn d;
  d.draw(form);
  const auto lines = d.all<draw_ops::Line>();
  ASSERT_EQ(lines.size(), 12u);
  const float front = 0.5f * focal / 2.1f, back = 0.5f * focal / 3.1f;
  int front_edges = 0, back_edges = 0, joins = 0;
  for (const auto& l : lines) {
    EXPECT_EQ(l.paint.color, 0xFFF29E40u);
    EXPECT_EQ(l.paint.stroke_width, 1.5f);
    const float r0 = std::max(std::fabs(l.x0 - 160), std::fabs(l.y0 - 120));
    const float r1 = std::max(std::fabs(l.x1 - 160), std::fabs(l.y1 - 120));
    if (near(r0, front) && near(r1, front))
      ++front_edges;
    else if (near(r0, back) && near(r1, back))
      ++back_edges;
    else if (near(std::min(r0, r1), back) && near(std::max(r0, r1), front))
      ++joins;
  }
  EXPECT_EQ(front_edges, 4);
  EXPECT_EQ(back_edges, 4);
  EXPECT_EQ(joins, 4);
  EXPECT_TRUE(d.shows("三维视图"));
  bool panel = false;
  for (const auto& f : d.all<draw_ops::FillRect>())
    panel |= f.paint.color == 0xFF141A24u && f.rect.right == 320;
  EXPECT_TRUE(panel);
}

TEST(Views, CameraAndSolids) {
  const views::Camera cam = views::camera_look_at({0, 0, 10}, {0, 0, 0}, 100, 50, 200, 0.3f);
  struct Case {
    Vec3 p;
    std::optional<ScreenPoint> at;
  } cases[] = {
      {{0, 0, 0}, ScreenPoint{100, 50}},
      {{1, 1, 0}, ScreenPoint{120, 30}},  // right and up of the target, depth 10
      {{0, 0, 9.75f}, std::nullopt},      // depth 0.25: nearer than the limit
      {{0, 0, 11}, std::nullopt},         // behind the eye
      {{NAN, 0, 0}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto s = views::project_camera_point(cam, c.p);
    ASSERT_EQ(s.has_value(), c.at.has_value());
    if (s) {
      EXPECT_TRUE(near(s->x, c.at->x) && near(s->y, c.at->y)) << s->x << "," << s->y;
    }
  }
  // A cube in front of the camera shows only its near face, lit from the front.
  std::vector<views::CameraFace> faces;
  views::SolidStyle style;
  style.fill = 0xFF808080;
  views::add_cuboid(faces, {0, 0, 0}, {}, {2, 2, 2}, style, cam, {0, 0, 1});
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(faces[0].fill, 0xEE808080u);  // k = 1 × 0.64 + 0.36
  EXPECT_TRUE(near(faces[0].depth, 9));
  views::push_segment_box(faces, {0, 0, 0}, {0, 0, 0.00001f}, 0.1f, 0.1f, 0, 0, cam, {0, 0, 1});
  EXPECT_EQ(faces.size(), 1u);  // shorter than 1e-4: nothing
  struct Shade {
    ArgbColor c;
    float k;
    ArgbColor want;
  } shades[] = {{0x80102030, 2, 0x80204060},
                {0xFFF0F0F0, 1.35f, 0xFFFFFFFF},
                {0xFF102030, -1, 0xFF000000},
                {0xFF102030, NAN, 0xFF000000}};
  for (const Shade& s : shades) EXPECT_EQ(views::argb_scale_rgb(s.c, s.k), s.want);
}

TEST(Views, ObserverLayouts) {
  struct Pad {
    float w, h;
    std::array<float, 3> want;
  } pads[] = {{300, 300, {14, 85, 140}},
              {300, 200, {14, 34 + (200 - 58 - 112) / 2.0f, 112}},
              {40, 40, {14, 34, 84}},
              {2000, 2000, {14, 34 + (2000 - 58 - 224) / 2.0f, 224}}};
  for (const Pad& p : pads)
    EXPECT_EQ(views::digit_pad_layout(0, 0, p.w, p.h), p.want) << p.w << "x" << p.h;

  const auto cards = views::revision_rows_layout(10, 20, 100, 200, 8);  // room for floor(144 / 54) = 2
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].revision, 6u);
  EXPECT_EQ(cards[1].revision, 7u);
  EXPECT_EQ(cards[1].x, 24);
  EXPECT_EQ(cards[1].y, 20 + 36 + 54);
  EXPECT_EQ(cards[1].w, 120);  // at least 120
  EXPECT_EQ(views::revision_rows_layout(0, 0, 300, 10, 3).size(), 1u);
  EXPECT_TRUE(views::revision_rows_layout(0, 0, 300, 300, 0).empty());

  EXPECT_EQ(views::chart_x(0, 1, 10, 100), 60);  // one point: the middle
  EXPECT_EQ(views::chart_x(2, 3, 10, 100), 110);
  EXPECT_EQ(views::chart_y(0.275f, 0.55f, 0, 100), 50);
  EXPECT_EQ(views::chart_y(2, 0.55f, 0, 100), 0);
}

TEST(Views, ViewportImageRoute) {
  // With a rendered viewport the Scene3D composes it as a texture layer; inside a half-opaque
  // Panel the soft texture is drawn in raster, and the frame has no error either way.
  const std::string text = form_text(
      "    Scene3D a:\n        left = 0\n        top = 0\n        width = 100\n        height = "
      "100\n"
      "    Panel p:\n        left = 100\n        top = 0\n        width = 100\n        height = "
      "100\n        opacity = 0.5\n"
      "        Scene3D b:\n            left = 0\n            top = 0\n            width = 100\n    "
      "        height = 100\n",
      200, 100);
  for (const char* name : {"a", "b"}) {
    FormState form = load(text);
    std::vector<uint8_t> red(64 * 64 * 4);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = 255, red[i + 3] = 255;
    form.views.viewport_images.emplace(name, viewport_image_from_pixels(64, 64, 0, std::move(red)));
    auto face = view_face_state(form, catalog(), *find_control_path(form, name));
    EXPECT_EQ(face->dump(), R"({"source":"viewport"})");
    auto target = vesk_render::PixelBuffer::make(200, 100);
    vesk_render::Canvas canvas = vesk_render::canvas_new_segmented(*target);
    vesk_text::TextEngine engine;
    vesk_text::GlyphFontCache fonts;
    draw_form(form, canvas, {engine, fonts}, catalog());
    auto layers = vesk_render::canvas_collect_frame_layers(canvas);
    ASSERT_TRUE(layers.has_value()) << name << ": " << layers.error();
    size_t gpu = 0;
    for (const auto& l : *layers) gpu += std::holds_alternative<vesk_render::GpuImageLayer>(l);
    EXPECT_EQ(gpu, std::string(name) == "a" ? 1u : 0u) << name;
    if (std::string(name) == "b") {
      // Half the red over the form's background, in the raster target.
      const uint8_t* px = target->pixels.data() + (50 * target->width + 150) * 4;
      EXPECT_GT(px[0], 200);
      EXPECT_LT(px[1], 140);
    }
  }
}

TEST(Views, GameFacesFromStateOrFallback) {
  const std::string text = form_text(
      "    GameView2D g:\n        left = 0\n        top = 0\n        width = 400\n        height = "
      "300\n"
      "        fixed_hz = 0.4\n        pixels_per_meter = 500\n        RigidBody2D child:\n"
      "            left = 10\n            top = 10\n            width = 20\n            height = "
      "20\n");
  FormState form = load(text);
  Drawn d;
  d.draw(form);
  EXPECT_TRUE(d.shows("2D游戏视口 · 1Hz · 重力=-9.8 · 1 个子对象"));
  EXPECT_FALSE(d.shows("动态"));  // the child figures show only in design mode

  // A 3D state under a 2D view is ignored.
  form.game.views_3d.emplace("g", GameView3DState{});
  d.draw(form);
  EXPECT_TRUE(d.shows("2D游戏视口 · 1Hz · 重力=-9.8 · 1 个子对象"));

  GameView2DState st;
  st.frame = 7;
  veskphy2d::BodyDesc2D ball;
  ball.shape = veskphy2d::Circle{0.1f};
  ball.position = {0, 0};
  st.world.add_body(ball);
  veskphy2d::BodyDesc2D lost = ball;
  lost.position = {NAN, 0};
  st.world.add_body(lost);
  st.caption = "到达终点";
  st.caption_time = 0;
  form.game.views_2d.insert_or_assign("g", st);
  d.draw(form);
  EXPECT_TRUE(d.shows("运行中 · 2D物理 · 第7帧 · 2 个刚体"));
  // The ball at the origin (centre, 78% down) at scale 120: halo, disc, highlight, outline;
  // the body at NaN draws nothing.
  std::vector<draw_ops::RRect> discs;
  for (const auto& r : d.all<draw_ops::RRect>())
    if (r.rrect.rx > 0 && near(r.rrect.right - r.rrect.left, 2 * r.rrect.rx) &&
        near(r.rrect.rx, r.rrect.ry) && r.rrect.bottom < 280)
      discs.push_back(r);
  ASSERT_EQ(discs.size(), 4u);
  EXPECT_FLOAT_EQ((discs[1].rrect.left + discs[1].rrect.right) / 2, 200);
  EXPECT_FLOAT_EQ((discs[1].rrect.top + discs[1].rrect.bottom) / 2, 234);
  EXPECT_FLOAT_EQ(discs[1].rrect.rx, 12);
  EXPECT_EQ(discs[1].paint.color, 0xDD3B82F6u);

  form.game.views_2d.insert_or_assign("g", GameView2DState{}).first->second.caption_time = 1;
  form.game.views_2d.at("g").caption = "到达终点";
  d.draw(form);
  EXPECT_TRUE(d.shows("运行中 · 2D物理 · 第0帧 · 0 个刚体 · 到达终点"));
  form.design_mode = true;  // no state is looked up in design mode
  d.draw(form);
  EXPECT_TRUE(d.shows("2D游戏视口 · 1Hz · 重力=-9.8 · 1 个子对象"));
  EXPECT_TRUE(d.shows("动态"));
}

TEST(Views, FigureAndCardTexts) {
  struct Case {
    const char* control;
    std::vector<const char*> texts;
  } cases[] = {
      {"    RigidBody2D b:\n", {"动态"}},
      {"    RigidBody2D b:\n        body_type = Static\n", {"动态"}},
      {"    RigidBody2D b:\n        body_type = static\n        ccd = true\n", {"静态"}},
      {"    RigidBody2D b:\n        ccd = true\n", {"动态·防穿"}},
      {"    AIModel m:\n        model_type = cnn\n        hidden_layers = \"32, 8\"\n",
       {"AIModel · CNN [native]", "784 → 32 →  8 → 9", "状态: idle  ·  m"}},
      {"    SoundPlayer s:\n        synth_preset = powerup\n        bus = bgm\n",
       {"游戏音频 · 跳跃 [音乐]"}},
      {"    SoundPlayer s:\n        synth_preset = none\n        spatial = true\n",
       {"游戏音频 · 无 [音效] · 3D空间"}},
      {"    AIObserver o:\n        target = nowhere\n        view_mode = loss_2d\n",
       {"AIObserver · 2D 训练/验证曲线 [nowhere]",
        "尚未开始训练（仅绘制真实 Train/Val 曲线，绝无模拟动画）"}},
      // Without a running state the arm stands where its joint properties put it, status "就绪".
      {"    RobotArm3D r:\n        brand = kuka\n        status_text = ok\n        tcp_x = 1.4\n",
       {"KUKA KR 16-2 (官方CAD) · TCP (666, 0, 854) mm · 就绪"}},
  };
  for (const Case& c : cases) {
    FormState form =
        load(form_text(std::string(c.control) + "        width = 300\n        height = 150\n"));
    Drawn d;
    d.draw(form);
    for (const char* t : c.texts) EXPECT_TRUE(d.shows(t)) << t;
  }
}

TEST(Views, TriggerStar) {
  // A trigger of 100 × 40: a star of outer radius 16.8 and inner radius 7.56, the first point up.
  const auto d = draw_alone<GameView2DState>(
      "    RigidBody2D t:\n        is_trigger = true\n        width = 100\n        height = 40\n");
  const auto paths = d->all<draw_ops::DrawPath>();
  ASSERT_EQ(paths.size(), 2u);  // filled, then outlined
  const auto& pts = paths[0].path.points;
  ASSERT_EQ(pts.size(), 10u);
  EXPECT_TRUE(near(pts[0].x, 50) && near(pts[0].y, 20 - 16.8f));
  EXPECT_TRUE(near(std::hypot(pts[1].x - 50, pts[1].y - 20), 7.56f));
  EXPECT_EQ(paths[1].paint.color, 0xFFFFFBEBu);
  EXPECT_FALSE(d->shows("动态"));  // no label on a trigger
}

TEST(Views, SoundBarsAndObserverChips) {
  struct Bars {
    int width;
    const char* volume;
    size_t bars;
  } bars[] = {{30, "1", 8}, {300, "1", 64}, {200, "0", 51}};
  for (const Bars& b : bars) {
    FormState form = load(form_text(
        "    SoundPlayer s:\n        synth_preset = coin\n        width = " +
        std::to_string(b.width) + "\n        height = 80\n        volume = " + b.volume + "\n"));
    Drawn d;
    d.draw(form);
    const auto lines = d.all<draw_ops::Line>();
    EXPECT_EQ(lines.size(), b.bars) << b.width;
    if (std::string(b.volume) == "0") {
      for (const auto& l : lines) EXPECT_FLOAT_EQ(l.y1 - l.y0, 3);  // half height 1.5
    }
  }
  // 150 wide: no room for the animation toggle; 400 wide: there is.
  for (int w : {150, 400}) {
    FormState form = load(form_text("    AIObserver o:\n        width = " + std::to_string(w) +
                                    "\n        height = 200\n"));
    Drawn d;
    d.draw(form);
    EXPECT_EQ(d.shows("▶ 动画: 开"), w == 400) << w;
    EXPECT_TRUE(d.shows("● 传递: 完整·节点+线"));
  }
}

// The labels of the frame a network picture was rendered from are drawn over it, placed through
// that frame's camera; with propagation off, or without an overlay, none are.
TEST(Views, ObserverNetworkOverlayLabels) {
  for (const char* mode : {"full", "nodes_only", "off"}) {
    for (bool with_overlay : {true, false}) {
      FormState form = load(form_text(std::string("    AIObserver o:\n        width = 400\n        height = 300\n"
                                                  "        propagation_mode = ") +
                                      mode + "\n"));
      if (with_overlay) {
        const vesk3d::RenderFrame frame = ai_observer_network_frame(form, catalog(), node(form, "o"), 400, 300).frame;
        ASSERT_EQ(frame.labels.size(), 9u);
        form.views.neural_overlays.emplace(
            "o", NeuralOverlay{SceneLabelData{frame.labels, vesk3d::mat4_mul(frame.camera.proj, frame.camera.view)},
                               frame.camera.eye});
      }
      Drawn d;
      d.draw(form);
      const bool drawn = with_overlay && std::string(mode) != "off";
      for (const char* digit : {"1", "5", "9"}) EXPECT_EQ(d.shows(digit), drawn) << mode << " " << digit;
    }
  }
}

// The rendered network with its output labels over it, as the form's 3D pass leaves both.
TEST(Views, ObserverNetworkPicture) {
  auto r = tolva_test::check_render_reference(TOLVA_SOURCE_DIR, TOLVA_BIN_DIR "/..", {fixture("observer.fm")},
                                              "observer_network");
  EXPECT_TRUE(r.ok) << r.message;
}

TEST(Views, DigitPadCells) {
  FormState form =
      load(form_text("    AIObserver o:\n        view_mode = digit_pad\n        width = 300\n      "
                     "  height = 200\n"));
  AiModelState model;
  model.pad.assign(784, 0);
  model.pad[0] = 0.5f;   // drawn 0xFF808080
  model.pad[1] = 0.02f;  // not drawn
  model.pad[2] = NAN;    // not drawn
  model.pad[3] = 3;      // white
  form.views.ai_models.emplace("m", model);
  Drawn d;
  d.draw(form);
  std::vector<ArgbColor> cells;
  for (const auto& f : d.all<draw_ops::FillRect>())
    if (f.rect.right - f.rect.left == 4) cells.push_back(f.paint.color);
  EXPECT_EQ(cells, (std::vector<ArgbColor>{0xFF808080, 0xFFFFFFFF}));
  EXPECT_TRUE(d.shows("预测：待识别"));
  EXPECT_TRUE(d.shows("AIObserver · 28×28 手写数字画板与实时推理 [auto]"));
}

// Edges of the mix graph: side to side within a row (either way), bottom to top across rows even
// when the target lies above; an edge to a node that is not laid out is not drawn. Counters only
// on intervened nodes, the selected border green over the intervened orange.
TEST(Views, MixGraphEdgesCountersAndBorders) {
  FormState form = load(form_text("    AIObserver o:\n        view_mode = mix_graph\n        left = 0\n"
                                  "        top = 0\n        width = 300\n        height = 280\n"));
  AiModelState model;
  model.nodes = {{"a", "input", "A", std::nullopt, true}, {"b", "dense", "B", std::nullopt, false},
                 {"c", "output", "C", std::nullopt, false}};
  model.edges = {{"a", "b"}, {"b", "a"}, {"c", "a"}, {"c", "ghost"}};
  model.cuts = {"a", "a"};
  model.patches = {"a"};
  model.selected = "a";
  form.views.ai_models.emplace("m", model);
  const MixGraphLayout layout = mix_graph_layout({0, 0, 300, 280}, model);
  ASSERT_EQ(layout.boxes.size(), 3u);
  const ChildRect a = layout.boxes[0].rect, b = layout.boxes[1].rect, c = layout.boxes[2].rect;
  ASSERT_TRUE(a.top == b.top && c.top > a.top);  // two columns: c alone on the second row
  Drawn d;
  d.draw(form);
  std::vector<std::array<float, 4>> edges;
  for (const auto& l : d.all<draw_ops::Line>())
    if (l.paint.color == 0xFF64748B) edges.push_back({l.x0, l.y0, l.x1, l.y1});
  const float mid = a.top + a.height / 2;
  EXPECT_EQ(edges, (std::vector<std::array<float, 4>>{
                       {a.left + a.width, mid, b.left, mid},
                       {b.left, mid, a.left + a.width, mid},
                       {c.left + c.width / 2, c.top + c.height, a.left + a.width / 2, a.top},
                   }));
  EXPECT_TRUE(d.shows("C:2 B:0 W:1"));
  const auto texts = d.texts();
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.starts_with("C:"); }), 1);
  std::vector<ArgbColor> borders;
  for (const auto& r : d.all<draw_ops::RRect>())
    if (r.paint.stroke && r.paint.stroke_width == 2) borders.push_back(r.paint.color);
  EXPECT_EQ(borders, std::vector<ArgbColor>{0xFF10B981});
  EXPECT_TRUE(d.shows("节点: 3  连线: 4  SubModel: 0  |  点击节点选中 · 点击 SubModel 折叠/展开（数值零误差）"));
}

TEST(Views, RobotArmCameraTrailAndColours) {
  const std::string arm =
      "    RobotArm3D r:\n        width = 400\n        height = 300\n        brand = fanuc\n";
  auto with_camera = [&](float pitch, float distance) {
    RobotArmState st;
    st.camera_pitch = pitch;
    st.camera_distance = distance;
    return line_ends(*draw_alone(arm, std::optional(st)));
  };
  EXPECT_EQ(with_camera(0, 2), with_camera(5, 2));  // pitch held to 5..82
  EXPECT_EQ(with_camera(90, 2), with_camera(82, 2));
  EXPECT_EQ(with_camera(30, 0.1f), with_camera(30, 0.9f));  // distance held to 0.9..8
  EXPECT_NE(with_camera(30, 2), with_camera(40, 2));

  RobotArmState st;
  for (int i = 0; i < 10; ++i) st.trail.push_back({600, -200 + 40.0f * static_cast<float>(i), 600});
  auto trail_colors = [&](const RobotArmState& s) {
    std::vector<ArgbColor> out;
    for (const auto& l : draw_alone(arm, std::optional(s))->all<draw_ops::Line>())
      if ((l.paint.color & 0xFFFFFF) == 0xF97316) out.push_back(l.paint.color);
    return out;
  };
  const auto colors = trail_colors(st);
  ASSERT_EQ(colors.size(), 9u);
  EXPECT_EQ(colors.front(), 0x23F97316u);  // trunc(235 × 0.15) = 35
  EXPECT_EQ(colors.back(), 0xD3F97316u);   // trunc(235 × 0.9) = 211
  st.trail.resize(1);
  EXPECT_TRUE(trail_colors(st).empty());

  // The fanuc yellow, or body_color when the control sets it, outlines the HUD and the border.
  for (const char* own : {"", "        body_color = $FF22C55E\n"}) {
    const auto d = draw_alone<RobotArmState>(arm + own);
    const ArgbColor want = *own ? 0xFF22C55E : 0xFFFACC15;
    const auto rrects = d->all<draw_ops::RRect>();
    EXPECT_EQ(rrects.back().paint.color, want);
    EXPECT_TRUE(rrects.back().paint.stroke);
  }
}

TEST(Views, GameView3DScenes) {
  const std::string view = "    GameView3D g:\n        width = 400\n        height = 300\n";
  // The ground grid's lines are filled as thin rectangles of their colour; faces are the other fills.
  constexpr ArgbColor kGrid = 0x2494A3B8;
  auto ground = [&](const Drawn& d) {
    std::vector<std::array<float, 4>> out = line_ends(d);
    for (const auto& p : d.all<draw_ops::DrawPath>())
      if (p.paint.color == kGrid)
        for (const auto& pt : p.path.points) out.push_back({pt.x, pt.y, 0, 0});
    return out;
  };
  auto face_count = [&](const Drawn& d) {
    size_t n = 0;
    for (const auto& p : d.all<draw_ops::DrawPath>()) n += p.paint.color != kGrid;
    return n;
  };
  // The idle camera holds its field of view to 30..110 and its distance to 4..40.
  const auto clamped = draw_alone<GameView3DState>(view + "        fov_deg = 10\n        camera_distance = 100\n");
  EXPECT_GT(ground(*clamped).size(), 40u);
  EXPECT_EQ(ground(*clamped),
            ground(*draw_alone<GameView3DState>(view + "        fov_deg = 30\n        camera_distance = 40\n")));

  auto faces = [&](const GameView3DState& st) { return face_count(*draw_alone(view, std::optional(st))); };
  GameView3DState st;
  st.eye = {0, 10, 20};
  veskphy3d::BodyDesc3D box;
  box.name = "ground";
  st.world.add_body(box);
  EXPECT_EQ(faces(st), 0u);  // a body named "ground" is never drawn
  box.name = "crate";
  const BodyHandle crate = st.world.add_body(box);
  const size_t one_box = faces(st);
  EXPECT_GE(one_box, 1u);
  EXPECT_LE(one_box, 3u);  // at most three faces of a box face the eye

  GameView3DState roads = st;
  roads.ribbons.push_back({{{0, 0}}, 2});
  EXPECT_EQ(faces(roads), one_box);  // a road of one point draws nothing
  roads.ribbons.front().points.push_back({0, -6});
  EXPECT_EQ(faces(roads), one_box + 2);  // two points: there and back

  // A stale chassis draws no car and no minimap dot, but still serves the speed panel.
  GameView3DState cars = st;
  cars.vehicles.emplace("v", GameVehicle3D{BodyHandle{crate.index, crate.generation + 1}});
  cars.follow = "v";
  cars.minimap = true;
  cars.ribbons.push_back({{{0, 0}, {0, -6}}, 2});
  const auto d = draw_alone(view, std::optional(cars));
  EXPECT_EQ(face_count(*d), one_box + 2);
  EXPECT_TRUE(d->shows("000 km/h  G1"));
  EXPECT_TRUE(d->shows("运行中 · 3D物理 · 第0帧 · 2 个刚体"));
}

TEST(Views, NonFiniteValuesDrawLess) {
  FormState form = load(form_text(
      "    Scene3D s:\n        width = 100\n        height = 100\n"
      "    GameView2D g:\n        width = 200\n        height = 100\n"
      "    GameView3D g3:\n        width = 200\n        height = 100\n        sync_from = g\n"
      "    RobotArm3D r:\n        width = 200\n        height = 100\n        show_workspace = "
      "true\n"
      "    AIObserver o:\n        width = 200\n        height = 100\n        view_mode = "
      "activations_2d\n"
      "    AIObserver c:\n        width = 200\n        height = 100\n        view_mode = loss_2d\n"
      "    SoundPlayer p:\n        width = 200\n        height = 60\n"));
  const float nan = std::nanf("");
  for (const char* control : {"s", "r", "p"})
    for (const char* prop :
         {"yaw", "pitch", "camera_pitch", "camera_distance", "d1", "j1", "tcp_x", "volume"})
      set_control_property(form, catalog(), control, prop, Json(nan));
  GameView2DState st;
  veskphy2d::BodyDesc2D hero;
  hero.position = {nan, 1};
  st.hero = st.world.add_body(hero);
  st.particles.push_back({nan, 0, 0, 0, nan, 0, 3, 0xFFFFFFFF});
  st.shake = nan;
  form.game.views_2d.emplace("g", std::move(st));
  AiModelState model;
  model.traces.push_back({"x", 0, nan, nan, nan, nan, false});
  model.history.push_back({1, nan, nan, nan});
  form.views.ai_models.emplace("m", std::move(model));
  Drawn d;
  d.draw(form);
  for (const auto& l : d.all<draw_ops::Line>())
    EXPECT_TRUE(std::isfinite(l.x0 + l.y0 + l.x1 + l.y1));
  for (const auto& r : d.all<draw_ops::RRect>())
    EXPECT_TRUE(std::isfinite(r.rrect.left + r.rrect.top + r.rrect.right + r.rrect.bottom));
  EXPECT_TRUE(d.shows("三维视图"));
}

// ---- snapshots ---------------------------------------------------------------------------------

TEST(Snapshots, Bodies) {
  GameView2DState scene;
  veskphy2d::BodyDesc2D d;
  d.name = "hero";
  d.position = {1.234f, 5.678f};
  const BodyHandle hero = scene.world.add_body(d);
  d.name = "zone";
  d.is_trigger = true;
  d.position = {-0.005f, 0};
  d.velocity = {2.345f, -1.005f};
  const BodyHandle zone = scene.world.add_body(d);
  scene.hero = hero;
  struct Case {
    BodyHandle body;
    const char* json;
  } cases[] = {
      {hero,
       R"({"name":"hero","pos":[1.23,5.68],"vel":[0.0,0.0],"is_trigger":false,"is_hero":true})"},
      // In f32, -1.005 × 100 is -100.5 and rounds away from zero.
      {zone,
       R"({"name":"zone","pos":[-0.01,0.0],"vel":[2.35,-1.01],"is_trigger":true,"is_hero":false})"},
  };
  for (const Case& c : cases) EXPECT_EQ(game_body2d_snapshot(scene, c.body)->dump(), c.json);
  EXPECT_FALSE(game_body2d_snapshot(scene, BodyHandle{9, 1}));
  EXPECT_FALSE(game_body2d_snapshot(scene, BodyHandle{0, 2}));  // stale generation

  GameView3DState world;
  veskphy3d::BodyDesc3D b;
  b.name = "car";
  b.position = {1.005f, 2, -3.333f};
  const BodyHandle car = world.world.add_body(b);
  EXPECT_EQ(game_body3d_snapshot(world, car)->dump(),
            R"({"name":"car","pos":[1.01,2.0,-3.33],"vel":[0.0,0.0,0.0]})");
  EXPECT_FALSE(game_body3d_snapshot(world, BodyHandle{3, 1}));
}

TEST(Snapshots, SceneItemsRectsAndPairs) {
  auto item = [](const char* view, const char* json) { return SceneItem{view, Json::parse(json)}; };
  const std::vector<SceneItem> items = {
      item("v1", R"({"path":"a","values":{"alarm":false}})"),
      item("v1", R"({"path":"b","values":{"alarm":0}})"),
      item("v1", R"({"path":"c","values":{"alarm":""}})"),
      item(
          "v2",
          R"({"path":"d","tag":"T1","size":[1,2,3],"min":[0,0,0],"max":[1,2,3.0005],"values":{"alarm":true}})"),
      item("v2", R"({"path":"e","values":{"alarm":"高"}})"),
  };
  struct Case {
    const char* key;
    const char* json;
  } cases[] = {
      {"alarm",
       R"({"view":"v2","name":"d","tag":"T1","at":[0.5,1.0,1.5],"size":[1,2,3],"values":{"alarm":true}})"},
      {"",
       R"({"view":"v1","name":"a","tag":null,"at":[0.0,0.0,0.0],"size":null,"values":{"alarm":false}})"},
      {"pressure", nullptr},
  };
  for (const Case& c : cases) {
    auto snap = scene_item_snapshot(items, c.key);
    if (!c.json)
      EXPECT_FALSE(snap) << c.key;
    else {
      EXPECT_EQ(snap->dump(), c.json) << c.key;
    }
  }
  const std::vector<SceneItem> nan_value = {SceneItem{
      "v",
      Json{{"path", "x"}, {"min", {1, "a"}}, {"max", {3}}, {"values", {{"k", std::nan("")}}}}}};
  EXPECT_EQ(scene_item_snapshot(nan_value, "k")->value("at", Json()).dump(), "[2.0,0.0,0.0]");

  EXPECT_EQ(rect_to_json({1.4f, 2.5f, -2.5f, 99.6f}).dump(), "[1,3,-3,100]");
  EXPECT_EQ(rect_to_json({NAN, 0, INFINITY, 0}).dump(), "[null,0,null,0]");

  const std::vector<Json> seq = {Json::parse("[1]"), Json("x"), Json::parse(R"([2,"a"])"),
                                 Json::parse("[3,4,5]"), Json::parse("[6,7]")};
  EXPECT_EQ(first_number_pair(seq), (std::pair<float, float>{3, 4}));
  EXPECT_FALSE(first_number_pair({Json::parse("[1]"), Json("x")}));
}

// A rendered view's straight-alpha pixels become premultiplied ones: each colour channel is the
// rounded product with alpha, opaque pixels included.
TEST(ViewPictures, PremultipliedPixelsAreTheRoundedProductForEveryAlpha) {
  for (unsigned a = 0; a <= 255; ++a) {
    std::vector<uint8_t> px;
    for (unsigned c : {0u, 1u, 127u, 128u, 254u, 255u})
      px.insert(px.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(255 - c), static_cast<uint8_t>(c / 2),
                           static_cast<uint8_t>(a)});
    std::vector<uint8_t> want = px;
    for (size_t i = 0; i < want.size(); i += 4)
      for (size_t k = 0; k < 3; ++k) want[i + k] = static_cast<uint8_t>((want[i + k] * a + 127) / 255);
    vesk_ui::premultiply_rgba(px);
    ASSERT_EQ(px, want) << "alpha " << a;
  }
}
