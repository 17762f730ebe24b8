// Form windows on SDL's offscreen driver: opening one through the body, its first frame, the
// project look on the form, composition of a frame with many layers, and the input method
// switched on only for a focused text input.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform-window/event_loop.h"
#include "platform-window/window.h"
#include "vesk-fm/document.h"
#include "vesk-project/settings.h"
#include "vesk-render/draw.h"
#include "vesk-render/layers.h"
#include "vesk-rhi/gpu.h"
#include "vesk-runtime/body_dialogs.h"
#include "vesk-runtime/body_input.h"
#include "vesk-runtime/control_messages.h"
#include "vesk-runtime/form_window.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk-ui/trend.h"
#include "vesk3d/render/renderer.h"
#include "vesk3d/render/testing.h"

namespace vesk_runtime {
namespace {

struct Offscreen {
  Offscreen() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
    setenv("FONTCONFIG_FILE", TOLVA_SOURCE_DIR "/tests/fonts/fonts.conf", 0);
  }
};

// The form `name` of the form file text `text`; one that does not load fails the test and gives
// an empty form.
std::shared_ptr<vesk_ui::FormState> load(std::string_view text, const char* name) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  if (!doc) return std::make_shared<vesk_ui::FormState>();
  auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), name, *doc);
  EXPECT_TRUE(form) << form.error();
  if (!form) return std::make_shared<vesk_ui::FormState>();
  return std::make_shared<vesk_ui::FormState>(std::move(*form));
}

std::shared_ptr<vesk_ui::FormState> load_fixture(const char* name) {
  std::ifstream in(std::string(TOLVA_SOURCE_DIR "/tests/fixtures/forms/") + name + ".fm", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return load(text, name);
}

TEST(DesktopBodyWindow, OpensDrawsAndPresentsTheFirstFrame) {
  Offscreen env;
  auto loop = platform_window::EventLoop::open();
  ASSERT_TRUE(loop) << loop.error();
  auto body = body_create((*loop)->queue());
  std::vector<std::string> sent, output;
  body->script_sink = [&](const Json& j) { sent.push_back(j.dump()); };
  body->output_sink = [&](std::string_view, std::string_view t) { output.emplace_back(t); };
  auto settings = std::make_shared<vesk_project::ProjectSettings>();
  settings->accentColor = "#3366CC";
  body->settings = settings;
  body->forms.push_back({load_fixture("hello"), std::nullopt, false});

  body_open_form_window(*body, loop->get(), 0, false);
  ASSERT_FALSE(body->render_failed);
  ASSERT_TRUE(body->forms[0].window_slot);
  EXPECT_EQ(body->main_form, std::optional<size_t>(0));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], R"({"kind":"event","type":"ui","form":"hello","object":"hello","event":"on_show"})");
  ASSERT_EQ(output.size(), 1u);
  // What composes the window here: the CPU renderer, named without a Windows adapter's words.
  EXPECT_TRUE(output[0].starts_with("渲染：Vesk2D CPU (batched) / Tolva Soft Renderer（")) << output[0];
  ASSERT_TRUE(body->forms[0].state->theme);
  EXPECT_EQ(body->forms[0].state->theme->accent, 0xFF3366CCu);

  // A second open changes nothing and sends no second "on_show".
  body_open_form_window(*body, loop->get(), 0, false);
  EXPECT_EQ(sent.size(), 1u);
  // Every new window of the run (a dialog too) says what draws it.
  body->forms.push_back({load_fixture("hello"), std::nullopt, false});
  body_open_form_window(*body, loop->get(), 1, true);
  ASSERT_TRUE(body->forms[1].window_slot);
  ASSERT_EQ(output.size(), 2u);
  EXPECT_EQ(output[1], output[0]);

  EXPECT_FALSE(form_window_last_frame(*body, 0));
  body_draw_form_frame(*body, loop->get(), 0);
  auto frame = form_window_last_frame(*body, 0);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 480u);
  EXPECT_EQ(frame->height, 320u);
  EXPECT_EQ(body->forms[0].window_slot->surface->stats.count, 1u);
}

TEST(DesktopBodyWindow, AViewThatCannotBeDrawnKeepsItsPlaceholderAndTheFrameGoesOn) {
  Offscreen env;
  auto loop = platform_window::EventLoop::open();
  ASSERT_TRUE(loop) << loop.error();
  auto body = body_create((*loop)->queue());
  body->script_sink = [](const Json&) {};
  std::vector<std::string> output;
  body->output_sink = [&](std::string_view stream, std::string_view t) {
    if (stream == "stdout") output.emplace_back(t);
  };
  body->forms.push_back({load(R"(Form views:
    width = 200
    height = 160
    Scene3D good:
        left = 0
        top = 0
        width = 120
        height = 100
    Scene3D huge:
        left = 0
        top = 120
        width = 40000
        height = 10
)", "views"), std::nullopt, false});
  body_open_form_window(*body, loop->get(), 0, false);
  ASSERT_TRUE(body->forms[0].window_slot);
  // The window's line names the device its 3D views draw on, as the device names itself.
  auto device = vesk_rhi::gpu::create_device(body->forms[0].window_slot->surface->renderers.software);
  ASSERT_TRUE(device) << device.error();
  ASSERT_EQ(output.size(), 1u);
  EXPECT_EQ(output[0], "渲染：Vesk2D CPU (batched) / Tolva Soft Renderer，3D：" + (*device)->adapter().name +
                           "（自动回退关闭）\n");
  for (int frame = 0; frame < 2; ++frame) body_draw_form_frame(*body, loop->get(), 0);
  ASSERT_FALSE(body->render_failed);
  const FormWindow& s = *body->forms[0].window_slot->surface;
  EXPECT_EQ(s.stats.count, 2u);
  // The view beyond any texture size failed on both frames; its reason was kept once.
  EXPECT_EQ(s.view_failures.size(), 1u);
  ASSERT_FALSE(s.view_failures.empty());
  EXPECT_TRUE(s.view_failures.begin()->starts_with("3D view 0/huge not drawn: ")) << *s.view_failures.begin();
  EXPECT_TRUE(s.renderers.views.contains("0/good"));
  // The other view shows its rendered cube (the placeholder's middle is bare background).
  auto frame = form_window_last_frame(*body, 0);
  ASSERT_TRUE(frame);
  const uint8_t* p = frame->pixels + (size_t{50} * frame->width + 60) * 4;
  EXPECT_NE((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0x14, 0x1A, 0x24}));
  // Nothing of the frame's pictures stays in the form.
  EXPECT_TRUE(body->forms[0].state->views.viewport_images.empty());
}

// A window of one Scene3D view (120 x 100) whose camera turns a little before every frame, so
// that each frame draws a new picture.
struct TurningView {
  Offscreen env;
  vesk_pal::Result<std::unique_ptr<platform_window::EventLoop>> loop = platform_window::EventLoop::open();
  std::unique_ptr<DesktopBody> body;
  int yaw = 0;

  TurningView() {
    EXPECT_TRUE(loop) << loop.error();
    body = body_create((*loop)->queue());
    body->script_sink = [](const Json&) {};
    body->forms.push_back({load("Form views:\n    width = 200\n    height = 160\n    Scene3D good:\n"
                                "        left = 0\n        top = 0\n        width = 120\n        height = 100\n",
                                "views"),
                           std::nullopt, false});
    body_open_form_window(*body, loop->get(), 0, false);
    EXPECT_TRUE(body->forms[0].window_slot);
  }
  FormWindow& surface() { return *body->forms[0].window_slot->surface; }
  void frame() {
    vesk_ui::set_control_property(*body->forms[0].state, vesk_ui::Catalog::builtin(), "good", "yaw", ++yaw);
    body_draw_form_frame(*body, loop->get(), 0);
  }
};

TEST(DesktopBodyWindow, ViewsDrawAtTheDevicesAdaptiveLevelWhichFollowsTheFrameTimes) {
  TurningView w;
  ASSERT_TRUE(w.body->forms[0].window_slot);
  w.frame();
  ASSERT_FALSE(w.body->render_failed);
  // The window fixes no level; the CPU device is the software adapter: one sample, shadows of
  // 1024 at most, level 0 (75 % of the size) and no higher.
  EXPECT_EQ(w.surface().renderers.quality, vesk3d::kNoQualityOverride);
  ASSERT_TRUE(w.surface().renderers.views.contains("0/good"));
  vesk3d::RenderView& view = *w.surface().renderers.views.at("0/good");
  EXPECT_TRUE(vesk3d::renderer_adapter(view).software);
  const vesk3d::QualityProfile p = vesk3d::renderer_profile(view);
  EXPECT_EQ(p.max_samples, 1u);
  EXPECT_EQ(p.max_shadow_size, 1024u);
  EXPECT_EQ(p.max_quality, 0);
  EXPECT_EQ(vesk3d::renderer_current_quality(view), 0);
  EXPECT_EQ(vesk3d::renderer_last_level(view), 0);
  EXPECT_EQ(vesk3d::renderer_render_size(view), std::make_pair(90u, 75u));

  // With the profile of a dedicated GPU (level 2), frames 30 ms apart step the level down after
  // 30 of them; frames 10 ms apart step it up again after four windows of 30.
  namespace rt = vesk3d::render_testing;
  rt::set_adapter_profile(view, rt::AdapterProfile::HardwareDedicated);
  rt::Clock::time_point now{};
  rt::set_adaptive_clock(view, [&] { return now; });
  auto frames = [&](int n, std::chrono::milliseconds gap) {
    for (int i = 0; i < n; ++i) {
      now += gap;
      w.frame();
    }
  };
  frames(1, std::chrono::milliseconds(30));  // the clock jumped back: the window starts again
  frames(29, std::chrono::milliseconds(30));
  EXPECT_EQ(vesk3d::renderer_current_quality(view), 2);
  frames(1, std::chrono::milliseconds(30));
  EXPECT_EQ(vesk3d::renderer_current_quality(view), 1);
  frames(1, std::chrono::milliseconds(10));
  EXPECT_EQ(vesk3d::renderer_last_level(view), 1);
  EXPECT_EQ(vesk3d::renderer_render_size(view), std::make_pair(120u, 100u));
  frames(118, std::chrono::milliseconds(10));
  EXPECT_EQ(vesk3d::renderer_current_quality(view), 1);
  frames(1, std::chrono::milliseconds(10));
  EXPECT_EQ(vesk3d::renderer_current_quality(view), 2);
  ASSERT_FALSE(w.body->render_failed);
  EXPECT_TRUE(w.surface().view_failures.empty());
}

TEST(DesktopBodyWindow, AMovingViewIsDrawnIntoOneTextureOnceItsSizeIsSteady) {
  TurningView w;
  ASSERT_TRUE(w.body->forms[0].window_slot);
  w.frame();
  w.frame();
  ASSERT_FALSE(w.body->render_failed);
  const auto& pictures = w.surface().renderers.pictures;
  ASSERT_TRUE(pictures.contains("0/good"));
  const vesk_rhi::Texture* texture = pictures.at("0/good").texture.get();
  auto view_pixels = [&] {
    auto frame = form_window_last_frame(*w.body, 0);
    EXPECT_TRUE(frame);
    std::vector<uint8_t> out;
    for (uint32_t y = 0; frame && y < 100; ++y) {
      const uint8_t* row = frame->pixels + size_t{y} * frame->width * 4;
      out.insert(out.end(), row, row + 120 * 4);
    }
    return out;
  };
  std::vector<uint8_t> last = view_pixels();
  for (int i = 0; i < 5; ++i) {
    w.frame();
    ASSERT_TRUE(pictures.contains("0/good"));
    EXPECT_EQ(pictures.at("0/good").texture.get(), texture) << i;
    // Each frame still shows its own picture.
    std::vector<uint8_t> now = view_pixels();
    EXPECT_NE(now, last) << i;
    last = std::move(now);
  }
  EXPECT_EQ(w.surface().stats.count, 7u);
}

// A scene's warning is printed with the first frame asked for, drawn or not (the window is
// minimised here), and once for the form however many frames follow.
TEST(DesktopBodyWindow, SceneWarningsArePrintedOnceAlsoForAFrameThatIsNotDrawn) {
  Offscreen env;
  auto loop = platform_window::EventLoop::open();
  ASSERT_TRUE(loop) << loop.error();
  auto body = body_create((*loop)->queue());
  body->script_sink = [](const Json&) {};
  std::vector<std::string> errors;
  body->output_sink = [&](std::string_view stream, std::string_view t) {
    if (stream == "stderr") errors.emplace_back(t);
  };
  body->forms.push_back({load(R"(Form plant:
    width = 200
    height = 160
    Scene3D s1:
        width = 200
        height = 160
        Part pump1:
            Port outlet:
                medium = "water"
        Part tank1:
            position = [5, 0, 0]
            Port inlet:
                medium = "steam"
                direction = "left"
        Pipe3D p2:
            start = "pump1 at outlet"
            end = "tank1 at inlet"
)", "plant"), std::nullopt, false});
  body_open_form_window(*body, loop->get(), 0, false);
  ASSERT_TRUE(body->forms[0].window_slot);
  FormWindow& s = *body->forms[0].window_slot->surface;
  s.window->set_minimized(true);
  body_draw_form_frame(*body, loop->get(), 0);
  EXPECT_EQ(s.stats.count, 0u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("s1: ")) << errors[0];
  EXPECT_NE(errors[0].find("water"), std::string::npos) << errors[0];
  s.window->set_minimized(false);
  for (int frame = 0; frame < 2; ++frame) body_draw_form_frame(*body, loop->get(), 0);
  EXPECT_EQ(s.stats.count, 2u);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_FALSE(body->render_failed);
}

TEST(DesktopBodyWindow, AFormShownInAPanelHasItsViewsDrawnInThePanel) {
  Offscreen env;
  auto loop = platform_window::EventLoop::open();
  ASSERT_TRUE(loop) << loop.error();
  auto body = body_create((*loop)->queue());
  body->script_sink = [](const Json&) {};
  body->forms.push_back({load("Form host:\n    width = 200\n    height = 160\n    Panel box:\n        left = 100\n"
                              "        top = 20\n        width = 90\n        height = 120\n",
                              "host"),
                         std::nullopt, false});
  body->forms.push_back({load("Form page:\n    width = 400\n    height = 400\n    Scene3D s1:\n        left = 0\n"
                              "        top = 0\n        width = 80\n        height = 60\n",
                              "page"),
                         std::nullopt, false});
  body->embedded_forms[1] = {0, "box"};
  body_open_form_window(*body, loop->get(), 0, false);
  ASSERT_TRUE(body->forms[0].window_slot);
  body_draw_form_frame(*body, loop->get(), 0);
  ASSERT_FALSE(body->render_failed);
  const FormWindow& s = *body->forms[0].window_slot->surface;
  EXPECT_TRUE(s.renderers.views.contains("1/s1"));
  EXPECT_TRUE(s.view_failures.empty());
  // The embedded form's view was rendered and painted inside the panel.
  auto frame = form_window_last_frame(*body, 0);
  ASSERT_TRUE(frame);
  const uint8_t* p = frame->pixels + (size_t{50} * frame->width + 140) * 4;
  EXPECT_NE((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0x14, 0x1A, 0x24}));
  // A form no longer shown in a panel drops its views' renderers.
  body->embedded_forms.clear();
  body_draw_form_frame(*body, loop->get(), 0);
  EXPECT_FALSE(s.renderers.views.contains("1/s1"));
}

// The Trends of a form shown in a panel ask for their older samples with the frames of the
// host's window, as those of the host do.
TEST(DesktopBodyWindow, TrendsOfAFormInAPanelAskForTheirHistory) {
  Offscreen env;
  auto loop = platform_window::EventLoop::open();
  ASSERT_TRUE(loop) << loop.error();
  auto body = body_create((*loop)->queue());
  body->script_sink = [](const Json&) {};
  const char* trend = R"(    Trend tr:
        width = 80
        height = 60
        mode = "history"
        time_span = 600
        series = "[{\"name\": \"温度\"}]"
)";
  body->forms.push_back({load((std::string("Form host:\n    width = 200\n    height = 160\n    Panel box:\n"
                                           "        left = 100\n        top = 20\n        width = 90\n"
                                           "        height = 120\n") + trend).c_str(),
                              "host"),
                         std::nullopt, false});
  body->forms.push_back({load((std::string("Form page:\n    width = 90\n    height = 120\n") + trend).c_str(), "page"),
                         std::nullopt, false});
  body->embedded_forms[1] = {0, "box"};
  for (size_t f : {0, 1}) {
    vesk_ui::TrendState* st = vesk_ui::trend_state_get_or_create(*body->forms[f].state, "tr");
    ASSERT_TRUE(st);
    ASSERT_TRUE(vesk_ui::trend_add_sample(*st, "温度", 1300, 1.0));
    st->view_end = 1600;
    body->forms[f].state->trend_now = 5000;
  }
  body_open_form_window(*body, loop->get(), 0, false);
  ASSERT_TRUE(body->forms[0].window_slot);
  body_draw_form_frame(*body, loop->get(), 0);
  ASSERT_FALSE(body->render_failed);
  EXPECT_TRUE(body->forms[0].state->trend_states["tr"].history_requested);
  EXPECT_TRUE(body->forms[1].state->trend_states["tr"].history_requested);
  body_stop_workers(*body);
}

// A form shown in a panel is on screen: the query says it is open, the live screenshot is the
// part of the host's window it fills, and the offscreen picture of the host shows it in its
// panel.
// A form shown in a panel is in its host's pictures, but has no window of its own: a query says
// it is not open and has no renderer, and its live screenshot fails; its offscreen picture is
// drawn at the panel's size.
TEST(DesktopBodyWindow, AFormInAPanelIsInTheHostsPicturesButHasNoWindow) {
  Offscreen env;
  auto loop = platform_window::EventLoop::open();
  ASSERT_TRUE(loop) << loop.error();
  auto body = body_create((*loop)->queue());
  body->script_sink = [](const Json&) {};
  std::vector<Json> replies;
  body->studio_sink = [&](const Json& j) { replies.push_back(j); };
  body->forms.push_back({load("Form host:\n    width = 200\n    height = 160\n    color = \"#FFFFFF\"\n"
                              "    Panel box:\n        left = 100\n        top = 20\n        width = 90\n"
                              "        height = 120\n",
                              "host"),
                         std::nullopt, false});
  body->forms.push_back({load("Form page:\n    width = 400\n    height = 400\n    color = \"#FF0000\"\n", "page"),
                         std::nullopt, false});
  body->embedded_forms[1] = {0, "box"};
  body_open_form_window(*body, loop->get(), 0, false);
  ASSERT_TRUE(body->forms[0].window_slot);
  auto red_at = [](const uint8_t* p) { return p[0] > 200 && p[1] < 40 && p[2] < 40; };

  body_draw_form_frame(*body, loop->get(), 0);
  ASSERT_FALSE(body->render_failed);
  auto place = embedded_place(*body, 1);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->window_form, 0u);
  const Json query = form_query_reply(*body, Json{{"kind", "query"}, {"form", "page"}});
  EXPECT_EQ(query["open"], false);
  EXPECT_TRUE(query["renderer"].is_null());
  EXPECT_EQ(query["windows"], Json::array({"host"}));
  EXPECT_TRUE(form_query_reply(*body, Json{{"kind", "query"}, {"form", "host"}})["renderer"].is_object());

  handle_control_message(*body, loop->get(), Json{{"kind", "screenshot"}, {"seq", 2}, {"form", "page"}, {"live", true}});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["ok"], false);
  EXPECT_EQ(replies[0]["source"], "runtime_frame");
  EXPECT_EQ(replies[0]["error"], "Window is not open");
  handle_control_message(*body, loop->get(), Json{{"kind", "screenshot"}, {"seq", 3}, {"form", "host"}, {"live", true}});
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1]["ok"], true) << replies[1].dump();

  // The host's offscreen picture holds the page inside the panel, and the host around it.
  auto pixels = form_offscreen_pixels(*body, 0);
  ASSERT_TRUE(pixels);
  ASSERT_EQ(pixels->width, 200u);
  EXPECT_TRUE(red_at(&pixels->pixels[(size_t{80} * pixels->width + 140) * 4]));
  EXPECT_FALSE(red_at(&pixels->pixels[(size_t{80} * pixels->width + 50) * 4]));
  // The page alone is drawn at the size it has in the panel.
  auto page = form_offscreen_pixels(*body, 1);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->width, 90u);
  EXPECT_EQ(page->height, 120u);
}

TEST(DesktopBodyWindow, TheInputMethodFollowsTheFocusedTextInput) {
  Offscreen env;
  unsetenv("TOLVA_SCRIPTED_INPUT");
  auto loop = platform_window::EventLoop::open();
  ASSERT_TRUE(loop) << loop.error();
  auto body = body_create((*loop)->queue());
  body->script_sink = [](const Json&) {};
  body->forms.push_back({load(R"(Form ime:
    width = 300
    height = 200
    TextBox name:
        left = 10
        top = 10
        width = 200
        height = 32
    Button go:
        left = 10
        top = 60
        width = 100
        height = 30
)", "ime"), std::nullopt, false});
  body_open_form_window(*body, loop->get(), 0, false);
  ASSERT_TRUE(body->forms[0].window_slot && body->forms[0].window_slot->surface);
  platform_window::Window& w = *body->forms[0].window_slot->surface->window;
  auto click = [&](float x, float y) {
    platform_window::WindowEvent e;
    e.window_id = body->forms[0].window_slot->window_id;
    e.kind = platform_window::WindowEvent::Kind::CursorMoved;
    e.x = x;
    e.y = y;
    body_window_event(*body, loop->get(), e);
    e.kind = platform_window::WindowEvent::Kind::MouseInput;
    e.button = platform_window::MouseButton::Left;
    e.pressed = true;
    body_window_event(*body, loop->get(), e);
    e.pressed = false;
    body_window_event(*body, loop->get(), e);
  };
  click(50, 25);
  EXPECT_TRUE(w.ime_allowed());
  click(50, 75);
  EXPECT_FALSE(w.ime_allowed());
  click(50, 25);
  EXPECT_TRUE(w.ime_allowed());
}

TEST(DesktopBodyWindow, AnAnimatedViewSkipsFramesWhileTheSwapChainIsBusyForAQuarterSecondAtMost) {
  Offscreen env;
  auto loop = platform_window::EventLoop::open();
  ASSERT_TRUE(loop) << loop.error();
  auto body = body_create((*loop)->queue());
  body->script_sink = [](const Json&) {};
  body->forms.push_back({load_fixture("observer"), std::nullopt, false});
  body->forms.push_back({load_fixture("hello"), std::nullopt, false});
  for (size_t f : {0u, 1u}) body_open_form_window(*body, loop->get(), f, false);
  ASSERT_FALSE(body->render_failed);
  vesk_ui::FormState& observer = *body->forms[0].state;
  ASSERT_TRUE(vesk_ui::form_animates_3d(observer, vesk_ui::Catalog::builtin()));
  FormWindow& s = *body->forms[0].window_slot->surface;
  FormWindow& plain = *body->forms[1].window_slot->surface;
  // A display that shows a frame once an hour: two presented frames fill the queue for good.
  for (FormWindow* w : {&s, &plain}) w->latency_event.set_refresh_period(std::chrono::hours(1));
  auto draw = [&](size_t f) { body_draw_form_frame(*body, loop->get(), f); };
  draw(0);
  draw(0);
  ASSERT_EQ(s.stats.count, 2u);
  ASSERT_FALSE(s.latency_event.signalled(std::chrono::steady_clock::now()));
  // Busy and presented just now: the animated view's frame is skipped, nothing is drawn.
  const auto last = s.last_present;
  draw(0);
  EXPECT_EQ(s.stats.count, 2u);
  EXPECT_EQ(s.last_present, last);
  // A quarter second since the last present: the frame waits (in vain) and is drawn.
  s.last_present -= std::chrono::milliseconds(300);
  draw(0);
  EXPECT_EQ(s.stats.count, 3u);
  // With its animation off the view waits and draws too.
  observer.scene3d.skip_animation = true;
  draw(0);
  EXPECT_EQ(s.stats.count, 4u);
  // A form without 3D views never skips a frame.
  for (int i = 0; i < 3; ++i) draw(1);
  EXPECT_EQ(plain.stats.count, 3u);
  EXPECT_FALSE(body->render_failed);
}

TEST(DesktopBodyWindow, AFrameOfTwoHundredLayersComposes) {
  Offscreen env;
  for (bool batched : {true, false}) {
    auto surface = create_form_window_surface(nullptr, 64, 64, {batched, false});
    ASSERT_TRUE(surface) << surface.error();
    FormWindow& s = **surface;
    // 200 raster tiles of 4 x 4 opaque blue pixels along the top rows.
    std::vector<vesk_render::FrameLayer> layers;
    for (int i = 0; i < 200; ++i) {
      auto tile = vesk_render::PixelBuffer::make(4, 4);
      ASSERT_TRUE(tile);
      for (size_t p = 0; p < tile->pixels.size(); p += 4) {
        tile->pixels[p + 2] = 255;
        tile->pixels[p + 3] = 255;
      }
      layers.emplace_back(vesk_render::RasterTileLayer{std::move(*tile), (i % 16) * 4, (i / 16) * 4});
    }
    auto composed = form_window_compose(s, layers);
    ASSERT_TRUE(composed) << composed.error();
    // The last tile is drawn: the pixel at (12, 48) is opaque blue over the black clear.
    const auto px = s.buffers[s.back_buffer]->pixels().subspan((48 * 64 + 12) * 4, 4);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[3], 255);
  }
}

TEST(DesktopBodyWindow, ReleaseFreesASurfaceUnlessItsWaitFailedOnAWorkingDevice) {
  Offscreen env;
  auto body = body_create(std::make_shared<platform_window::UserEventQueue>());
  auto make = [] {
    auto s = create_form_window_surface(nullptr, 8, 8, {true, false});
    EXPECT_TRUE(s) << s.error();
    return std::shared_ptr<FormWindow>(std::move(*s));
  };
  // A wait that succeeds releases everything, the device last.
  auto done = make();
  EXPECT_EQ(form_window_release(*body, done), nullptr);
  EXPECT_FALSE(done->device);
  EXPECT_FALSE(done->compositor);
  // A removed device: the failed wait is no reason to keep anything, and nothing is reported.
  auto lost = make();
  lost->device->lose();
  testing::internal::CaptureStderr();
  EXPECT_EQ(form_window_release_after_wait(*body, lost, vesk_pal::fail("D3D12 device was removed")), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(lost->compositor);
  // A working device whose wait failed keeps its objects and says so.
  auto busy = make();
  testing::internal::CaptureStderr();
  auto kept = form_window_release_after_wait(*body, busy, vesk_pal::fail("D3D12 fence did not complete within 5 seconds"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(kept, busy);
  EXPECT_TRUE(busy->compositor);
  EXPECT_NE(said.find("D3D12 cleanup skipped after device failure: D3D12 fence did not complete within 5 seconds"),
            std::string::npos) << said;
}

}  // namespace
}  // namespace vesk_runtime
