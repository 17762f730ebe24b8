// The main-thread event loop over the window system's event queue, and the unbounded user-event
// queue that other threads post into.
#include "platform-window/event_loop.h"

#include <SDL.h>

#include <algorithm>
#include <string_view>
#include <string>

namespace platform_window {

bool UserEventQueue::post(std::unique_ptr<UserEvent> event) {
  if (forward_) {
    if (closed()) return false;
    return forward_(std::move(event));
  }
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

bool quit_signal_pending() {
  if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
  // A signal only sets SDL's flag; pumping turns it into the queued quit event.
  SDL_PumpEvents();
  return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

EventLoop::~EventLoop() {
  queue_->close();
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

namespace {

// Window-system coordinates are logical; physical pixels are what the events report.
float pixel_scale(uint32_t window_id) {
  SDL_Window* w = SDL_GetWindowFromID(window_id);
  if (!w) return 1.0f;
  int lw = 0, lh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(w, &lw, &lh);
  SDL_GetWindowSizeInPixels(w, &pw, &ph);
  return lw > 0 && pw > 0 ? static_cast<float>(pw) / static_cast<float>(lw) : 1.0f;
}

MouseButton button_of(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    case SDL_BUTTON_X1: return MouseButton::Back;
    case SDL_BUTTON_X2: return MouseButton::Forward;
    default: return MouseButton::Other;
  }
}

// A pointer position in window coordinates, reported in physical pixels.
WindowEvent cursor_moved(uint32_t window_id, int x, int y) {
  const float s = pixel_scale(window_id);
  WindowEvent w;
  w.kind = WindowEvent::Kind::CursorMoved;
  w.window_id = window_id;
  w.x = static_cast<float>(x) * s;
  w.y = static_cast<float>(y) * s;
  return w;
}

WindowEvent text_event(WindowEvent::Kind kind, uint32_t window_id, const char* text) {
  WindowEvent w;
  w.kind = kind;
  w.window_id = window_id;
  w.text = text;
  return w;
}

void translate_window(const SDL_Event& e, std::deque<WindowEvent>& out) {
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
    case SDL_WINDOWEVENT_MOVED: w.kind = WindowEvent::Kind::Moved; break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED: w.kind = WindowEvent::Kind::ScaleFactorChanged; break;
    case SDL_WINDOWEVENT_LEAVE: w.kind = WindowEvent::Kind::CursorLeft; break;
    default: return;
  }
  out.push_back(std::move(w));
}

}  // namespace

float wheel_lines(const WindowEvent& wheel) {
  return wheel.wheel_pixels ? wheel.wheel_delta / 40.0f : wheel.wheel_delta;
}

void EventLoop::translate(const SDL_Event& e, std::deque<WindowEvent>& out) {
  using Kind = WindowEvent::Kind;
  // Every input event first reports a change of the modifier state it carries.
  auto modifiers_now = [&](uint32_t window_id, uint32_t mods) {
    if (mods == modifiers_) return;
    modifiers_ = mods;
    WindowEvent m;
    m.kind = Kind::ModifiersChanged;
    m.window_id = window_id;
    m.modifiers = mods;
    out.push_back(std::move(m));
  };
  switch (e.type) {
    case SDL_QUIT: {
      WindowEvent w;
      w.kind = Kind::QuitRequested;
      out.push_back(std::move(w));
      return;
    }
    case SDL_WINDOWEVENT: translate_window(e, out); return;
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return;  // touches arrive as touches
      out.push_back(cursor_moved(e.motion.windowID, e.motion.x, e.motion.y));
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return;
      // A press reports where it happened first, so the body's last pointer is the press point
      // even when no motion came before it.
      out.push_back(cursor_moved(e.button.windowID, e.button.x, e.button.y));
      WindowEvent w;
      w.kind = Kind::MouseInput;
      w.window_id = e.button.windowID;
      w.button = button_of(e.button.button);
      w.pressed = e.type == SDL_MOUSEBUTTONDOWN;
      out.push_back(std::move(w));
      return;
    }
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
      WindowEvent w;
      w.kind = Kind::MouseWheel;
      w.window_id = e.wheel.windowID;
      float lines = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) lines = -lines;
      w.wheel_delta = lines;
      if (lines != 0) out.push_back(std::move(w));
      return;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      SDL_Window* window = SDL_GetWindowFromID(e.tfinger.windowID);
      if (!window) return;
      int pw = 0, ph = 0;
      SDL_GetWindowSizeInPixels(window, &pw, &ph);
      WindowEvent w;
      w.kind = Kind::Touch;
      w.window_id = e.tfinger.windowID;
      w.touch_id = static_cast<uint64_t>(e.tfinger.fingerId);
      w.touch_phase = e.type == SDL_FINGERDOWN   ? TouchPhase::Started
                      : e.type == SDL_FINGERUP ? TouchPhase::Ended
                                               : TouchPhase::Moved;
      w.x = e.tfinger.x * static_cast<float>(pw);
      w.y = e.tfinger.y * static_cast<float>(ph);
      out.push_back(std::move(w));
      return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const uint32_t mods = modifiers_from_keymod(e.key.keysym.mod);
      modifiers_now(e.key.windowID, mods);
      WindowEvent w;
      w.kind = Kind::KeyboardInput;
      w.window_id = e.key.windowID;
      w.pressed = e.type == SDL_KEYDOWN;
      w.repeat = e.key.repeat != 0;
      w.key = logical_key_from_keycode(e.key.keysym.sym, (mods & kModifierShift) != 0);
      out.push_back(std::move(w));
      return;
    }
    case SDL_TEXTINPUT:
      out.push_back(text_event(Kind::TextCommit, e.text.windowID, e.text.text));
      return;
    case SDL_TEXTEDITING: {
      WindowEvent w = text_event(Kind::TextPreedit, e.edit.windowID, e.edit.text);
      // SDL counts the cursor in characters; the composition's cursor is a byte offset.
      uint64_t bytes = 0;
      for (int chars = 0; bytes < w.text.size() && chars < e.edit.start; ++chars) {
        ++bytes;
        while (bytes < w.text.size() && (static_cast<unsigned char>(w.text[bytes]) & 0xC0) == 0x80) ++bytes;
      }
      w.cursor = bytes;
      out.push_back(std::move(w));
      return;
    }
    default: return;
  }
}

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
