// The main-thread event loop over the window system's event queue, and the unbounded user-event
// queue that other threads post into.
#include "platform-window/event_loop.h"

#include <SDL.h>

#include <algorithm>
#include <string_view>
#include <string>

namespace platform_window {

bool UserEventQueue::post(std::unique_ptr<UserEvent> event) {
  bool accepted = false, was_empty = false;
  {
    std::lock_guard lock(mutex_);
    if (!closed_) {
      accepted = true;
      was_empty = queue_.empty();
      queue_.push_back(std::move(event));
    }
  }
  // A refused event is released here, outside the lock: its payload's destructor may itself
  // post or take locks of its own.
  if (!accepted) {
    event.reset();
    return false;
  }
  if (was_empty) posted_.notify_all();
  if (was_empty && wake_type_ != 0) {
    SDL_Event wake{};
    wake.type = wake_type_;
    // The wake only unblocks the loop; a full window-system queue means the loop is already
    // awake with events to handle, and it drains this queue after them.
    SDL_PushEvent(&wake);
  }
  return true;
}

std::unique_ptr<UserEvent> UserEventQueue::take() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return nullptr;
  std::unique_ptr<UserEvent> e = std::move(queue_.front());
  queue_.pop_front();
  return e;
}

void UserEventQueue::close() {
  std::deque<std::unique_ptr<UserEvent>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
  posted_.notify_all();
}

void UserEventQueue::wait_for_post(std::optional<std::chrono::steady_clock::time_point> until) {
  std::unique_lock lock(mutex_);
  auto ready = [&] { return !queue_.empty() || closed_; };
  if (until) posted_.wait_until(lock, *until, ready);
  else posted_.wait(lock, ready);
}

bool UserEventQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

size_t UserEventQueue::size() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

vesk_pal::Result<std::unique_ptr<EventLoop>> EventLoop::open() {
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
    return vesk_pal::fail(std::string("event loop: ") + SDL_GetError());
  uint32_t type = SDL_RegisterEvents(1);
  if (type == static_cast<uint32_t>(-1)) {
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    return vesk_pal::fail("event loop: no user event type left");
  }
  std::unique_ptr<EventLoop> loop(new EventLoop());
  loop->wake_type_ = type;
  loop->queue_ = std::make_shared<UserEventQueue>(type);
  return loop;
}

EventLoop::~EventLoop() {
  queue_->close();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

namespace {

void translate(const SDL_Event& e, std::deque<WindowEvent>& out) {
  if (e.type == SDL_QUIT) {
    out.push_back({WindowEvent::Kind::QuitRequested, 0, 0, 0});
    return;
  }
  if (e.type != SDL_WINDOWEVENT) return;
  WindowEvent w;
  w.window_id = e.window.windowID;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_CLOSE: w.kind = WindowEvent::Kind::CloseRequested; break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      w.kind = WindowEvent::Kind::Resized;
      w.width = e.window.data1;
      w.height = e.window.data2;
      break;
    case SDL_WINDOWEVENT_EXPOSED: w.kind = WindowEvent::Kind::Exposed; break;
    case SDL_WINDOWEVENT_SHOWN: w.kind = WindowEvent::Kind::Shown; break;
    case SDL_WINDOWEVENT_HIDDEN: w.kind = WindowEvent::Kind::Hidden; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: w.kind = WindowEvent::Kind::FocusGained; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: w.kind = WindowEvent::Kind::FocusLost; break;
    default: return;
  }
  out.push_back(w);
}

}  // namespace

namespace {

// SDL blocks in the system's own wait only where the video driver has one; elsewhere (the
// offscreen and dummy drivers, no video at all) its wait polls every millisecond. Those drivers
// receive no events from outside the process, so the loop sleeps on its own queue instead.
bool driver_blocks() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  std::string_view d(driver);
  return d != "offscreen" && d != "dummy" && d != "evdev";
}

}  // namespace

std::deque<WindowEvent> EventLoop::wait(const WaitControl& wait) {
  std::deque<WindowEvent> out;
  SDL_Event e;
  bool got;
  if (!driver_blocks()) {
    got = SDL_PollEvent(&e) == 1;
    if (!got && queue_->size() == 0) {
      queue_->wait_for_post(wait.until);
      got = SDL_PollEvent(&e) == 1;
    }
  } else if (queue_->size() > 0) {
    got = SDL_PollEvent(&e) == 1;
  } else if (!wait.until) {
    got = SDL_WaitEvent(&e) == 1;
  } else {
    auto left = *wait.until - std::chrono::steady_clock::now();
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    got = ms <= 0 ? SDL_PollEvent(&e) == 1
                  : SDL_WaitEventTimeout(&e, static_cast<int>(std::min<int64_t>(ms, 1 << 30))) == 1;
  }
  while (got) {
    translate(e, out);
    got = SDL_PollEvent(&e) == 1;
  }
  return out;
}

void EventLoop::request_exit() {
  exit_requested_ = true;
  queue_->close();
}

}  // namespace platform_window
