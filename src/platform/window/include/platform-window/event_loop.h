// The process's main-thread event loop: the window system's events, a queue of user events that
// any thread may post into, and waiting until an instant or until the next event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vesk-pal/result.h"

union SDL_Event;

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
  // A queue that keeps nothing: each post goes to `forward` (a loop owned by someone else)
  // while the queue is open; its result is the post's.
  using Forward = std::function<bool(std::unique_ptr<UserEvent>)>;
  explicit UserEventQueue(Forward forward) : wake_type_(0), forward_(std::move(forward)) {}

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
  Forward forward_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::unique_ptr<UserEvent>> queue_;
  bool closed_ = false;
};

// When the loop's wait ends: at an instant, or only when an event arrives.
struct WaitControl {
  std::optional<std::chrono::steady_clock::time_point> until;  // none: wait for the next event
};

// A key as the window system names it: one of the named keys (W3C key values such as "Enter",
// "ArrowLeft", "F1"), a character ("a", "A"), an unidentified key or a dead key.
struct LogicalKey {
  enum class Kind { Named, Character, Unidentified, Dead };
  Kind kind = Kind::Unidentified;
  std::string text;  // the name of a named key, the character of a character key
  bool operator==(const LogicalKey&) const = default;
};

// Modifier bits, in the one layout the body and the key names use.
inline constexpr uint32_t kModifierShift = 1u << 2;
inline constexpr uint32_t kModifierControl = 1u << 5;
inline constexpr uint32_t kModifierAlt = 1u << 8;
inline constexpr uint32_t kModifierSuper = 1u << 11;

// The key of a window-system key code (SDL_Keycode) with shift held or not: our own table of
// W3C key values; the space bar is " " and keys without a name are Unidentified.
LogicalKey logical_key_from_keycode(int32_t keycode, bool shift);
// The modifier bits of a window-system modifier state (SDL_Keymod).
uint32_t modifiers_from_keymod(uint16_t keymod);

enum class MouseButton { Left, Right, Middle, Back, Forward, Other };
enum class TouchPhase { Started, Moved, Ended, Cancelled };

// One window-system event as the loop hands it on; kinds beyond these are not reported.
struct WindowEvent {
  enum class Kind {
    CloseRequested, Resized, Exposed, Shown, Hidden, FocusGained, FocusLost, QuitRequested,
    Moved, ScaleFactorChanged, CursorMoved, CursorLeft, MouseInput, MouseWheel, Touch,
    KeyboardInput, ModifiersChanged, TextCommit, TextPreedit
  };
  Kind kind = Kind::Exposed;
  uint32_t window_id = 0;
  int width = 0, height = 0;  // Resized: the new client size in pixels
  float x = 0, y = 0;         // CursorMoved, Touch: the position in physical pixels
  MouseButton button = MouseButton::Left;  // MouseInput
  bool pressed = false;                    // MouseInput, KeyboardInput
  // MouseWheel: the vertical delta, in lines (positive away from the user) or in pixels.
  float wheel_delta = 0;
  bool wheel_pixels = false;
  TouchPhase touch_phase = TouchPhase::Started;  // Touch
  uint64_t touch_id = 0;
  LogicalKey key;                  // KeyboardInput
  bool repeat = false;             // KeyboardInput: a held key repeating
  uint32_t modifiers = 0;          // ModifiersChanged: the new state
  std::string text;                // TextCommit, TextPreedit
  std::optional<uint64_t> cursor;  // TextPreedit: the composition cursor, bytes into `text`
};

// The wheel amount in lines: a line delta as it is, a pixel delta divided by 40 (a 120-pixel
// notch of a precise wheel scrolls 3 lines).
float wheel_lines(const WindowEvent& wheel);

// The event loop of the main thread. Opening it initialises the window system's event part and
// registers the wake event type; one per process.
// Whether a quit (SIGTERM, SIGINT, or the window system's own) waits in the window system's
// queue, for main-thread code that blocks before the loop runs; the request stays queued for the
// loop. Main thread only.
bool quit_signal_pending();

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
  void translate(const ::SDL_Event& e, std::deque<WindowEvent>& out);
  std::shared_ptr<UserEventQueue> queue_;
  uint32_t wake_type_ = 0;
  uint32_t modifiers_ = 0;  // the last state reported as ModifiersChanged
  bool exit_requested_ = false;
};

}  // namespace platform_window
