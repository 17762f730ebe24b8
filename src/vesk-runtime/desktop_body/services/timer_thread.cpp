// The thread of one Timer control: it sleeps the interval and posts one firing at a time; a
// firing the scripts have not acknowledged yet holds back the next.
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/body_timers.h"

namespace vesk_runtime {

void timer_thread_main(BodyEventProxy proxy, std::string control, StopFlag stop, uint64_t interval_ms,
                       std::shared_ptr<std::atomic<bool>> in_flight, size_t form, uint64_t generation,
                       std::shared_ptr<std::atomic<bool>> done) {
  const auto interval = std::chrono::milliseconds(interval_ms);
  auto deadline = BodyClock::now();
  while (!stop->load()) {
    deadline += interval;
    if (const auto now = BodyClock::now(); deadline < now) deadline = now + interval;
    if (!sleep_until_deadline(deadline, stop)) break;
    bool expected = false;
    if (!in_flight->compare_exchange_strong(expected, true)) continue;  // one firing in flight
    if (body_event_proxy_send(proxy, body_event::TimerFired{control, form, generation})) break;
  }
  proxy.drop();
  done->store(true);
}

}  // namespace vesk_runtime
