// Dialog captions, the Timer thread's one firing in flight, the release of device components at
// quit, the form ticker's interval rule, the point poller's change test and equipment events.
#include <condition_variable>
#include <mutex>

#include "services_fixture.h"
#include "vesk-comm/comm.h"
#include "vesk-runtime/body_dialogs.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/object_model.h"
#include "vesk-runtime/point_poller.h"

namespace vesk_runtime {
namespace {

using namespace std::chrono_literals;
using body_services_test::next_event;
using body_services_test::Rig;

// The lookup matches the whole name exactly: "Yes", "YES_TO_ALL" and "yes " with a trailing space
// give nullopt, as does the empty name, so neither case nor blanks are normalised.
TEST(Captions, StandardButtonsExactly) {
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"yes", "是"},          {"no", "否"},       {"ok", "确定"},        {"cancel", "取消"},
      {"abort", "中止"},      {"retry", "重试"},  {"ignore", "忽略"},    {"all", "全部"},
      {"no_to_all", "全部否"}, {"yes_to_all", "全部是"}, {"help", "帮助"}, {"close", "关闭"},
      {"Yes", std::nullopt},  {"YES_TO_ALL", std::nullopt}, {"", std::nullopt}, {"yes ", std::nullopt},
  };
  for (const auto& [name, caption] : cases) EXPECT_EQ(dialog_button_caption(name), caption) << name;
}

// The thread runs at a 1 ms interval and shares three flags with the test: `stop` ends it,
// `in_flight` holds back further posts until it is cleared, and `done` reports that it has
// finished. The form 3 and generation 7 passed in must come back unchanged in the event.
TEST(Timer, UnacknowledgedFiringPostsOnceThenWaitsForTheAck) {
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  auto state = std::make_shared<BodyLoopState>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // Starts false so that the first firing may post. The test never sets it to true, so the silence
  // checked below depends on the thread raising it itself.
  auto in_flight = std::make_shared<std::atomic<bool>>(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread t(timer_thread_main, BodyEventProxy(state, queue), "定时器1", stop, 1, in_flight, 3, 7, done);
  auto first = next_event(*queue);
  ASSERT_TRUE(first);
  const auto& fired = std::get<body_event::TimerFired>(*first);
  EXPECT_EQ(fired.object, "定时器1");
  EXPECT_EQ(fired.form, 3u);
  EXPECT_EQ(fired.generation, 7u);
  // Fifty intervals pass without a second post while the firing is in flight.
  EXPECT_FALSE(next_event(*queue, 50ms));
  in_flight->store(false);  // the scripts acknowledged it
  EXPECT_TRUE(next_event(*queue));
  stop->store(true);
  t.join();
  // Read after the join, so the thread has had its last chance to set it.
  EXPECT_TRUE(done->load());
}

class CountingComponent final : public vesk_comm::CommComponent {
 public:
  void start() override {}
  vesk_pal::Result<Json> call_method(std::string_view, std::span<const Json>) override { return Json(nullptr); }
  void shutdown() override { ++shutdowns; }
  std::atomic<int> shutdowns{0};
};

// Covers both kinds of service: devices are shut down and removed from their map, while threads
// are told to stop through flags that the test also holds and can therefore read afterwards.
TEST(Release, EachDeviceShutDownOnceAndTheMapEmptied) {
  Rig rig;
  std::vector<std::shared_ptr<CountingComponent>> parts;
  for (const char* name : {"Plc1", "Port1", "Mqtt1"}) {
    // `parts` keeps its own reference, so the counters can still be read once the release has
    // emptied the device map.
    parts.push_back(std::make_shared<CountingComponent>());
    rig.body->devices[{0, name}] = DeviceComponent{"ModbusTcp", parts.back()};
  }
  auto tick = std::make_shared<std::atomic<bool>>(false), sampler = std::make_shared<std::atomic<bool>>(false),
       timer = std::make_shared<std::atomic<bool>>(false);
  rig.body->tick_threads.push_back(tick);
  rig.body->trend_samplers[{0, "trend1"}] = sampler;
  rig.body->timers[{0, "tmr"}] = timer;
  body_request_quit(*rig.body, nullptr);
  body_release_services(*rig.body);  // the run's shutdown releases again: nothing twice
  for (const auto& p : parts) EXPECT_EQ(p->shutdowns.load(), 1);
  EXPECT_TRUE(rig.body->devices.empty());
  EXPECT_TRUE(tick->load() && sampler->load() && timer->load());
  EXPECT_EQ(rig.body->tick_threads.size(), 1u);  // the flags stay registered
  EXPECT_TRUE(body_event_proxy_send(rig.body->proxy.clone(), body_event::FrameTick{}));  // the sink is closed
}

// Integers from 0 up are raised to at least 10 ms: 7 becomes 10, while 11 stays 11. A missing,
// negative or non-integer value falls back to 500 instead, so -5 gives 500 and not 10, and neither
// 1.5 nor "100" is converted.
TEST(Tickers, EnableTickInterval) {
  const std::pair<Json, uint64_t> cases[] = {
      {Json::object(), 500},           {Json{{"interval", 0}}, 10},      {Json{{"interval", 7}}, 10},
      {Json{{"interval", 10}}, 10},    {Json{{"interval", 11}}, 11},     {Json{{"interval", 5000}}, 5000},
      {Json{{"interval", -5}}, 500},   {Json{{"interval", 1.5}}, 500},   {Json{{"interval", "100"}}, 500},
      {Json{{"interval", nullptr}}, 500}, {Json(nullptr), 500},
  };
  for (const auto& [request, ms] : cases) EXPECT_EQ(enable_tick_interval_ms(request), ms) << request.dump();
}

TEST(Tickers, FormTickerKeepsItsIntervalAndEndsOnTheFailedPost) {
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  auto state = std::make_shared<BodyLoopState>();
  BodyEventProxy proxy(state, queue);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // Taken before the thread exists, so the ticker's own starting point cannot be earlier and the
  // lower bounds in the loop hold. A late tick on a loaded machine does not fail them; the third,
  // for instance, only has to come at 30 ms or later.
  const auto start = BodyClock::now();
  std::thread t(form_ticker, stop, std::chrono::milliseconds(enable_tick_interval_ms(Json{{"interval", 0}})), 4,
                proxy.clone());
  for (int i = 1; i <= 5; ++i) {
    auto e = next_event(*queue);
    ASSERT_TRUE(e);
    EXPECT_EQ(std::get<body_event::FormTick>(*e).form, 4u);
    // Absolute wake-ups: the i-th tick never comes before i intervals have passed.
    EXPECT_GE(BodyClock::now() - start, i * 10ms);
  }
  // Closing this proxy also makes sends through the thread's clone fail. That is the only thing
  // that ends the thread here, since `stop` is never set; the check after the join confirms it.
  proxy.close();
  t.join();
  EXPECT_FALSE(stop->load());
}

// A device source that reports the same value at every poll and counts its polls.
class SameValueSource final : public vesk_core::TagSource {
 public:
  explicit SameValueSource(Json value) : value_(std::move(value)) {}
  std::vector<vesk_core::PointInfo> points() const override { return {{"p", "", Json(1.0), false}}; }
  // Runs on the poller's thread while the test waits in `wait_polls`, hence the mutex around the
  // count. The result also names "missing", which the test's object does not have; it must produce
  // no update.
  std::vector<std::pair<std::string, Json>> poll(std::chrono::nanoseconds) override {
    {
      std::lock_guard lock(mutex_);
      ++polls_;
    }
    polled_.notify_all();
    return {{"p", value_}, {"missing", value_}};
  }
  vesk_pal::Status set(const std::string&, const Json&) override { return {}; }
  // Has no time limit: if the poller stops polling early, the test hangs here rather than failing.
  void wait_polls(int n) {
    std::unique_lock lock(mutex_);
    polled_.wait(lock, [&] { return polls_ >= n; });
  }

 private:
  Json value_;
  std::mutex mutex_;
  std::condition_variable polled_;
  int polls_ = 0;
};

// Each case polls at least six times with one fixed value. A reported 2.5 differs from the held
// 1.0 at first, is stored in the model and then equals it, so the later polls add nothing and
// exactly one update is expected.
TEST(Poller, SameValueOnceAndOneAfterOnePointZeroIsAChange) {
  struct Case {
    Json reported;
    size_t updates;
  };
  // The point holds 1.0: 1 is another value (JSON equality keeps the representations apart).
  for (const Case& c : {Case{Json(1), 1}, Case{Json(1.0), 0}, Case{Json(2.5), 1}}) {
    auto queue = std::make_shared<platform_window::UserEventQueue>();
    auto state = std::make_shared<BodyLoopState>();
    auto objects = std::make_shared<SharedObjectModel>();
    auto source = std::make_unique<SameValueSource>(c.reported);
    // Taken before the source is moved into the model, which then owns it. The pointer stays
    // usable because `objects` lives to the end of the iteration.
    SameValueSource* watch = source.get();
    vesk_core::CommObject object{"dev", "Simulator", std::move(source), {}};
    object.points["p"] = vesk_core::ObjectPoint{{"p", "", Json(1.0), false}, Json(1.0)};
    objects->model.comm_objects.emplace("dev", std::move(object));
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::thread poller = point_poller_thread(BodyEventProxy(state, queue), objects, stop, 1ms);
    watch->wait_polls(6);
    stop->store(true);
    // Joined before the queue is drained and the model is read without its lock: no further update
    // can arrive and nothing else is writing.
    poller.join();
    std::vector<PointUpdate> updates;
    while (auto e = body_event_take(*queue))
      for (auto& u : std::get<body_event::PointsChanged>(*e).updates) updates.push_back(std::move(u));
    ASSERT_EQ(updates.size(), c.updates) << c.reported.dump();
    if (c.updates) {
      EXPECT_EQ(updates[0].object, "dev");
      EXPECT_EQ(updates[0].point, "p");
      // Compared as text, which tells 1 from 1.0.
      EXPECT_EQ(updates[0].value.dump(), c.reported.dump());
      EXPECT_EQ(objects->model.comm_objects.at("dev").points.at("p").value.dump(), c.reported.dump());
    }
  }
}

TEST(EquipmentEvents, EachChangeAnEventUnlessHeldAtABreakpoint) {
  Rig rig;
  // The fields are object, event, new state, previous state, alarm and value, as the expected JSON
  // below shows.
  const std::vector<EquipmentStateRecord> changes = {{"pump1", "start", "running", "stopped", "", Json(1)},
                                                     {"pump1", "alarm", "fault", "running", "", Json(2.5)}};
  body_user_event(*rig.body, nullptr, body_event::EquipmentStates{changes});
  ASSERT_EQ(rig.scripts.size(), 2u);
  EXPECT_EQ(rig.scripts[0].dump(),
            R"({"kind":"event","type":"equipment","object":"pump1","event":"start","state":)"
            R"({"state":"running","previous_state":"stopped","value":1,"alarm":""}})");
  EXPECT_EQ(rig.scripts[1]["state"]["value"].dump(), "2.5");
  // The pause is lifted again before the count is checked, so an event merely held back rather
  // than dropped would have had to be sent at that point.
  rig.body->paused = true;
  deliver_equipment_events(*rig.body, changes);
  rig.body->paused = false;
  EXPECT_EQ(rig.scripts.size(), 2u);  // lost, not delivered after continuing
}

// The jobs block until `release` is set, so with at most three threads at least nine of the twelve
// must wait in the queue. `submit` therefore has to accept work without waiting for a free thread.
TEST(WorkerPool, BoundedThreadsRunEveryJobAndStopDropsTheQueue) {
  BodyWorkerPool pool(3);
  std::mutex m;
  std::condition_variable cv;
  int ran = 0;
  bool release = false;
  for (int i = 0; i < 12; ++i)
    ASSERT_TRUE(pool.submit([&] {
      std::unique_lock lock(m);
      // Waiting gives up the mutex, so several jobs can be parked here at once and the test can
      // still take the lock to set `release`.
      cv.wait(lock, [&] { return release; });
      ++ran;
      // Jobs and the test wait on the same condition variable with different predicates, so waking
      // a single waiter could pick the wrong one.
      cv.notify_all();
    }));
  EXPECT_LE(pool.thread_count(), 3u);
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  {
    std::unique_lock lock(m);
    // All twelve must have run before `stop`, because jobs still queued at that point would not be
    // counted.
    cv.wait(lock, [&] { return ran == 12; });
  }
  pool.stop();
  EXPECT_FALSE(pool.submit([] {}));
}

}  // namespace
}  // namespace vesk_runtime
