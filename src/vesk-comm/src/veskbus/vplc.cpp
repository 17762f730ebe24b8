// "veskbus.plc": the product's own PLC, one Modbus-style request per tag, over TCP with a
// Modbus TCP header or over a serial line as RTU frames with their CRC.
#include <algorithm>

#include "bus_socket.h"
#include "drivers.h"
#include "vesk-comm/convert.h"
#include "vesk-comm/modbus/protocol.h"
#include "vesk-pal/text.h"

namespace vesk_comm {

using vesk_pal::cat;

BusResult<VplcAddress> parse_vplc_address(std::string_view text) {
  const std::string a = vesk_pal::ascii_upper(vesk_pal::trim_unicode(text));
  static constexpr std::pair<std::string_view, uint16_t> kSystem[] = {
      {"SYS.VERSION", 4000}, {"SYS.STATE", 4001}, {"SYS.ERROR", 4002},
      {"SYS.UPTIME", 4003},  {"SYS.SCAN_US", 4004}};
  for (const auto& [name, number] : kSystem)
    if (a == name) return VplcAddress{number, VplcArea::HoldingRegister, true};
  struct Prefix {
    std::string_view text;
    VplcArea area;
    bool read_only;
  };
  static constexpr Prefix kPrefixes[] = {{"AI", VplcArea::InputRegister, true},
                                         {"X", VplcArea::DiscreteInput, true},
                                         {"Y", VplcArea::Coil, false},
                                         {"D", VplcArea::HoldingRegister, false}};
  for (const Prefix& p : kPrefixes) {
    if (!a.starts_with(p.text)) continue;
    const auto number = parse_decimal(std::string_view(a).substr(p.text.size()), 65535);
    if (!number) return bus_fail(BusErrorKind::Address, cat("VPLC ", p.text, " 地址无效：", text));
    return VplcAddress{static_cast<uint16_t>(*number), p.area, p.read_only};
  }
  return bus_fail(BusErrorKind::Address, cat("不支持的 VPLC 地址：", text, "（支持 X/Y/AI/D/SYS.*）"));
}

VplcSettings vplc_settings(const Json& s) {
  VplcSettings v;
  const std::string transport = vesk_pal::ascii_lower(setting_str_nonempty(s, "transport", "tcp"));
  v.serial = transport == "rtu" || transport == "serial" || transport == "rs485";
  v.unit_id = static_cast<uint8_t>(setting_u64(s, "slave_id", 1));
  if (v.serial) {
    v.serial_port = setting_str_nonempty(s, "serial_port", "");
    v.baud_rate = static_cast<uint32_t>(std::clamp<uint64_t>(setting_u64(s, "baud_rate", 115200), 1200, 921600));
    v.parity = setting_str_nonempty(s, "parity", "none");
    v.data_bits = std::clamp<uint8_t>(static_cast<uint8_t>(setting_u64(s, "data_bits", 8)), 5, 8);
    const uint8_t stop = static_cast<uint8_t>(setting_u64(s, "stop_bits", 1));
    v.stop_bits = stop >= 2 ? 2 : 1;
    v.rs485 = transport == "rs485" || setting_bool(s, "rs485", true);
  } else {
    v.host = setting_str_nonempty(s, "host", "127.0.0.1");
    v.port = static_cast<uint16_t>(setting_u64(s, "port", 502));
  }
  return v;
}

namespace {

constexpr auto kRtuMinWait = std::chrono::milliseconds(50);

uint8_t read_function(VplcArea area) {
  switch (area) {
    case VplcArea::DiscreteInput: return 0x02;
    case VplcArea::Coil: return 0x01;
    case VplcArea::InputRegister: return 0x04;
    default: return 0x03;
  }
}

Bytes pdu_of(uint8_t function, uint16_t number, uint16_t value) {
  Bytes pdu{function};
  put_be16(pdu, number);
  put_be16(pdu, value);
  return pdu;
}

// The write PDU of a value, or the refusal of a value the area cannot hold.
BusResult<Bytes> write_pdu(const VplcAddress& a, const Json& v) {
  if (a.area == VplcArea::Coil) {
    std::optional<bool> on;
    if (v.is_boolean()) on = v.get<bool>();
    if (v.is_number()) on = v.get<double>() != 0.0;
    if (!on)
      return bus_fail(BusErrorKind::Config, cat("VPLC 线圈只能写 True/False 或 0/1：", compact_json(v)));
    return pdu_of(0x05, a.number, *on ? 0xFF00 : 0x0000);
  }
  std::optional<uint16_t> word;
  if (v.is_number_unsigned() && v.get<uint64_t>() <= 65535) word = static_cast<uint16_t>(v.get<uint64_t>());
  if (v.is_number_integer() && !v.is_number_unsigned() && v.get<int64_t>() >= 0 &&
      v.get<int64_t>() <= 65535)
    word = static_cast<uint16_t>(v.get<int64_t>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (d >= 0 && d <= 65535 && d == std::trunc(d)) word = static_cast<uint16_t>(d);
  }
  if (!word)
    return bus_fail(BusErrorKind::Config, cat("VPLC 寄存器只能写 0..65535 的整数：", compact_json(v)));
  return pdu_of(0x06, a.number, *word);
}

class VplcDriver final : public PlcDriver {
 public:
  explicit VplcDriver(const Json& s) : cfg_(vplc_settings(s)) {}

  std::string_view name() const override { return "veskbus.plc"; }

  BusResult<void> parse_address(std::string_view address, std::string_view) override {
    VESK_TRY(parse_vplc_address(address));
    return {};
  }

  BusResult<void> connect(BusDuration limit) override {
    disconnect();
    if (!cfg_.serial) {
      const std::string text = cat(cfg_.host, ":", cfg_.port);
      const auto address = parse_socket_literal(text);
      if (!address) return bus_fail(BusErrorKind::Config, cat("VPLC 地址无效：", text));
      return socket_.open(*address, limit);
    }
    const std::string_view port = vesk_pal::trim_unicode(cfg_.serial_port);
    if (port.empty()) return bus_fail(BusErrorKind::Config, "VPLC RTU 未配置串口名");
    const auto ms = std::clamp<int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(limit).count(), 50, 60000);
    auto line = platform_serial::open_serial_port(port, cfg_.baud_rate, cfg_.parity, cfg_.data_bits, cfg_.stop_bits,
                                                  static_cast<uint32_t>(ms));
    if (!line) return bus_fail(BusErrorKind::Io, std::move(line.error()));
    line_ = std::make_unique<platform_serial::SerialLine>(std::move(*line));
    return {};
  }

  void disconnect() override {
    socket_.close();
    line_.reset();
  }

  bool is_connected() const override { return socket_.is_open() || line_ != nullptr; }

  BusResult<std::vector<TagReadResult>> read(std::span<const BusTagRead> tags,
                                             BusDuration limit) override {
    return read_each_tag(
        tags,
        [&](const BusTagRead& tag) -> StepResult<Json> {
          auto address = parse_vplc_address(tag.address);
          if (!address) return own<Json>(vesk_pal::fail(std::move(address).error()));
          const Bytes reply = VESK_TRY(transact(pdu_of(read_function(address->area), address->number, 1), limit));
          return own(decode(*address, reply));
        },
        [&] { disconnect(); });
  }

  BusResult<std::vector<WriteOutcome>> write(std::span<const WriteRequest> requests,
                                             BusDuration limit) override {
    return write_each_request(
        requests,
        [&](const WriteRequest& r) -> StepResult<void> {
          auto address = parse_vplc_address(r.address);
          if (!address) return own<void>(vesk_pal::fail(std::move(address).error()));
          if (address->read_only)
            return own<void>(bus_fail(BusErrorKind::PermissionDenied, cat("VPLC 地址 ", r.address, " 为只读区域")));
          auto pdu = write_pdu(*address, r.value);
          if (!pdu) return own<void>(vesk_pal::fail(std::move(pdu).error()));
          VESK_TRY(transact(*pdu, limit));
          return own<void>({});
        },
        [&] { disconnect(); });
  }

  void set_trace(std::shared_ptr<TraceRing> trace) override { trace_ = std::move(trace); }

  BusResult<Bytes> request_frame(std::string_view op, std::string_view address, std::string_view,
                                 const Json& value) override {
    if (op == "connect") return bus_fail(BusErrorKind::Unsupported, "VPLC 连接时不发送请求帧");
    const VplcAddress a = VESK_TRY(parse_vplc_address(address));
    Bytes pdu;
    if (op == "read") {
      pdu = pdu_of(read_function(a.area), a.number, 1);
    } else if (op == "write") {
      if (a.read_only)
        return bus_fail(BusErrorKind::PermissionDenied, cat("VPLC 地址 ", address, " 为只读区域"));
      pdu = VESK_TRY(write_pdu(a, value));
    } else {
      return bus_fail(BusErrorKind::Unsupported, cat("没有操作 ", op));
    }
    return cfg_.serial ? rtu_frame(pdu) : tcp_frame(pdu);
  }

 private:
  Bytes tcp_frame(std::span<const uint8_t> pdu) {
    transaction_id_ = transaction_id_ == 65535 ? 1 : transaction_id_ + 1;
    Bytes frame;
    put_be16(frame, transaction_id_);
    put_be16(frame, 0);
    put_be16(frame, static_cast<uint16_t>(pdu.size() + 1));
    frame.push_back(cfg_.unit_id);
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    return frame;
  }

  // GCC 12 at -O3 takes the one-byte frame's old size for the bounds of the inlined insert and
  // push_back and sees copies out of bounds (a false positive of its middle end); the vector
  // grows before each copy.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
  Bytes rtu_frame(std::span<const uint8_t> pdu) const {
    Bytes frame{cfg_.unit_id};
    frame.insert(frame.end(), pdu.begin(), pdu.end());
    const uint16_t crc = modbus_crc16(frame);
    put_le16(frame, crc);
    return frame;
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

  BusResult<Bytes> transact(std::span<const uint8_t> pdu, BusDuration limit) {
    Bytes reply = VESK_TRY(cfg_.serial ? transact_rtu(pdu, limit) : transact_tcp(pdu, limit));
    VESK_TRY(check_answer(pdu, reply));
    return reply;
  }

  // The answer must be the one to this request: the same function, a read's byte count for
  // its one point and nothing after it, a write's echo of its address and value.
  static BusResult<void> check_answer(std::span<const uint8_t> pdu, const Bytes& reply) {
    if (reply.empty() || reply[0] != pdu[0])
      return bus_fail(BusErrorKind::Protocol,
                      cat("VPLC Modbus 功能码不符（期望 ", hex_text(pdu[0], 2), "，收到 ",
                          hex_text(reply.empty() ? 0 : reply[0], 2), "）"));
    if (pdu[0] >= 1 && pdu[0] <= 4) {
      const size_t need = pdu[0] <= 2 ? 1 : 2;
      if (reply.size() != 2 + need || reply[1] != need)
        return bus_fail(BusErrorKind::Protocol, cat("VPLC Modbus 响应字节数不符（期望 ", need, "）"));
    } else if (reply.size() != pdu.size() || !std::equal(reply.begin(), reply.end(), pdu.begin())) {
      return bus_fail(BusErrorKind::Protocol, "VPLC Modbus 写入响应与请求不符");
    }
    return {};
  }

  BusResult<Bytes> transact_tcp(std::span<const uint8_t> pdu, BusDuration limit) {
    if (!socket_.is_open()) return bus_fail(BusErrorKind::NotConnected, "VPLC 尚未连接");
    const Bytes frame = tcp_frame(pdu);
    trace_ring_push(trace_.get(), false, frame);
    VESK_TRY(socket_.write_all(frame, limit));
    const auto deadline = BusClock::now() + limit;
    uint8_t head[7];
    VESK_TRY(socket_.read_exact(head, deadline));
    const uint16_t id = be16(head), length = be16(head + 4);
    if (id != transaction_id_ || length < 2 || length > 260)
      return bus_fail(BusErrorKind::Protocol, cat("VPLC Modbus 事务号/长度异常 tx=", id, " len=", length));
    if (be16(head + 2) != 0 || head[6] != cfg_.unit_id)
      return bus_fail(BusErrorKind::Protocol, cat("VPLC Modbus 协议号/站号不符 protocol=", be16(head + 2),
                                                  " unit=", unsigned{head[6]}));
    Bytes reply(head, head + 7);
    reply.resize(7 + length - 1);
    VESK_TRY(socket_.read_exact(std::span(reply).subspan(7), deadline));
    trace_ring_push(trace_.get(), true, reply);
    reply.erase(reply.begin(), reply.begin() + 7);
    if (reply[0] & 0x80)
      return bus_fail(BusErrorKind::Protocol,
                      cat("VPLC Modbus 异常码 ", hex_text(reply.size() > 1 ? reply[1] : 0, 2)));
    return reply;
  }

  BusResult<Bytes> transact_rtu(std::span<const uint8_t> pdu, BusDuration limit) {
    if (!line_) return bus_fail(BusErrorKind::NotConnected, "VPLC RTU 串口尚未打开");
    platform_serial::serial_line_purge(*line_);
    const Bytes frame = rtu_frame(pdu);
    trace_ring_push(trace_.get(), false, frame);
    if (auto w = rtu_write_all(*line_, frame); !w) return bus_fail(BusErrorKind::Io, std::move(w.error()));
    const auto deadline = BusClock::now() + std::max<BusDuration>(limit, kRtuMinWait);
    Bytes reply(2);
    VESK_TRY(vplc_rtu_read_exact(reply, 0, deadline));
    const uint8_t f = reply[1];
    if (f & 0x80) {
      reply.resize(5);
      VESK_TRY(vplc_rtu_read_exact(reply, 2, deadline));
    } else if (f >= 1 && f <= 4) {
      reply.resize(3);
      VESK_TRY(vplc_rtu_read_exact(reply, 2, deadline));
      reply.resize(3 + size_t{reply[2]} + 2);
      VESK_TRY(vplc_rtu_read_exact(reply, 3, deadline));
    } else if (f == 5 || f == 6 || f == 15 || f == 16) {
      reply.resize(8);
      VESK_TRY(vplc_rtu_read_exact(reply, 2, deadline));
    } else {
      return bus_fail(BusErrorKind::Protocol, cat("VPLC RTU 未知功能码 ", hex_text(f, 2)));
    }
    trace_ring_push(trace_.get(), true, reply);
    const size_t n = reply.size();
    if (n < 5 || le16(&reply[n - 2]) != modbus_crc16(std::span(reply).first(n - 2)))
      return bus_fail(BusErrorKind::Protocol, "VPLC RTU CRC 校验失败");
    if (reply[0] != cfg_.unit_id)
      return bus_fail(BusErrorKind::Protocol,
                      cat("VPLC RTU 站号不匹配（期望 ", unsigned{cfg_.unit_id}, "，收到 ", unsigned{reply[0]}, "）"));
    Bytes out(reply.begin() + 1, reply.end() - 2);
    if (out[0] & 0x80)
      return bus_fail(BusErrorKind::Protocol,
                      cat("VPLC RTU 异常码 ", hex_text(out.size() > 1 ? out[1] : 0, 2)));
    return out;
  }

  // Fills `buffer` from `from` on before `deadline`; a read of nothing simply waits again.
  BusResult<void> vplc_rtu_read_exact(Bytes& buffer, size_t from, BusClock::time_point deadline) {
    while (from < buffer.size()) {
      const auto now = BusClock::now();
      if (now >= deadline) return bus_fail(BusErrorKind::Timeout, "VPLC RTU 响应超时");
      auto got = platform_serial::serial_line_read(*line_, std::span(buffer).subspan(from), deadline - now);
      if (!got) return bus_fail(BusErrorKind::Io, std::move(got.error()));
      from += *got;
    }
    return {};
  }

  static BusResult<Json> decode(const VplcAddress& a, const Bytes& pdu) {
    if (a.area == VplcArea::DiscreteInput || a.area == VplcArea::Coil)
      return Json(pdu.size() >= 3 && (pdu[2] & 1));
    if (pdu.size() < 4) return bus_fail(BusErrorKind::Protocol, "VPLC 寄存器响应长度不足");
    return Json(be16(&pdu[2]));
  }

  const VplcSettings cfg_;
  uint16_t transaction_id_ = 1;
  BusSocket socket_;
  std::unique_ptr<platform_serial::SerialLine> line_;
  std::shared_ptr<TraceRing> trace_;
};

}  // namespace

std::unique_ptr<PlcDriver> make_vplc_driver(const Json& settings) {
  return std::make_unique<VplcDriver>(settings);
}

}  // namespace vesk_comm
