// The pipe threads of a child script host: its input fed from the outbox, its error stream as
// "output" messages, its output stream as messages, and one host-ended event at its end.
#include <unistd.h>

#include <thread>

#include "vesk-protocol/json_line.h"
#include "vesk-runtime/script_host.h"

namespace vesk_runtime {

bool BoundedOutbox::send(Json message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || (capacity_ && queue_.size() >= capacity_)) return false;
    queue_.push_back(std::move(message));
  }
  ready_.notify_one();
  return true;
}

void BoundedOutbox::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::optional<Json> BoundedOutbox::receive() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
  if (queue_.empty()) return std::nullopt;
  Json value = std::move(queue_.front());
  queue_.pop_front();
  return value;
}

void start_host_pipe_threads(int child_stdin, int child_stdout, int child_stderr,
                             std::shared_ptr<BoundedOutbox> outbox, BodyEventProxy proxy) {
  std::thread([fd = child_stdin, outbox, proxy] {
    while (auto message = outbox->receive()) {
      if (!vesk_protocol::write_json_line(fd, *message)) {
        (void)body_event_proxy_send(proxy, body_event::HostEnded{});
        break;
      }
    }
    ::close(fd);
  }).detach();

  std::thread stderr_reader([fd = child_stderr, proxy] {
    vesk_protocol::JsonLineLink link(fd);
    std::string line;
    for (;;) {
      const auto status = link.read_line(line);
      if (status == vesk_protocol::LineStatus::End) break;
      if (status == vesk_protocol::LineStatus::TooLong) continue;
      if (body_event_proxy_send(proxy, body_event::FromHost{vesk_protocol::stderr_output_message(line)})) break;
    }
    ::close(fd);
  });

  std::thread([fd = child_stdout, proxy, stderr_reader = std::move(stderr_reader)]() mutable {
    vesk_protocol::JsonLineLink link(fd);
    bool loop_gone = false;
    while (auto message = link.read_message()) {
      if (body_event_proxy_send(proxy, body_event::FromHost{std::move(*message)})) {
        loop_gone = true;
        break;
      }
    }
    ::close(fd);
    if (loop_gone) {
      stderr_reader.detach();
      return;
    }
    // Every line the child wrote on its error stream reaches the body before its end does.
    stderr_reader.join();
    (void)body_event_proxy_send(proxy, body_event::HostEnded{});
  }).detach();
}

}  // namespace vesk_runtime
