// The transports of a control link: JSON lines on standard input under `--studio`, or one
// authenticated TCP client at a time. Each message becomes a ControlMessage event.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "vesk-runtime/desktop_body.h"

namespace vesk_runtime {

// Reads control messages from `fd` (standard input) until its end, then posts Quit. A line past
// the length limit is dropped with a log line and reading goes on.
void control_stdin_reader(BodyEventProxy proxy, int fd = 0);

// The socket of the connected client, shared by the link and the send hook.
class StudioClientSlot {
 public:
  ~StudioClientSlot();
  // Closes a socket still held, then holds `socket` (-1: none).
  void replace(int socket);
  // Writes one JSON line to the client; false (the message dropped) when there is none.
  bool send(const Json& message);
  bool connected();

 private:
  std::mutex mutex_;
  int socket_ = -1;
};

struct StudioTcpLink {
  int listener = -1;  // bound and listening
  std::string session_token;
  std::string instance_id;
  std::shared_ptr<StudioClientSlot> slot = std::make_shared<StudioClientSlot>();
  std::function<void()> first_client;  // called once, after the first authentication
  BodyEventProxy proxy;
  std::chrono::milliseconds auth_deadline{5000};
};

// Serves clients one at a time until accepting fails or the main thread is gone; closes the
// listener at its end.
void studio_tcp_link(StudioTcpLink link);

// Compares in time that depends only on the lengths; an empty expected token matches nothing.
bool session_token_matches(std::string_view expected, std::string_view given);

}  // namespace vesk_runtime
