// Modbus RTU: station, PDU and CRC on a serial line (after the 3.5-character silence) or
// through a TCP connection for a port written "tcp://host:port". An answer is read by its
// function code, so a transaction ends as soon as its last byte is in.
#include <algorithm>
#include <charconv>
#include <optional>
#include <thread>
#include <variant>

#include "socket_io.h"
#include "vesk-comm/modbus/protocol.h"
#include "vesk-comm/net.h"
#include "vesk-comm/serial.h"
#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

namespace net = platform_net;
using Clock = std::chrono::steady_clock;
using vesk_pal::cat;
using vesk_pal::fail;

constexpr uint64_t kMinWaitMs = 50;
constexpr auto kRecoverPause = std::chrono::milliseconds(50);
constexpr uint32_t kDrainTimeoutMs = 5;
constexpr std::string_view kTcpPrefix = "tcp://";

vesk_pal::Failure<ModbusError> io(std::string text) {
  return fail(ModbusError{ModbusErrorKind::Io, std::move(text)});
}
vesk_pal::Failure<ModbusError> protocol(std::string text) {
  return fail(ModbusError{ModbusErrorKind::Protocol, std::move(text)});
}

// A decimal port with an optional "+", nothing else.
std::optional<uint16_t> parse_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  uint16_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

class ModbusRtuTransport final : public ModbusTransport {
 public:
  ModbusRtuTransport(std::string port, std::string parity, uint32_t baud_rate, uint8_t data_bits,
               uint8_t stop_bits, uint64_t timeout_ms)
      : port_(std::move(port)),
        parity_(std::move(parity)),
        baud_rate_(baud_rate),
        data_bits_(data_bits),
        stop_bits_(stop_bits),
        timeout_ms_(timeout_ms) {}

  ModbusResult<void> connect() override {
    close();
    const std::string_view port = vesk_pal::trim_unicode(port_);
    if (port.empty()) return io("ModbusRtu：没有串口");
    if (port.starts_with(kTcpPrefix)) {
      const std::string_view rest = port.substr(kTcpPrefix.size());
      const size_t colon = rest.find(':');
      if (colon == std::string_view::npos) return io(cat("ModbusRtu：", port, " 要写成 tcp://主机:端口"));
      const std::string_view host = rest.substr(0, colon), port_text = rest.substr(colon + 1);
      const auto number = parse_port(port_text);
      if (!number) return io(cat("ModbusRtu：端口 ", port_text, " 不对"));
      auto address = resolve_first_address(host, *number);
      if (!address) return io(std::move(address.error()));
      auto h = net::connect_within(*address,
                                   std::chrono::milliseconds(std::max(timeout_ms_, kMinWaitMs)));
      if (!h) return io(cat("ModbusRtu：连接 ", rest, " 失败（", net_error_text(h.error()), "）"));
      (void)net::set_flag(*h, net::Flag::NoDelay, true);
      line_.emplace<std::unique_ptr<OwnedSocket>>(std::make_unique<OwnedSocket>(*h));
      return {};
    }
    auto opened = platform_serial::open_serial_port(
        port, baud_rate_, parity_, data_bits_, stop_bits_,
        static_cast<uint32_t>(std::min<uint64_t>(timeout_ms_, UINT32_MAX)));
    if (!opened) return io(std::move(opened.error()));
    line_.emplace<std::unique_ptr<ByteLine>>(std::make_unique<ByteLine>(std::move(*opened)));
    return {};
  }

  void close() override { line_.emplace<std::monostate>(); }

  bool is_connected() const override { return !std::holds_alternative<std::monostate>(line_); }

  ModbusResult<Bytes> transact(uint8_t unit_id, std::span<const uint8_t> pdu) override {
    Bytes frame;
    frame.reserve(pdu.size() + 3);
    frame.push_back(unit_id);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    const uint16_t crc = modbus_crc16(frame);
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    if (!is_connected()) return io("ModbusRtu：线路没有打开");
    if (auto* serial = std::get_if<std::unique_ptr<ByteLine>>(&line_)) {
      std::this_thread::sleep_for(std::chrono::microseconds(modbus_rtu_silence_us(baud_rate_)));
      if (auto w = (*serial)->write_all(frame); !w) return io(std::move(w.error()));
    } else if (auto* tcp = std::get_if<std::unique_ptr<OwnedSocket>>(&line_)) {
      net::set_send_timeout((*tcp)->handle, 0);
      if (auto w = send_all((*tcp)->handle, frame); !w)
        return io(cat("ModbusRtu：", net_error_text(w.error())));
    }

    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms_, kMinWaitMs));
    Bytes answer(2);
    VESK_TRY(read_exact(answer, 0, deadline));
    const uint8_t code = answer[1];
    if (code & 0x80) {
      answer.resize(5);
      VESK_TRY(read_exact(answer, 2, deadline));
    } else if (code >= 1 && code <= 4) {
      answer.resize(3);
      VESK_TRY(read_exact(answer, 2, deadline));
      answer.resize(3 + size_t{answer[2]} + 2);
      VESK_TRY(read_exact(answer, 3, deadline));
    } else if (code == 5 || code == 6 || code == 15 || code == 16) {
      answer.resize(8);
      VESK_TRY(read_exact(answer, 2, deadline));
    } else {
      return protocol("ModbusRtu：回答的功能码不对");
    }
    const size_t n = answer.size();
    const uint16_t got = static_cast<uint16_t>(answer[n - 2] | (answer[n - 1] << 8));
    if (modbus_crc16(std::span(answer).first(n - 2)) != got) return protocol("ModbusRtu：CRC 不对");
    if (answer[0] != unit_id) return protocol("ModbusRtu：回答来自另一个站号");
    Bytes reply(answer.begin() + 1, answer.end() - 2);
    VESK_TRY(check_modbus_reply(pdu, reply));
    return reply;
  }

  // A time-out or a garbled answer leaves the line open but emptied of what may still come;
  // anything else closes it, so the next transaction opens it afresh.
  void recover(const ModbusError& error) override {
    if (error.kind != ModbusErrorKind::Timeout && error.kind != ModbusErrorKind::Protocol) {
      close();
      return;
    }
    std::this_thread::sleep_for(kRecoverPause);
    if (auto* serial = std::get_if<std::unique_ptr<ByteLine>>(&line_)) {
      (*serial)->purge();
    } else if (auto* tcp = std::get_if<std::unique_ptr<OwnedSocket>>(&line_)) {
      const net::Handle h = (*tcp)->handle;
      net::set_receive_timeout(h, kDrainTimeoutMs);
      uint8_t buf[512];
      for (;;) {
        auto got = net::recv_some(h, buf);
        if (!got || *got == 0) break;
      }
    }
  }

 private:
  // Fills `buffer` from `from` on, before `deadline`.
  ModbusResult<void> read_exact(Bytes& buffer, size_t from, Clock::time_point deadline) {
    while (from < buffer.size()) {
      const auto now = Clock::now();
      if (now >= deadline)
        return fail(ModbusError{ModbusErrorKind::Timeout, cat("ModbusRtu：", timeout_ms_, " ms 内没有回答")});
      const auto left = deadline - now;
      const std::span<uint8_t> missing = std::span(buffer).subspan(from);
      if (auto* serial = std::get_if<std::unique_ptr<ByteLine>>(&line_)) {
        auto got = (*serial)->read(missing, left);
        if (!got) return io(std::move(got.error()));
        from += *got;
      } else if (auto* tcp = std::get_if<std::unique_ptr<OwnedSocket>>(&line_)) {
        const net::Handle h = (*tcp)->handle;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        net::set_receive_timeout(h, static_cast<uint32_t>(std::clamp<int64_t>(ms, 1, UINT32_MAX)));
        auto got = net::recv_some(h, missing);
        if (!got) {
          if (is_timeout(got.error())) continue;
          return io(cat("ModbusRtu：", net_error_text(got.error())));
        }
        if (*got == 0) return io("ModbusRtu：对方关闭了连接");
        from += *got;
      } else {
        return io("ModbusRtu：线路没有打开");
      }
    }
    return {};
  }

  const std::string port_;
  const std::string parity_;
  const uint32_t baud_rate_;
  const uint8_t data_bits_;
  const uint8_t stop_bits_;
  const uint64_t timeout_ms_;
  std::variant<std::monostate, std::unique_ptr<ByteLine>, std::unique_ptr<OwnedSocket>> line_;
};

}  // namespace

std::unique_ptr<ModbusTransport> make_modbus_rtu_transport(std::string port, std::string parity,
                                                           uint32_t baud_rate, uint8_t data_bits,
                                                           uint8_t stop_bits, uint64_t timeout_ms) {
  return std::make_unique<ModbusRtuTransport>(std::move(port), std::move(parity), baud_rate, data_bits,
                                        stop_bits, timeout_ms);
}

}  // namespace vesk_comm
