// scripts/bench frame: one frame of the reference form in an offscreen window (draw, compose,
// present) beside the same frame composed without a window, and the time from a host message
// that changes a property to the presented frame; then real input: the time from the window
// system's button event to the printed "on_click", and from a key event to the presented frame
// that shows its effect.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform-window/event_loop.h"
#include "vesk-fm/document.h"
#include "vesk-render/layers.h"
#include "vesk-rhi/frame.h"
#include "vesk-runtime/body_input.h"
#include "vesk-runtime/form_window.h"
#include "vesk-text/text.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/form.h"
#include "vesk-ui/input.h"
#include "vesk-ui/props.h"
#include "vesk2d/batch.h"

namespace {

using namespace vesk_runtime;

std::shared_ptr<vesk_ui::FormState> hello() {
  std::ifstream in(TOLVA_SOURCE_DIR "/tests/fixtures/forms/hello.fm", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = vesk_fm::fm_parse_document(text);
  auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "hello", *doc);
  return std::make_shared<vesk_ui::FormState>(std::move(*form));
}

void environment() {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
  setenv("FONTCONFIG_FILE", TOLVA_SOURCE_DIR "/tests/fonts/fonts.conf", 0);
}

struct OpenBody {
  std::unique_ptr<platform_window::EventLoop> loop;
  std::unique_ptr<DesktopBody> body;
  OpenBody() {
    environment();
    loop = std::move(*platform_window::EventLoop::open());
    body = body_create(loop->queue());
    body->forms.push_back({hello(), std::nullopt, false});
    body_open_form_window(*body, loop.get(), 0, false);
  }
};

// The window's share: draw + compose + present of one frame.
void BM_WindowFrame(benchmark::State& state) {
  OpenBody b;
  for (auto _ : state) body_draw_form_frame(*b.body, b.loop.get(), 0);
  state.counters["presented"] = static_cast<double>(b.body->forms[0].window_slot->surface->stats.count);
}
BENCHMARK(BM_WindowFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The reference: the same frame drawn and composed into a texture with no window.
void BM_OffscreenFrame(benchmark::State& state) {
  environment();
  auto form = hello();
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  auto device = std::move(*vesk_rhi::create_d3d12_device(false));
  auto compositor = std::move(*vesk_rhi::create_compositor(*device, device->queue()));
  auto atlas = *vesk_rhi::create_window_atlas(*device);
  vesk_rhi::TextureDesc desc;
  desc.width = 480;
  desc.height = 320;
  desc.render_target = true;
  auto target = *vesk_rhi::create_texture(*device, desc);
  auto pixmap = *vesk_render::PixelBuffer::make(480, 320);
  vesk_render::BatchCache cache = vesk2d::batch_cache_new();
  form->size_override = vesk_ui::Size{480, 320};
  for (auto _ : state) {
    std::fill(pixmap.pixels.begin(), pixmap.pixels.end(), uint8_t{0});
    vesk_render::Canvas canvas = vesk_render::canvas_new_batched(pixmap, cache);
    vesk_ui::draw_form(*form, canvas, {engine, fonts}, catalog);
    auto layers = *vesk_render::canvas_collect_frame_layers(canvas);
    auto pass = *vesk_rhi::begin_composition(*compositor, {target, std::array<float, 4>{0, 0, 0, 1}},
                                             static_cast<uint32_t>(layers.size()));
    (void)vesk_rhi::upload_window_atlas(pass, atlas, cache);
    (void)vesk_rhi::draw_frame_layers(pass, layers, atlas, {});
    (void)vesk_rhi::submit_composition(pass);
    vesk2d::batch_cache_clear_dirty(cache);
    benchmark::DoNotOptimize(target->pixels().data());
  }
}
BENCHMARK(BM_OffscreenFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A host message writes a label's text; the loop defers the redraw, flushes it once the host
// has been quiet for 4 ms and presents. Measured from the message's arrival to the present.
void BM_WriteToPresent(benchmark::State& state) {
  OpenBody b;
  DesktopBody& body = *b.body;
  body.host_dispatch = [](DesktopBody& d, platform_window::EventLoop*, const Json& m) {
    vesk_ui::form_set_object_prop(*d.forms[0].state, *d.catalogue, "lblStatus", "text", m["text"]);
    body_request_form_redraw(d, 0);
  };
  bool presented = false;
  body.frame_presented = [&](DesktopBody&, size_t) { presented = true; };
  body_draw_form_frame(body, b.loop.get(), 0);
  uint64_t n = 0;
  double flush_ms = 0;
  for (auto _ : state) {
    presented = false;
    const auto start = BodyClock::now();
    body_user_event(body, b.loop.get(), body_event::FromHost{Json{{"text", "运行 " + std::to_string(++n)}}});
    while (!presented) {
      auto until = body_about_to_wait(body, BodyClock::now(), vesk_ui::ui_clock_ms());
      if (body.forms[0].window_slot->redraw_requested) {
        body.forms[0].window_slot->redraw_requested = false;
        flush_ms += std::chrono::duration<double, std::milli>(BodyClock::now() - body.last_host_message).count();
        body_draw_form_frame(body, b.loop.get(), 0);
      } else if (until) {
        (void)b.loop->wait({until});
      }
    }
    state.SetIterationTime(std::chrono::duration<double>(BodyClock::now() - start).count());
  }
  // When the deferred redraw started, after the host message: the 4 ms quiet time plus wake-up.
  state.counters["flush_ms"] = flush_ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WriteToPresent)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Real input reaches these windows: the scripted-input switch is read on the first window event.
struct InputBody : OpenBody {
  uint32_t window_id = 0;
  InputBody() {
    unsetenv("TOLVA_SCRIPTED_INPUT");
    window_id = body->forms[0].window_slot->window_id;
    body_draw_form_frame(*body, loop.get(), 0);
  }
  void push_button(bool pressed, int x, int y) {
    SDL_Event e{};
    e.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = window_id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  void push_key(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window_id;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
  }
  // What the loop does with window events: hand them to the body.
  void pump() {
    for (const auto& e : loop->wait({BodyClock::now()})) body_window_event(*body, loop.get(), e);
  }
};

// From the button's release in the window system's queue to its "on_click" line written out.
void BM_ClickToEvent(benchmark::State& state) {
  InputBody b;
  std::FILE* out = std::fopen("/dev/null", "w");
  BodyClock::time_point printed{};
  b.body->script_sink = [&](const Json& j) {
    const std::string line = j.dump() + "\n";
    std::fputs(line.c_str(), out);
    std::fflush(out);
    if (j.value("event", "") == "on_click") printed = BodyClock::now();
  };
  for (auto _ : state) {
    b.push_button(true, 70, 76);
    b.pump();
    printed = {};
    const auto start = BodyClock::now();
    b.push_button(false, 70, 76);
    while (printed == BodyClock::time_point{}) b.pump();
    state.SetIterationTime(std::chrono::duration<double>(printed - start).count());
    b.body->forms[0].window_slot->redraw_requested = false;
  }
  std::fclose(out);
}
BENCHMARK(BM_ClickToEvent)->UseManualTime()->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// From a caret key in the window system's queue to the presented frame that shows the move.
void BM_KeyToRedraw(benchmark::State& state) {
  InputBody b;
  DesktopBody& body = *b.body;
  body.script_sink = [](const Json&) {};
  b.push_button(true, 120, 126);  // focus txtName
  b.push_button(false, 120, 126);
  b.pump();
  body_deliver_form_events(body, 0, vesk_ui::on_text_edit(*body.forms[0].state, *body.catalogue, "泵站一号"));
  bool left = true;
  for (auto _ : state) {
    const auto start = BodyClock::now();
    b.push_key(left ? SDLK_LEFT : SDLK_RIGHT);
    left = !left;
    while (!body.forms[0].window_slot->redraw_requested) b.pump();
    body.forms[0].window_slot->redraw_requested = false;
    body_draw_form_frame(body, b.loop.get(), 0);
    state.SetIterationTime(std::chrono::duration<double>(BodyClock::now() - start).count());
  }
}
BENCHMARK(BM_KeyToRedraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
