// What transports need of a serial line beyond the platform layer: the byte line an RTU
// transport reads and writes, and the trace lines of bus frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform-serial/serial.h"
#include "vesk-comm/comm.h"

namespace vesk_comm {

// An open serial line used as a plain byte line; releasing it closes the port.
class ByteLine {
 public:
  explicit ByteLine(platform_serial::SerialLine line) : line_(std::move(line)) {}
  // What arrived within `limit` (up to the buffer), 0 when nothing did.
  vesk_pal::Result<size_t> read(std::span<uint8_t> buffer, std::chrono::nanoseconds limit);
  vesk_pal::Status write_all(std::span<const uint8_t> bytes);
  // Discards what waits in both directions.
  void purge();

 private:
  platform_serial::SerialLine line_;
};

// All of `bytes` within the line's time-out: "SerialPort：发送超时" when it runs out,
// "SerialPort：写串口返回0字节" when the device takes nothing.
vesk_pal::Status rtu_write_all(const platform_serial::SerialLine& line,
                               std::span<const uint8_t> bytes);

// One bus frame: its first at most 512 bytes, when it passed, and its direction.
struct TraceFrame {
  Bytes data;
  uint64_t elapsed_ms = 0;
  bool is_rx = false;
};

// "[     12ms] TX (  8B): 01 03 …": one line per frame, appended to `out`.
void format_trace_lines(std::span<const TraceFrame> frames, std::vector<std::string>& out);
std::string format_trace_line(const TraceFrame& frame);

}  // namespace vesk_comm
