// HostLink: sending through its sink, receiving through its channel, and the queues.
#include "vorara-max/host/host_link.h"

#include "platform-stdio/line_writer.h"
#include "vesk-pal/text.h"

namespace vorara_max {

namespace {

// Moves Json messages between the machine and its host. Sending hands the message to a callback or
// writes it to a file descriptor as one compact line ended by a newline. Receiving waits on the
// inbound channel up to an optional deadline, checks for cancellation before and after the wait,
// and puts debug messages into debug_queue while the caller gets a placeholder event. next_event
// serves event_queue before it waits for new messages.
bool is_kind(const Json& message, std::string_view kind) {
  if (!message.is_object()) return false;
  auto it = message.find("kind");
  return it != message.end() && it->is_string() && it->get_ref<const std::string&>() == kind;
}

Json debug_placeholder() {
  Json event = Json::object();
  event["kind"] = "event";
  event["type"] = "debug";
  return event;
}

// now + limit, or none when that instant cannot be represented.
std::optional<ChannelReceiver<Json>::Clock::time_point> deadline_after(std::chrono::nanoseconds limit) {
  using Clock = ChannelReceiver<Json>::Clock;
  auto now = Clock::now();
  if (limit.count() < 0) return now;
  // Compared by subtraction because now + limit could overflow. None then means waiting without a
  // deadline, the same as giving no limit.
  if (limit > Clock::time_point::max() - now) return std::nullopt;
  return now + std::chrono::duration_cast<Clock::duration>(limit);
}

}  // namespace

namespace {

std::string message_kind(const Json& message) {
  if (!message.is_object()) return "?";
  auto it = message.find("kind");
  return it != message.end() && it->is_string() ? it->get<std::string>() : "?";
}

}  // namespace

// Success does not prove delivery: a callback that returns false marks the link closed, yet the
// call still succeeds. The one error is a line that is too long, and it always begins with
// "RuntimeError: ".
vesk_pal::Result<void, std::string> send_host_message_checked(HostLink& link, Json message) {
  if (auto* callback = std::get_if<HostCallback>(&link.sink)) {
    if (!(*callback)(std::move(message))) link.closed = true;
    return {};
  }
  const auto& writer = std::get<HostWriterSink>(link.sink);
  std::string line;
  append_compact_json(line, message);
  // Added before the size test, so the newline counts towards the limit; a line of exactly the
  // limit is still sent.
  line += '\n';
  // The runtime would cut the line and read the rest of it as output: nothing of it is written.
  if (line.size() > kHostLinkMaxSentLineBytes)
    return vesk_pal::fail(vesk_pal::cat("RuntimeError: 发给运行时的消息（", message_kind(message), "）有 ",
                                        line.size(), " 字节，超过宿主连接的上限 ", kHostLinkMaxSentLineBytes,
                                        " 字节，没有发送"));
  // A runtime that stopped reading is noticed through the input, not here.
  (void)platform_stdio::write_all(writer.fd, line);
  return {};
}

void send_host_message(HostLink& link, Json message) {
  auto sent = send_host_message_checked(link, std::move(message));
  // Cuts off the prefix that the checked send puts on its error. send_stderr comes back into this
  // function, but the error text is short and holds none of the oversized message, so the report
  // does not repeat the failure.
  if (!sent) send_stderr(link, sent.error().substr(std::string_view("RuntimeError: ").size()));
}

ReceivedMessage receive_message(HostLink& link, std::optional<std::chrono::nanoseconds> limit) {
  ReceivedMessage out;
  if (link.cancelled()) {
    link.closed = true;
    return out;
  }
  std::optional<ChannelReceiver<Json>::Clock::time_point> deadline;
  if (limit) deadline = deadline_after(*limit);
  out.status = link.inbound.receive_until(deadline, out.message);
  if (out.status != ReceiveStatus::Message) return out;
  // Cancellation may have come during the wait; the message just received is then discarded and
  // the link closed.
  if (link.cancelled()) {
    link.closed = true;
    return ReceivedMessage{};
  }
  if (is_kind(out.message, "debug")) {
    // The real message waits in debug_queue, while the placeholder has kind "event" and so makes
    // next_event return instead of waiting on.
    link.debug_queue.push_back(std::move(out.message));
    out.message = debug_placeholder();
  }
  return out;
}

// Waits without a time limit. Received messages of other kinds are dropped, and none is returned
// once receiving yields anything but a message.
std::optional<Json> next_event(HostLink& link) {
  if (!link.event_queue.empty()) {
    Json event = std::move(link.event_queue.front());
    link.event_queue.pop_front();
    return event;
  }
  for (;;) {
    ReceivedMessage got = receive_message(link);
    if (got.status != ReceiveStatus::Message) return std::nullopt;
    if (is_kind(got.message, "event")) return std::move(got.message);
  }
}

namespace {

void send_error_stream(HostLink& link, std::string text, bool script_error) {
  // Ends the text with exactly one added newline when it lacks one; empty text becomes a single
  // newline.
  if (text.empty() || text.back() != '\n') text += '\n';
  Json message = Json::object();
  message["kind"] = "output";
  message["stream"] = "stderr";
  message["text"] = std::move(text);
  if (script_error) message["error"] = true;
  send_host_message(link, std::move(message));
}

}  // namespace

void send_stderr(HostLink& link, std::string text) { send_error_stream(link, std::move(text), false); }

void send_script_error(HostLink& link, std::string text) { send_error_stream(link, std::move(text), true); }

}  // namespace vorara_max
