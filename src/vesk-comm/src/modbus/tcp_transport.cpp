// Modbus TCP: each request is one MBAP-framed write; the reply is read header first, then
// its body, the whole answer within the time-out.
#include <algorithm>
#include <chrono>

#include "socket_io.h"
#include "vesk-comm/modbus/protocol.h"
#include "vesk-comm/net.h"
#include "vesk-pal/text.h"

namespace vesk_comm {
namespace {

namespace net = platform_net;
using Clock = std::chrono::steady_clock;
using vesk_pal::cat;
using vesk_pal::fail;

constexpr uint64_t kMinConnectMs = 50;
// The MBAP length counts the unit byte and the PDU; a PDU is at most 253 bytes, and a few
// devices pad, so anything from a bare function code to 259 bytes of PDU is read.
constexpr uint16_t kMinLength = 2;
constexpr uint16_t kMaxLength = 260;

class ModbusTcpTransport final : public ModbusTransport {
 public:
  ModbusTcpTransport(std::string host, uint16_t port, uint64_t timeout_ms)
      : host_(std::move(host)), port_(port), timeout_ms_(timeout_ms) {}
  ~ModbusTcpTransport() override { close(); }

  ModbusResult<void> connect() override {
    if (host_.empty()) return io("ModbusTcp：host 是空的");
    auto address = resolve_first_address(host_, port_);
    if (!address) return io(std::move(address.error()));
    auto h = net::connect_within(*address,
                                 std::chrono::milliseconds(std::max(timeout_ms_, kMinConnectMs)));
    if (!h)
      return io(cat("ModbusTcp：连接 ", host_, ":", port_, " 失败（", net_error_text(h.error()), "）"));
    (void)net::set_flag(*h, net::Flag::NoDelay, true);
    net::set_io_timeouts(*h, static_cast<uint32_t>(std::min<uint64_t>(timeout_ms_, UINT32_MAX)));
    close();
    socket_ = *h;
    return {};
  }

  void close() override {
    if (socket_ >= 0) net::close_socket(socket_);
    socket_ = -1;
  }

  bool is_connected() const override { return socket_ >= 0; }

  ModbusResult<Bytes> transact(uint8_t unit_id, std::span<const uint8_t> pdu) override {
    if (socket_ < 0) return io("ModbusTcp：没有连接");
    const uint16_t id = ++transaction_id_;
    const size_t length = pdu.size() + 1;
    Bytes frame = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0,
                   static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), unit_id};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    if (auto sent = send_all(socket_, frame); !sent) return socket_error(sent.error());

    // The time-out bounds the whole answer: a peer that trickles it a byte at a time, each
    // byte within the time-out, is no more answering in time than one that stays silent.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms_, kMinConnectMs));
    uint8_t head[7];
    VESK_TRY(read_exact(head, deadline));
    const uint16_t reply_length = static_cast<uint16_t>((head[4] << 8) | head[5]);
    if (reply_length < kMinLength || reply_length > kMaxLength)
      return fail(ModbusError{ModbusErrorKind::Protocol, "ModbusTcp：回答格式不对"});
    Bytes reply(reply_length - 1u);
    VESK_TRY(read_exact(reply, deadline));
    if (static_cast<uint16_t>((head[0] << 8) | head[1]) != id)
      return fail(ModbusError{ModbusErrorKind::Protocol, "ModbusTcp：回答属于另一个请求"});
    // A server echoes the protocol and unit identifiers of the request; an answer with other
    // ones comes from another conversation (a gateway mixing up its units) and is no value.
    if (head[2] != 0 || head[3] != 0)
      return fail(ModbusError{ModbusErrorKind::Protocol, "ModbusTcp：回答的协议标识不是 0"});
    if (head[6] != unit_id)
      return fail(ModbusError{ModbusErrorKind::Protocol,
                              cat("ModbusTcp：回答来自另一个单元号（", static_cast<unsigned>(head[6]), "）")});
    VESK_TRY(check_modbus_reply(pdu, reply));
    return reply;
  }

  // Whatever went wrong, the connection is dropped: an answer that comes late would otherwise
  // be read as the answer to the next request.
  void recover(const ModbusError&) override { close(); }

 private:
  static vesk_pal::Failure<ModbusError> io(std::string text) {
    return fail(ModbusError{ModbusErrorKind::Io, std::move(text)});
  }

  vesk_pal::Failure<ModbusError> socket_error(const net::NetError& e) const {
    if (is_timeout(e)) return timed_out();
    return io(cat("ModbusTcp：", net_error_text(e)));
  }

  vesk_pal::Failure<ModbusError> timed_out() const {
    return fail(ModbusError{ModbusErrorKind::Timeout, cat("ModbusTcp：", timeout_ms_, " ms 内没有回答")});
  }

  ModbusResult<void> read_exact(std::span<uint8_t> into, Clock::time_point deadline) {
    while (!into.empty()) {
      const auto now = Clock::now();
      if (now >= deadline) return timed_out();
      const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
      net::set_receive_timeout(socket_, static_cast<uint32_t>(std::clamp<int64_t>(ms, 1, UINT32_MAX)));
      auto n = net::recv_some(socket_, into);
      if (!n) return socket_error(n.error());
      if (*n == 0) return io("ModbusTcp：对方关闭了连接");
      into = into.subspan(*n);
    }
    return {};
  }

  const std::string host_;
  const uint16_t port_;
  const uint64_t timeout_ms_;
  net::Handle socket_ = -1;
  uint16_t transaction_id_ = 0;
};

}  // namespace

std::unique_ptr<ModbusTransport> make_modbus_tcp_transport(std::string host, uint16_t port,
                                                           uint64_t timeout_ms) {
  return std::make_unique<ModbusTcpTransport>(std::move(host), port, timeout_ms);
}

}  // namespace vesk_comm
