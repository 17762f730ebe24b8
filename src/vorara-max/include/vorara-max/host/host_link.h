// HostLink: the script host's end of the host link — its sink toward the runtime, its inbound
// channel, the queues of messages kept for later, and the link-wide request state.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "vorara-max/host/channel.h"
#include "vorara-max/host/json.h"
#include "vesk-pal/result.h"

namespace vorara_max {

using HostChannelSender = ChannelSender<Json>;
using HostChannelReceiver = ChannelReceiver<Json>;

// Set by the runtime to stop an in-process host; read by the link, the session and the machine.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// In process: hands one message to the runtime; false once the runtime no longer accepts any.
using HostCallback = std::function<bool(Json message)>;

// Child process: the descriptor of the stream toward the runtime (standard output).
struct HostWriterSink {
  int fd = 1;
};

using HostSink = std::variant<HostWriterSink, HostCallback>;

struct HostLink {
  HostLink(HostSink sink, HostChannelReceiver inbound, CancelFlag cancel = nullptr)
      : sink(std::move(sink)), inbound(std::move(inbound)), cancel(std::move(cancel)) {}

  HostSink sink;
  HostChannelReceiver inbound;
  std::deque<Json> event_queue;  // events received while a request waited
  std::deque<Json> debug_queue;  // "debug" messages, in arrival order
  std::optional<Json> ai_call;   // sent as "ai_call" with every request while present
  CancelFlag cancel;
  uint64_t request_counter = 0;
  bool closed = false;

  bool cancelled() const { return cancel && cancel->load(std::memory_order_acquire); }
};

using HostLinkHandle = std::shared_ptr<HostLink>;

struct ReceivedMessage {
  ReceiveStatus status = ReceiveStatus::Disconnected;
  Json message;  // set when status is Message
};

// Sends one message. A refusing callback sets the closed flag; a failing write is ignored. On
// a writer sink, a message whose line would be longer than kHostLinkMaxSentLineBytes is not
// written: the checked form gives the error its sender's script sees ("RuntimeError: …"), the
// plain form sends a short note on the error stream in its place.
void send_host_message(HostLink& link, Json message);
vesk_pal::Result<void, std::string> send_host_message_checked(HostLink& link, Json message);

// One message from the runtime, waiting at most `limit` when given. "debug" messages go to the
// debug queue and come back as the placeholder event {"kind":"event","type":"debug"}. A set
// cancel flag reads as disconnected and sets the closed flag.
ReceivedMessage receive_message(HostLink& link,
                                std::optional<std::chrono::nanoseconds> limit = std::nullopt);

// The oldest kept event, else the next "event" message received (others are dropped); none
// once the link is disconnected.
std::optional<Json> next_event(HostLink& link);


// {"kind":"output","stream":"stderr","text":…}, "\n" appended when missing.
void send_stderr(HostLink& link, std::string text);
// The same for an error of the scripts (an uncaught exception), marked "error": true: the
// runtime also shows it in a message box.
void send_script_error(HostLink& link, std::string text);

}  // namespace vorara_max
