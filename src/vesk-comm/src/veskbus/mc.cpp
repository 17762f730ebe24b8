// "veskbus.mc": Mitsubishi MC protocol, 3E frame in binary code over TCP, one batch read or
// batch write of one device range per tag. Every field is little-endian.
#include <charconv>

#include "bus_socket.h"
#include "codec.h"
#include "drivers.h"
#include "vesk-comm/convert.h"
#include "vesk-comm/net.h"
#include "vesk-pal/text.h"

namespace vesk_comm {

using vesk_pal::cat;

// Reads and writes PLC devices with MC 3E binary frames over one TCP connection. An address text
// becomes a device code, number and point count; request packs these with the command, and
// exchange sends the frame and returns the answer from its end code on. Whether a device is
// addressed in bits or words is settled by the address and must agree in the subcommand, the point
// count and the encoded data. The driver has to be connected before read or write, but it can
// build a frame for show without a connection.
BusResult<McAddress> parse_mc_address(std::string_view text, std::string_view data_type,
                                      bool xy_octal) {
  const std::string a = vesk_pal::ascii_upper(vesk_pal::trim_unicode(text));
  // A lone letter has no number, and the test also makes reading the first character valid for
  // empty text.
  if (a.size() <= 1) return bus_fail(BusErrorKind::Address, cat("MC 地址无效：", text));
  struct Device {
    char letter;
    uint8_t code;
    bool is_bit;
    int radix;
  };
  // The same text names different points under the two radixes: "X20" is number 16 in octal and 32
  // in hexadecimal.
  const int xy = xy_octal ? 8 : 16;
  const Device devices[] = {{'X', 0x9C, true, xy},  {'Y', 0x9D, true, xy},  {'M', 0x90, true, 10},
                            {'B', 0xA0, true, 16},  {'D', 0xA8, false, 10}, {'W', 0xB4, false, 16},
                            {'R', 0xAF, false, 10}};
  const Device* device = nullptr;
  for (const Device& d : devices)
    if (a[0] == d.letter) device = &d;
  if (!device) return bus_fail(BusErrorKind::Address, cat("不支持的 MC 设备区：", text));
  std::string_view digits = std::string_view(a).substr(1);
  // from_chars takes no plus sign, so one is dropped here and "D+5" equals "D5". A minus sign
  // fails, as the number is unsigned.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  uint32_t number = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), number, device->radix);
  // The end pointer must reach the end of the text, or "D10.5" would pass as D10; the error code
  // catches numbers over 32 bits and text without a valid digit.
  if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size())
    return bus_fail(BusErrorKind::Address, cat("MC 地址 ", text, " 按 ", device->radix, " 进制解析失败"));
  // The request has three bytes for the number, so 16777215 is the highest that fits.
  if (number >= (1u << 24)) return bus_fail(BusErrorKind::Address, cat("MC 地址超出 24 位范围：", text));
  McAddress out;
  out.number = number;
  out.device_code = device->code;
  out.is_bit = device->is_bit;
  // A bit device asks for one point whatever the data type; a word device asks for as many words
  // as the type needs.
  out.points = device->is_bit ? 1 : bus_type_words(bus_type_of(data_type));
  return out;
}

namespace {

constexpr uint16_t kMaxResponseLength = 4096;
constexpr BusCodec kCodec{.big_endian = false,
                          .short_prefix = "MC ",
                          .short_suffix = " 长度不足",
                          .other_short = "MC 响应长度不足",
                          .other_reads_byte = false,
                          .negative_is_range = false};

bool is_bool_type(std::string_view data_type) {
  return vesk_pal::ascii_iequals(data_type, "bool");
}

// A bit device takes one bit-unit byte (0x10 on); a word device typed "bool" takes the whole
// word 0x0001 or 0x0000, as its request counts word units.
BusResult<Bytes> encode(const McAddress& a, std::string_view data_type, const Json& v) {
  if (a.is_bit || is_bool_type(data_type)) {
    const auto on = bus_bool_value(v);
    if (!on) return bus_fail(BusErrorKind::Config, cat("期望 BOOL 值：", compact_json(v)));
    // In bit units each byte holds two points, the first in the high half, so a single point that
    // is on is 0x10.
    if (a.is_bit) return Bytes{static_cast<uint8_t>(*on ? 0x10 : 0x00)};
    // The low byte goes first, so true is the word 0x0001.
    return Bytes{static_cast<uint8_t>(*on), 0x00};
  }
  const BusType type = bus_type_of(data_type);
  return encode_bus_number(kCodec, type == BusType::Str ? BusType::Other : type, v);
}

BusResult<Json> decode(const McAddress& a, std::string_view data_type, std::span<const uint8_t> d) {
  if (a.is_bit || is_bool_type(data_type)) {
    if (d.empty()) return bus_fail(BusErrorKind::Protocol, "MC 位响应为空");
    return Json(d[0] != 0);
  }
  const BusType type = bus_type_of(data_type);
  return decode_bus_number(kCodec, type == BusType::Str ? BusType::Other : type, d);
}

class McDriver final : public PlcDriver {
 public:
  explicit McDriver(const Json& s) {
    host_ = setting_str_nonempty(s, "host", "127.0.0.1");
    port_ = static_cast<uint16_t>(setting_u64(s, "port", 5000));
    const std::string profile =
        vesk_pal::ascii_lower(vesk_pal::trim_unicode(setting_str_nonempty(s, "cpu_profile", "q_iqr")));
    // These three spellings select octal X and Y numbers; every other profile, the default
    // included, reads them as hexadecimal.
    xy_octal_ = profile == "fx5" || profile == "iq-f" || profile == "iqf";
  }

  std::string_view name() const override { return "veskbus.mc"; }

  BusResult<void> parse_address(std::string_view address, std::string_view data_type) override {
    VESK_TRY(parse_mc_address(address, data_type, xy_octal_));
    return {};
  }

  // The host is resolved at each connect, not once in the constructor. No frame is exchanged here,
  // so success shows only that the TCP connection opened.
  BusResult<void> connect(BusDuration limit) override {
    socket_.close();
    auto address = resolve_first_address(host_, port_);
    if (!address) return bus_fail(BusErrorKind::Config, cat("MC 地址无效：", host_, ":", port_));
    return socket_.open(*address, limit);
  }

  void disconnect() override { socket_.close(); }
  bool is_connected() const override { return socket_.is_open(); }

  BusResult<std::vector<TagReadResult>> read(std::span<const BusTagRead> tags,
                                             BusDuration limit) override {
    return read_each_tag(
        tags,
        [&](const BusTagRead& tag) -> StepResult<Json> {
          // A bad address or a non-zero end code stays with this tag, and the next one follows; a
          // failure in exchange ends the whole read.
          auto address = parse_mc_address(tag.address, tag.data_type, xy_octal_);
          if (!address) return own<Json>(vesk_pal::fail(std::move(address).error()));
          const Bytes reply = VESK_TRY(exchange(request(0x0401, *address, {}), limit));
          // exchange returns at least two bytes, so the end code can be read without a size check.
          if (const uint16_t end_code = le16(reply.data()); end_code != 0)
            return own<Json>(bus_fail(BusErrorKind::Protocol, cat("MC 3E 结束码 ", hex_text(end_code, 4))));
          return own(decode(*address, tag.data_type, std::span(reply).subspan(2)));
        },
        [&] { socket_.close(); });
  }

  BusResult<std::vector<WriteOutcome>> write(std::span<const WriteRequest> requests,
                                             BusDuration limit) override {
    return write_each_request(
        requests,
        [&](const WriteRequest& r) -> StepResult<void> {
          auto address = parse_mc_address(r.address, r.data_type, xy_octal_);
          if (!address) return own<void>(vesk_pal::fail(std::move(address).error()));
          // The value is encoded before anything is sent, so one that cannot be encoded fails its
          // own request and leaves the connection untouched.
          auto data = encode(*address, r.data_type, r.value);
          if (!data) return own<void>(vesk_pal::fail(std::move(data).error()));
          const Bytes reply = VESK_TRY(exchange(request(0x1401, *address, *data), limit));
          if (const uint16_t end_code = le16(reply.data()); end_code != 0)
            return own<void>(bus_fail(BusErrorKind::Protocol, cat("MC 3E 写结束码 ", hex_text(end_code, 4))));
          return own<void>({});
        },
        [&] { socket_.close(); });
  }

  void set_trace(std::shared_ptr<TraceRing> trace) override { trace_ = std::move(trace); }

  BusResult<Bytes> request_frame(std::string_view op, std::string_view address,
                                 std::string_view data_type, const Json& value) override {
    if (op == "connect") return bus_fail(BusErrorKind::Unsupported, "MC 连接时不发送请求帧");
    const McAddress a = VESK_TRY(parse_mc_address(address, data_type, xy_octal_));
    if (op == "read") return request(0x0401, a, {});
    if (op == "write") return request(0x1401, a, VESK_TRY(encode(a, data_type, value)));
    return bus_fail(BusErrorKind::Unsupported, cat("没有操作 ", op));
  }

 private:
  static Bytes request(uint16_t command, const McAddress& a, std::span<const uint8_t> payload) {
    Bytes f = {0x50, 0x00, kNetworkNo, kPcNo};
    put_le16(f, kModuleIo);
    f.push_back(kStationNo);
    // The length counts what follows it: timer 2, command 2, subcommand 2, number 3, device code 1
    // and points 2 make 12, plus the payload. A read without payload is thus 9 + 12 = 21 bytes.
    put_le16(f, static_cast<uint16_t>(12 + payload.size()));
    put_le16(f, kMonitoringTimer);
    put_le16(f, command);
    // Subcommand 1 counts points in bits and 0 in words; encode chooses its bytes by the same
    // is_bit flag.
    put_le16(f, a.is_bit ? 0x0001 : 0x0000);
    // Three bytes, lowest first: D1000 is sent as E8 03 00.
    f.push_back(static_cast<uint8_t>(a.number));
    f.push_back(static_cast<uint8_t>(a.number >> 8));
    f.push_back(static_cast<uint8_t>(a.number >> 16));
    f.push_back(a.device_code);
    put_le16(f, a.points);
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
  }

  // The response data after the header: the end code, then the data.
  BusResult<Bytes> exchange(const Bytes& frame, BusDuration limit) {
    if (!socket_.is_open()) return bus_fail(BusErrorKind::NotConnected, "MC 尚未连接");
    trace_ring_push(trace_.get(), false, frame);
    VESK_TRY(socket_.write_all(frame, limit));
    // Set after the write, which has its own limit, so one exchange may take up to about twice the
    // limit. Header and body share this deadline.
    const auto deadline = BusClock::now() + limit;
    uint8_t head[9];
    VESK_TRY(socket_.read_exact(head, deadline));
    if (head[0] != 0xD0 || head[1] != 0x00)
      return bus_fail(BusErrorKind::Protocol, cat("非法 MC 3E 响应头：", hex_text(head[0], 2).substr(2), " ",
                                                  hex_text(head[1], 2).substr(2)));
    const uint16_t length = le16(head + 7);
    // The length includes the 2-byte end code, which the callers read unchecked, so anything
    // shorter is refused; the upper bound caps the allocation below.
    if (length < 2 || length > kMaxResponseLength)
      return bus_fail(BusErrorKind::Protocol, cat("非法 MC 3E 响应长度：", length));
    Bytes reply(head, head + 9);
    // One word read gives length 4, end code and data, and so a reply of 13 bytes.
    reply.resize(9 + length);
    VESK_TRY(socket_.read_exact(std::span(reply).subspan(9), deadline));
    trace_ring_push(trace_.get(), true, reply);
    // The header is cut off only after tracing, so the trace shows the full frame while callers
    // find the end code at index 0.
    reply.erase(reply.begin(), reply.begin() + 9);
    return reply;
  }

  static constexpr uint8_t kNetworkNo = 0x00, kPcNo = 0xFF, kStationNo = 0x00;
  // The timer sent to the PLC is fixed and does not follow the limit given to read or write.
  static constexpr uint16_t kModuleIo = 0x03FF, kMonitoringTimer = 0x0010;

  std::string host_;
  uint16_t port_ = 5000;
  // Set once in the constructor and passed to every address parse, so that checking, reading,
  // writing and showing a frame agree on the same point.
  bool xy_octal_ = false;
  BusSocket socket_;
  std::shared_ptr<TraceRing> trace_;
};

}  // namespace

std::unique_ptr<PlcDriver> make_mc_driver(const Json& settings) {
  return std::make_unique<McDriver>(settings);
}

}  // namespace vesk_comm
