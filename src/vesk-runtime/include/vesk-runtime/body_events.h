// What other threads post to the desktop body: the fourteen event kinds with their payloads, and
// the proxy through which they are posted into the main thread's event loop.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

// Shared by every clone of the body's proxy; cleared once when quit begins.
struct BodyLoopState {
  std::atomic<bool> open{true};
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

 private:
  friend bool body_event_proxy_send(const BodyEventProxy&, BodyEvent);
  std::shared_ptr<BodyLoopState> state_;
  std::shared_ptr<platform_window::UserEventQueue> queue_;
};

// Posts one event. Returns true when the post FAILED (the loop is closed or refused it); the
// event and its payload are then already released. A posting thread ends on its first failure.
bool body_event_proxy_send(const BodyEventProxy& proxy, BodyEvent event);

// Takes the oldest posted body event from the loop's queue, or none.
std::unique_ptr<BodyEvent> body_event_take(platform_window::UserEventQueue& queue);

// The body event a posted item carries, or none when the item is of another kind (it is then
// released).
std::unique_ptr<BodyEvent> body_event_unbox(std::unique_ptr<platform_window::UserEvent> item);

}  // namespace vesk_runtime
