// Serial lines: a port opened for exclusive use in raw mode, split into a reader and a writer
// half that two threads run at once, and a canceller that ends every pending wait of both.
//
// Port names: a name beginning with "/" is a device path used as it is; any other name
// ("COM3") is the entry of that name in $TOLVA_COM_DIR (default /dev), so COMn names are
// given to adapters and ptys with symbolic links. Failures are Chinese texts; a system error
// inside one reads "strerror text (os error N)".
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace platform_serial {

// The open device and its cancel event, shared by a line and the halves split from it; the
// device closes with the last holder.
struct Port;

// Set by the owner of a connection when it closes it; every later read or write of the halves
// then fails with its cancellation text before touching the device.
using StopFlag = std::shared_ptr<std::atomic<bool>>;
StopFlag stop_flag_new();

struct SerialLine {
  std::shared_ptr<Port> port;
  uint32_t timeout_ms = 0;
};

struct SerialReader {
  std::shared_ptr<Port> port;
  StopFlag stop;
  uint32_t timeout_ms = 0;
};

struct SerialWriter {
  std::shared_ptr<Port> port;
  StopFlag stop;
  uint32_t timeout_ms = 0;
};

// Cancelling is for closing: once it has run, every wait on the port ends at once.
struct SerialCanceller {
  std::shared_ptr<Port> port;
};

struct SerialHalves {
  SerialReader reader;
  SerialWriter writer;
  SerialCanceller canceller;
};

// Opens the port (name trimmed) with the baud, parity ("even"/"e", "odd"/"o", anything else
// none; trimmed, any case), data bits 5 to 8 and stop bits (2, else 1); DTR and RTS asserted,
// no flow control. The texts of failures name the port as the caller gave it and begin with
// "ModbusRtu："; the SerialPort component puts its own name there.
vesk_pal::Result<SerialLine> open_serial_port(std::string_view name, uint32_t baud,
                                              std::string_view parity, uint8_t data_bits,
                                              uint8_t stop_bits, uint32_t timeout_ms);

SerialHalves split_serial_line(SerialLine line, StopFlag stop);

// Waits up to the reader's time-out for the first byte, then returns what has arrived (at
// most the buffer); 0 on a time-out or an empty buffer.
vesk_pal::Result<size_t> serial_read(const SerialReader& reader, std::span<uint8_t> buffer);
// All of `data` in pieces of at most 4096 bytes within one time-out.
vesk_pal::Status serial_write_all(const SerialWriter& writer, std::span<const uint8_t> data);
vesk_pal::Status serial_cancel_io(const SerialCanceller& canceller);

// Whole-line transfers for a transport that keeps the line to itself: what arrived (up to
// the buffer) within `limit`, 0 when nothing did; bytes written within `limit`, 0 when the
// device took none in time.
vesk_pal::Result<size_t> serial_line_read(const SerialLine& line, std::span<uint8_t> buffer,
                                          std::chrono::nanoseconds limit);
vesk_pal::Result<size_t> serial_line_write(const SerialLine& line, std::span<const uint8_t> data,
                                           std::chrono::nanoseconds limit);
// Discards what waits in both directions.
void serial_line_purge(const SerialLine& line);

// The COM names of $TOLVA_COM_DIR ("COM" and digits only) ordered by number, then the
// /dev/ttyUSB* and /dev/ttyACM* devices as paths in byte order.
vesk_pal::Result<std::vector<std::string>> list_serial_ports();

// The device path a port name opens.
std::string serial_device_path(std::string_view name);

// "strerror text (os error N)".
std::string os_error_text(int error_number);

}  // namespace platform_serial
