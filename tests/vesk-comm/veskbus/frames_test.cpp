// The PLC drivers without a peer: request frames byte for byte, address parsing and the value
// codecs as tables, the trace ring, the counters that number requests, and the back-off.
#include <gtest/gtest.h>

#include "veskbus/codec.h"
#include "veskbus/drivers.h"
#include "veskbus_peers.h"

namespace {

using namespace veskbus_test;
using vesk_comm::BusErrorKind;

// Checks what the PLC drivers would send and how they read settings, addresses and numbers,
// without opening a socket. The frame tables go through frame_hex, which turns one request into
// hex text or, when the driver refuses, into the text of its error, so one string comparison
// covers both outcomes. Each such call starts numbering afresh, which is why rows whose protocol
// carries a number show 2. The counter test instead keeps one driver alive across calls to watch
// the numbers advance, and the ring test builds on the frames pushed before.
std::string frame_hex(std::string_view driver, const Json& settings, std::string_view op,
                      std::string_view address, std::string_view type, const Json& value = Json()) {
  auto f = vesk_comm::bus_request_frame(driver, settings, op, address, type, value);
  // A refusal uses the same return value as a frame, so a row that expected bytes fails with the
  // driver's own message in the output.
  if (!f) return f.error().display();
  std::string out;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (uint8_t b : *f) {
    if (!out.empty()) out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

TEST(VeskBusFrames, RequestFramesByteForByte) {
  struct Case {
    const char* driver;
    Json settings;
    const char* op;
    const char* address;
    const char* type;
    Json value;
    const char* expected;
  };
  // An empty object leaves the drivers on their defaults, so these rows pin those too: unit 1 for
  // VPLC, destination node 1 and source node 10 for FINS, called TSAP 02 01 for S7.
  const Json none = Json::object();
  // S7 rack and slot share one byte as rack * 32 + slot: 1 and 3 give 35, 23 hex. DB2.DBS0.3 has
  // room for 3 characters after 2 leading bytes, so "ab" travels as 03 02 61 62 00, its length
  // given in bits as 28 hex (40). FINS over TCP counts what follows its length field: 8 bytes of
  // command and error code plus the 18-byte frame make 1A.
  const Case cases[] = {
      // MC 3E binary: batch read of D100 in word units; M10 in bit units; writes.
      {"veskbus.mc", none, "read", "D100", "int16", {},
       "50 00 00 FF FF 03 00 0C 00 10 00 01 04 00 00 64 00 00 A8 01 00"},
      {"veskbus.mc", none, "read", "M10", "bool", {},
       "50 00 00 FF FF 03 00 0C 00 10 00 01 04 01 00 0A 00 00 90 01 00"},
      {"veskbus.mc", none, "write", "M10", "bool", true,
       "50 00 00 FF FF 03 00 0D 00 10 00 01 14 01 00 0A 00 00 90 01 00 10"},
      {"veskbus.mc", none, "write", "D10", "float32", 1.5,
       "50 00 00 FF FF 03 00 10 00 10 00 01 14 00 00 0A 00 00 A8 02 00 00 00 C0 3F"},
      {"veskbus.mc", none, "write", "D10", "int", -2,
       "50 00 00 FF FF 03 00 10 00 10 00 01 14 00 00 0A 00 00 A8 02 00 FE FF FF FF"},
      // A 64-bit integer is 4 words of 8 bytes, little-endian; a word typed bool a whole word.
      {"veskbus.mc", none, "write", "D10", "i64", 5,
       "50 00 00 FF FF 03 00 14 00 10 00 01 14 00 00 0A 00 00 A8 04 00 05 00 00 00 00 00 00 00"},
      {"veskbus.mc", none, "write", "D7", "bool", true,
       "50 00 00 FF FF 03 00 0E 00 10 00 01 14 00 00 07 00 00 A8 01 00 01 00"},
      {"veskbus.mc", Json{{"cpu_profile", "FX5 "}}, "read", "X17", "bool", {},
       "50 00 00 FF FF 03 00 0C 00 10 00 01 04 01 00 0F 00 00 9C 01 00"},
      // S7: COTP CR with the called TSAP of rack and slot; Read Var and Write Var items.
      {"veskbus.s7", Json{{"rack", 1}, {"slot", 3}}, "connect", "", "", {},
       "03 00 00 16 11 E0 00 00 00 01 00 C0 01 0A C1 02 01 00 C2 02 02 23"},
      {"veskbus.s7", none, "connect", "", "", {},
       "03 00 00 16 11 E0 00 00 00 01 00 C0 01 0A C1 02 01 00 C2 02 02 01"},
      {"veskbus.s7", none, "read", "DB1.DBX2.3", "bool", {},
       "03 00 00 1F 02 F0 80 32 01 00 00 00 02 00 0E 00 00 04 01 12 0A 10 01 00 01 00 01 84 00 00 13"},
      {"veskbus.s7", none, "read", "MW20", "i16", {},
       "03 00 00 1F 02 F0 80 32 01 00 00 00 02 00 0E 00 00 04 01 12 0A 10 02 00 02 00 00 83 00 00 A0"},
      {"veskbus.s7", none, "write", "DB1.DBX2.3", "bool", true,
       "03 00 00 24 02 F0 80 32 01 00 00 00 02 00 0E 00 05 05 01 12 0A 10 01 00 01 00 01 84 00 00 13 "
       "00 03 00 01 01"},
      {"veskbus.s7", none, "write", "DB1.DBD4", "u64", 258,
       "03 00 00 2B 02 F0 80 32 01 00 00 00 02 00 0E 00 0C 05 01 12 0A 10 02 00 08 00 01 84 00 00 20 "
       "00 04 00 40 00 00 00 00 00 00 01 02"},
      {"veskbus.s7", none, "write", "DB2.DBS0.3", "string", "ab",
       "03 00 00 28 02 F0 80 32 01 00 00 00 02 00 0E 00 09 05 01 12 0A 10 02 00 05 00 02 84 00 00 00 "
       "00 04 00 28 03 02 61 62 00"},
      // FINS over UDP: header, Memory Area Read / Write; over TCP inside its frame.
      {"veskbus.fins", none, "read", "D100", "f32", {},
       "80 00 02 00 01 00 00 0A 00 02 01 01 82 00 64 00 00 02"},
      {"veskbus.fins", none, "read", "CIO0.15", "bool", {},
       "80 00 02 00 01 00 00 0A 00 02 01 01 30 00 00 0F 00 01"},
      {"veskbus.fins", Json{{"dest_node", 3}, {"src_node", 7}}, "write", "W3", "i16", -2,
       "80 00 02 00 03 00 00 07 00 02 01 02 B1 00 03 00 00 01 FF FE"},
      {"veskbus.fins", none, "write", "H1", "u64", 1,
       "80 00 02 00 01 00 00 0A 00 02 01 02 B2 00 01 00 00 04 00 00 00 00 00 00 00 01"},
      {"veskbus.fins", none, "write", "D5", "bool", true,
       "80 00 02 00 01 00 00 0A 00 02 01 02 82 00 05 00 00 01 00 01"},
      {"veskbus.fins", Json{{"transport", "TCP"}}, "connect", "", "", {},
       "46 49 4E 53 00 00 00 0C 00 00 00 00 00 00 00 00 00 00 00 0A"},
      {"veskbus.fins", Json{{"transport", "tcp"}}, "read", "DM1", "u16", {},
       "46 49 4E 53 00 00 00 1A 00 00 00 02 00 00 00 00 "
       "80 00 02 00 01 00 00 0A 00 02 01 01 82 00 01 00 00 01"},
      // VPLC over TCP (transaction 2 first) and over RTU with its CRC.
      {"veskbus.plc", none, "read", "D0", "", {}, "00 02 00 00 00 06 01 03 00 00 00 01"},
      {"veskbus.plc", Json{{"slave_id", 17}}, "write", "Y3", "", 1.0,
       "00 02 00 00 00 06 11 05 00 03 FF 00"},
      {"veskbus.plc", Json{{"transport", "rtu"}}, "read", "AI2", "", {}, "01 04 00 02 00 01 90 0A"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frame_hex(c.driver, c.settings, c.op, c.address, c.type, c.value), c.expected)
        << c.driver << " " << c.op << " " << c.address << " " << c.type;
}

// The whole error text has to match, so no frame can have come back. The wording depends on the
// driver as well as the value: -1 as u16 is out of range (越界) for FINS but the wrong kind (期望) for
// S7, so sharing one check between drivers would break rows here.
TEST(VeskBusFrames, RefusedValuesSendNothing) {
  const Json none = Json::object();
  struct Case {
    const char* driver;
    const char* address;
    const char* type;
    Json value;
    const char* error;
  };
  // 40000 fits 16 unsigned bits but not I16, which ends at 32767, and 18446744073709551615 is 2^64
  // - 1, beyond I64. A whole-valued float is still no integer: FINS refuses 1.0 for i64. On D1.2
  // the bit address outweighs the declared u16, so a BOOL is expected.
  const Case cases[] = {
      {"veskbus.plc", "D0", "", 70000, "配置错误：VPLC 寄存器只能写 0..65535 的整数：70000"},
      {"veskbus.plc", "D0", "", -5, "配置错误：VPLC 寄存器只能写 0..65535 的整数：-5"},
      {"veskbus.plc", "D0", "", 1.5, "配置错误：VPLC 寄存器只能写 0..65535 的整数：1.5"},
      {"veskbus.plc", "Y0", "", "on", "配置错误：VPLC 线圈只能写 True/False 或 0/1：\"on\""},
      {"veskbus.plc", "Y0", "", Json(), "配置错误：VPLC 线圈只能写 True/False 或 0/1：null"},
      {"veskbus.plc", "X1", "", true, "权限拒绝：VPLC 地址 X1 为只读区域"},
      {"veskbus.fins", "D1", "i16", 40000, "配置错误：I16 越界"},
      {"veskbus.fins", "D1", "u16", "5", "配置错误：期望 U16"},
      {"veskbus.fins", "D1", "u16", -1, "配置错误：U16 越界"},
      {"veskbus.fins", "D1", "blob", 1, "配置错误：FINS 不支持写入类型 blob"},
      {"veskbus.fins", "D1", "i64", 1.0, "配置错误：期望 I64"},
      {"veskbus.fins", "D1.2", "u16", "x", "配置错误：期望 BOOL：\"x\""},
      {"veskbus.mc", "D1", "int16", 70000, "配置错误：I16 越界"},
      {"veskbus.mc", "D1", "int16", 1.5, "配置错误：期望 I16"},
      {"veskbus.mc", "D1", "uint16", true, "配置错误：期望 U16"},
      {"veskbus.mc", "D1", "u64", -1, "配置错误：期望 U64"},
      {"veskbus.mc", "D1", "i64", 18446744073709551615ull, "配置错误：I64 越界"},
      {"veskbus.mc", "M1", "", "on", "配置错误：期望 BOOL 值：\"on\""},
      {"veskbus.s7", "DB1.DBS0", "string", std::string(40, 'a'), "配置错误：S7 字符串长度 40 超过上限 32"},
      {"veskbus.s7", "DB1.DBW0", "u16", -1, "配置错误：期望 U16"},
      {"veskbus.s7", "DB1.DBD0", "f32", "x", "配置错误：期望 FLOAT32"},
      {"veskbus.s7", "M0.0", "", 0.5, "配置错误：期望 BOOL 值，实际：0.5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(frame_hex(c.driver, none, "write", c.address, c.type, c.value), c.error)
        << c.driver << " " << c.address << " " << c.type;
}

// VPLC numbers are decimal, so " x10 " is input 10 once trimmed, whereas the octal MC profile
// reads X17 as 15. Addresses end at 65535, and 65536 is refused rather than wrapped to 0.
TEST(VeskBusAddresses, VplcForms) {
  using vesk_comm::VplcAddress;
  using vesk_comm::VplcArea;
  struct Case {
    const char* text;
    // The alternative a row holds says which outcome it expects, an address for success or a
    // message for refusal, and the loop branches on it.
    std::variant<VplcAddress, const char*> expected;
  };
  const Case cases[] = {
      {" x10 ", VplcAddress{10, VplcArea::DiscreteInput, true}},
      {"sys.state", VplcAddress{4001, VplcArea::HoldingRegister, true}},
      {"AI+7", VplcAddress{7, VplcArea::InputRegister, true}},
      {"Y65535", VplcAddress{65535, VplcArea::Coil, false}},
      {"D65536", "地址错误：VPLC D 地址无效：D65536"},
      {"D-1", "地址错误：VPLC D 地址无效：D-1"},
      {"D", "地址错误：VPLC D 地址无效：D"},
      {"DX", "地址错误：VPLC D 地址无效：DX"},
      {"Q5", "地址错误：不支持的 VPLC 地址：Q5（支持 X/Y/AI/D/SYS.*）"},
  };
  for (const Case& c : cases) {
    auto r = vesk_comm::parse_vplc_address(c.text);
    if (auto* a = std::get_if<VplcAddress>(&c.expected)) {
      // ASSERT guards the dereference that follows, since an error result holds no address. It
      // ends the whole test, so later rows are not tried.
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(*r, *a) << c.text;
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().display(), std::get<const char*>(c.expected));
    }
  }
}

// Numbers out of range are pulled to a limit rather than refused: 300 baud becomes 1200, stop_bits
// 0 becomes 1 and 7 becomes 2. The rs485 flag has no effect over TCP, where the last row sets it
// to true and still gets false.
TEST(VeskBusSettings, VplcLineAndRs485Mode) {
  struct Case {
    Json settings;
    bool serial, rs485;
    uint32_t baud;
    uint8_t stop_bits;
  };
  const Case cases[] = {
      {Json{{"transport", "RS485"}, {"baud_rate", 300}, {"stop_bits", 0}}, true, true, 1200, 1},
      {Json{{"transport", "rs485"}, {"rs485", false}}, true, true, 115200, 1},  // the transport decides
      {Json{{"transport", "rtu"}}, true, true, 115200, 1},                     // flag on by default
      {Json{{"transport", "serial"}, {"rs485", false}, {"stop_bits", 7}}, true, false, 115200, 2},
      {Json{{"transport", "rtu"}, {"rs485", "false"}}, true, true, 115200, 1},  // only a boolean counts
      {Json{{"transport", "tcp"}, {"rs485", true}}, false, false, 115200, 1},
  };
  for (const Case& c : cases) {
    const vesk_comm::VplcSettings v = vesk_comm::vplc_settings(c.settings);
    EXPECT_EQ(v.serial, c.serial) << c.settings;
    EXPECT_EQ(v.rs485, c.rs485) << c.settings;
    EXPECT_EQ(v.baud_rate, c.baud) << c.settings;
    EXPECT_EQ(v.stop_bits, c.stop_bits) << c.settings;
  }
  EXPECT_EQ(vesk_comm::vplc_settings(Json{{"port", 1502}}).host, "127.0.0.1");
  // On a serial line the same number is not taken as a TCP port, which stays 0.
  EXPECT_EQ(vesk_comm::vplc_settings(Json{{"transport", "rtu"}, {"port", 1502}}).port, 0);
}

TEST(VeskBusAddresses, FinsMcAndS7Forms) {
  using vesk_comm::FinsAddress;
  using vesk_comm::McAddress;
  using vesk_comm::S7Address;
  // FINS: D, DM and dm name one word; bits use the bit area codes.
  for (const char* text : {"D100", "DM100", "dm100"}) {
    auto a = vesk_comm::parse_fins_address(text, "f32");
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, (FinsAddress{100, 2, 0x82, 0, false}));
  }
  EXPECT_EQ(*vesk_comm::parse_fins_address("CIO0.15", "i16"), (FinsAddress{0, 1, 0x30, 15, true}));
  EXPECT_EQ(vesk_comm::parse_fins_address("D1", "dword")->count, 2);
  EXPECT_EQ(vesk_comm::parse_fins_address("D1", "int64")->count, 4);
  // An unknown type still parses, as one word. A parsed address therefore does not prove the type
  // usable; blob is refused only when a write is built, as RefusedValuesSendNothing shows.
  EXPECT_EQ(vesk_comm::parse_fins_address("D1", "blob")->count, 1);
  const std::pair<const char*, const char*> fins_errors[] = {
      {"W3.16", "地址错误：FINS 位地址须在 0..=15：W3.16"},
      {"H.3", "地址错误：FINS 字地址无效：H.3"},
      {"E10", "地址错误：不支持的 FINS 区域：E10"},
      {"D70000", "地址错误：FINS 地址无效：D70000"},
      {"D1.x", "地址错误：FINS 位地址无效：D1.x"},
  };
  for (const auto& [text, error] : fins_errors)
    EXPECT_EQ(vesk_comm::parse_fins_address(text, "u16").error().display(), error);

  // MC: radixes by device and profile.
  EXPECT_EQ(*vesk_comm::parse_mc_address("X17", "", true), (McAddress{15, 1, 0x9C, true}));
  // The last argument picks the radix of X: octal when true, so X17 is 1 * 8 + 7 = 15, and
  // hexadecimal when false, so X1F is 1 * 16 + 15 = 31.
  EXPECT_EQ(*vesk_comm::parse_mc_address("X1F", "", false), (McAddress{31, 1, 0x9C, true}));
  EXPECT_EQ(*vesk_comm::parse_mc_address("W1A", "dword", false), (McAddress{26, 2, 0xB4, false}));
  EXPECT_EQ(vesk_comm::parse_mc_address("D1", "uint64", false)->points, 4);
  // X18 fails because the loop below passes true and 8 is no octal digit. D16777216 is 2^24, one
  // more than the three-byte device number of a request can carry.
  const std::pair<const char*, const char*> mc_errors[] = {
      {"D", "地址错误：MC 地址无效：D"},
      {"Z1", "地址错误：不支持的 MC 设备区：Z1"},
      {"X18", "地址错误：MC 地址 X18 按 8 进制解析失败"},
      {"D16777216", "地址错误：MC 地址超出 24 位范围：D16777216"},
  };
  for (const auto& [text, error] : mc_errors)
    EXPECT_EQ(vesk_comm::parse_mc_address(text, "i16", true).error().display(), error);

  // S7: data block members, areas, strings; eight bytes for the 64-bit types.
  EXPECT_EQ(*vesk_comm::parse_s7_address("DB1.DBX2.3", "", 32), (S7Address{2, 1, 1, 3, 0x84, 0x01}));
  EXPECT_EQ(*vesk_comm::parse_s7_address("MW20", "", 32), (S7Address{20, 0, 2, 0, 0x83, 0x02}));
  EXPECT_EQ(*vesk_comm::parse_s7_address("db1.dbw0", "", 32), (S7Address{0, 1, 2, 0, 0x84, 0x02}));
  // String counts are the characters plus 2 leading bytes. Without a length in the address the 32
  // passed by the loop applies, giving 34. A given length is held within limits: 0 counts as 1,
  // giving 3, and 300 as 254, giving 256.
  const std::tuple<const char*, const char*, int> counts[] = {
      {"DB1.DBD4", "DOUBLE", 8}, {"DB1.DBD4", "f64", 8}, {"DB1.DBD4", "float", 4},
      {"DB1.DBD4", "i64", 8},    {"DB1.DBD4", "uint64", 8}, {"DB2.DBS10", "", 34},
      {"DB2.DBS10.0", "", 3},    {"DB2.DBS10.300", "", 256}, {"DB2.DBB0", "string", 34},
  };
  for (const auto& [text, type, count] : counts)
    EXPECT_EQ(vesk_comm::parse_s7_address(text, type, 32)->count, count) << text << " " << type;
  const std::pair<const char*, const char*> s7_errors[] = {
      {"Q0.8", "地址错误：S7 位偏移须在 0..=7：Q0.8"},
      {"X0.0", "地址错误：不支持的 S7 区域：X0.0"},
      {"DB1", "地址错误：S7 DB 地址缺少点号：DB1"},
      {"DB1.DBX2", "地址错误：S7 位地址需为 DBn.DBXbyte.bit：DB1.DBX2"},
      {"DB1.DBQ2", "地址错误：无法识别的 S7 DB 成员：DB1.DBQ2"},
      {"  ", "地址错误：S7 地址不能为空"},
      {"M10", "地址错误：S7 地址格式无效：M10"},
  };
  for (const auto& [text, error] : s7_errors)
    EXPECT_EQ(vesk_comm::parse_s7_address(text, "", 32).error().display(), error);
}

TEST(VeskBusCodec, NumbersInBothByteOrders) {
  using vesk_comm::BusCodec;
  using vesk_comm::BusType;
  const BusCodec be{true, "FINS ", " 长度不足", "FINS 响应长度不足", false, true};
  const BusCodec le{false, "MC ", " 长度不足", "MC 响应长度不足", false, false};
  // The single nearest to 21.6 is about 21.60000038 when widened to a double, so this equality
  // holds only if decoding rounds back to the short decimal.
  EXPECT_EQ(*decode_bus_number(be, BusType::Single, hex_bytes("41ACCCCD")), Json(21.6));
  EXPECT_EQ(*decode_bus_number(le, BusType::Other, hex_bytes("0700")), Json(7));
  EXPECT_EQ(*decode_bus_number(be, BusType::I64, hex_bytes("FFFFFFFFFFFFFFFE")), Json(-2));
  EXPECT_EQ(*decode_bus_number(le, BusType::U64, hex_bytes("FFFFFFFFFFFFFFFF")), Json(UINT64_MAX));
  EXPECT_TRUE(decode_bus_number(be, BusType::Single, hex_bytes("7FC00000"))->is_null());
  EXPECT_EQ(decode_bus_number(be, BusType::I64, hex_bytes("00000001")).error().message, "FINS I64 长度不足");
  EXPECT_EQ(decode_bus_number(le, BusType::Other, hex_bytes("07")).error().message, "MC 响应长度不足");
  EXPECT_EQ(*encode_bus_number(be, BusType::I64, Json(INT64_MIN)), hex_bytes("8000000000000000"));
  EXPECT_EQ(encode_bus_number(be, BusType::I32, Json(int64_t{1} << 31)).error().message, "I32 越界");
}

TEST(VeskBusTrace, RingKeepsTheNewestFramesCut) {
  vesk_comm::TraceRing ring(256);
  const Bytes small = {1, 2, 3};
  vesk_comm::trace_ring_push(&ring, false, small);
  EXPECT_TRUE(vesk_comm::trace_ring_frames(ring).empty());  // disabled
  ring.enabled = true;
  // 300 pushes into 256 places drop the oldest 44, so the front is frame 44. Each frame holds its
  // own number cut to a byte, and odd numbers are marked as received, which makes the last one,
  // 299, a received frame.
  for (int i = 0; i < 300; ++i) vesk_comm::trace_ring_push(&ring, i % 2, Bytes{static_cast<uint8_t>(i)});
  auto frames = vesk_comm::trace_ring_frames(ring);
  ASSERT_EQ(frames.size(), 256u);
  EXPECT_EQ(frames.front().data, Bytes{44});
  EXPECT_EQ(frames.back().data, Bytes{43});  // 299 & 0xFF
  EXPECT_TRUE(frames.back().is_rx);
  vesk_comm::trace_ring_push(&ring, true, Bytes(600, 7));
  frames = vesk_comm::trace_ring_frames(ring);
  EXPECT_EQ(frames.size(), 256u);
  EXPECT_EQ(frames.back().data, Bytes(512, 7));
}

TEST(VeskBusCounters, TransactionIdsSkipZeroAndServiceIdsStartAtTwo) {
  auto vplc = vesk_comm::make_vplc_driver(Json::object());
  // Each call builds a real request and so uses up one number. An extra call anywhere, even for a
  // log line, would shift the values expected below.
  auto id_of = [&] {
    const Bytes f = *vplc->request_frame("read", "D0", "", Json());
    return (f[0] << 8) | f[1];
  };
  EXPECT_EQ(id_of(), 2);
  // The loop uses up 3 to 65534 and leaves the counter one step before its 16-bit end. ASSERT
  // stops at the first wrong number, where EXPECT could report tens of thousands.
  for (int i = 3; i < 65535; ++i) ASSERT_EQ(id_of(), i);
  EXPECT_EQ(id_of(), 65535);
  EXPECT_EQ(id_of(), 1);  // never 0
  EXPECT_EQ(id_of(), 2);
  auto fins = vesk_comm::make_fins_driver(Json::object());
  // Index 9 is the last byte of the ten-byte FINS header, the service ID. Both requests must come
  // from the same driver, since a new one would start at 2 again.
  EXPECT_EQ((*fins->request_frame("read", "D0", "u16", Json()))[9], 2);
  EXPECT_EQ((*fins->request_frame("read", "D0", "u16", Json()))[9], 3);
  auto s7 = vesk_comm::make_s7_driver(Json::object());
  EXPECT_EQ((*s7->request_frame("read", "M0.0", "", Json()))[12], 2);  // PDU reference
}

TEST(VeskBusBackoff, DoublesFromHalfASecondToTenSeconds) {
  std::vector<uint64_t> delays;
  // The delay is 500 * 2^n until the cap: n = 4 gives 8000, and n = 5 would give 16000 but is held
  // at 10000.
  for (uint32_t n = 0; n < 7; ++n) delays.push_back(vesk_comm::bus_backoff_ms(n));
  EXPECT_EQ(delays, (std::vector<uint64_t>{500, 1000, 2000, 4000, 8000, 10000, 10000}));
  // A plain shift by this n would be undefined, so doubling by shift needs the attempt count
  // limited first, not just the resulting delay.
  EXPECT_EQ(vesk_comm::bus_backoff_ms(UINT32_MAX), 10000u);
}

}  // namespace
