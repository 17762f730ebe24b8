// Posting body events across threads, release of refused payloads, quit once, and redraw
// deferral while a host message is handled.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform-window/event_loop.h"
#include "vesk-runtime-ai-lab/ai_lab.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/form_services.h"
#include "vesk-fm/document.h"
#include "vesk-ui/form.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/input.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

using namespace std::chrono_literals;

TEST(DesktopBodyAiModel, OneLabStateFromTheStart) {
  auto body = body_create(std::make_shared<platform_window::UserEventQueue>(), "/projects/plant");
  ASSERT_TRUE(body->ai_model);
  EXPECT_EQ(body->ai_model->project_root, "/projects/plant");
  EXPECT_FALSE(body->ai_model->search_root.empty());  // the executable's folder
  EXPECT_TRUE(body->ai_model->models.empty());
  EXPECT_EQ(body->ai_model->session_counter, 0u);
}

TEST(DesktopBodyEvents, PostsFromEightThreadsArriveInPerThreadOrder) {
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  auto body = body_create(queue);
  constexpr size_t kThreads = 8, kPerThread = 12'500;  // 100,000 posts
  std::vector<std::thread> posters;
  for (size_t t = 0; t < kThreads; ++t)
    posters.emplace_back([proxy = body->proxy.clone(), t] {
      for (uint64_t i = 0; i < kPerThread; ++i)
        ASSERT_FALSE(body_event_proxy_send(proxy, body_event::TimerFired{"t", t, i}));
    });
  std::vector<uint64_t> next(kThreads, 0);
  size_t received = 0;
  while (received < kThreads * kPerThread) {
    auto e = body_event_take(*queue);
    if (!e) {
      std::this_thread::yield();
      continue;
    }
    auto& fired = std::get<body_event::TimerFired>(*e);
    ASSERT_EQ(fired.generation, next[fired.form]) << "thread " << fired.form;
    ++next[fired.form];
    ++received;
  }
  for (auto& p : posters) p.join();
  EXPECT_EQ(body_event_take(*queue), nullptr);
}

TEST(DesktopBodyEvents, PostAfterQuitFailsAndReleasesEveryPayload) {
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  auto body = body_create(queue);
  auto sentinel = std::make_shared<int>(0);
  std::weak_ptr<int> watch = sentinel;
  std::vector<BodyEvent> events;
  events.emplace_back(body_event::FromHost{Json{{"type", "set"}, {"text", "温度"}}});
  events.emplace_back(body_event::HostEnded{});
  events.emplace_back(body_event::ControlMessage{Json::array({1, 2, 3}), 0, nullptr});
  events.emplace_back(body_event::Quit{});
  events.emplace_back(body_event::PointsChanged{{{"泵1", "速度", 3.5}, {"泵2", "状态", "运行"}}});
  events.emplace_back(body_event::FormTick{0});
  events.emplace_back(body_event::TimerFired{"定时器1", 0, 7});
  events.emplace_back(body_event::DeviceEvent{device::Received{std::string(64, 'x'), "42"}, "串口1", 0});
  events.emplace_back(body_event::DeviceEvent{device::Custom{"out", {Json("a"), Json(1)}}, "dev", 0});
  events.emplace_back(body_event::TrendSample{"趋势1", 0});
  events.emplace_back(body_event::ToHost{Json{{"kind", "event"}}});
  events.emplace_back(body_event::RunOnBody{[s = sentinel](DesktopBody&) { (void)s; }});
  events.emplace_back(body_event::RunWithLoop{[s = sentinel](DesktopBody&, platform_window::EventLoop&) { (void)s; }});
  events.emplace_back(body_event::FrameTick{});
  events.emplace_back(body_event::EquipmentStates{{{"泵1", "alarm", "故障", "运行", "高", 1}}});
  std::set<size_t> kinds;
  for (const BodyEvent& e : events) kinds.insert(e.index());
  ASSERT_EQ(kinds.size(), std::variant_size_v<BodyEvent>);  // every kind once at least

  // One callable waits in the queue when quit begins: closing the queue releases it too.
  ASSERT_FALSE(body_event_proxy_send(body->proxy, body_event::RunOnBody{[s = sentinel](DesktopBody&) { (void)s; }}));
  std::vector<Json> sent;
  body->script_sink = [&](const Json& j) { sent.push_back(j); };
  body_request_quit(*body, nullptr);
  queue->close();  // what the loop does when it is asked to exit
  EXPECT_EQ(queue->size(), 0u);

  auto clone = body->proxy.clone();
  for (auto& e : events) EXPECT_TRUE(body_event_proxy_send(clone, std::move(e)));
  events.clear();
  sentinel.reset();
  EXPECT_TRUE(watch.expired());
}

// A device that floods: its events wait in a bounded buffer (the oldest dropped, by count and by
// size), the loop is woken once, the main thread takes a bounded number per pass and none while
// the scripts are behind, and the drops are reported at once and then once a minute.
TEST(DesktopBodyEvents, DeviceFloodsAreBoundedAndTakenAFewAtATime) {
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  auto body = body_create(queue);
  constexpr size_t kFlood = 10'000;
  std::thread device([proxy = body->proxy.clone()] {
    for (size_t i = 0; i < kFlood; ++i)
      ASSERT_FALSE(body_device_event_post(proxy, body_event::DeviceEvent{device::Message{"t", std::to_string(i)}, "mq1", 0}));
  });
  device.join();
  DeviceEventBuffer& buffer = *body->proxy.device_events();
  EXPECT_EQ(buffer.size(), DeviceEventBuffer::kMaxEvents);
  ASSERT_EQ(queue->size(), 1u);  // one wake for the whole flood
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(buffer.dropped_report(now), kFlood - DeviceEventBuffer::kMaxEvents);
  EXPECT_EQ(buffer.dropped_report(now), 0u);

  size_t backlog = 300;
  body->script_backlog = [&] { return backlog; };
  auto again = body_pump_device_events(*body);  // the scripts are behind: nothing is taken
  ASSERT_TRUE(again);
  EXPECT_GT(*again, BodyClock::now());
  EXPECT_EQ(buffer.size(), DeviceEventBuffer::kMaxEvents);
  backlog = 0;
  again = body_pump_device_events(*body);
  ASSERT_TRUE(again);
  // A pass takes at most kDeviceEventsPerPass events, fewer when its time is up first (a
  // loaded machine), and at least one.
  const size_t taken = DeviceEventBuffer::kMaxEvents - buffer.size();
  EXPECT_GE(taken, 1u);
  EXPECT_LE(taken, kDeviceEventsPerPass);
  auto oldest = buffer.take();  // the newest events were kept
  ASSERT_TRUE(oldest);
  EXPECT_EQ(std::get<device::Message>(oldest->kind).payload,
            std::to_string(kFlood - DeviceEventBuffer::kMaxEvents + taken));
  while (body_pump_device_events(*body)) {
  }
  EXPECT_EQ(buffer.size(), 0u);

  // Drained, the next event wakes the loop again; big payloads are bounded by their size.
  (void)body_event_take(*queue);
  const std::string big(6u << 20, 'x');
  for (int i = 0; i < 3; ++i)
    ASSERT_FALSE(body_device_event_post(body->proxy, body_event::DeviceEvent{device::Received{big, ""}, "udp1", 0}));
  EXPECT_EQ(queue->size(), 1u);
  EXPECT_EQ(buffer.size(), 2u);
  EXPECT_EQ(buffer.dropped_report(now + std::chrono::seconds(30)), 0u);  // within the minute
  EXPECT_EQ(buffer.dropped_report(now + std::chrono::seconds(61)), 1u);
}

TEST(DesktopBodyQuit, SecondQuitSendsNoSecondQuit) {
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  auto body = body_create(queue);
  std::vector<Json> sent;
  body->script_sink = [&](const Json& j) { sent.push_back(j); };
  auto tick_stop = std::make_shared<std::atomic<bool>>(false);
  body->tick_threads.push_back(tick_stop);
  body->quiet = true;  // the host's end shows no message box
  body_user_event(*body, nullptr, body_event::Quit{});
  body_user_event(*body, nullptr, body_event::HostEnded{});
  body_request_quit(*body, nullptr);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dump(), R"({"kind":"event","type":"quit"})");
  EXPECT_TRUE(body->exit_requested);
  EXPECT_TRUE(tick_stop->load());
  EXPECT_TRUE(body->workers_stop->load());
  EXPECT_TRUE(body_event_proxy_send(body->proxy, body_event::FrameTick{}));
}

// Scripts that end before the project's first window opened failed to start it when they wrote
// an error first (a form that does not compile) or never said "ready"; a host that ends
// quietly, one whose window is open, or one told to quit did not fail.
TEST(DesktopBodyQuit, ScriptsEndingBeforeTheFirstWindowFailTheStart) {
  struct Case {
    const char* name;
    bool ready;
    const char* err;
    bool window;
    bool by_exit_message;
    bool quit_first;
    bool failed;
  };
  const Case cases[] = {
      {"compile error, then exit", true, "VoraRa Dez 编译 Main.py 失败：\n", false, true, false, true},
      {"compile error, then the host ends", true, "VoraRa Dez 编译 Main.py 失败：\n", false, false, false, true},
      {"never ready", false, "", false, false, false, true},
      {"ready, ends quietly without forms", true, "", false, true, false, false},
      {"error after the window opened", true, "ValueError: x\n", true, true, false, false},
      {"quit asked before the host ended", true, "ValueError: x\n", false, false, true, false},
  };
  for (const Case& c : cases) {
    auto queue = std::make_shared<platform_window::UserEventQueue>();
    auto body = body_create(queue);
    body->script_sink = [](const Json&) {};
    body->quiet = true;  // no message box
    body->host_ready = c.ready;
    if (c.window) body->main_form = 0;
    body_emit_output(*body, "stdout", "printed\n");
    body_emit_output(*body, "stderr", c.err);
    if (c.quit_first) body_request_quit(*body, nullptr);
    if (c.by_exit_message) {
      body_note_scripts_ended(*body);
      body_request_quit(*body, nullptr);
    }
    body_user_event(*body, nullptr, body_event::HostEnded{});
    EXPECT_EQ(body->start_failed, c.failed) << c.name;
    if (!c.window) {
      EXPECT_EQ(body->host_stderr, c.ready ? "" : c.err) << c.name;
      EXPECT_EQ(body->prewindow_stderr, c.ready ? c.err : "") << c.name;
    }
  }
}

// The start-up buffer takes each text whole while it holds at most 3,999 bytes, only standard
// error and only until "ready", also once a window is open.
TEST(DesktopBodyOutput, StartUpErrorsAreKeptWholeUntilReady) {
  auto body = body_create(std::make_shared<platform_window::UserEventQueue>());
  body->main_form = 0;
  body_emit_output(*body, "stderr", std::string(3999, 'a'));
  body_emit_output(*body, "stdout", "printed\n");
  body_emit_output(*body, "stderr", std::string(1000, 'b'));
  EXPECT_EQ(body->host_stderr.size(), 4999u);
  EXPECT_TRUE(body->host_stderr.ends_with(std::string(1000, 'b')));
  body_emit_output(*body, "stderr", "c");
  EXPECT_EQ(body->host_stderr.size(), 4999u);
  auto fresh = body_create(std::make_shared<platform_window::UserEventQueue>());
  body_emit_output(*fresh, "stderr", std::string(4000, 'a'));
  body_emit_output(*fresh, "stderr", "b");
  EXPECT_EQ(fresh->host_stderr.size(), 4000u);
  fresh->host_ready = true;
  fresh->main_form = 0;
  body_emit_output(*fresh, "stderr", "after\n");
  EXPECT_EQ(fresh->host_stderr.size(), 4000u);
  EXPECT_TRUE(fresh->prewindow_stderr.empty());
}

TEST(DesktopBodyQuit, TickerThreadsEndOnTheirFirstFailedPost) {
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  auto body = body_create(queue);
  body->ticker_period->store(1'000);
  auto own_stop = std::make_shared<std::atomic<bool>>(false);  // never set: the failed post ends it
  std::thread ticker = frame_ticker_thread(body->proxy.clone(), body->ticker_period, own_stop);
  std::thread form = form_tick_thread(body->proxy.clone(), 0, 1ms, own_stop);
  while (queue->size() < 4) std::this_thread::sleep_for(1ms);
  body->proxy.close();
  ticker.join();
  form.join();
  EXPECT_FALSE(own_stop->load());
}

std::unique_ptr<DesktopBody> body_with_windows(size_t count) {
  auto body = body_create(std::make_shared<platform_window::UserEventQueue>());
  for (size_t i = 0; i < count; ++i) {
    OpenForm f;
    f.state = std::make_shared<vesk_ui::FormState>();
    f.state->name = "form" + std::to_string(i);
    f.window_slot = FormWindowSlot{static_cast<uint32_t>(i + 1), false, nullptr};
    body->forms.push_back(std::move(f));
  }
  return body;
}

TEST(DesktopBodyRedraw, DeferredWhileAHostMessageIsHandledThenFlushed) {
  auto body = body_with_windows(3);
  body->embedded_forms[2] = {1, "面板1"};  // form 2 draws inside form 1's window
  body->host_dispatch = [](DesktopBody& b, platform_window::EventLoop*, const Json&) {
    body_request_form_redraw(b, 0);
    body_request_form_redraw(b, 2);
  };
  body_user_event(*body, nullptr, body_event::FromHost{Json::object()});
  EXPECT_FALSE(body->in_host_message);
  EXPECT_FALSE(body->forms[0].window_slot->redraw_requested);
  ASSERT_EQ(body->pending_redraws.size(), 2u);
  EXPECT_TRUE(body->pending_redraws.count(0) && body->pending_redraws.count(1));

  // Right after the message the host is not yet quiet: the flush waits for message + 4 ms.
  auto deadline = body_about_to_wait(*body, body->last_host_message + 1ms, 0);
  ASSERT_TRUE(deadline);
  EXPECT_EQ(*deadline, body->last_host_message + 4ms);
  deadline = body_about_to_wait(*body, body->last_host_message + 4ms, 0);
  EXPECT_FALSE(deadline);
  EXPECT_TRUE(body->pending_redraws.empty());
  EXPECT_TRUE(body->forms[0].window_slot->redraw_requested);
  EXPECT_TRUE(body->forms[1].window_slot->redraw_requested);
  EXPECT_FALSE(body->forms[2].window_slot->redraw_requested);

  // Outside a host message a request is immediate.
  body->forms[0].window_slot->redraw_requested = false;
  body_request_form_redraw(*body, 0);
  EXPECT_TRUE(body->forms[0].window_slot->redraw_requested);
}

// Typing restarts the caret blink; the idle callback wakes for the caret's next toggle as the
// drawing counts it (from the same epoch), and asks for the frame that shows it.
TEST(DesktopBodyRedraw, TheCaretTogglesWhenTheDrawingSeesItToggle) {
  auto body = body_with_windows(1);
  auto doc = vesk_fm::fm_parse_document("Form main:\n    TextBox name:\n        width = 100\n");
  ASSERT_TRUE(doc) << doc.error();
  auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "main", *doc);
  ASSERT_TRUE(form) << form.error();
  *body->forms[0].state = std::move(*form);
  vesk_ui::FormState& s = *body->forms[0].state;
  s.focus_path = vesk_ui::find_control_path(s, "name");
  ASSERT_TRUE(s.focus_path);
  (void)vesk_ui::on_text_edit(s, vesk_ui::Catalog::builtin(), "a");
  const uint64_t typed = vesk_ui::caret_blink_epoch();
  const BodyClock::time_point now = BodyClock::now();
  body->caret_phase = true;

  // 100 ms after typing the caret is lit, in the drawing and here: wake 430 ms later.
  ASSERT_TRUE(vesk_ui::blink_phase(typed + 100).first);
  auto deadline = body_about_to_wait(*body, now, typed + 100);
  ASSERT_TRUE(deadline);
  EXPECT_EQ(*deadline, now + 430ms);
  EXPECT_FALSE(body->forms[0].window_slot->redraw_requested);
  // At 531 ms the drawing hides it: the frame is asked for at once.
  ASSERT_FALSE(vesk_ui::blink_phase(typed + 531).first);
  deadline = body_about_to_wait(*body, now, typed + 531);
  EXPECT_TRUE(body->forms[0].window_slot->redraw_requested);
  EXPECT_FALSE(body->caret_phase);
  EXPECT_EQ(*deadline, now + 529ms);
}

TEST(DesktopBodyDispatch, FormTickAndFrameTick) {
  auto body = body_with_windows(2);
  // Form 0 holds a shown 2D game view and animates; form 1 holds nothing and is never ticked.
  vesk_fm::FmBody block;
  body->forms[0].state->root.children.push_back(
      vesk_ui::build_control(vesk_ui::Catalog::builtin(), "GameView2D", "game", block, 0));
  std::vector<Json> sent;
  body->script_sink = [&](const Json& j) { sent.push_back(j); };
  std::vector<float> steps;
  body->tick = [&](vesk_ui::FormState&, float dt) {
    steps.push_back(dt);
    return true;
  };
  body_user_event(*body, nullptr, body_event::FormTick{0});
  body_user_event(*body, nullptr, body_event::FormTick{5});  // a stale index is dropped
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].dump(), R"({"kind":"event","type":"ui","form":"form0","object":"form0","event":"tick"})");

  body->last_frame_tick = BodyClock::now() - 3s;
  body_user_event(*body, nullptr, body_event::FrameTick{});
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_FLOAT_EQ(steps[0], 0.2f);
  EXPECT_TRUE(body->forms[0].window_slot->redraw_requested);
  EXPECT_FALSE(body->forms[1].window_slot->redraw_requested);
  EXPECT_EQ(body->ticker_period->load(), kGameViewTickerPeriodUs);

  body->paused = true;
  body->ticker_period->store(1);
  body_user_event(*body, nullptr, body_event::FrameTick{});
  body_user_event(*body, nullptr, body_event::FormTick{0});
  EXPECT_EQ(steps.size(), 1u);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(body->ticker_period->load(), kIdleTickerPeriodUs);
}

// A form of 10,000 Labels opens, and its frame ticks find nothing that moves without looking
// at each control; a control that moves, added to its tree, is found on the next tick, and an
// AIObserver whose propagation animates is ticked like the game views.
TEST(DesktopBodyDispatch, BigFormsAreTickedOnlyForWhatMoves) {
  std::string text = "Form big:\n    width = 800\n    height = 600\n";
  for (int i = 0; i < 10000; ++i)
    text += "    Label l" + std::to_string(i) + ":\n        text = \"标签\"\n        left = " + std::to_string(i % 20 * 40) +
            "\n        top = " + std::to_string(i / 20 % 60 * 10) + "\n";
  auto doc = vesk_fm::fm_parse_document(text);
  ASSERT_TRUE(doc) << doc.error();
  auto loaded = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "big", *doc);
  ASSERT_TRUE(loaded) << loaded.error();
  auto body = body_with_windows(2);
  body->forms[0].state = std::make_shared<vesk_ui::FormState>(std::move(*loaded));
  auto observer = vesk_fm::fm_parse_document("Form net:\n    AIObserver obs1:\n        width = 300\n        height = 200\n");
  ASSERT_TRUE(observer) << observer.error();
  body->forms[1].state =
      std::make_shared<vesk_ui::FormState>(*vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "net", *observer));
  std::vector<std::string> ticked;
  body->tick = [&](vesk_ui::FormState& form, float) {
    ticked.push_back(form.name);
    return true;
  };
  for (int i = 0; i < 3; ++i) body_user_event(*body, nullptr, body_event::FrameTick{});
  EXPECT_EQ(ticked, (std::vector<std::string>{"net", "net", "net"}));
  EXPECT_FALSE(body->forms[0].window_slot->redraw_requested);
  EXPECT_TRUE(body->forms[1].window_slot->redraw_requested);

  vesk_fm::FmBody block;
  body->forms[0].state->root.children.push_back(
      vesk_ui::build_control(vesk_ui::Catalog::builtin(), "GameView2D", "game", block, 0));
  ticked.clear();
  body_user_event(*body, nullptr, body_event::FrameTick{});
  EXPECT_EQ(ticked, (std::vector<std::string>{"big", "net"}));
  EXPECT_EQ(body->ticker_period->load(), kGameViewTickerPeriodUs);
}

TEST(DesktopBodyDispatch, DeliversInputOutcomes) {
  auto body = body_with_windows(1);
  vesk_fm::FmBody block;
  body->forms[0].state->root.children.push_back(
      vesk_ui::build_control(vesk_ui::Catalog::builtin(), "AIChat", "chat", block, 0));
  std::vector<std::string> sent;
  body->script_sink = [&](const Json& j) { sent.push_back(j.dump()); };
  vesk_ui::InputOutcome outcome;
  outcome.events = {{"btnStart", "on_click"}, {"chat", "chat_send"}, {"chat", "on_focus"}};
  outcome.arg_events.push_back({"grid", "on_cell_click", {Json(2), Json("名称")}});
  outcome.redraw = true;
  body_deliver_form_events(*body, 0, std::move(outcome));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], R"({"kind":"event","type":"ui","form":"form0","object":"btnStart","event":"on_click"})");
  EXPECT_EQ(sent[1], R"({"kind":"event","type":"ui","form":"form0","object":"chat","event":"on_focus"})");
  EXPECT_EQ(sent[2], R"({"kind":"event","type":"ui","form":"form0","object":"grid","event":"on_cell_click","args":[2,"名称"]})");
  EXPECT_TRUE(body->forms[0].window_slot->redraw_requested);
}

}  // namespace
}  // namespace vesk_runtime
