// What other threads post to the desktop body: the fourteen event kinds with their payloads, and
// the proxy through which they are posted into the main thread's event loop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "vesk-comm/quality.h"

namespace platform_window {
class EventLoop;
class UserEventQueue;
struct UserEvent;
}  // namespace platform_window

namespace vesk_runtime {

struct DesktopBody;
using Json = nlohmann::ordered_json;

// One changed equipment point: its value (null when it has none) and whether that value is
// a current reading.
struct PointUpdate {
  std::string object, point;
  Json value;
  vesk_comm::TagQuality quality = vesk_comm::TagQuality::Good;
};

// One equipment state change, fields in the order they are reported.
struct EquipmentStateRecord {
  std::string object, event, state, previous_state, alarm;
  Json value;
};

// What a device component reports about its control, in kind order.
namespace device {
struct Connected {};
struct Disconnected {};
struct Received {
  std::string data;    // bytes
  std::string sender;  // empty when the link has no sender
};
struct Message {
  std::string topic, payload;
};
struct Changed {
  std::string text;
};
struct Error {
  std::string text;
};
struct Custom {
  std::string port;
  std::vector<Json> args;
};
}  // namespace device
using DeviceEventKind = std::variant<device::Connected, device::Disconnected, device::Received,
                                     device::Message, device::Changed, device::Error, device::Custom>;

// The event kinds, in their numbering order.
namespace body_event {
struct FromHost {
  Json message;
};
struct HostEnded {};
struct ControlMessage {
  Json message;
  // The TCP client that sent it (numbered by its connection), 0 for a link of one sender.
  uint64_t client = 0;
  // Held while the message waits for the main thread: a reader counts what is still queued.
  std::shared_ptr<const void> queued;
};
struct Quit {};
struct PointsChanged {
  std::vector<PointUpdate> updates;
};
struct FormTick {
  size_t form = 0;
};
struct TimerFired {
  std::string object;
  size_t form = 0;
  uint64_t generation = 0;
};
struct DeviceEvent {
  DeviceEventKind kind;
  std::string object;
  size_t form = 0;
};
struct TrendSample {
  std::string object;
  size_t form = 0;
};
struct ToHost {
  Json value;
};
struct RunOnBody {
  std::function<void(DesktopBody&)> run;
};
struct RunWithLoop {
  std::function<void(DesktopBody&, platform_window::EventLoop&)> run;
};
struct FrameTick {};
struct EquipmentStates {
  std::vector<EquipmentStateRecord> states;
};
}  // namespace body_event

using BodyEvent =
    std::variant<body_event::FromHost, body_event::HostEnded, body_event::ControlMessage,
                 body_event::Quit, body_event::PointsChanged, body_event::FormTick,
                 body_event::TimerFired, body_event::DeviceEvent, body_event::TrendSample,
                 body_event::ToHost, body_event::RunOnBody, body_event::RunWithLoop,
                 body_event::FrameTick, body_event::EquipmentStates>;

// Device events on their way to the main thread. A device may report far faster than the main
// thread can handle (a broker or a UDP peer that floods): the buffer keeps the newest events
// within a count and a size, dropping the oldest, so that a flood costs bounded memory.
class DeviceEventBuffer {
 public:
  static constexpr size_t kMaxEvents = 4096;
  static constexpr size_t kMaxBytes = size_t{16} << 20;  // of the events' texts
  // Keeps `e`, dropping the oldest events past the bounds (the newest is always kept). True
  // when the main thread is to be woken: nothing was waiting since it last found the buffer
  // empty.
  bool push(body_event::DeviceEvent e);
  // The oldest event; none when the buffer is empty, after which the next push wakes again.
  std::optional<body_event::DeviceEvent> take();
  size_t size() const;
  // The events dropped since the last report, when a report is due: the first drop at once,
  // then at most once a minute. 0 when none is due.
  uint64_t dropped_report(std::chrono::steady_clock::time_point now);

 private:
  mutable std::mutex mutex_;
  std::deque<std::pair<body_event::DeviceEvent, size_t>> events_;  // each with its size
  size_t bytes_ = 0;
  uint64_t dropped_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_report_;
  bool armed_ = false;
};

// Shared by every clone of the body's proxy; cleared once when quit begins.
struct BodyLoopState {
  std::atomic<bool> open{true};
  DeviceEventBuffer devices;
};

// The posting side of the body's event channel. Clones share the loop state and the queue.
class BodyEventProxy {
 public:
  BodyEventProxy() = default;
  BodyEventProxy(std::shared_ptr<BodyLoopState> state,
                 std::shared_ptr<platform_window::UserEventQueue> queue)
      : state_(std::move(state)), queue_(std::move(queue)) {}

  BodyEventProxy clone() const { return *this; }
  void drop() {
    state_.reset();
    queue_.reset();
  }
  // Clears the open flag shared by every clone: later posts fail.
  void close() const;
  bool is_open() const;
  // The device events waiting for the main thread; none for a proxy without a loop.
  DeviceEventBuffer* device_events() const { return state_ ? &state_->devices : nullptr; }

 private:
  friend bool body_event_proxy_send(const BodyEventProxy&, BodyEvent);
  friend bool body_device_event_post(const BodyEventProxy&, body_event::DeviceEvent);
  std::shared_ptr<BodyLoopState> state_;
  std::shared_ptr<platform_window::UserEventQueue> queue_;
};

// Posts one event. Returns true when the post FAILED (the loop is closed or refused it); the
// event and its payload are then already released. A posting thread ends on its first failure.
bool body_event_proxy_send(const BodyEventProxy& proxy, BodyEvent event);

// Posts a device component's event through the bounded device buffer (oldest dropped); the
// loop is woken once, and the main thread takes the buffered events a bounded number at a time
// (body_pump_device_events). True when the post failed, as above.
bool body_device_event_post(const BodyEventProxy& proxy, body_event::DeviceEvent event);

// Takes the oldest posted body event from the loop's queue, or none.
std::unique_ptr<BodyEvent> body_event_take(platform_window::UserEventQueue& queue);

// The body event a posted item carries, or none when the item is of another kind (it is then
// released).
std::unique_ptr<BodyEvent> body_event_unbox(std::unique_ptr<platform_window::UserEvent> item);

}  // namespace vesk_runtime
