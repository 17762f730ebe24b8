// Posting body events into the main thread's user-event queue.
#include "vesk-runtime/body_events.h"

#include "platform-window/event_loop.h"

namespace vesk_runtime {

namespace {

struct PostedBodyEvent final : platform_window::UserEvent {
  explicit PostedBodyEvent(BodyEvent e) : event(std::move(e)) {}
  BodyEvent event;
};

}  // namespace

void BodyEventProxy::close() const {
  if (state_) state_->open.store(false);
}

bool BodyEventProxy::is_open() const { return state_ && queue_ && state_->open.load(); }

bool body_event_proxy_send(const BodyEventProxy& proxy, BodyEvent event) {
  if (!proxy.is_open()) return true;  // `event` is released on return
  return !proxy.queue_->post(std::make_unique<PostedBodyEvent>(std::move(event)));
}

std::unique_ptr<BodyEvent> body_event_take(platform_window::UserEventQueue& queue) {
  std::unique_ptr<platform_window::UserEvent> e = queue.take();
  if (!e) return nullptr;
  auto* posted = static_cast<PostedBodyEvent*>(e.get());
  return std::make_unique<BodyEvent>(std::move(posted->event));
}

std::unique_ptr<BodyEvent> body_event_unbox(std::unique_ptr<platform_window::UserEvent> item) {
  auto* posted = dynamic_cast<PostedBodyEvent*>(item.get());
  if (!posted) return nullptr;
  return std::make_unique<BodyEvent>(std::move(posted->event));
}

}  // namespace vesk_runtime
