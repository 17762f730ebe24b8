// Posting body events into the main thread's user-event queue.
#include "vesk-runtime/body_events.h"

#include "platform-window/event_loop.h"
#include "vesk-runtime/form_services.h"

namespace vesk_runtime {

namespace {

struct PostedBodyEvent final : platform_window::UserEvent {
  explicit PostedBodyEvent(BodyEvent e) : event(std::move(e)) {}
  BodyEvent event;
};

// What an event holds in its texts, for the buffer's size bound.
size_t event_bytes(const body_event::DeviceEvent& e) {
  size_t n = sizeof(e) + e.object.size();
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, device::Received>) n += k.data.size() + k.sender.size();
        else if constexpr (std::is_same_v<K, device::Message>) n += k.topic.size() + k.payload.size();
        else if constexpr (std::is_same_v<K, device::Changed> || std::is_same_v<K, device::Error>) n += k.text.size();
        else if constexpr (std::is_same_v<K, device::Custom>) {
          n += k.port.size();
          for (const Json& a : k.args) n += a.is_string() ? a.get_ref<const std::string&>().size() + 16 : 16;
        }
      },
      e.kind);
  return n;
}

}  // namespace

bool DeviceEventBuffer::push(body_event::DeviceEvent e) {
  const size_t size = event_bytes(e);
  // A vector, as a deque allocates even when nothing is dropped: this runs for every event.
  std::vector<std::pair<body_event::DeviceEvent, size_t>> dropped;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    while (!events_.empty() && (events_.size() >= kMaxEvents || bytes_ + size > kMaxBytes)) {
      bytes_ -= events_.front().second;
      dropped.push_back(std::move(events_.front()));
      events_.pop_front();
      ++dropped_;
    }
    events_.emplace_back(std::move(e), size);
    bytes_ += size;
    wake = !std::exchange(armed_, true);
  }
  return wake;  // the dropped events are released here, outside the lock
}

std::optional<body_event::DeviceEvent> DeviceEventBuffer::take() {
  std::lock_guard lock(mutex_);
  if (events_.empty()) {
    armed_ = false;
    return std::nullopt;
  }
  std::optional<body_event::DeviceEvent> e(std::move(events_.front().first));
  bytes_ -= events_.front().second;
  events_.pop_front();
  return e;
}

size_t DeviceEventBuffer::size() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

uint64_t DeviceEventBuffer::dropped_report(std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  if (dropped_ == 0 || (last_report_ && now - *last_report_ < std::chrono::minutes(1))) return 0;
  last_report_ = now;
  return std::exchange(dropped_, 0);
}

void BodyEventProxy::close() const {
  if (state_) state_->open.store(false);
}

bool BodyEventProxy::is_open() const { return state_ && queue_ && state_->open.load(); }

bool body_event_proxy_send(const BodyEventProxy& proxy, BodyEvent event) {
  if (!proxy.is_open()) return true;  // `event` is released on return
  return !proxy.queue_->post(std::make_unique<PostedBodyEvent>(std::move(event)));
}

bool body_device_event_post(const BodyEventProxy& proxy, body_event::DeviceEvent event) {
  if (!proxy.is_open()) return true;
  if (!proxy.state_->devices.push(std::move(event))) return false;
  // The main thread takes the buffered events when this reaches it, and keeps coming back
  // while some are left (body_about_to_wait).
  return body_event_proxy_send(proxy, body_event::RunOnBody{[](DesktopBody& body) { (void)body_pump_device_events(body); }});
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
