// "veskbus.fins": Omron FINS, one Memory Area Read or Write per tag, over UDP (one datagram per
// request, answers matched by source and service id) or FINS/TCP with its node exchange.
#include <algorithm>

#include "bus_socket.h"
#include "codec.h"
#include "drivers.h"
#include "vesk-comm/convert.h"
#include "vesk-pal/text.h"

namespace vesk_comm {

namespace net = platform_net;
using vesk_pal::cat;

// Talks FINS to a PLC over UDP or TCP, one request and one answer at a time. An address text
// becomes an area code, word and bit, which go into a binary command under a new service id. The
// command travels over the transport that connect opened, and the answer must echo the service id
// and command code before its end code and data are looked at. Over TCP, connect also exchanges
// node numbers, and later commands carry the ones the PLC returned. Frames built only for show
// advance the same service id as sent ones.
BusResult<FinsAddress> parse_fins_address(std::string_view text, std::string_view data_type) {
  const std::string a = vesk_pal::ascii_upper(vesk_pal::trim_unicode(text));
  struct Area {
    std::string_view prefix;
    uint8_t word, bit;
  };
  // The first match wins, so a longer prefix must stand before its shorter form: with "D" ahead of
  // "DM", "DM100" would leave "M100", which is no number.
  static constexpr Area kAreas[] = {{"DM", 0x82, 0x02}, {"D", 0x82, 0x02},  {"CIO", 0xB0, 0x30},
                                    {"WR", 0xB1, 0x31}, {"W", 0xB1, 0x31},  {"HR", 0xB2, 0x32},
                                    {"H", 0xB2, 0x32}};
  const Area* area = nullptr;
  for (const Area& candidate : kAreas)
    if (a.starts_with(candidate.prefix)) {
      area = &candidate;
      break;
    }
  if (!area) return bus_fail(BusErrorKind::Address, cat("不支持的 FINS 区域：", text));
  const std::string_view rest = std::string_view(a).substr(area->prefix.size());
  const size_t dot = rest.find('.');
  FinsAddress out;
  if (dot == std::string_view::npos) {
    const auto word = parse_decimal(rest, 65535);
    if (!word) return bus_fail(BusErrorKind::Address, cat("FINS 地址无效：", text));
    out.word = static_cast<uint16_t>(*word);
    // Without a dot the data type sets how many words are asked for: "D100" gives word 100 in area
    // 0x82 with that type's count.
    out.count = bus_type_words(bus_type_of(data_type));
    out.area = area->word;
    return out;
  }
  const auto word = parse_decimal(rest.substr(0, dot), 65535);
  if (!word) return bus_fail(BusErrorKind::Address, cat("FINS 字地址无效：", text));
  const auto bit = parse_decimal(rest.substr(dot + 1), 255);
  if (!bit) return bus_fail(BusErrorKind::Address, cat("FINS 位地址无效：", text));
  // Checked apart from the parse so that "W10.16" gets the message about the bit range and not the
  // one about an unreadable bit.
  if (*bit >= 16) return bus_fail(BusErrorKind::Address, cat("FINS 位地址须在 0..=15：", text));
  out.word = static_cast<uint16_t>(*word);
  out.bit = static_cast<uint8_t>(*bit);
  // A bit address uses the area's second code and ignores the data type: "W10.15" gives area 0x31,
  // word 10, bit 15, and the count stays 1.
  out.area = area->bit;
  out.is_bit = true;
  return out;
}

namespace {

constexpr size_t kMaxDatagram = 2048;
// Bounds the length a peer may announce, so read_tcp_frame holds at most 16 + 4096 - 8 = 4104
// bytes for one frame.
constexpr uint32_t kMaxTcpLength = 4096;
constexpr BusCodec kCodec{.big_endian = true,
                          .short_prefix = "FINS ",
                          .short_suffix = " 长度不足",
                          .other_short = "FINS 响应长度不足",
                          .other_reads_byte = false,
                          .negative_is_range = true};

void put_be32(Bytes& out, uint32_t v) {
  put_be16(out, static_cast<uint16_t>(v >> 16));
  put_be16(out, static_cast<uint16_t>(v));
}
uint32_t be32(const uint8_t* p) {
  return (uint32_t{be16(p)} << 16) | be16(p + 2);
}

// The length field counts the command field, the error field and the payload, but not the magic or
// itself: a 4-byte payload gives length 12 in a frame of 20 bytes.
Bytes fins_tcp_frame(uint32_t command, std::span<const uint8_t> payload) {
  Bytes frame{'F', 'I', 'N', 'S'};
  put_be32(frame, static_cast<uint32_t>(8 + payload.size()));
  put_be32(frame, command);
  put_be32(frame, 0);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

struct TcpFrame {
  uint32_t command = 0;
  uint32_t error = 0;
  Bytes payload;
};

// The value of a read. A word address typed "bool" is the whole word, so that a word holding
// 1 (high byte 0) reads true as it was written.
BusResult<Json> decode(const FinsAddress& a, BusType type, std::span<const uint8_t> data) {
  if (a.is_bit || type == BusType::Bool) {
    if (data.empty()) return bus_fail(BusErrorKind::Protocol, "FINS 位响应为空");
    // A word counts as true when either of its two bytes is set; the minimum keeps the scan inside
    // data of a single byte.
    const size_t n = a.is_bit ? 1 : std::min<size_t>(2, data.size());
    return Json(std::any_of(data.begin(), data.begin() + static_cast<ptrdiff_t>(n),
                            [](uint8_t b) { return b != 0; }));
  }
  return decode_bus_number(kCodec, type == BusType::Str ? BusType::Other : type, data);
}

// The bytes of a write: one byte for a bit, a whole word for a word typed "bool", the codec's
// bytes for the named types. A type of no codec counts one word but would need four bytes, so
// it is refused.
BusResult<Bytes> encode(const FinsAddress& a, std::string_view data_type, const Json& v) {
  const BusType type = bus_type_of(data_type);
  if (a.is_bit || type == BusType::Bool) {
    const auto on = bus_bool_value(v);
    if (!on) return bus_fail(BusErrorKind::Config, cat("期望 BOOL：", compact_json(v)));
    if (a.is_bit) return Bytes{static_cast<uint8_t>(*on)};
    // The high byte goes first, so true is written as the word 0x0001.
    return Bytes{0, static_cast<uint8_t>(*on)};
  }
  if (type == BusType::Other || type == BusType::Str)
    return bus_fail(BusErrorKind::Config, cat("FINS 不支持写入类型 ", data_type));
  return encode_bus_number(kCodec, type, v);
}

class FinsDriver final : public PlcDriver {
 public:
  explicit FinsDriver(const Json& s) {
    // Trimmed and lowercased before the comparison, so " TCP " selects TCP; every other text means
    // UDP.
    tcp_ = vesk_pal::ascii_lower(vesk_pal::trim_unicode(setting_str_nonempty(s, "transport", "udp"))) == "tcp";
    host_ = setting_str_nonempty(s, "host", "127.0.0.1");
    port_ = static_cast<uint16_t>(setting_u64(s, "port", 9600));
    da1_ = static_cast<uint8_t>(setting_u64(s, "dest_node", 1));
    sa1_ = static_cast<uint8_t>(setting_u64(s, "src_node", 10));
  }
  // udp_ is a plain handle that nothing else closes, so the destructor has to release it.
  ~FinsDriver() override { disconnect(); }

  std::string_view name() const override { return "veskbus.fins"; }

  BusResult<void> parse_address(std::string_view address, std::string_view data_type) override {
    VESK_TRY(parse_fins_address(address, data_type));
    return {};
  }

  // Drops any earlier connection first, so that an open udp_ is not overwritten and transact finds
  // a single transport. Over UDP nothing is sent: success means only that a local socket is bound.
  // Over TCP, opening, writing the hello and reading its answer each get the full limit.
  BusResult<void> connect(BusDuration limit) override {
    disconnect();
    const std::string text = cat(host_, ":", port_);
    const auto address = parse_socket_literal(text);
    if (!address) return bus_fail(BusErrorKind::Config, cat("FINS 地址无效：", text));
    if (!tcp_) {
      auto h = net::open_socket(address->v6 ? net::kAfInet6 : net::kAfInet, net::kSockDgram);
      if (!h) return vesk_pal::fail(bus_error_from_io(h.error()));
      if (auto b = net::bind_to(*h, net::wildcard(address->v6)); !b) {
        // The handle is not in udp_ yet, so disconnect could not close it later.
        net::close_socket(*h);
        return vesk_pal::fail(bus_error_from_io(b.error()));
      }
      udp_ = *h;
      peer_ = *address;
      return {};
    }
    VESK_TRY(socket_.open(*address, limit));
    const Bytes hello = fins_tcp_frame(0, Bytes{0, 0, 0, sa1_});
    trace_ring_push(trace_.get(), false, hello);
    // The lambda catches a failure of either the write or the read in one place, so the socket is
    // closed before the error leaves connect; a bare VESK_TRY would return with it open.
    auto answer = [&]() -> BusResult<TcpFrame> {
      VESK_TRY(socket_.write_all(hello, limit));
      return read_tcp_frame(BusClock::now() + limit);
    }();
    if (!answer) {
      socket_.close();
      return vesk_pal::fail(std::move(answer.error()));
    }
    // Eight bytes are needed because two 4-byte node numbers are read below, the client's and then
    // the server's.
    if (answer->command != 1 || answer->error != 0 || answer->payload.size() < 8) {
      socket_.close();
      return bus_fail(BusErrorKind::Protocol,
                      cat("FINS/TCP 节点协商失败 cmd=", answer->command, " err=", answer->error));
    }
    // Only the last byte of each node number is kept. These replace the configured values for
    // good, so the next connect's hello asks for the node given here.
    sa1_ = answer->payload[3];
    da1_ = answer->payload[7];
    return {};
  }

  void disconnect() override {
    socket_.close();
    if (udp_ >= 0) net::close_socket(udp_);
    // Resetting to -1 keeps a second call, such as the destructor's, from closing the same handle
    // twice.
    udp_ = -1;
  }

  // For UDP this tells that the local socket is open, not that the PLC has answered.
  bool is_connected() const override { return socket_.is_open() || udp_ >= 0; }

  BusResult<std::vector<TagReadResult>> read(std::span<const BusTagRead> tags,
                                             BusDuration limit) override {
    return read_each_tag(
        tags,
        [&](const BusTagRead& tag) -> StepResult<Json> {
          // A result wrapped in own belongs to this tag alone, and the next tag follows; an error
          // returned by VESK_TRY is the outer one and ends the whole read.
          auto address = parse_fins_address(tag.address, tag.data_type);
          if (!address) return own<Json>(vesk_pal::fail(std::move(address).error()));
          const Bytes reply = VESK_TRY(transact(command(0x01, *address, {}), limit));
          // transact has made sure of 14 bytes, so bytes 12 and 13 exist. The end code comes
          // before the length check, or a refused read without data would be reported as a wrong
          // length.
          if (const uint16_t end_code = be16(&reply[12]); end_code != 0)
            return own<Json>(bus_fail(BusErrorKind::Protocol, cat("FINS 结束码 ", hex_text(end_code, 4))));
          auto data = read_data(*address, reply);
          if (!data) return own<Json>(vesk_pal::fail(std::move(data).error()));
          return own(decode(*address, bus_type_of(tag.data_type), *data));
        },
        [&] { disconnect(); });
  }

  BusResult<std::vector<WriteOutcome>> write(std::span<const WriteRequest> requests,
                                             BusDuration limit) override {
    return write_each_request(
        requests,
        [&](const WriteRequest& r) -> StepResult<void> {
          auto address = parse_fins_address(r.address, r.data_type);
          if (!address) return own<void>(vesk_pal::fail(std::move(address).error()));
          // Encoding comes before the command is built, so a refused value sends nothing and uses
          // up no service id.
          auto data = encode(*address, r.data_type, r.value);
          if (!data) return own<void>(vesk_pal::fail(std::move(data).error()));
          const Bytes reply = VESK_TRY(transact(command(0x02, *address, *data), limit));
          if (const uint16_t end_code = be16(&reply[12]); end_code != 0)
            return own<void>(bus_fail(BusErrorKind::Protocol, cat("FINS 写结束码 ", hex_text(end_code, 4))));
          return own<void>({});
        },
        [&] { disconnect(); });
  }

  // A null ring switches tracing off, as trace_ring_push ignores it.
  void set_trace(std::shared_ptr<TraceRing> trace) override { trace_ = std::move(trace); }

  BusResult<Bytes> request_frame(std::string_view op, std::string_view address,
                                 std::string_view data_type, const Json& value) override {
    if (op == "connect") {
      if (!tcp_) return bus_fail(BusErrorKind::Unsupported, "FINS/UDP 连接时不发送请求帧");
      return fins_tcp_frame(0, Bytes{0, 0, 0, sa1_});
    }
    const FinsAddress a = VESK_TRY(parse_fins_address(address, data_type));
    Bytes cmd;
    if (op == "read")
      cmd = command(0x01, a, {});
    else if (op == "write")
      cmd = command(0x02, a, VESK_TRY(encode(a, data_type, value)));
    else
      return bus_fail(BusErrorKind::Unsupported, cat("没有操作 ", op));
    // These are the bytes transact would send: wrapped as TCP command 2, or the bare command for
    // UDP.
    return tcp_ ? fins_tcp_frame(2, cmd) : cmd;
  }

 private:
  // A Memory Area Read (0x01) or Write (0x02) command under the next service id.
  Bytes command(uint8_t sub, const FinsAddress& a, std::span<const uint8_t> data) {
    // After 255 the id goes back to 1, so 0 is never sent. As the field starts at 1, the first
    // request carries 2.
    sid_ = sid_ == 255 ? 1 : static_cast<uint8_t>(sid_ + 1);
    // transact compares bytes 9 (service id) and 10 to 11 (command code) with the answer, so these
    // positions must not move. A read of one word at D100 ends in 01 01 82 00 64 00 00 01 and is
    // 18 bytes long.
    Bytes c = {0x80, 0x00, 0x02, 0x00, da1_, 0x00, 0x00, sa1_, 0x00, sid_, 0x01, sub, a.area};
    put_be16(c, a.word);
    c.push_back(a.bit);
    put_be16(c, a.count);
    c.insert(c.end(), data.begin(), data.end());
    return c;
  }

  BusResult<TcpFrame> read_tcp_frame(BusClock::time_point deadline) {
    uint8_t head[16];
    VESK_TRY(socket_.read_exact(head, deadline));
    if (head[0] != 'F' || head[1] != 'I' || head[2] != 'N' || head[3] != 'S')
      return bus_fail(BusErrorKind::Protocol, "非法 FINS/TCP 帧头");
    const uint32_t length = be32(head + 4);
    // The lower bound matters for the arithmetic below: the length includes 8 bytes already read
    // with the header, and a smaller value would make the frame shorter than its own header.
    if (length < 8 || length > kMaxTcpLength)
      return bus_fail(BusErrorKind::Protocol, cat("非法 FINS/TCP 长度：", length));
    Bytes frame(head, head + 16);
    // A length of 26 means 18 bytes of payload and a frame of 34 bytes. Header and payload share
    // one deadline.
    frame.resize(16 + length - 8);
    VESK_TRY(socket_.read_exact(std::span(frame).subspan(16), deadline));
    trace_ring_push(trace_.get(), true, frame);
    return TcpFrame{be32(head + 8), be32(head + 12), Bytes(frame.begin() + 16, frame.end())};
  }

  // The response to `cmd` (at least 14 bytes: header, command code, end code, data).
  BusResult<Bytes> transact(const Bytes& cmd, BusDuration limit) {
    Bytes response;
    if (socket_.is_open()) {
      const Bytes frame = fins_tcp_frame(2, cmd);
      trace_ring_push(trace_.get(), false, frame);
      VESK_TRY(socket_.write_all(frame, limit));
      TcpFrame answer = VESK_TRY(read_tcp_frame(BusClock::now() + limit));
      // The whole frame has been read by now, so the stream is still aligned and the connection
      // stays open.
      if (answer.error != 0)
        return bus_fail(BusErrorKind::Protocol, cat("FINS/TCP 帧错误码 ", hex_text(answer.error, 8)));
      if (answer.command != 2)
        return out_of_step(cat("FINS/TCP 未知命令 ", answer.command));
      response = std::move(answer.payload);
    } else if (udp_ >= 0) {
      response = VESK_TRY(transact_udp(cmd, limit));
    } else {
      return bus_fail(BusErrorKind::NotConnected, "FINS 尚未连接");
    }
    // Guards the fixed indexes used below and by the callers, up to the end code in bytes 12 and
    // 13.
    if (response.size() < 14) return bus_fail(BusErrorKind::Protocol, "FINS 响应长度不足 14 字节");
    if (response[9] != cmd[9])
      return out_of_step(cat("FINS 响应的服务号不符（请求 ", unsigned{cmd[9]}, "，响应 ", unsigned{response[9]}, "）"));
    if (response[10] != cmd[10] || response[11] != cmd[11])
      return out_of_step(cat("FINS 响应的命令码不符：", hex_text(be16(&response[10]), 4)));
    return response;
  }

  // An answer to another request (a late one, or one that is no answer at all): the TCP
  // stream is out of step with the requests, so it is closed and the next round reconnects.
  BusResult<Bytes> out_of_step(std::string text) {
    // Closed here because read_each_tag disconnects only on Io errors, and this one is Protocol.
    // The UDP socket stays open: each datagram stands alone, so a stray one leaves nothing behind.
    socket_.close();
    return bus_fail(BusErrorKind::Protocol, std::move(text));
  }

  // The data of a read must be the count asked for: one byte per bit, two per word.
  static BusResult<std::span<const uint8_t>> read_data(const FinsAddress& a, const Bytes& reply) {
    // Two words ask for 4 bytes, so the reply must be 18 long. The subtraction below cannot wrap,
    // since transact refuses replies under 14 bytes.
    const size_t asked = a.is_bit ? a.count : 2 * size_t{a.count};
    if (reply.size() - 14 != asked)
      return bus_fail(BusErrorKind::Protocol,
                      cat("FINS 读取响应的数据长度不符（请求 ", asked, " 字节，响应 ", reply.size() - 14, " 字节）"));
    // The span points into the reply, which must outlive it; read keeps the reply until decode is
    // done.
    return std::span(reply).subspan(14);
  }

  // Datagrams from other senders, shorter than a response, or answering another service id
  // (a request that timed out earlier) are skipped until the deadline.
  BusResult<Bytes> transact_udp(const Bytes& cmd, BusDuration limit) {
    trace_ring_push(trace_.get(), false, cmd);
    if (auto sent = net::send_to(udp_, cmd, peer_); !sent)
      return vesk_pal::fail(bus_error_from_io(sent.error()));
    // Fixed once before the loop, so skipped datagrams do not lengthen the wait; each receive gets
    // only the time left.
    const auto deadline = BusClock::now() + limit;
    Bytes buffer(kMaxDatagram);
    for (;;) {
      const auto left = deadline - BusClock::now();
      if (left <= BusDuration::zero()) return bus_fail(BusErrorKind::Timeout, "FINS/UDP 等待响应超时");
      net::set_receive_timeout(udp_, bus_millis(left));
      auto got = net::recv_from(udp_, buffer);
      if (!got) {
        const BusError e = bus_error_from_io(got.error());
        // Going round again lets the deadline check at the top decide, so an early wake-up is no
        // failure.
        if (e.kind == BusErrorKind::Timeout) continue;
        return vesk_pal::fail(e);
      }
      const auto [n, from] = *got;
      // The size is tested before byte 9 is read, as the buffer may still hold bytes of an earlier
      // datagram.
      if (!(from == peer_) || n < 14) continue;
      // Traced before the service id check, so late answers from the PLC show in the trace
      // although they are skipped.
      trace_ring_push(trace_.get(), true, std::span(buffer).first(n));
      if (buffer[9] != cmd[9]) continue;
      return Bytes(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
    }
  }

  bool tcp_ = false;
  std::string host_;
  uint16_t port_ = 9600;
  uint8_t da1_ = 1;
  uint8_t sa1_ = 10;
  uint8_t sid_ = 1;
  BusSocket socket_;
  net::Handle udp_ = -1;
  net::SockAddr peer_;
  std::shared_ptr<TraceRing> trace_;
};

}  // namespace

std::unique_ptr<PlcDriver> make_fins_driver(const Json& settings) {
  return std::make_unique<FinsDriver>(settings);
}

}  // namespace vesk_comm
