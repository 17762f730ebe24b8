// The host end of a board link: frames with a CRC-16 over a byte transport, a reader that
// resynchronises on damage, the reply and event queues, and the command/answer exchange.
//
// Frame: "VP", kind, payload length u16 LE (at most 256), payload, CRC-16/CCITT-FALSE u16 LE
// over kind, length and payload. Answers to command k arrive as kind 0x80 | k; 0xC1 and 0xC4
// carry texts, 0xC2 a pause and 0xC3 a fault of the device program.
//
// A board is outside input: a frame that is damaged, oversized or of an unknown kind is dropped
// and the next good frame is delivered; the queues keep only the newest entries when nobody
// takes them, so a board cannot make the host hold unbounded memory.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara/debug/fault.h"

namespace vorara::debug {

inline constexpr size_t kMaxFramePayload = 256;
inline constexpr size_t kFrameOverhead = 7;
inline constexpr size_t kLinkReadSize = 512;
inline constexpr size_t kMaxQueuedReplies = 64;
inline constexpr size_t kMaxQueuedEvents = 4096;

// A byte stream to a board: writes all bytes or fails; reads what arrives within the timeout
// (0 when nothing did). Dropping it closes the stream.
class BoardTransport {
 public:
  virtual ~BoardTransport() = default;
  virtual vesk_pal::Status write(std::span<const uint8_t> bytes) = 0;
  virtual vesk_pal::Result<size_t> read(std::span<uint8_t> buffer, std::chrono::milliseconds timeout) = 0;
};

uint16_t crc16_ccitt_false(std::span<const uint8_t> bytes);
// The frame of `kind` around `payload` (at most 256 bytes; callers never pass more).
std::vector<uint8_t> build_link_frame(uint8_t kind, std::span<const uint8_t> payload);

struct LinkEvent {
  enum class Kind : uint8_t { Print, Paused, Fault, Text };
  Kind kind = Kind::Print;
  std::string text;     // Print, Text (invalid UTF-8 replaced)
  uint8_t reason = 0;   // Paused: 1 breakpoint, 2 step, 3 pause request
  uint16_t func = 0;    // Paused
  uint16_t pc = 0;      // Paused
  FaultInfo fault;      // Fault
};

struct LinkReply {
  uint8_t command = 0;
  std::vector<uint8_t> payload;
};

struct BoardLink {
  std::unique_ptr<BoardTransport> transport;
  std::vector<uint8_t> receive;  // bytes not yet parsed: at most one partial frame
  std::deque<LinkReply> replies;
  std::deque<LinkEvent> events;
  std::chrono::nanoseconds answer_timeout{std::chrono::milliseconds(1500)};
};

// One read of at most 512 bytes within `timeout`, then every complete frame is queued. A
// transport error is returned as its text; a read that brings nothing is success.
vesk_pal::Status poll_link(BoardLink& link, std::chrono::milliseconds timeout);
// Parses bytes as if a read had brought them (the reader of poll_link).
void feed_link(BoardLink& link, std::span<const uint8_t> bytes);
// One board command and its whole answer (status byte first), or the text of a failure of
// the link ("设备没有应答（检查串口、波特率与固件）", a transport error).
vesk_pal::Result<std::vector<uint8_t>> link_exchange(BoardLink& link, uint8_t command,
                                                     std::span<const uint8_t> payload);
// One board command and its answer: the data after a zero status byte, or the text of the
// failure (those of link_exchange, "设备应答为空", a device error code).
vesk_pal::Result<std::vector<uint8_t>> link_transact(BoardLink& link, uint8_t command,
                                                     std::span<const uint8_t> payload);
std::vector<LinkEvent> pop_events(BoardLink& link);

}  // namespace vorara::debug
