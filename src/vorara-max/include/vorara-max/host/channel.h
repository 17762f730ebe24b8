// Channel: an unbounded queue between threads with blocking and timed receive; it reads as
// disconnected once its last sender is gone and the queue is empty.
#pragma once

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
    {
      std::lock_guard lock(s_->mutex);
      if (!s_->receiver_alive) return false;
      s_->queue.push_back(std::move(value));
    }
    s_->ready.notify_one();
    return true;
  }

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
    std::unique_lock lock(s_->mutex);
    auto has_news = [&] { return !s_->queue.empty() || s_->senders == 0; };
    if (deadline) {
      if (!s_->ready.wait_until(lock, *deadline, has_news)) return ReceiveStatus::TimedOut;
    } else {
      s_->ready.wait(lock, has_news);
    }
    if (s_->queue.empty()) return ReceiveStatus::Disconnected;
    out = std::move(s_->queue.front());
    s_->queue.pop_front();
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
  std::shared_ptr<channel_detail::State<T>> s_;
};

template <class T>
std::pair<ChannelSender<T>, ChannelReceiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {ChannelSender<T>(state), ChannelReceiver<T>(state)};
}

}  // namespace vorara_max
