// The pipe threads of a child script host: its input fed from the outbox, its error stream as
// "output" messages, its output stream as messages, and a host-ended event at its end.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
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

size_t BoundedOutbox::waiting() {
  std::lock_guard lock(mutex_);
  return queue_.size();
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

HostLineReader::Status HostLineReader::read_line(std::string& line) {
  line.clear();
  bool cut = false;
  for (;;) {
    if (begin_ == end_) {
      if (at_end_) break;
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Status::End;
      if (n == 0) {
        at_end_ = true;
        break;
      }
      begin_ = 0;
      end_ = static_cast<size_t>(n);
    }
    const char* start = buffer_ + begin_;
    const size_t available = end_ - begin_;
    const void* nl = std::memchr(start, '\n', available);
    const size_t take = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) + 1 : available;
    if (!cut) {
      const size_t room = limit_ - line.size();
      if (take <= room) {
        line.append(start, take);
      } else {
        line.append(start, room);
        cut = true;
      }
    }
    begin_ += take;
    if (nl) break;
  }
  if (line.empty() && !cut && at_end_ && begin_ == end_) return Status::End;
  if (cut) {
    // The cut may fall inside a character: the line ends at the last whole one.
    size_t lead = line.size();
    while (lead > 0 && (static_cast<unsigned char>(line[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
      const auto first = static_cast<unsigned char>(line[lead - 1]);
      const size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
      if (line.size() - (lead - 1) < length) line.resize(lead - 1);
    }
    if (!cut_logged_) {
      cut_logged_ = true;
      const std::string size = limit_ % (size_t{1} << 20) == 0 ? std::to_string(limit_ >> 20) + " MiB"
                                                               : std::to_string(limit_) + " 字节";
      const std::string note = "宿主输出的一行超过 " + size + "，后面的部分已丢弃";
      std::fprintf(stderr, "%s\n", note.c_str());
      vesk_platform::log_line(note);
    }
  }
  line.resize(vesk_protocol::strip_line_end(line).size());
  if (!vesk_pal::is_valid_utf8(line)) return Status::End;
  return cut ? Status::Cut : Status::Line;
}

void host_stdin_writer(std::shared_ptr<BoundedOutbox> outbox, int fd, BodyEventProxy proxy) {
  while (auto message = outbox->receive()) {
    if (!vesk_protocol::write_json_line(fd, *message)) {
      // Nothing more is read from the outbox: later sends fail from now on.
      outbox->close();
      (void)body_event_proxy_send(proxy, body_event::HostEnded{});
      break;
    }
  }
  outbox->close();
  ::close(fd);  // the child sees its input end
}

void host_stderr_reader(int fd, BodyEventProxy proxy) {
  HostLineReader reader(fd);
  std::string line;
  while (reader.read_line(line) != HostLineReader::Status::End)
    if (body_event_proxy_send(proxy, body_event::FromHost{vesk_protocol::stderr_output_message(line)})) break;
  ::close(fd);
}

void host_stdout_reader(int fd, BodyEventProxy proxy, std::thread stderr_reader) {
  bool loop_gone = false;
  {
    HostLineReader reader(fd);
    std::string line;
    for (HostLineReader::Status status; (status = reader.read_line(line)) != HostLineReader::Status::End;) {
      // The front of a cut message is no message, and its text is nobody's output.
      if (status == HostLineReader::Status::Cut) continue;
      if (body_event_proxy_send(proxy, body_event::FromHost{vesk_protocol::frame_json_line(line)})) {
        loop_gone = true;
        break;
      }
    }
  }
  ::close(fd);
  if (loop_gone) {
    stderr_reader.detach();
    return;
  }
  // Every line the child wrote on its error stream reaches the body before its end does.
  if (stderr_reader.joinable()) stderr_reader.join();
  (void)body_event_proxy_send(proxy, body_event::HostEnded{});
}

void start_host_pipe_threads(int child_stdin, int child_stdout, int child_stderr,
                             std::shared_ptr<BoundedOutbox> outbox, BodyEventProxy proxy) {
  std::thread(host_stdin_writer, std::move(outbox), child_stdin, proxy.clone()).detach();
  std::thread stderr_reader(host_stderr_reader, child_stderr, proxy.clone());
  std::thread(host_stdout_reader, child_stdout, std::move(proxy), std::move(stderr_reader)).detach();
}

}  // namespace vesk_runtime
