// Taking posted body events out of a queue in tests, waiting for each instead of sleeping.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "platform-window/event_loop.h"
#include "vesk-runtime/body_events.h"

namespace project_run_test {

// The next posted event, waiting at most `limit` for it.
inline std::optional<vesk_runtime::BodyEvent> next_event(platform_window::UserEventQueue& queue,
                                                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto e = vesk_runtime::body_event_take(queue)) return std::move(*e);
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    queue.wait_for_post(deadline);
  }
}

}  // namespace project_run_test
