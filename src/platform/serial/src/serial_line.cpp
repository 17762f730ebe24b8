// Opening a port, and the time-limited transfers behind every read and write: poll() on the
// device and the port's cancel event stands in for an overlapped transfer with its wait.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "line_settings.h"
#include "port.h"
#include "vesk-pal/text.h"

namespace platform_serial {
namespace {

using Clock = std::chrono::steady_clock;
using vesk_pal::cat;
using vesk_pal::fail;

// Opens a serial device and moves bytes through it under time limits. The open step locks and
// configures the descriptor and adds a cancel event; the resulting Port is then shared by the line
// or by the halves split from it. Reads and writes of both kinds go through transfer(), which
// reports a time-out and a cancel alike as none. The halves tell the two apart by the stop flag,
// so the flag has to be set before the canceller runs for the cancellation text to appear.
constexpr size_t kWritePiece = 4096;

enum class Direction : uint8_t { Read, Write };

// One transfer: waits up to `allowed` for the device to be ready, then moves what it can.
// None when the time ran out or the port was cancelled first.
vesk_pal::Result<std::optional<size_t>> transfer(Port& port, Direction dir,
                                                 std::span<uint8_t> read_into,
                                                 std::span<const uint8_t> write_from,
                                                 std::chrono::nanoseconds allowed) {
  // Fixed once, so interrupted or repeated waits use up the same allowance instead of starting a
  // new one.
  const auto deadline = Clock::now() + allowed;
  for (;;) {
    // Rounded up: with 0.3 ms left, poll waits 1 ms rather than spinning with a wait of 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd fds[2] = {{port.fd, static_cast<short>(dir == Direction::Read ? POLLIN : POLLOUT), 0},
                     {port.cancel_fd, POLLIN, 0}};
    // poll takes an int, while a uint32_t time-out can reach 4294967295 ms; such a wait is done in
    // several rounds. A limit already used up still polls once with 0, so bytes already queued are
    // found.
    const int wait = left <= 0 ? 0 : left > 2'147'483'647 ? 2'147'483'647 : static_cast<int>(left);
    const int ready = poll(fds, 2, wait);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return fail(cat("SerialPort：等待I/O失败（", os_error_text(errno), "）"));
    }
    // Checked before the device, so a cancel wins even when data is ready too.
    if (fds[1].revents != 0) return std::optional<size_t>{};
    if (ready == 0) {
      // Only a wait that began with no time left ends here; after any other empty wait the loop
      // works out the remainder again.
      if (left <= 0) return std::optional<size_t>{};
      continue;
    }
    const ssize_t n = dir == Direction::Read ? read(port.fd, read_into.data(), read_into.size())
                                             : write(port.fd, write_from.data(), write_from.size());
    if (n > 0) return std::optional<size_t>{static_cast<size_t>(n)};
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (dir == Direction::Read)
      // A hung-up line polls readable and reads 0 bytes for ever: that is a lost line.
      return fail(cat("SerialPort：读串口失败（", os_error_text(n < 0 ? errno : EIO), "）"));
    if (n < 0) return fail(cat("SerialPort：写串口失败（", os_error_text(errno), "）"));
    // A write that took nothing is not a time-out here: serial_write_all makes it an error,
    // serial_line_write returns it as 0.
    return std::optional<size_t>{0};
  }
}

std::string_view trimmed(std::string_view name) {
  return vesk_pal::trim_unicode(name);
}

}  // namespace

// Uses the strerror_r that returns a pointer, which may be a fixed text rather than buf, so the
// pointer is what gets printed. Error 2 gives "No such file or directory (os error 2)".
std::string os_error_text(int error_number) {
  char buf[256] = {};
  const char* text = strerror_r(error_number, buf, sizeof buf);
  return cat(text ? text : "", " (os error ", error_number, ")");
}

StopFlag stop_flag_new() {
  return std::make_shared<std::atomic<bool>>(false);
}

// With TOLVA_COM_DIR unset or empty, " COM3 " becomes "/dev/COM3", while "/dev/ttyUSB0" stays as
// it is.
std::string serial_device_path(std::string_view name) {
  const std::string_view n = trimmed(name);
  if (n.starts_with("/")) return std::string(n);
  const char* dir = std::getenv("TOLVA_COM_DIR");
  return cat(dir && *dir ? dir : "/dev", "/", n);
}

vesk_pal::Result<SerialLine> open_serial_port(std::string_view name, uint32_t baud,
                                              std::string_view parity, uint8_t data_bits,
                                              uint8_t stop_bits, uint32_t timeout_ms) {
  // Owned from the start, so each failure return below closes the descriptor through ~Port.
  auto port = std::make_shared<Port>();
  const std::string path = serial_device_path(name);
  // O_NONBLOCK keeps the open from waiting for a carrier and leaves the waiting to poll; O_NOCTTY
  // keeps the line from becoming the process's controlling terminal.
  port->fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (port->fd < 0) return fail(cat("ModbusRtu：打不开 ", name, "（", os_error_text(errno), "）"));
  // No sharing: the lock keeps out every other opener that asks, TIOCEXCL the others.
  if (flock(port->fd, LOCK_EX | LOCK_NB) != 0) {
    // A lock held elsewhere is reported as a busy device instead of "try again".
    const int e = errno == EWOULDBLOCK ? EBUSY : errno;
    return fail(cat("ModbusRtu：打不开 ", name, "（", os_error_text(e), "）"));
  }
  // A path that is no terminal stops here, before any setting is changed.
  if (const int e = read_line_settings(port->fd))
    return fail(cat("ModbusRtu：读不到 ", name, " 的设置（", os_error_text(e), "）"));
  if (const int e = take_exclusive(port->fd))
    return fail(cat("ModbusRtu：打不开 ", name, "（", os_error_text(e), "）"));
  const std::string p = vesk_pal::ascii_lower(trimmed(parity));
  const Parity mode = p == "even" || p == "e"  ? Parity::Even
                      : p == "odd" || p == "o" ? Parity::Odd
                                               : Parity::None;
  if (apply_line_settings(port->fd, baud, mode, data_bits, stop_bits == 2) != 0)
    return fail(cat("ModbusRtu：", name, " 不接受 ", baud, " 波特、", parity, " 校验、",
                    static_cast<unsigned>(data_bits), " 数据位、", static_cast<unsigned>(stop_bits),
                    " 停止位"));
  assert_modem_lines(port->fd);
  // The counter is never read back, so one write leaves it readable for the rest of the port's
  // life.
  port->cancel_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (port->cancel_fd < 0)
    return fail(cat("SerialPort：创建I/O事件失败（", os_error_text(errno), "）"));
  return SerialLine{std::move(port), timeout_ms};
}

// All three parts hold the same Port, so dropping one half leaves the device open for the others.
SerialHalves split_serial_line(SerialLine line, StopFlag stop) {
  SerialHalves h;
  h.reader = SerialReader{line.port, stop, line.timeout_ms};
  h.writer = SerialWriter{line.port, stop, line.timeout_ms};
  h.canceller = SerialCanceller{std::move(line.port)};
  return h;
}

// Bytes that arrived are returned even if the stop flag was set during the wait; the flag is
// looked at again only when nothing came. A cancel without the flag therefore looks like a
// time-out and gives 0.
vesk_pal::Result<size_t> serial_read(const SerialReader& reader, std::span<uint8_t> buffer) {
  if (buffer.empty()) return size_t{0};
  if (reader.stop->load()) return fail("SerialPort：读取已取消");
  // One transfer takes everything already queued (up to the buffer), so a read never waits
  // for the buffer to fill.
  auto got = VESK_TRY(transfer(*reader.port, Direction::Read, buffer, {},
                               std::chrono::milliseconds(reader.timeout_ms)));
  if (got) return *got;
  if (reader.stop->load()) return fail("SerialPort：读取已取消");
  return size_t{0};
}

// Sends 10000 bytes as 4096, 4096 and 1808 when the device takes each piece whole; after a short
// write the next piece starts where the device stopped. A failure does not say how many bytes had
// already gone out. Empty data succeeds without a look at the stop flag.
vesk_pal::Status serial_write_all(const SerialWriter& writer, std::span<const uint8_t> data) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(writer.timeout_ms);
  size_t done = 0;
  while (done < data.size()) {
    if (writer.stop->load()) return fail("SerialPort：发送已取消");
    const auto now = Clock::now();
    if (now >= deadline) return fail("SerialPort：发送超时");
    const auto piece = data.subspan(done, std::min(kWritePiece, data.size() - done));
    auto got = VESK_TRY(transfer(*writer.port, Direction::Write, {}, piece, deadline - now));
    if (!got) return fail(writer.stop->load() ? "SerialPort：发送已取消" : "SerialPort：发送超时");
    // Without this a device that keeps taking nothing would hold the loop until the deadline.
    if (*got == 0) return fail("SerialPort：写串口返回0字节");
    done += *got;
  }
  return {};
}

vesk_pal::Status serial_cancel_io(const SerialCanceller& canceller) {
  const uint64_t one = 1;
  // A full counter (EAGAIN) is already signalled.
  if (write(canceller.port->cancel_fd, &one, sizeof one) < 0 && errno != EAGAIN)
    return fail(cat("SerialPort：取消待处理I/O失败（", os_error_text(errno), "）"));
  return {};
}

vesk_pal::Result<size_t> serial_line_read(const SerialLine& line, std::span<uint8_t> buffer,
                                          std::chrono::nanoseconds limit) {
  if (buffer.empty()) return size_t{0};
  auto got = VESK_TRY(transfer(*line.port, Direction::Read, buffer, {}, limit));
  return got.value_or(0);
}

// Makes one transfer of at most 4096 bytes, so a caller with more data has to call again with the
// rest.
vesk_pal::Result<size_t> serial_line_write(const SerialLine& line, std::span<const uint8_t> data,
                                           std::chrono::nanoseconds limit) {
  if (data.empty()) return size_t{0};
  auto got = VESK_TRY(transfer(*line.port, Direction::Write, {},
                               data.first(std::min(kWritePiece, data.size())), limit));
  return got.value_or(0);
}

void serial_line_purge(const SerialLine& line) {
  flush_line(line.port->fd);
}

}  // namespace platform_serial
