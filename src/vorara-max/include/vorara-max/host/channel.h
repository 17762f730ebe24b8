// Channel: an unbounded queue between threads with blocking and timed receive; it reads as
// disconnected once its last sender is gone and the queue is empty.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vorara_max {

enum class ReceiveStatus { Message, TimedOut, Disconnected };

namespace channel_detail {

template <class T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  size_t senders = 0;
  bool receiver_alive = true;
  bool receiver_waiting = false;  // a send only wakes a receiver that sleeps
  std::atomic<size_t> queued{0};  // queue.size() and the sender count, for the receiver's spin
};

}  // namespace channel_detail

template <class T>
class ChannelReceiver;

// The sending end; copies count as further senders.
template <class T>
class ChannelSender {
 public:
  ChannelSender() = default;
  explicit ChannelSender(std::shared_ptr<channel_detail::State<T>> s) : s_(std::move(s)) { attach(); }
  ChannelSender(const ChannelSender& o) : s_(o.s_) { attach(); }
  ChannelSender(ChannelSender&& o) noexcept : s_(std::move(o.s_)) {}
  ChannelSender& operator=(ChannelSender o) noexcept {
    std::swap(s_, o.s_);
    return *this;
  }
  ~ChannelSender() { reset(); }

  // False when the receiving end is gone; the value is then dropped.
  bool send(T value) {
    if (!s_) return false;
    bool wake;
    {
      std::lock_guard lock(s_->mutex);
      if (!s_->receiver_alive) return false;
      s_->queue.push_back(std::move(value));
      s_->queued.fetch_add(1, std::memory_order_release);
      wake = s_->receiver_waiting;
    }
    if (wake) s_->ready.notify_one();
    return true;
  }

  // How many sent values the receiver has yet to take.
  size_t queued() const { return s_ ? s_->queued.load(std::memory_order_relaxed) : 0; }

  // Gives up this sender; the last one to go disconnects the channel.
  void reset() {
    if (!s_) return;
    bool last;
    {
      std::lock_guard lock(s_->mutex);
      last = --s_->senders == 0;
    }
    if (last) s_->ready.notify_all();
    s_.reset();
  }

 private:
  void attach() {
    if (!s_) return;
    std::lock_guard lock(s_->mutex);
    ++s_->senders;
  }
  std::shared_ptr<channel_detail::State<T>> s_;
};

// The one receiving end.
template <class T>
class ChannelReceiver {
 public:
  using Clock = std::chrono::steady_clock;

  ChannelReceiver() = default;
  explicit ChannelReceiver(std::shared_ptr<channel_detail::State<T>> s) : s_(std::move(s)) {}
  ChannelReceiver(ChannelReceiver&&) noexcept = default;
  ChannelReceiver& operator=(ChannelReceiver&& o) noexcept {
    close();
    s_ = std::move(o.s_);
    return *this;
  }
  ~ChannelReceiver() { close(); }

  // Blocks until a value arrives or the channel disconnects.
  ReceiveStatus receive(T& out) { return receive_until(std::nullopt, out); }

  // As `receive`, but gives TimedOut once `deadline` has passed with nothing queued.
  ReceiveStatus receive_until(std::optional<Clock::time_point> deadline, T& out) {
    if (!s_) return ReceiveStatus::Disconnected;
    // A value often follows within microseconds (a reply, the next line of a burst): look for
    // it briefly before paying for a sleep and a wake-up.
    if (s_->queued.load(std::memory_order_acquire) == 0) spin_for_value(deadline);
    std::unique_lock lock(s_->mutex);
    auto has_news = [&] { return !s_->queue.empty() || s_->senders == 0; };
    if (!has_news()) {
      s_->receiver_waiting = true;
      bool woke = true;
      if (deadline) {
        woke = s_->ready.wait_until(lock, *deadline, has_news);
      } else {
        s_->ready.wait(lock, has_news);
      }
      s_->receiver_waiting = false;
      if (!woke) return ReceiveStatus::TimedOut;
    }
    if (s_->queue.empty()) return ReceiveStatus::Disconnected;
    out = std::move(s_->queue.front());
    s_->queue.pop_front();
    s_->queued.fetch_sub(1, std::memory_order_relaxed);
    return ReceiveStatus::Message;
  }

  // Drops the receiving end: later sends fail and queued values are released.
  void close() {
    if (!s_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(s_->mutex);
      s_->receiver_alive = false;
      dropped.swap(s_->queue);
    }
    s_.reset();
  }

 private:
  static constexpr auto kSpinTime = std::chrono::microseconds(20);

  void spin_for_value(std::optional<Clock::time_point> deadline) {
    auto until = Clock::now() + kSpinTime;
    if (deadline && *deadline < until) until = *deadline;
    for (;;) {
      for (int i = 0; i < 32; ++i) {
        if (s_->queued.load(std::memory_order_acquire) != 0) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      }
      if (Clock::now() >= until) return;
    }
  }
  std::shared_ptr<channel_detail::State<T>> s_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace vorara_max
