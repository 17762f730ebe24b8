// The transports of a control link: JSON lines on standard input under `--studio`, or one
// authenticated TCP client at a time. Each message becomes a ControlMessage event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "vesk-protocol/studio_auth.h"
#include "vesk-runtime/desktop_body.h"

namespace vesk_runtime {

// Reads control messages from `fd` (standard input) until its end, then posts Quit. A line past
// the length limit is dropped with a log line and reading goes on.
void control_stdin_reader(BodyEventProxy proxy, int fd = 0);

// The socket of the connected client, shared by the link and the send hook.
// Sending never blocks the caller (the main thread): lines go to a bounded outbox that a
// writer thread of the slot empties; a client that lets more than kMaxOutboxBytes pile up is
// dropped with a log line. Each client held gets a number of its own, so that what one client
// asked for is never answered to the next.
class StudioClientSlot {
 public:
  static constexpr size_t kMaxOutboxBytes = size_t{32} << 20;
  StudioClientSlot();
  ~StudioClientSlot();
  StudioClientSlot(const StudioClientSlot&) = delete;
  StudioClientSlot& operator=(const StudioClientSlot&) = delete;
  // Closes a socket still held (once the writer is off it), then holds `socket` (-1: none);
  // lines not yet written to the old client are dropped. Returns the new client's number
  // (counting from 1), or 0 for none.
  uint64_t replace(int socket);
  // Queues one JSON line for the client; false (the message dropped) when there is none, it
  // was just dropped for not reading, or `client` (when not 0) is no longer the one held.
  bool send(const Json& message, uint64_t client = 0);
  bool connected();
  // Whether `client` is held and still reading.
  bool holds(uint64_t client);
  // Waits until every queued line is written (or the client is gone), at most `limit`: the
  // run's last lines, such as its "exited" status, reach the Studio before the process ends.
  void flush(std::chrono::milliseconds limit);

 private:
  void write_loop();
  std::mutex mutex_;
  std::condition_variable changed_;
  int socket_ = -1;
  uint64_t client_ = 0, last_client_ = 0;
  std::deque<std::string> outbox_;
  size_t outbox_bytes_ = 0;
  bool writing_ = false;
  bool dropped_ = false;  // the client was dropped for not reading; its reader has yet to end
  bool stop_ = false;
  std::thread writer_;
};

struct StudioTcpLink {
  int listener = -1;  // bound and listening
  std::string session_token;
  std::string instance_id;
  std::shared_ptr<StudioClientSlot> slot = std::make_shared<StudioClientSlot>();
  std::function<void()> first_client;  // called once, after the first authentication
  BodyEventProxy proxy;
  std::chrono::milliseconds auth_deadline{5000};
  // A client's messages still waiting for the main thread, past which its reader stops reading
  // until the main thread catches up (the client's own sends then wait).
  size_t max_queued_bytes = size_t{4} << 20;
};

// Serves clients one at a time until accepting fails or the main thread is gone; closes the
// listener at its end.
void studio_tcp_link(StudioTcpLink link);

using vesk_protocol::session_token_matches;

}  // namespace vesk_runtime
