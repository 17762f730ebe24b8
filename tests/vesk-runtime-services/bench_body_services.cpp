// scripts/bench body_services: the frame ticker at 60 Hz for 10 s (the p99 of how far each
// tick's interval strays from the period) beside a bare clock_nanosleep loop of the same
// period measured the same way, and the point poller over 200 simulated points for 100 polls
// (its period and the time one poll takes) beside the same bare loop at 100 ms.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform-window/event_loop.h"
#include "vesk-core/equipment/tag_source.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/object_model.h"
#include "vesk-runtime/point_poller.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Nearest-rank percentile: the value at rank ceil(p * n), counted from 1, so the result is a
// measured value and not an interpolated one. With 599 jitters and p = 0.99 the rank is
// ceil(593.01) = 594, index 593. `v` is taken by value because sorting it must not reorder the
// caller's series. An empty series gives 0.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1)];
}

// |interval - period| of consecutive instants, in milliseconds.
std::vector<double> jitters(const std::vector<Clock::time_point>& at, Clock::duration period) {
  // n instants give n - 1 jitters. Early and late ticks count alike, so a tick 2 ms late followed
  // by one on time adds 2 ms twice.
  std::vector<double> out;
  for (size_t i = 1; i < at.size(); ++i) out.push_back(std::abs(ms(at[i] - at[i - 1]) - ms(period)));
  return out;
}

// The reference: a bare loop of absolute wake-ups, each instant taken as it wakes.
std::vector<Clock::time_point> bare_loop(Clock::duration period, size_t ticks) {
  std::vector<Clock::time_point> at;
  auto deadline = Clock::now();
  for (size_t i = 0; i < ticks; ++i) {
    // The deadline moves by the period from the previous deadline, not from the wake-up, so one
    // late wake-up does not shift the ticks after it.
    deadline += period;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    // clock_nanosleep returns its error instead of setting errno. Since the time is absolute, a
    // sleep cut short by a signal can be repeated with the same `ts` without growing longer.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    at.push_back(Clock::now());
  }
  return at;
}

// Instants at which `count` posted events reach a waiting main thread.
std::vector<Clock::time_point> receive(platform_window::UserEventQueue& queue, size_t count) {
  std::vector<Clock::time_point> at;
  while (at.size() < count) {
    // Take before waiting: events already queued are drained without a sleep, each with its own
    // instant. Whatever event is taken counts, its kind is not looked at, and the loop ends only
    // once `count` of them have come.
    if (vesk_runtime::body_event_take(queue)) {
      at.push_back(Clock::now());
      continue;
    }
    queue.wait_for_post(Clock::now() + 1s);
  }
  return at;
}

// Ticker and reference run one after the other, so the two loops do not compete for the processor
// while they are measured.
void BM_FrameTicker60Hz(benchmark::State& state) {
  constexpr uint64_t kPeriodUs = 16'667;
  const size_t ticks = 600;  // 10 s
  for (auto _ : state) {
    auto queue = std::make_shared<platform_window::UserEventQueue>();
    auto loop = std::make_shared<vesk_runtime::BodyLoopState>();
    vesk_runtime::BodyEventProxy proxy(loop, queue);
    auto period = std::make_shared<std::atomic<uint64_t>>(kPeriodUs);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::thread ticker(vesk_runtime::frame_ticker, period, proxy.clone(), stop);
    const auto at = receive(*queue, ticks);
    // `stop` stays false here, so the ticker is left to end on the closed proxy. Closing must come
    // before join, which would otherwise wait for a thread that goes on ticking.
    proxy.close();
    ticker.join();
    const auto ref = bare_loop(std::chrono::microseconds(kPeriodUs), ticks);
    const double p99 = percentile(jitters(at, std::chrono::microseconds(kPeriodUs)), 0.99);
    const double ref_p99 = percentile(jitters(ref, std::chrono::microseconds(kPeriodUs)), 0.99);
    state.counters["p50_jitter_ms"] = percentile(jitters(at, std::chrono::microseconds(kPeriodUs)), 0.5);
    state.counters["p99_jitter_ms"] = p99;
    state.counters["bare_p99_jitter_ms"] = ref_p99;
    state.counters["ratio"] = ref_p99 > 0 ? p99 / ref_p99 : 0;
    // 600 instants span 599 periods, hence the division by size - 1.
    state.counters["mean_period_ms"] = ms(at.back() - at.front()) / static_cast<double>(at.size() - 1);
  }
}
// One iteration already holds 600 ticks and assigns the counters afresh, so a second would only
// overwrite them. Real time is used because the thread mostly sleeps, which CPU time would not
// show.
BENCHMARK(BM_FrameTicker60Hz)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One model with a single object, Sim1, whose points p0, p1 and so on are all sines, so that their
// values keep changing between polls.
std::shared_ptr<vesk_runtime::SharedObjectModel> simulated_plant(size_t points) {
  std::vector<vesk_core::SimPointSpec> specs;
  for (size_t i = 0; i < points; ++i) {
    vesk_core::SimPointSpec s;
    s.name = "p" + std::to_string(i);
    s.initial = 0.0;
    // The last parameter cycles from 1.0 to 7.0 with the index: p0 and p7 get 1.0, p6 gets 7.0.
    // The points therefore do not all move in step.
    s.sim = vesk_core::sim::Sine{0, 100, 1.0 + static_cast<double>(i % 7)};
    specs.push_back(std::move(s));
  }
  auto objects = std::make_shared<vesk_runtime::SharedObjectModel>();
  auto source = std::make_unique<vesk_core::SimulatorSource>(std::move(specs));
  vesk_core::CommObject object{"Sim1", "Simulator", nullptr, {}};
  // The object's point table is filled from the source's own list, so names and initial values
  // agree. This has to happen before `source` is moved into the object below.
  for (const vesk_core::PointInfo& info : source->points())
    object.points[info.name] = vesk_core::ObjectPoint{info, info.initial};
  object.source = std::move(source);
  objects->model.comm_objects.emplace("Sim1", std::move(object));
  return objects;
}

// Two measurements on the same model: first the real poller thread, seen through the arrival of
// its events, then the cost of a poll called directly from this thread.
void BM_PointPoller200Points(benchmark::State& state) {
  const size_t polls = 100;
  for (auto _ : state) {
    auto objects = simulated_plant(200);
    auto queue = std::make_shared<platform_window::UserEventQueue>();
    auto loop = std::make_shared<vesk_runtime::BodyLoopState>();
    vesk_runtime::BodyEventProxy proxy(loop, queue);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::thread poller = vesk_runtime::point_poller_thread(proxy.clone(), objects, stop);
    const auto at = receive(*queue, polls);
    stop->store(true);
    proxy.close();
    // Once the thread is joined nothing else takes the model's lock, so the timings below hold the
    // work of a poll and no waiting for the poller.
    poller.join();
    // One poll as the poller runs it: the lock, every source, the change test, the queues.
    std::vector<double> poll_ms;
    // These polls run back to back, without the 100 ms pause between them. The clock starts before
    // the lock is taken, so locking is part of the time.
    for (size_t i = 0; i < polls; ++i) {
      const auto t0 = Clock::now();
      {
        std::lock_guard lock(objects->mutex);
        auto r = vesk_core::poll_object_model(objects->model, 100ms);
        benchmark::DoNotOptimize(r);
      }
      poll_ms.push_back(ms(Clock::now() - t0));
    }
    std::vector<double> periods;
    for (size_t i = 1; i < at.size(); ++i) periods.push_back(ms(at[i] - at[i - 1]));
    // 20 ticks keep the reference to 2 s. They give 19 jitters, so its p99 has rank ceil(18.81) =
    // 19 and is simply the largest one.
    const auto ref = bare_loop(100ms, 20);
    state.counters["mean_period_ms"] = ms(at.back() - at.front()) / static_cast<double>(at.size() - 1);
    state.counters["min_period_ms"] = *std::min_element(periods.begin(), periods.end());
    state.counters["max_period_ms"] = *std::max_element(periods.begin(), periods.end());
    state.counters["p50_poll_ms"] = percentile(poll_ms, 0.5);
    state.counters["p99_poll_ms"] = percentile(poll_ms, 0.99);
    state.counters["max_poll_ms"] = *std::max_element(poll_ms.begin(), poll_ms.end());
    state.counters["p99_jitter_ms"] = percentile(jitters(at, 100ms), 0.99);
    state.counters["bare_p99_jitter_ms"] = percentile(jitters(ref, 100ms), 0.99);
  }
}
BENCHMARK(BM_PointPoller200Points)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
