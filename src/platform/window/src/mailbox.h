// A window's queue of messages from other threads, and the process's list of findable windows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "platform-window/window.h"

namespace platform_window {

class Mailbox {
 public:
  bool post(Message message);
  // Waits up to `timeout` for one message; none on timeout.
  std::optional<Message> take(std::chrono::milliseconds timeout);
  // Refuses all later messages and drops the queued ones.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Message> queue_;
  bool closed_ = false;
};

void register_window(const std::string& class_name, const std::shared_ptr<Mailbox>& mailbox);
void unregister_window(const std::string& class_name, const std::shared_ptr<Mailbox>& mailbox);

}  // namespace platform_window
