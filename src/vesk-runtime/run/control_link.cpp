// The control-link transports: standard input under `--studio`, and the authenticated TCP link
// that serves one Studio client at a time. Clients owe their token line within a deadline and a
// small size, read for all of them together, so no unauthenticated client holds the link.
#include "vesk-runtime/control_link.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform-net/net.h"
#include "vesk-platform/log.h"
#include "vesk-protocol/json_line.h"
#include "vesk-protocol/studio_auth.h"

namespace vesk_runtime {

namespace {

bool send_line(int socket, const Json& message) {
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  while (!rest.empty()) {
    auto sent = platform_net::send_some(socket, rest);
    if (!sent || *sent == 0) return false;
    rest = rest.subspan(*sent);
  }
  return true;
}

Json auth_reply(bool ok, const std::string& instance_id) {
  Json j = Json::object();
  j["kind"] = "auth_reply";
  j["ok"] = ok;
  if (ok) {
    j["instance_id"] = instance_id;
    j["pid"] = static_cast<int64_t>(::getpid());
    j["protocol_version"] = 1;
  } else {
    j["error"] = "AUTH_FAILED";
  }
  return j;
}

}  // namespace

void control_stdin_reader(BodyEventProxy proxy, int fd) {
  vesk_protocol::JsonLineLink link(fd);
  std::string line;
  for (;;) {
    const auto status = link.read_line(line);
    if (status == vesk_protocol::LineStatus::End) break;
    if (status == vesk_protocol::LineStatus::TooLong) {
      vesk_platform::log_line("control link: a line longer than 16 MiB on standard input was dropped");
      continue;
    }
    if (body_event_proxy_send(proxy, body_event::ControlMessage{vesk_protocol::frame_json_line(line), 0, nullptr})) return;
  }
  (void)body_event_proxy_send(proxy, body_event::Quit{});
}

StudioClientSlot::StudioClientSlot() : writer_([this] { write_loop(); }) {}

StudioClientSlot::~StudioClientSlot() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    if (socket_ >= 0) (void)::shutdown(socket_, SHUT_RDWR);  // a blocked write returns
  }
  changed_.notify_all();
  writer_.join();
  if (socket_ >= 0) platform_net::close_socket(socket_);
}

uint64_t StudioClientSlot::replace(int socket) {
  std::unique_lock lock(mutex_);
  if (socket_ >= 0) (void)::shutdown(socket_, SHUT_RDWR);
  changed_.wait(lock, [&] { return !writing_; });
  if (socket_ >= 0) platform_net::close_socket(socket_);
  socket_ = socket;
  client_ = socket >= 0 ? ++last_client_ : 0;
  dropped_ = false;
  outbox_.clear();
  outbox_bytes_ = 0;
  return client_;
}

bool StudioClientSlot::send(const Json& message, uint64_t client) {
  {
    std::lock_guard lock(mutex_);
    if (socket_ < 0 || dropped_ || (client != 0 && client != client_)) return false;
  }
  std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  {
    std::lock_guard lock(mutex_);
    // The client may have changed while the line was made.
    if (socket_ < 0 || dropped_ || (client != 0 && client != client_)) return false;
    if (outbox_bytes_ + text.size() > kMaxOutboxBytes) {
      // The client stopped reading: it is dropped, and its reader ends with the connection.
      (void)::shutdown(socket_, SHUT_RDWR);
      dropped_ = true;
      outbox_.clear();
      outbox_bytes_ = 0;
      vesk_platform::log_line("control link: the Studio client stopped reading (over 32 MiB waiting); it was dropped");
      return false;
    }
    outbox_bytes_ += text.size();
    outbox_.push_back(std::move(text));
  }
  changed_.notify_all();
  return true;
}

bool StudioClientSlot::connected() {
  std::lock_guard lock(mutex_);
  return socket_ >= 0;
}

bool StudioClientSlot::holds(uint64_t client) {
  std::lock_guard lock(mutex_);
  return socket_ >= 0 && !dropped_ && client != 0 && client == client_;
}

void StudioClientSlot::flush(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [&] { return socket_ < 0 || dropped_ || (outbox_.empty() && !writing_); });
}

void StudioClientSlot::write_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || (socket_ >= 0 && !outbox_.empty()); });
    if (stop_) return;
    std::string text = std::move(outbox_.front());
    outbox_.pop_front();
    outbox_bytes_ -= text.size();
    const int socket = socket_;
    writing_ = true;
    lock.unlock();
    std::span<const uint8_t> rest(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    bool ok = true;
    while (ok && !rest.empty()) {
      auto sent = platform_net::send_some(socket, rest);
      if (!sent || *sent == 0) ok = false;
      else rest = rest.subspan(*sent);
    }
    lock.lock();
    writing_ = false;
    if (!ok && socket_ == socket) {
      outbox_.clear();
      outbox_bytes_ = 0;
    }
    changed_.notify_all();
  }
}

namespace {

// Clients still owing their first line; one more drops the one waiting longest, so that silent
// connections cannot keep the real Studio out.
constexpr size_t kMaxPendingClients = 16;
constexpr auto kPollSlice = std::chrono::milliseconds(50);
constexpr int kKeepAliveIdleSeconds = 30;

using Clock = std::chrono::steady_clock;

// After each failed attempt the next first line waits a little longer to be judged (reset by a
// success), so that tokens cannot be tried at speed over many connections.
constexpr auto kFailureDelayStep = std::chrono::milliseconds(50);
constexpr auto kMaxFailureDelay = std::chrono::milliseconds(2000);

struct PendingClient {
  int socket = -1;
  Clock::time_point deadline;
  std::string line;
  bool complete = false;  // the line is in; it waits to be judged
};

enum class AuthRead { More, Line, Failed };

// Takes what the client has sent so far without waiting, one byte at a time up to its newline,
// so that nothing after the first line is taken from the socket.
AuthRead read_auth_bytes(PendingClient& c) {
  for (;;) {
    char byte;
    const ssize_t n = ::recv(c.socket, &byte, 1, MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? AuthRead::More : AuthRead::Failed;
    }
    if (n == 0) return AuthRead::Failed;
    switch (vesk_protocol::take_auth_byte(c.line, byte)) {
      case vesk_protocol::AuthLineStep::More:
        break;
      case vesk_protocol::AuthLineStep::Line:
        return AuthRead::Line;
      case vesk_protocol::AuthLineStep::TooLong:
        return AuthRead::Failed;
    }
  }
}

void refuse(int socket, const std::string& instance_id) {
  (void)send_line(socket, auth_reply(false, instance_id));
  platform_net::close_socket(socket);
}

// Whether a client holds the link, and whether the main thread's loop is gone.
struct LinkState {
  std::mutex mutex;
  bool active = false;
  bool loop_gone = false;
};

// Serves one authenticated client until it leaves (or the main loop is gone), then frees the
// link for the next one.
// The served client holds the link until it goes, however long it stays silent (a Studio at a
// breakpoint may say nothing for hours); but a peer that vanished without closing (its machine
// or network gone) is found by the system's keep-alive probes within about a minute, so that it
// does not keep the next client waiting for ever.
void keep_alive(int socket) {
  const int on = 1, idle = kKeepAliveIdleSeconds, interval = 10, probes = 3;
  (void)::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  (void)::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  (void)::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  (void)::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

// What of one client's messages still waits for the main thread, in bytes of their lines.
struct QueuedBytes {
  std::mutex mutex;
  std::condition_variable taken;
  size_t bytes = 0;
};

void serve_client(int socket, bool first, StudioTcpLink link, std::shared_ptr<LinkState> state) {
  bool loop_gone = false;
  keep_alive(socket);
  auto reader_handle = platform_net::duplicate(socket);
  if (reader_handle) {
    const int fd = *reader_handle;
    (void)send_line(socket, auth_reply(true, link.instance_id));
    const uint64_t client = link.slot->replace(socket);
    if (first && link.first_client) link.first_client();
    vesk_protocol::JsonLineLink reader(fd);
    auto queued = std::make_shared<QueuedBytes>();
    std::string line;
    for (;;) {
      // A client that sends faster than the main thread answers waits for it here (its own
      // sends stall once the socket's buffers fill) instead of piling messages up in memory;
      // one whose connection breaks meanwhile (closed with replies unread, or reset) is let go
      // at once, and what it left queued is not run. A client that only ends its sending is
      // still answered.
      bool hung_up = false;
      {
        std::unique_lock lock(queued->mutex);
        while (!hung_up && queued->bytes > link.max_queued_bytes && link.slot->holds(client)) {
          queued->taken.wait_for(lock, std::chrono::milliseconds(100));
          ::pollfd peer{fd, 0, 0};
          hung_up = ::poll(&peer, 1, 0) > 0 && (peer.revents & (POLLHUP | POLLERR)) != 0;
        }
      }
      if (hung_up) break;
      const auto status = reader.read_line(line);
      // A line past the limit cannot be a message of ours: the connection is ended.
      if (status != vesk_protocol::LineStatus::Line) break;
      const size_t size = line.size() + 1;
      {
        std::lock_guard lock(queued->mutex);
        queued->bytes += size;
      }
      std::shared_ptr<const void> hold(nullptr, [queued, size](const void*) {
        {
          std::lock_guard lock(queued->mutex);
          queued->bytes -= size;
        }
        queued->taken.notify_all();
      });
      if (body_event_proxy_send(link.proxy, body_event::ControlMessage{vesk_protocol::frame_json_line(line), client,
                                                                       std::move(hold)})) {
        loop_gone = true;
        break;
      }
    }
    platform_net::close_socket(fd);
    link.slot->replace(-1);
  } else {
    platform_net::close_socket(socket);
  }
  std::lock_guard lock(state->mutex);
  state->active = false;
  if (loop_gone) state->loop_gone = true;
}

}  // namespace

void studio_tcp_link(StudioTcpLink link) {
  auto state = std::make_shared<LinkState>();
  std::vector<PendingClient> pending;
  std::deque<int> authenticated;  // waiting, in order, for the client before them to leave
  bool signalled = false;
  uint32_t failures = 0;
  Clock::time_point judge_after = Clock::now();
  for (;;) {
    {
      std::lock_guard lock(state->mutex);
      if (state->loop_gone) break;
      if (!state->active && !authenticated.empty()) {
        state->active = true;
        const int socket = authenticated.front();
        authenticated.pop_front();
        std::thread(serve_client, socket, !std::exchange(signalled, true), link, state).detach();
      }
    }
    // The listener and every client still owing its first line, each with its own deadline.
    std::vector<::pollfd> fds{{link.listener, POLLIN, 0}};
    for (const PendingClient& c : pending) fds.push_back({c.socket, static_cast<short>(c.complete ? 0 : POLLIN), 0});
    auto wait = kPollSlice;
    const auto now = Clock::now();
    for (const PendingClient& c : pending)
      wait = std::min(wait, std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         (c.complete ? judge_after : c.deadline) - now),
                                     std::chrono::milliseconds(0)));
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && (fds[0].revents & (POLLERR | POLLNVAL))) break;
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      auto accepted = platform_net::accept_from(link.listener);
      if (!accepted) break;
      if (pending.size() >= kMaxPendingClients) {
        refuse(pending.front().socket, link.instance_id);
        pending.erase(pending.begin());
        vesk_platform::log_line("control link: too many clients without a token; the oldest was dropped");
      }
      pending.push_back({accepted->first, Clock::now() + link.auth_deadline, {}});
    }
    const auto later = Clock::now();
    for (size_t i = 0; i < pending.size();) {
      PendingClient& c = pending[i];
      const AuthRead r = c.complete ? AuthRead::Line : read_auth_bytes(c);
      if (r == AuthRead::More && later < c.deadline) {
        ++i;
        continue;
      }
      if (r == AuthRead::Line && later < judge_after) {
        c.complete = true;
        ++i;
        continue;
      }
      if (r == AuthRead::Line && vesk_protocol::auth_line_accepted(c.line, link.session_token)) {
        authenticated.push_back(c.socket);
        failures = 0;
      } else {
        refuse(c.socket, link.instance_id);
        if (r == AuthRead::Line) {
          failures = std::min<uint32_t>(failures + 1, 1000);
          judge_after = Clock::now() + std::min<std::chrono::milliseconds>(kFailureDelayStep * failures, kMaxFailureDelay);
        }
      }
      pending.erase(pending.begin() + static_cast<ptrdiff_t>(i));
    }
  }
  for (const PendingClient& c : pending) platform_net::close_socket(c.socket);
  for (int socket : authenticated) platform_net::close_socket(socket);
  platform_net::close_socket(link.listener);
}

}  // namespace vesk_runtime
