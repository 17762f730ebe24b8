// The byte line over a serial line, and bus trace lines.
#include "vesk-comm/serial.h"

#include <cstdio>

namespace vesk_comm {

using Clock = std::chrono::steady_clock;

// The limit goes straight to the platform layer, so a read is bounded by its caller and not by the
// line's own timeout_ms, which paces only writes.
vesk_pal::Result<size_t> ByteLine::read(std::span<uint8_t> buffer, std::chrono::nanoseconds limit) {
  return platform_serial::serial_line_read(line_, buffer, limit);
}

vesk_pal::Status ByteLine::write_all(std::span<const uint8_t> bytes) {
  return rtu_write_all(line_, bytes);
}

void ByteLine::purge() {
  platform_serial::serial_line_purge(line_);
}

// One deadline covers the whole buffer, so partial writes do not extend it: with timeout_ms 50, a
// first write that takes 30 ms leaves about 20 ms for the rest. An empty span succeeds without
// touching the line.
vesk_pal::Status rtu_write_all(const platform_serial::SerialLine& line,
                               std::span<const uint8_t> bytes) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(line.timeout_ms);
  while (!bytes.empty()) {
    const auto now = Clock::now();
    if (now >= deadline) return vesk_pal::fail("SerialPort：发送超时");
    const size_t n = VESK_TRY(platform_serial::serial_line_write(line, bytes, deadline - now));
    // Zero bytes would leave the span as it was, so it ends the write; the clock is read again to
    // tell an expired deadline from a line that took nothing.
    if (n == 0)
      return vesk_pal::fail(Clock::now() >= deadline ? "SerialPort：发送超时"
                                                     : "SerialPort：写串口返回0字节");
    bytes = bytes.subspan(n);
  }
  return {};
}

std::string format_trace_line(const TraceFrame& frame) {
  char head[64];
  // Time and size are padded so that the data lines up; bytes 0x01 0xAB received read "RX (  2B):
  // 01 AB".
  std::snprintf(head, sizeof head,
                "[%7llums] %s (%3zuB): ", static_cast<unsigned long long>(frame.elapsed_ms),
                frame.is_rx ? "RX" : "TX", frame.data.size());
  std::string line(head);
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < frame.data.size(); ++i) {
    if (i) line += ' ';
    line += kHex[frame.data[i] >> 4];
    line += kHex[frame.data[i] & 15];
  }
  return line;
}

void format_trace_lines(std::span<const TraceFrame> frames, std::vector<std::string>& out) {
  for (const TraceFrame& f : frames) out.push_back(format_trace_line(f));
}

}  // namespace vesk_comm
