// A body for the service tests: what it sends the scripts and the Studio is recorded, and the
// events its threads post are taken out of the queue as they come (never after a fixed sleep).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform-window/event_loop.h"
#include "vesk-runtime/body_services.h"

namespace body_services_test {

using vesk_runtime::Json;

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

struct Rig {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<vesk_runtime::DesktopBody> body = vesk_runtime::body_create(queue);
  std::vector<Json> scripts, studio;
  // Called for each message to the scripts as it is sent.
  std::function<void(const Json&)> on_script;

  Rig() {
    body->script_sink = [this](const Json& m) {
      scripts.push_back(m);
      if (on_script) on_script(m);
    };
    body->studio_sink = [this](const Json& m) { studio.push_back(m); };
  }
  ~Rig() {
    vesk_runtime::body_release_services(*body);
    body.reset();  // joins the pool
  }

  // Handles posted events on the "main thread" until `done` holds; false on time-out.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= std::chrono::milliseconds::zero()) return false;
      auto e = next_event(*queue, left);
      if (!e) return false;
      vesk_runtime::body_user_event(*body, nullptr, std::move(*e));
    }
    return true;
  }
};

}  // namespace body_services_test
