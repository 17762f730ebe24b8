// Board link frames: building, the resynchronising reader, routing into the reply and event
// queues, and the command/answer exchange.
#include "vorara/debug/link.h"

#include <algorithm>
#include <cstring>

#include "vesk-pal/text.h"

namespace vorara::debug {

namespace {

using Clock = std::chrono::steady_clock;

// Exchanges checked frames with a board over a byte transport. A frame is the sync pair, a kind, a
// 16-bit length, the payload and a CRC, with both numbers little-endian. poll_link reads bytes
// into feed_link, which keeps unfinished input in link.receive and hands whole frames to route.
// That sorts them into link.replies and link.events. link_exchange writes a command and polls
// until its reply is queued; events that arrive meanwhile wait for pop_events.
constexpr uint8_t kSync0 = 'V';
constexpr uint8_t kSync1 = 'P';
constexpr size_t kHeader = 5;  // sync, kind, length

struct Crc16Table {
  uint16_t v[256];
};
// Builds the table for polynomial 0x1021, high bit first. For i = 1 the value moves from 0x0100 to
// 0x8000 in seven shifts, and the eighth drops the top bit and leaves 0x1021.
constexpr Crc16Table make_crc16() {
  Crc16Table t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint16_t c = static_cast<uint16_t>(i << 8);
    for (int k = 0; k < 8; ++k) c = static_cast<uint16_t>((c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1);
    t.v[i] = c;
  }
  return t;
}
constexpr Crc16Table kCrc16 = make_crc16();

uint16_t crc16(const uint8_t* p, size_t n) {
  uint16_t c = 0xFFFF;
  for (size_t i = 0; i < n; ++i) c = static_cast<uint16_t>((c << 8) ^ kCrc16.v[((c >> 8) ^ p[i]) & 0xFF]);
  return c;
}

template <class T>
void push_bounded(std::deque<T>& queue, T item, size_t limit) {
  // A full queue loses its oldest entry, so memory stays bounded when nobody collects the items
  // and the newest ones survive.
  if (queue.size() >= limit) queue.pop_front();
  queue.push_back(std::move(item));
}

// Kinds 0x80 to 0xBF are replies, and their low six bits name the command: 0x85 answers command 5.
// The kinds listed in the switch become events; others are dropped without an error, as are
// malformed pause and fault payloads.
void route(BoardLink& link, uint8_t kind, const uint8_t* payload, size_t n) {
  if (kind >= 0x80 && kind <= 0xBF) {
    push_bounded(link.replies, LinkReply{static_cast<uint8_t>(kind & 0x3F), std::vector<uint8_t>(payload, payload + n)},
                 kMaxQueuedReplies);
    return;
  }
  LinkEvent e;
  switch (kind) {
    case 0xC1:
    case 0xC4:
      e.kind = kind == 0xC1 ? LinkEvent::Kind::Print : LinkEvent::Kind::Text;
      e.text = vesk_pal::utf8_lossy(std::string_view(reinterpret_cast<const char*>(payload), n));
      break;
    case 0xC2:
      if (n < 5 || payload[0] < 1 || payload[0] > 3) return;
      e.kind = LinkEvent::Kind::Paused;
      e.reason = payload[0];
      e.func = static_cast<uint16_t>(payload[1] | (payload[2] << 8));
      e.pc = static_cast<uint16_t>(payload[3] | (payload[4] << 8));
      break;
    case 0xC3: {
      const auto fault = decode_fault_payload(std::span<const uint8_t>(payload, n));
      if (!fault) return;
      e.kind = LinkEvent::Kind::Fault;
      e.fault = *fault;
      break;
    }
    default:
      return;
  }
  push_bounded(link.events, std::move(e), kMaxQueuedEvents);
}

}  // namespace

uint16_t crc16_ccitt_false(std::span<const uint8_t> bytes) { return crc16(bytes.data(), bytes.size()); }

std::vector<uint8_t> build_link_frame(uint8_t kind, std::span<const uint8_t> payload) {
  // A longer payload is cut to the limit here. link_exchange refuses such a payload beforehand, so
  // its commands are not shortened.
  const size_t n = std::min(payload.size(), kMaxFramePayload);
  std::vector<uint8_t> frame(n + kFrameOverhead);
  frame[0] = kSync0;
  frame[1] = kSync1;
  frame[2] = kind;
  frame[3] = static_cast<uint8_t>(n);
  frame[4] = static_cast<uint8_t>(n >> 8);
  if (n) std::memcpy(frame.data() + kHeader, payload.data(), n);
  // The CRC covers kind, length and payload but not the sync pair. With n = 3 it runs over indexes
  // 2 to 7 and is stored at 8 and 9.
  const uint16_t crc = crc16(frame.data() + 2, n + 3);
  frame[kHeader + n] = static_cast<uint8_t>(crc);
  frame[kHeader + n + 1] = static_cast<uint8_t>(crc >> 8);
  return frame;
}

void feed_link(BoardLink& link, std::span<const uint8_t> bytes) {
  std::vector<uint8_t>& buf = link.receive;
  buf.insert(buf.end(), bytes.begin(), bytes.end());
  // Taken after the insert, which may move the buffer. The pointer and size stay valid through the
  // loop because nothing changes the buffer until the final erase.
  const uint8_t* const data = buf.data();
  const size_t size = buf.size();
  size_t at = 0;  // everything before `at` is consumed
  for (;;) {
    // The next sync pair; without one only a trailing first sync byte is kept, since it may
    // begin the next frame.
    size_t sync = size, keep = size;
    for (size_t from = at; from < size;) {
      const void* v = std::memchr(data + from, kSync0, size - from);
      if (!v) break;
      const size_t pos = static_cast<size_t>(static_cast<const uint8_t*>(v) - data);
      if (pos + 1 == size) {
        keep = pos;
        break;
      }
      if (data[pos + 1] == kSync1) {
        sync = pos;
        break;
      }
      from = pos + 1;
    }
    if (sync == size) {
      at = keep;
      break;
    }
    at = sync;
    // The header, and further down the rest of the frame, may still be on its way. Leaving with
    // `at` on the sync pair keeps these bytes for the next call.
    if (size - at < kHeader) break;
    const size_t length = data[at + 3] | (data[at + 4] << 8);
    // Checked before waiting for the payload; otherwise a chance sync pair with a huge length
    // would hold back the real frames behind it.
    if (length > kMaxFramePayload) {
      at += 2;  // not a frame: look again behind this sync pair
      continue;
    }
    if (size - at < length + kFrameOverhead) break;
    const uint16_t stored = static_cast<uint16_t>(data[at + kHeader + length] | (data[at + kHeader + length + 1] << 8));
    if (crc16(data + at + 2, length + 3) != stored) {
      // Only the sync pair is skipped, not the claimed length, because a real frame may begin
      // inside the bytes this false one covered.
      at += 2;
      continue;
    }
    route(link, data[at + 2], data + at + kHeader, length);
    at += length + kFrameOverhead;
  }
  buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(at));
}

vesk_pal::Status poll_link(BoardLink& link, std::chrono::milliseconds timeout) {
  if (!link.transport) return vesk_pal::fail("board link closed");
  uint8_t buffer[kLinkReadSize];
  const auto n = link.transport->read(std::span<uint8_t>(buffer, sizeof buffer), timeout);
  if (!n) return vesk_pal::fail(n.error());
  // A read of zero bytes still counts as success, so a quiet line is not an error; link_exchange
  // decides when the wait is over.
  if (*n) feed_link(link, std::span<const uint8_t>(buffer, std::min(*n, sizeof buffer)));
  return {};
}

vesk_pal::Result<std::vector<uint8_t>> link_exchange(BoardLink& link, uint8_t command,
                                                     std::span<const uint8_t> payload) {
  if (!link.transport) return vesk_pal::fail("board link closed");
  if (payload.size() > kMaxFramePayload) return vesk_pal::fail("board command too large");
  // Replies left from earlier commands go first, or an old one with the same number would be taken
  // as this answer. Queued events are kept.
  link.replies.clear();
  const std::vector<uint8_t> frame = build_link_frame(command, payload);
  VESK_TRY(link.transport->write(frame));
  const auto deadline = Clock::now() + link.answer_timeout;
  const uint8_t want = command & 0x3F;
  for (;;) {
    // The queue is searched before the deadline is tested, so a reply that came with the last read
    // still counts.
    const auto it = std::find_if(link.replies.begin(), link.replies.end(),
                                 [&](const LinkReply& r) { return r.command == want; });
    if (it != link.replies.end()) {
      std::vector<uint8_t> answer = std::move(it->payload);
      link.replies.erase(it);
      return answer;
    }
    const auto now = Clock::now();
    if (now >= deadline) return vesk_pal::fail("设备没有应答（检查串口、波特率与固件）");
    // Rounded up so that a remainder such as 0.4 ms becomes a 1 ms wait and not zero. One wait
    // lasts at most 50 ms, after which queue and deadline are looked at again.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    VESK_TRY(poll_link(link, std::min(left, std::chrono::milliseconds(50))));
  }
}

// For commands whose answer starts with a status byte: zero is success and is removed, so the
// caller gets only the data behind it. Callers that need the raw status use link_exchange.
vesk_pal::Result<std::vector<uint8_t>> link_transact(BoardLink& link, uint8_t command,
                                                     std::span<const uint8_t> payload) {
  std::vector<uint8_t> answer = VESK_TRY(link_exchange(link, command, payload));
  if (answer.empty()) return vesk_pal::fail("设备应答为空");
  if (answer[0] != 0) return vesk_pal::fail(device_error_text(answer[0]));
  answer.erase(answer.begin());
  return answer;
}

std::vector<LinkEvent> pop_events(BoardLink& link) {
  std::vector<LinkEvent> out(std::make_move_iterator(link.events.begin()),
                             std::make_move_iterator(link.events.end()));
  link.events.clear();
  return out;
}

}  // namespace vorara::debug
