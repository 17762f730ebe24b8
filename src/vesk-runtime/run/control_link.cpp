// The control-link transports: standard input under `--studio`, and the authenticated TCP link
// that serves one Studio client at a time.
#include "vesk-runtime/control_link.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform-net/net.h"
#include "vesk-platform/log.h"
#include "vesk-protocol/json_line.h"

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

bool authenticates(const std::optional<Json>& first, const std::string& token) {
  if (!first || !first->is_object()) return false;
  auto kind = first->find("kind");
  auto given = first->find("token");
  if (kind == first->end() || !kind->is_string() || *kind != "auth") return false;
  if (given == first->end() || !given->is_string()) return false;
  return session_token_matches(token, given->get_ref<const std::string&>());
}

}  // namespace

bool session_token_matches(std::string_view expected, std::string_view given) {
  if (expected.empty()) return false;
  unsigned diff = expected.size() == given.size() ? 0u : 1u;
  const size_t n = std::max(expected.size(), given.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char a = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
    const unsigned char b = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= static_cast<unsigned>(a ^ b);
  }
  return diff == 0;
}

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
    if (body_event_proxy_send(proxy, body_event::ControlMessage{vesk_protocol::frame_json_line(line)})) return;
  }
  (void)body_event_proxy_send(proxy, body_event::Quit{});
}

StudioClientSlot::~StudioClientSlot() {
  if (socket_ >= 0) platform_net::close_socket(socket_);
}

void StudioClientSlot::replace(int socket) {
  std::lock_guard lock(mutex_);
  if (socket_ >= 0) platform_net::close_socket(socket_);
  socket_ = socket;
}

bool StudioClientSlot::send(const Json& message) {
  std::lock_guard lock(mutex_);
  return socket_ >= 0 && send_line(socket_, message);
}

bool StudioClientSlot::connected() {
  std::lock_guard lock(mutex_);
  return socket_ >= 0;
}

void studio_tcp_link(StudioTcpLink link) {
  bool signalled = false;
  for (;;) {
    auto accepted = platform_net::accept_from(link.listener);
    if (!accepted) break;
    const int socket = accepted->first;
    auto reader_handle = platform_net::duplicate(socket);
    if (!reader_handle) {
      platform_net::close_socket(socket);
      continue;
    }
    const int fd = *reader_handle;
    vesk_protocol::JsonLineLink reader(fd);
    // One silent client must not hold the link: its first line has a deadline.
    platform_net::set_receive_timeout(fd, static_cast<uint32_t>(link.auth_deadline.count()));
    std::optional<Json> first;
    std::string line;
    if (reader.read_line(line) == vesk_protocol::LineStatus::Line) first = vesk_protocol::frame_json_line(line);
    platform_net::set_receive_timeout(fd, 0);
    if (!authenticates(first, link.session_token)) {
      (void)send_line(socket, auth_reply(false, link.instance_id));
      platform_net::close_socket(fd);
      platform_net::close_socket(socket);
      continue;
    }
    (void)send_line(socket, auth_reply(true, link.instance_id));
    link.slot->replace(socket);
    if (!signalled) {
      signalled = true;
      if (link.first_client) link.first_client();
    }
    bool loop_gone = false;
    for (;;) {
      const auto status = reader.read_line(line);
      // A line past the limit cannot be a message of ours: the connection is ended.
      if (status != vesk_protocol::LineStatus::Line) break;
      if (body_event_proxy_send(link.proxy, body_event::ControlMessage{vesk_protocol::frame_json_line(line)})) {
        loop_gone = true;
        break;
      }
    }
    platform_net::close_socket(fd);
    link.slot->replace(-1);
    if (loop_gone) break;
  }
  platform_net::close_socket(link.listener);
}

}  // namespace vesk_runtime
