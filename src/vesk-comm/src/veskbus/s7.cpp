// "veskbus.s7": Siemens S7 over ISO-on-TCP (TPKT around COTP class 0 around S7): a COTP
// connection request and Setup Communication open the link, then one Read Var or Write Var of
// one S7ANY item per tag. Every field is big-endian.
#include <algorithm>

#include "bus_socket.h"
#include "codec.h"
#include "drivers.h"
#include "vesk-comm/convert.h"
#include "vesk-comm/net.h"
#include "vesk-pal/text.h"

namespace vesk_comm {

using vesk_pal::cat;

namespace {

constexpr uint8_t kAreaDb = 0x84, kAreaFlags = 0x83, kAreaInputs = 0x81, kAreaOutputs = 0x82;
constexpr uint8_t kBitAccess = 0x01, kByteAccess = 0x02;

vesk_pal::Failure<BusError> address_error(std::string_view what, std::string_view text) {
  return bus_fail(BusErrorKind::Address, cat(what, text));
}

bool is_eight_byte_type(std::string_view data_type) {
  const BusType t = bus_type_of(data_type);
  return t == BusType::F64 || t == BusType::I64 || t == BusType::U64;
}

// byte.bit with the texts of a bad byte, a bad bit and a bit above 7.
BusResult<S7Address> byte_bit(std::string_view place, std::string_view text) {
  const size_t dot = place.find('.');
  const auto byte = parse_decimal(place.substr(0, dot), UINT32_MAX);
  if (!byte) return address_error("S7 字节偏移无效：", text);
  const auto bit = parse_decimal(place.substr(dot + 1), 255);
  if (!bit) return address_error("S7 位偏移无效：", text);
  if (*bit > 7) return address_error("S7 位偏移须在 0..=7：", text);
  S7Address a;
  a.offset = static_cast<uint32_t>(*byte);
  a.bit = static_cast<uint8_t>(*bit);
  a.count = 1;
  a.transport = kBitAccess;
  return a;
}

BusResult<S7Address> db_member(std::string_view member, std::string_view data_type,
                               uint64_t capacity, std::string_view text) {
  S7Address a;
  a.transport = kByteAccess;
  if (member.starts_with("DBX")) {
    const std::string_view place = member.substr(3);
    if (place.find('.') == std::string_view::npos)
      return address_error("S7 位地址需为 DBn.DBXbyte.bit：", text);
    return byte_bit(place, text);
  }
  if (member.starts_with("DBB")) {
    const auto byte = parse_decimal(member.substr(3), UINT32_MAX);
    if (!byte) return address_error("S7 字节偏移无效：", text);
    a.offset = static_cast<uint32_t>(*byte);
    a.count = 1;
    if (vesk_pal::ascii_iequals(data_type, "string"))
      a.count = static_cast<uint16_t>(std::min<uint64_t>(std::max<uint64_t>(capacity, 1) + 2, 256));
    return a;
  }
  if (member.starts_with("DBW")) {
    const auto byte = parse_decimal(member.substr(3), UINT32_MAX);
    if (!byte) return address_error("S7 字偏移无效：", text);
    a.offset = static_cast<uint32_t>(*byte);
    a.count = 2;
    return a;
  }
  if (member.starts_with("DBD")) {
    const auto byte = parse_decimal(member.substr(3), UINT32_MAX);
    if (!byte) return address_error("S7 双字偏移无效：", text);
    a.offset = static_cast<uint32_t>(*byte);
    a.count = is_eight_byte_type(data_type) ? 8 : 4;
    return a;
  }
  if (member.starts_with("DBS")) {
    const std::string_view place = member.substr(3);
    const size_t dot = place.find('.');
    const auto byte = parse_decimal(place.substr(0, dot), UINT32_MAX);
    if (!byte) return address_error("S7 字符串偏移无效：", text);
    uint64_t len = 32;
    if (dot != std::string_view::npos) {
      const auto given = parse_decimal(place.substr(dot + 1), 65535);
      if (!given) return address_error("S7 字符串长度无效：", text);
      len = *given;
    }
    a.offset = static_cast<uint32_t>(*byte);
    a.count = static_cast<uint16_t>(len == 0 ? 3 : len < 254 ? len + 2 : 256);
    return a;
  }
  return address_error("无法识别的 S7 DB 成员：", text);
}

}  // namespace

BusResult<S7Address> parse_s7_address(std::string_view text, std::string_view data_type,
                                      uint64_t capacity) {
  const std::string a = vesk_pal::ascii_upper(vesk_pal::trim_unicode(text));
  if (a.empty()) return address_error("S7 地址不能为空", "");
  const std::string_view s = a;
  if (s.starts_with("DB")) {
    const size_t dot = s.find('.');
    if (dot == std::string_view::npos) return address_error("S7 DB 地址缺少点号：", text);
    const auto db = parse_decimal(s.substr(2, dot - 2), 65535);
    if (!db) return address_error("S7 DB 编号无效：", text);
    S7Address out = VESK_TRY(db_member(s.substr(dot + 1), data_type, capacity, text));
    out.db = static_cast<uint16_t>(*db);
    out.area = kAreaDb;
    return out;
  }
  uint8_t area = 0;
  switch (s[0]) {
    case 'M': area = kAreaFlags; break;
    case 'I': area = kAreaInputs; break;
    case 'Q': area = kAreaOutputs; break;
    default: return address_error("不支持的 S7 区域：", text);
  }
  const std::string_view rest = s.substr(1);
  S7Address out;
  if (!rest.empty() && (rest[0] == 'B' || rest[0] == 'W' || rest[0] == 'D')) {
    const auto byte = parse_decimal(rest.substr(1), UINT32_MAX);
    if (!byte) return address_error("S7 地址无效：", text);
    out.offset = static_cast<uint32_t>(*byte);
    out.count = rest[0] == 'B' ? 1 : rest[0] == 'W' ? 2 : 4;
    out.transport = kByteAccess;
  } else {
    if (rest.find('.') == std::string_view::npos) return address_error("S7 地址格式无效：", text);
    out = VESK_TRY(byte_bit(rest, text));
  }
  out.area = area;
  return out;
}

namespace {

constexpr uint16_t kMaxTpkt = 4096;
constexpr uint16_t kAskedPdu = 480;
constexpr BusCodec kCodec{.big_endian = true,
                          .short_prefix = "",
                          .short_suffix = " 响应长度不足",
                          .other_short = "S7 响应为空",
                          .other_reads_byte = true,
                          .negative_is_range = false};

bool is_bool(const S7Address& a, std::string_view data_type) {
  return a.transport == kBitAccess || vesk_pal::ascii_iequals(data_type, "bool");
}

void put_item(Bytes& out, const S7Address& a) {
  out.insert(out.end(), {0x12, 0x0A, 0x10, a.transport});
  put_be16(out, a.count);
  put_be16(out, a.db);
  out.push_back(a.area);
  const uint32_t bits = a.offset * 8 + a.bit;
  out.push_back(static_cast<uint8_t>(bits >> 16));
  out.push_back(static_cast<uint8_t>(bits >> 8));
  out.push_back(static_cast<uint8_t>(bits));
}

BusResult<Json> decode(const S7Address& a, std::string_view data_type, std::span<const uint8_t> d) {
  if (is_bool(a, data_type)) {
    if (d.empty()) return bus_fail(BusErrorKind::Protocol, "S7 位响应数据为空");
    return Json(d[0] != 0);
  }
  const BusType type = bus_type_of(data_type);
  if (type == BusType::Str) {
    if (d.size() < 2) return bus_fail(BusErrorKind::Protocol, "S7 STRING 头部长度不足");
    const size_t n = std::min<size_t>(d[1], d.size() - 2);
    return Json(vesk_pal::utf8_lossy(std::string_view(reinterpret_cast<const char*>(d.data()) + 2, n)));
  }
  return decode_bus_number(kCodec, type, d);
}

BusResult<Bytes> encode(const S7Address& a, std::string_view data_type, const Json& v) {
  if (is_bool(a, data_type)) {
    const auto on = bus_bool_value(v);
    if (!on) return bus_fail(BusErrorKind::Config, cat("期望 BOOL 值，实际：", compact_json(v)));
    return Bytes{static_cast<uint8_t>(*on)};
  }
  const BusType type = bus_type_of(data_type);
  if (type != BusType::Str) return encode_bus_number(kCodec, type, v);
  if (!v.is_string()) return bus_fail(BusErrorKind::Config, "期望 STRING");
  const std::string& text = v.get_ref<const std::string&>();
  const size_t m = std::min<size_t>(a.count < 2 ? 0 : a.count - 2, 254);
  if (text.size() > m)
    return bus_fail(BusErrorKind::Config, cat("S7 字符串长度 ", text.size(), " 超过上限 ", m));
  Bytes p(m + 2, 0);
  p[0] = static_cast<uint8_t>(m);
  p[1] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), p.begin() + 2);
  return p;
}

class S7Driver final : public PlcDriver {
 public:
  explicit S7Driver(const Json& s) {
    host_ = setting_str_nonempty(s, "host", "127.0.0.1");
    port_ = static_cast<uint16_t>(setting_u64(s, "port", 102));
    rack_ = static_cast<uint8_t>(setting_u64(s, "rack", 0));
    slot_ = static_cast<uint8_t>(setting_u64(s, "slot", 1));
  }

  std::string_view name() const override { return "veskbus.s7"; }

  BusResult<void> parse_address(std::string_view address, std::string_view data_type) override {
    VESK_TRY(parse_s7_address(address, data_type, 32));
    return {};
  }

  BusResult<void> connect(BusDuration limit) override {
    socket_.close();
    auto address = resolve_first_address(host_, port_);
    if (!address) return bus_fail(BusErrorKind::Config, cat("S7 地址无效：", host_, ":", port_));
    VESK_TRY(socket_.open(*address, limit));
    auto handshake = [&]() -> BusResult<void> {
      const Bytes cc = VESK_TRY(exchange(connection_request(), limit));
      if (cc.size() < 2 || cc[1] != 0xD0)
        return bus_fail(BusErrorKind::Protocol, "S7 COTP 握手失败（未收到 CC 0xD0）");
      const Bytes setup = VESK_TRY(exchange(setup_communication(), limit));
      if (setup.size() <= 20 || setup[3] != 0x32 || setup[4] != 0x03)
        return bus_fail(BusErrorKind::Protocol, "S7 Setup Communication 响应异常");
      VESK_TRY(check_reference(setup));
      // A PLC that agrees to a PDU of no bytes can carry no job at all.
      const uint16_t agreed = be16(&setup[setup.size() - 2]);
      if (agreed == 0) return bus_fail(BusErrorKind::Protocol, "S7 Setup Communication 协商的 PDU 大小为 0");
      pdu_size_ = std::clamp<uint16_t>(agreed, 240, 960);
      return {};
    }();
    if (!handshake) socket_.close();
    return handshake;
  }

  void disconnect() override { socket_.close(); }
  bool is_connected() const override { return socket_.is_open(); }

  BusResult<std::vector<TagReadResult>> read(std::span<const BusTagRead> tags,
                                             BusDuration limit) override {
    return read_each_tag(
        tags,
        [&](const BusTagRead& tag) -> StepResult<Json> {
          auto address = parse_s7_address(tag.address, tag.data_type, tag.string_len);
          if (!address) return own<Json>(vesk_pal::fail(std::move(address).error()));
          const Bytes reply = VESK_TRY(exchange(read_request(*address), limit));
          VESK_TRY(check_reference(reply));
          return own(read_value(*address, tag.data_type, reply));
        },
        [&] { socket_.close(); });
  }

  BusResult<std::vector<WriteOutcome>> write(std::span<const WriteRequest> requests,
                                             BusDuration limit) override {
    return write_each_request(
        requests,
        [&](const WriteRequest& r) -> StepResult<void> {
          auto address = parse_s7_address(r.address, r.data_type, 32);
          if (!address) return own<void>(vesk_pal::fail(std::move(address).error()));
          auto data = encode(*address, r.data_type, r.value);
          if (!data) return own<void>(vesk_pal::fail(std::move(data).error()));
          const Bytes p = VESK_TRY(exchange(write_request(*address, *data), limit));
          VESK_TRY(check_reference(p));
          if (p.size() > 17 && p[3] == 0x32 && p[4] == 0x03 && p[17] == 0xFF) return own<void>({});
          return own<void>(bus_fail(BusErrorKind::Protocol,
                                    cat("S7 写入被拒绝 return_code=", hex_text(p.size() > 17 ? p[17] : 0, 2))));
        },
        [&] { socket_.close(); });
  }

  void set_trace(std::shared_ptr<TraceRing> trace) override { trace_ = std::move(trace); }

  BusResult<Bytes> request_frame(std::string_view op, std::string_view address,
                                 std::string_view data_type, const Json& value) override {
    if (op == "connect") return tpkt(connection_request());
    const S7Address a = VESK_TRY(parse_s7_address(address, data_type, 32));
    if (op == "read") return tpkt(read_request(a));
    if (op == "write") return tpkt(write_request(a, VESK_TRY(encode(a, data_type, value))));
    return bus_fail(BusErrorKind::Unsupported, cat("没有操作 ", op));
  }

  uint16_t pdu_size() const { return pdu_size_; }

 private:
  static Bytes tpkt(std::span<const uint8_t> payload) {
    Bytes frame{0x03, 0x00};
    // GCC 12 at -O3 loses the vector's size across the inlined push_back and insert and sees a
    // copy out of bounds (a false positive of its middle end); the frame grows as it should.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#endif
    put_be16(frame, static_cast<uint16_t>(payload.size() + 4));
    frame.insert(frame.end(), payload.begin(), payload.end());
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    return frame;
  }

  Bytes connection_request() const {
    const uint8_t called = static_cast<uint8_t>((rack_ * 32) | (slot_ % 32));
    return {0x11, 0xE0, 0x00, 0x00, 0x00, 0x01, 0x00, 0xC0, 0x01, 0x0A,
            0xC1, 0x02, 0x01, 0x00, 0xC2, 0x02, kConnectionType, called};
  }

  // COTP data, then the S7 job header with the next PDU reference.
  Bytes job_header(uint16_t parameter_length, uint16_t data_length) {
    pdu_ref_ = pdu_ref_ == 65535 ? 1 : static_cast<uint16_t>(pdu_ref_ + 1);
    Bytes p = {0x02, 0xF0, 0x80, 0x32, 0x01, 0x00, 0x00};
    put_be16(p, pdu_ref_);
    put_be16(p, parameter_length);
    put_be16(p, data_length);
    return p;
  }

  Bytes setup_communication() {
    Bytes p = job_header(8, 0);
    p.insert(p.end(), {0xF0, 0x00, 0x00, 0x01, 0x00, 0x01});
    put_be16(p, kAskedPdu);
    return p;
  }

  Bytes read_request(const S7Address& a) {
    Bytes p = job_header(14, 0);
    p.insert(p.end(), {0x04, 0x01});
    put_item(p, a);
    return p;
  }

  Bytes write_request(const S7Address& a, std::span<const uint8_t> data) {
    const size_t n = data.size();
    Bytes p = job_header(14, static_cast<uint16_t>(4 + n));
    p.insert(p.end(), {0x05, 0x01});
    put_item(p, a);
    const bool bit = a.transport == kBitAccess;
    p.insert(p.end(), {0x00, static_cast<uint8_t>(bit ? 0x03 : 0x04)});
    put_be16(p, bit ? 1 : n >= 8192 ? 0xFFFF : static_cast<uint16_t>(n * 8));
    p.insert(p.end(), data.begin(), data.end());
    return p;
  }

  static BusResult<Json> read_value(const S7Address& a, std::string_view data_type, const Bytes& p) {
    if (p.size() <= 20 || p[3] != 0x32 || p[4] != 0x03)
      return bus_fail(BusErrorKind::Protocol, "S7 Read 响应帧头异常");
    if (p[13] != 0 || p[14] != 0)
      return bus_fail(BusErrorKind::Protocol,
                      cat("S7 协议错误 class=", hex_text(p[13], 2), " code=", hex_text(p[14], 2)));
    if (p[15] != 0x04 || p[16] != 1)
      return bus_fail(BusErrorKind::Protocol,
                      cat("S7 Read 响应的功能或项数不符 function=", hex_text(p[15], 2), " items=", unsigned{p[16]}));
    if (p[17] != 0xFF)
      return bus_fail(BusErrorKind::Protocol, cat("S7 读取项失败 return_code=", hex_text(p[17], 2)));
    // The item's length is in bits for bit and byte transports, in bytes for octet strings;
    // it must be what the request asked for, and the header's lengths must cover it.
    const uint16_t length = be16(&p[19]);
    const size_t n = p[18] == 0x09 || p[18] == 0x07 ? length : (size_t{length} + 7) / 8;
    const size_t asked = a.transport == kBitAccess ? 1 : a.count;
    const size_t data_length = be16(&p[11]);
    if (n != asked || be16(&p[9]) != 2 || data_length < 4 + n || 17 + data_length > p.size())
      return bus_fail(BusErrorKind::Protocol, cat("S7 Read 响应的数据长度不符（请求 ", asked, " 字节，响应 ", n, " 字节）"));
    return decode(a, data_type, std::span(p).subspan(21, n));
  }

  // An acknowledgement carries the reference of the job it answers; one with another (a late
  // answer to a job that timed out) means the stream is out of step, so the link is dropped.
  BusResult<void> check_reference(const Bytes& p) {
    if (p.size() < 9 || p[3] != 0x32) return {};  // the frame checks of the caller name it
    const uint16_t got = be16(&p[7]);
    if (got == pdu_ref_) return {};
    socket_.close();
    return bus_fail(BusErrorKind::Protocol, cat("S7 响应的 PDU 引用不符（请求 ", pdu_ref_, "，响应 ", got, "）"));
  }

  // The reply payload (from the COTP header on) to one TPKT-framed request.
  BusResult<Bytes> exchange(std::span<const uint8_t> payload, BusDuration limit) {
    if (!socket_.is_open()) return bus_fail(BusErrorKind::NotConnected, "S7 尚未连接");
    const Bytes frame = tpkt(payload);
    trace_ring_push(trace_.get(), false, frame);
    VESK_TRY(socket_.write_all(frame, limit));
    const auto deadline = BusClock::now() + limit;
    uint8_t head[4];
    VESK_TRY(socket_.read_exact(head, deadline));
    if (head[0] != 3) return bus_fail(BusErrorKind::Protocol, cat("非法 TPKT 版本：", hex_text(head[0], 2)));
    const uint16_t length = be16(head + 2);
    if (length < 7 || length > kMaxTpkt)
      return bus_fail(BusErrorKind::Protocol, cat("非法 TPKT 帧长：", length));
    Bytes reply(head, head + 4);
    reply.resize(length);
    VESK_TRY(socket_.read_exact(std::span(reply).subspan(4), deadline));
    trace_ring_push(trace_.get(), true, reply);
    reply.erase(reply.begin(), reply.begin() + 4);
    return reply;
  }

  static constexpr uint8_t kConnectionType = 0x02;

  std::string host_;
  uint16_t port_ = 102;
  uint8_t rack_ = 0, slot_ = 1;
  uint16_t pdu_ref_ = 1;
  uint16_t pdu_size_ = 240;
  BusSocket socket_;
  std::shared_ptr<TraceRing> trace_;
};

}  // namespace

std::unique_ptr<PlcDriver> make_s7_driver(const Json& settings) {
  return std::make_unique<S7Driver>(settings);
}

}  // namespace vesk_comm
