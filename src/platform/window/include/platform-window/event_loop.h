// The process's main-thread event loop: the window system's events, a queue of user events that
// any thread may post into, and waiting until an instant or until the next event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "vesk-pal/result.h"

namespace platform_window {

// One item posted to the loop. The owner of the loop knows the concrete type.
struct UserEvent {
  virtual ~UserEvent() = default;
};

// The user-event queue. Unlike the window system's own queue it has no size limit, so a post
// fails only once the queue is closed (quit has begun); the refused item is released at once.
// A post that finds the queue empty also pushes one wake event into the window system's queue,
// so a loop blocked waiting for window events sees the new item.
class UserEventQueue {
 public:
  // `wake_type` is the registered window-system event type to push on the empty-to-non-empty
  // transition; 0 pushes nothing (a queue used without a window system).
  explicit UserEventQueue(uint32_t wake_type = 0) : wake_type_(wake_type) {}

  // Any thread. False when the queue is closed; the event is then released before returning.
  bool post(std::unique_ptr<UserEvent> event);
  // The oldest item, or none. Loop thread.
  std::unique_ptr<UserEvent> take();
  // Refuses later posts and releases the items still queued.
  void close();
  bool closed() const;
  size_t size() const;
  // Blocks until an item is queued, the queue closes, or `until` passes (none: no time limit).
  void wait_for_post(std::optional<std::chrono::steady_clock::time_point> until);

 private:
  uint32_t wake_type_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::unique_ptr<UserEvent>> queue_;
  bool closed_ = false;
};

// When the loop's wait ends: at an instant, or only when an event arrives.
struct WaitControl {
  std::optional<std::chrono::steady_clock::time_point> until;  // none: wait for the next event
};

// One window-system event as the loop hands it on; kinds beyond these are not reported.
struct WindowEvent {
  enum class Kind { CloseRequested, Resized, Exposed, Shown, Hidden, FocusGained, FocusLost, QuitRequested };
  Kind kind = Kind::Exposed;
  uint32_t window_id = 0;
  int width = 0, height = 0;  // Resized: the new client size in pixels
};

// The event loop of the main thread. Opening it initialises the window system's event part and
// registers the wake event type; one per process.
class EventLoop {
 public:
  static vesk_pal::Result<std::unique_ptr<EventLoop>> open();
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  const std::shared_ptr<UserEventQueue>& queue() const { return queue_; }

  // Waits as `wait` says for window-system events (wake events included), then returns the
  // window events that arrived, without waiting again for more.
  std::deque<WindowEvent> wait(const WaitControl& wait);

  // Asks run loops built on this one to end; the queue is closed so later posts fail.
  void request_exit();
  bool exit_requested() const { return exit_requested_; }

 private:
  EventLoop() = default;
  std::shared_ptr<UserEventQueue> queue_;
  uint32_t wake_type_ = 0;
  bool exit_requested_ = false;
};

}  // namespace platform_window
