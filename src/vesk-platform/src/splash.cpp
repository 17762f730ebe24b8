// The splash thread: one window, its own message loop, the 15-second timeout and the cross-fade
// into the window that takes over.
#include "vesk-platform/splash.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform-window/window.h"
#include "splash_draw.h"
#include "platform-image/decode.h"
#include "vesk-platform/native.h"

namespace vesk_platform {

namespace {

using platform_window::Message;
using platform_window::Window;
using Clock = std::chrono::steady_clock;

constexpr auto kTimeout = std::chrono::milliseconds(15000);
constexpr auto kFadeTick = std::chrono::milliseconds(16);
// The longest that start_splash holds up its caller while the splash gets ready.
constexpr auto kReadyWait = std::chrono::milliseconds(120);

uint64_t now_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// Sends the one ready message, whichever way the splash ends.
class ReadyOnce {
 public:
  explicit ReadyOnce(std::promise<void> p) : promise_(std::move(p)) {}
  // Covers the early returns of splash::run: the waiter in start_splash wakes at once with a value
  // instead of a broken promise.
  ~ReadyOnce() { send(); }
  void send() {
    // A second set_value on a promise throws, and the destructor calls send() again after the
    // explicit call.
    if (sent_) return;
    sent_ = true;
    promise_.set_value();
  }

 private:
  std::promise<void> promise_;
  bool sent_ = false;
};

// The splash holds only the target's mailbox, not its Window, so a change travels as a closure
// that receives the window. Without a target the change is dropped.
void post_to_target(const std::shared_ptr<platform_window::Mailbox>& target,
                    std::function<void(Window&)> change) {
  if (!target) return;
  Message m;
  m.kind = Message::Kind::Closure;
  m.closure = std::move(change);
  platform_window::post_message(target, std::move(m));
}

// The window that took over becomes fully opaque, loses the layered style if it has it and comes
// to the front.
void finish_target(Window& w) {
  // Full alpha comes first, so the window is already opaque when the layered style goes.
  w.set_layered_alpha(255);
  if (w.extended_style() & platform_window::kStyleLayered) {
    w.set_extended_style(w.extended_style() & ~platform_window::kStyleLayered);
    w.refresh_frame();
  }
  w.bring_to_foreground();
}

// Ends in one of three ways: a Close message, the deadline with no fade begun, or the last step of
// a fade.
void run_loop(Window& window, std::chrono::milliseconds timeout) {
  splash::Fade fade;
  const auto deadline = Clock::now() + timeout;
  auto next_tick = Clock::now();
  for (;;) {
    auto now = Clock::now();
    // Before a fade the loop sleeps until the deadline, during one until the next tick. The cast
    // cuts 15.6 ms to 15, so it can wake a little early; the time checks below then send it round
    // again.
    auto wait = fade.fading() ? next_tick - now : deadline - now;
    auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait);
    if (wait_ms.count() < 0) wait_ms = std::chrono::milliseconds(0);
    if (std::optional<Message> m = window.wait_message(wait_ms)) {
      if (m->kind == Message::Kind::Close) return;
      // Only the first request starts a fade. A later one returns false and leaves the tick
      // schedule alone.
      if (m->kind == Message::Kind::App && fade.request(m->target, now_ms()))
        next_tick = Clock::now() + kFadeTick;  // the timeout no longer applies
    }
    now = Clock::now();
    if (!fade.fading()) {
      if (now >= deadline) return;
      continue;
    }
    if (now < next_tick) continue;
    // Counted from the planned tick, not from now, so small delays do not add up. After a long
    // stall the missed ticks follow without waiting, each with alphas for the current time.
    next_tick += kFadeTick;
    splash::Fade::Step step = fade.step(now_ms());
    window.set_layered_alpha(step.splash_alpha);
    // The closure outlives this pass of the loop, so it takes a copy of the value and no reference
    // to step.
    uint8_t target_alpha = step.target_alpha;
    post_to_target(fade.target(), [target_alpha](Window& w) { w.set_layered_alpha(target_alpha); });
    if (step.done) {
      // Posted after the closure that carries the last alpha, and the loop then ends, which closes
      // the splash as splash::run returns.
      post_to_target(fade.target(), finish_target);
      return;
    }
  }
}

}  // namespace

// The process id keeps the splash windows of several running instances apart. find_splash_window
// looks for this same name.
std::string splash_class_name() { return "TolvaSplash_" + std::to_string(getpid()); }

void run_splash(std::promise<void> ready, std::vector<uint8_t> picture, std::string caption) {
  splash::run(std::move(ready), std::move(picture), std::move(caption), kTimeout);
}

void splash::run(std::promise<void> ready_promise, std::vector<uint8_t> picture,
                 std::string caption, std::chrono::milliseconds timeout) {
  ReadyOnce ready(std::move(ready_promise));
  // Decoding comes before the video session is opened, so an unreadable picture ends the splash
  // before any window work.
  std::optional<platform_image::RgbaImage> image = platform_image::image_decode_rgba(picture);
  if (!image) return;
  // Declared before the window, so it is destroyed after it and the session outlasts the window.
  auto video = platform_window::VideoSession::open();
  if (!video) return;
  auto screen = platform_window::screen_metrics();
  if (!screen) return;
  splash::Geometry g = splash::geometry(screen->width, screen->height, screen->dpi);
  std::vector<uint8_t> card;
  {
    // The order matters: the caption is drawn on the opaque picture, and only then are the rounded
    // corners and the shadow worked out around it.
    std::vector<uint8_t> pic = splash::picture_bitmap(*image, g.picture_w, g.picture_h);
    splash::draw_caption(pic, g.picture_w, g.picture_h, g.scale, caption);
    card = splash::window_bitmap(pic, g);
  }
  // The decoded pixels are no longer needed, and the loop below may run for the whole timeout.
  image.reset();

  platform_window::WindowSpec spec;
  spec.title = "Tolva Studio";
  spec.class_name = splash_class_name();
  spec.x = g.x;
  spec.y = g.y;
  spec.width = g.window_w;
  spec.height = g.window_h;
  spec.decorated = false;
  spec.resizable = false;
  spec.topmost = true;
  spec.tool_window = true;
  // Without per-pixel window alpha here, the rounded card is cut out of the window instead.
  spec.shaped = true;
  auto window = Window::create(spec);
  if (!window) return;
  (*window)->set_extended_style(platform_window::kStyleToolWindow | platform_window::kStyleLayered);
  (*window)->set_layered_alpha(255);
  (*window)->present_bgra(card.data(), g.window_w, g.window_h);
  card = {};
  // Sent only after the card has been presented, so on the successful path start_splash does not
  // wake before that.
  ready.send();
  run_loop(**window, timeout);
}

std::optional<platform_window::WindowThread> start_splash(std::vector<uint8_t> picture,
                                                          std::string caption) {
  const char* no_splash = std::getenv("TOLVA_NO_SPLASH");
  const char* scripted = std::getenv("TOLVA_SCRIPTED_INPUT");
  // Any non-empty TOLVA_NO_SPLASH turns the splash off, even "0", while TOLVA_SCRIPTED_INPUT
  // counts only as exactly "1".
  if ((no_splash && no_splash[0]) || (scripted && std::string_view(scripted) == "1"))
    return std::nullopt;
  if (find_splash_window()) return std::nullopt;
  // std::function needs a copyable body, so the promise travels in a shared_ptr.
  auto ready = std::make_shared<std::promise<void>>();
  // The future has to be taken here, before the thread moves the promise away.
  std::future<void> shown = ready->get_future();
  auto thread = platform_window::WindowThread::start(
      "tolva-splash", [ready, picture = std::move(picture), caption = std::move(caption)]() mutable {
        run_splash(std::move(*ready), std::move(picture), std::move(caption));
      });
  if (!thread) return std::nullopt;
  // The result is ignored on purpose: startup goes on after the wait, whether the splash is up,
  // has given up or is still being prepared.
  shown.wait_for(kReadyWait);
  return std::move(*thread);
}

}  // namespace vesk_platform
