// The serial transport of a USB board: the two halves of a serial line with their shared
// cancel flag, set and the line closed when the transport is dropped.
#include "platform-serial/serial.h"
#include "vesk-pal/text.h"
#include "veskvm-sys/transport.h"

namespace veskvm_sys {

namespace {

constexpr uint32_t kBoardReadTimeoutMs = 5;

class SerialTransport final : public BoardTransport {
 public:
  SerialTransport(platform_serial::SerialHalves halves, platform_serial::StopFlag stop)
      : halves_(std::move(halves)), stop_(std::move(stop)) {}
  ~SerialTransport() override {
    stop_->store(true);
    (void)platform_serial::serial_cancel_io(halves_.canceller);
  }

  vesk_pal::Status write(std::span<const uint8_t> bytes) override {
    return platform_serial::serial_write_all(halves_.writer, bytes);
  }
  // The line's own read timeout (5 ms) bounds each read; the link polls again until its
  // deadline.
  vesk_pal::Result<size_t> read(std::span<uint8_t> buffer, std::chrono::milliseconds) override {
    return platform_serial::serial_read(halves_.reader, buffer);
  }

 private:
  platform_serial::SerialHalves halves_;
  platform_serial::StopFlag stop_;
};

}  // namespace

vesk_pal::Result<std::unique_ptr<BoardTransport>> open_serial_transport(std::string_view port, uint32_t baud) {
  auto line = platform_serial::open_serial_port(port, baud, "none", 8, 1, kBoardReadTimeoutMs);
  if (!line) {
    std::string text = line.error();
    vesk_pal::replace_all(text, "ModbusRtu：", "串口：");
    return vesk_pal::fail(std::move(text));
  }
  platform_serial::StopFlag stop = platform_serial::stop_flag_new();
  auto halves = platform_serial::split_serial_line(std::move(*line), stop);
  return std::unique_ptr<BoardTransport>(new SerialTransport(std::move(halves), std::move(stop)));
}

}  // namespace veskvm_sys
