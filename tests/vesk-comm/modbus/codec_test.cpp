// The Modbus point table, the value codec and the frame checks, as pure functions.
#include <gtest/gtest.h>

#include <cmath>

#include "vesk-comm/modbus/tags.h"

namespace {

using vesk_comm::Json;
using vesk_comm::ModbusArea;
using vesk_comm::ModbusDataType;
using vesk_comm::ModbusTag;

// Three forms lead to one table: a text of lines, an array of objects, and a JSON list held in a
// text. Whatever the form, a point ends up with a zero-based address, so "hr 1" and "hr 40001" are
// the same register.
TEST(ModbusTable, TextObjectAndListForms) {
  auto two = vesk_comm::parse_modbus_tags(Json("a = hr 1; b = hr 40002 uint16"));
  ASSERT_TRUE(two) << two.error();
  ASSERT_EQ(two->size(), 2u);
  // 40002 loses its area prefix, 40002 - 40001 = 1, and a register without a written type becomes
  // Int16.
  EXPECT_EQ((*two)[0].address, 0);
  EXPECT_EQ((*two)[0].type, ModbusDataType::Int16);
  EXPECT_EQ((*two)[1].address, 1);
  EXPECT_EQ((*two)[1].type, ModbusDataType::Uint16);

  // Keywords are taken in either case and outer blanks are dropped. "Real" is another word for
  // Float, "cdab" sets word_order, and the six-digit 400001 gives address 0 just as 40001 would.
  auto full = vesk_comm::parse_modbus_tag_line(" temp = HR 400001 Real cdab scale 0.1 unit °C ");
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->name, "temp");
  EXPECT_EQ(full->address, 0);
  EXPECT_EQ(full->type, ModbusDataType::Float);
  EXPECT_TRUE(full->word_order);
  EXPECT_EQ(full->scale, 0.1);
  EXPECT_EQ(full->unit, "°C");
  EXPECT_TRUE(vesk_comm::parse_modbus_tag_line("x = hr 1 swap")->word_order);
  EXPECT_EQ(vesk_comm::parse_modbus_tag_line("x = coil 5")->type, ModbusDataType::Bool);
  // A scale that is not a number, or is zero, falls back to 1.0 without an error. Writing divides
  // by the scale, so a zero must not reach the tag.
  EXPECT_EQ(vesk_comm::parse_modbus_tag_line("x = hr 1 scale half")->scale, 1.0);
  EXPECT_EQ(vesk_comm::parse_modbus_tag_line("x = hr 1 scale 0")->scale, 1.0);

  // In objects the area defaults to hr, while the address and the scale may be numbers or numeric
  // texts. Unlike the text form, word_order takes "CDAB" here but not "swap".
  const Json objects = Json::array({
      Json{{"name", "a"}, {"address", 40001}},
      Json{{"name", "b"}, {"area", "ir"}, {"address", "3"}, {"word_order", "CDAB"}, {"type", "dword"}},
      Json{{"name", "c"}, {"address", 7}, {"word_order", "swap"}, {"scale", "0.5"}},
  });
  auto parsed = vesk_comm::parse_modbus_tags(objects);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ((*parsed)[0].area, ModbusArea::Hr);
  EXPECT_EQ((*parsed)[0].address, 0);
  EXPECT_EQ((*parsed)[1].area, ModbusArea::Ir);
  EXPECT_EQ((*parsed)[1].address, 2);
  EXPECT_TRUE((*parsed)[1].word_order);
  EXPECT_EQ((*parsed)[1].type, ModbusDataType::Uint32);
  EXPECT_FALSE((*parsed)[2].word_order);
  EXPECT_EQ((*parsed)[2].scale, 0.5);

  // A text beginning with "[" is JSON; comments and blank pieces of the text form are skipped.
  auto listed = vesk_comm::parse_modbus_tags(Json(R"( ["a = coil 1", {"name": "b", "address": 2}] )"));
  // Lines and objects may be mixed within one list.
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed->size(), 2u);
  auto commented = vesk_comm::parse_modbus_tags(Json("# points\r\na = di 10001\n\n; ;b = ir 30002"));
  ASSERT_TRUE(commented) << commented.error();
  EXPECT_EQ((*commented)[0].address, 0);
  EXPECT_EQ((*commented)[1].address, 1);
  // A null setting is an empty table, not an error.
  EXPECT_TRUE(vesk_comm::parse_modbus_tags(Json())->empty());
}

TEST(ModbusTable, ErrorsNameThePointOrQuoteTheLine) {
  // Once a point has a usable name the error names it; before that the raw text is quoted. 465537
  // - 400001 = 65536 is one past the last 16-bit address, and "hr 0" falls one below the first.
  // Temp and temp collide because names are compared without case. 40001.0 is refused because an
  // address must be an integer or a text, even when the fraction is zero.
  const std::pair<Json, std::string> cases[] = {
      {Json("x = coil 1 int16"), "Modbus 点位 x：线圈和离散输入只能是 bool"},
      {Json("x = hr 0"), "Modbus 点位 x：地址超出范围"},
      {Json("x = hr 465537"), "Modbus 点位 x：地址超出范围"},
      {Json("1x = hr 1"), "Modbus 点位“1x”：名字要是标识符"},
      {Json("温度 = hr 1; x = hr 1 scale"), "Modbus 点位 x：不认识“scale”"},
      {Json("x = hr 1 unit"), "Modbus 点位 x：不认识“unit”"},
      {Json("x = hr 1 Fast"), "Modbus 点位 x：不认识“Fast”"},
      {Json("Temp = hr 1; temp = hr 2"), "Modbus 点位 temp 声明了两次"},
      {Json("x hr 1"), "Modbus 点位“x hr 1”：写成 名字 = 区 地址 [类型] ..."},
      {Json("x = plc 1"), "Modbus 点位“x = plc 1”：要写区（coil、di、ir、hr）和地址"},
      {Json("x = hr"), "Modbus 点位“x = hr”：要写区（coil、di、ir、hr）和地址"},
      {Json("x = hr 1.5"), "Modbus 点位“x = hr 1.5”：要写区（coil、di、ir、hr）和地址"},
      {Json("[40001, 40002]"), "Modbus 点位：不认识 40001"},
      {Json::array({Json{{"name", "a"}, {"address", 40001.0}}}), "Modbus 点位 a：没有地址"},
      {Json(5), "Modbus 点位：不认识 5"},
      {Json{{"name", "a"}}, "Modbus 点位：不认识 {\"name\":\"a\"}"},
  };
  for (const auto& [input, expected] : cases) {
    auto r = vesk_comm::parse_modbus_tags(input);
    ASSERT_FALSE(r) << input.dump();
    EXPECT_EQ(r.error(), expected) << input.dump();
  }
  auto bad_json = vesk_comm::parse_modbus_tags(Json("[1,"));
  ASSERT_FALSE(bad_json);
  // Just the start is compared; the detail after the bracket is left open.
  EXPECT_TRUE(bad_json.error().starts_with("Modbus 点位：不是合法的 JSON 列表（")) << bad_json.error();
}

// A prefix counts for its own area alone: 40001 is register 0 in hr but plain coil 40000 in coil.
// hr 40000 lies below the prefix, so it is read as a one-based number and gives 39999.
TEST(ModbusTable, ZeroBasedAddresses) {
  struct Case {
    ModbusArea area;
    // Signed and wide, because a written 0 yields -1. The function does no range check; the parser
    // turns such a result into its out-of-range error.
    int64_t written, expected;
  };
  const Case cases[] = {
      {ModbusArea::Coil, 1, 0},      {ModbusArea::Coil, 40001, 40000}, {ModbusArea::Hr, 1, 0},
      {ModbusArea::Hr, 0, -1},       {ModbusArea::Hr, 40000, 39999},   {ModbusArea::Hr, 40001, 0},
      {ModbusArea::Hr, 40010, 9},    {ModbusArea::Hr, 400001, 0},      {ModbusArea::Di, 10001, 0},
      {ModbusArea::Di, 100001, 0},   {ModbusArea::Ir, 30001, 0},       {ModbusArea::Ir, 300002, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vesk_comm::modbus_zero_based_address(c.area, c.written), c.expected) << c.written;
}

// A line that does not parse fails the test but still returns an empty tag, so the caller never
// dereferences an error.
ModbusTag tag_of(const char* line) {
  auto t = vesk_comm::parse_modbus_tag_line(line);
  EXPECT_TRUE(t) << line;
  return t ? *t : ModbusTag{};
}

TEST(ModbusCodec, DecodesWordsIntoJson) {
  struct Case {
    const char* tag;
    // The registers or bits of one answer; index is where the point's first word lies in them.
    std::vector<uint16_t> words;
    size_t index;
    Json expected;
  };
  // With cdab the low word comes first: 0x0001, 0x0002 is 0x00020001 = 131073. A float is given in
  // its short decimal form, 21.72, and not with the extra digits of its conversion to double. A
  // register bool holding 2 is true, so more than the lowest bit counts, and a NaN becomes null.
  const Case cases[] = {
      {"f = hr 1 float", {0x41AD, 0xC28F}, 0, Json(21.72)},
      {"f = hr 1 float cdab", {0xC28F, 0x41AD}, 0, Json(21.72)},
      {"f = hr 1 float", {0x3DCC, 0xCCCD}, 0, Json(0.1)},
      {"i = hr 1 int16", {0xFFFF}, 0, Json(-1)},
      {"i = hr 1 int16 scale 0.5", {0xFFFF}, 0, Json(-0.5)},
      {"t = hr 1 scale 0.1", {7, 1234}, 1, Json(123.4)},
      {"u = hr 1 uint16", {0xFFFF}, 0, Json(65535)},
      {"d = hr 1 int32", {0xFFFF, 0xFFFE}, 0, Json(-2)},
      {"d = hr 1 uint32 cdab", {0x0001, 0x0002}, 0, Json(131073)},
      {"d = hr 1 uint32 scale 0.001", {0x0001, 0x0000}, 0, Json(65.536)},
      {"b = hr 1 bool", {2}, 0, Json(true)},
      {"c = coil 1", {0, 1}, 1, Json(true)},
      {"n = hr 1 float", {0x7FC0, 0x0000}, 0, Json()},
  };
  for (const Case& c : cases) {
    const Json got = vesk_comm::decode_modbus_value(tag_of(c.tag), c.words, c.index);
    // Equal texts are not enough: a signed and an unsigned 65535 print alike, so the type is
    // compared as well.
    EXPECT_EQ(got.dump(), c.expected.dump()) << c.tag;
    EXPECT_EQ(got.type(), c.expected.type()) << c.tag;
  }
}

// Booleans count as 1 or 0 and texts are trimmed before they are read. A text that is no number is
// quoted back, while null and arrays are answered as if no value had been given.
TEST(ModbusCodec, NumbersFromCallers) {
  EXPECT_EQ(*vesk_comm::modbus_value_to_number(Json(true)), 1.0);
  EXPECT_EQ(*vesk_comm::modbus_value_to_number(Json(-2.5)), -2.5);
  EXPECT_EQ(*vesk_comm::modbus_value_to_number(Json(" 1e3 ")), 1000.0);
  EXPECT_EQ(vesk_comm::modbus_value_to_number(Json("ab")).error(), "Modbus：“ab”不是数");
  EXPECT_EQ(vesk_comm::modbus_value_to_number(Json()).error(), "Modbus：要给一个值");
  EXPECT_EQ(vesk_comm::modbus_value_to_number(Json::array()).error(), "Modbus：要给一个值");
}

TEST(ModbusCodec, EncodesWrites) {
  struct Case {
    const char* tag;
    double value;
    vesk_comm::Bytes pdu;
    // The value to remember after the write. It follows the caller's number rather than the
    // register: 12.34 at scale 0.1 sends 123 but keeps 12.34.
    Json stored;
  };
  // Coils go out as function 5 with 0xFF00 for on, single registers as function 6, and 32-bit
  // types as function 16 with two registers and four bytes. NaN differs from zero and so switches
  // a coil on. 70000 sends its low 16 bits, 70000 - 65536 = 4464 = 0x1170. Infinity prints as null
  // because JSON has no such number.
  const Case cases[] = {
      {"c = coil 5", 1, {0x05, 0, 4, 0xFF, 0}, Json(true)},
      {"c = coil 5", 0, {0x05, 0, 4, 0, 0}, Json(false)},
      {"c = coil 5", NAN, {0x05, 0, 4, 0xFF, 0}, Json(true)},
      {"b = hr 2 bool", 3, {0x06, 0, 1, 0, 1}, Json(true)},
      {"i = hr 3", -1.5, {0x06, 0, 2, 0xFF, 0xFE}, Json(-2)},
      {"i = hr 3 scale 0.1", 12.34, {0x06, 0, 2, 0, 123}, Json(12.34)},
      {"i = hr 3 uint16", 70000, {0x06, 0, 2, 0x11, 0x70}, Json(70000)},
      {"d = hr 1 int32", -2, {0x10, 0, 0, 0, 2, 4, 0xFF, 0xFF, 0xFF, 0xFE}, Json(-2)},
      {"d = hr 1 uint32 cdab", 131073, {0x10, 0, 0, 0, 2, 4, 0, 1, 0, 2}, Json(131073)},
      {"f = hr 1 float", 21.72, {0x10, 0, 0, 0, 2, 4, 0x41, 0xAD, 0xC2, 0x8F}, Json(21.72)},
      {"f = hr 1 float", INFINITY, {0x10, 0, 0, 0, 2, 4, 0x7F, 0x80, 0, 0}, Json()},
  };
  for (const Case& c : cases) {
    auto w = vesk_comm::encode_modbus_write(tag_of(c.tag), c.value);
    ASSERT_TRUE(w) << c.tag;
    EXPECT_EQ(w->pdu, c.pdu) << c.tag;
    EXPECT_EQ(w->stored.dump(), c.stored.dump()) << c.tag;
  }
  // Input registers and discrete inputs are refused while encoding, so no request exists that
  // could be sent.
  EXPECT_EQ(vesk_comm::encode_modbus_write(tag_of("t = ir 1"), 1).error(),
            "Modbus 点位 t 是只读的（ir）");
  EXPECT_EQ(vesk_comm::encode_modbus_write(tag_of("s = di 1"), 1).error(),
            "Modbus 点位 s 是只读的（di）");
}

TEST(ModbusFrames, RepliesExceptionsCrcAndSilence) {
  const vesk_comm::Bytes read = {0x03, 0, 0, 0, 1};
  EXPECT_TRUE(vesk_comm::check_modbus_reply(read, vesk_comm::Bytes{0x03, 2, 0, 7}));
  struct Case {
    vesk_comm::Bytes reply;
    vesk_comm::ModbusErrorKind kind;
    const char* text;
  };
  // An exception answer carries the request's function code plus 0x80, here 0x83. One cut off
  // before its code counts as code 0, and a code without a known text is shown as its number.
  const Case cases[] = {
      {{}, vesk_comm::ModbusErrorKind::Protocol, "Modbus：空回答"},
      {{0x83}, vesk_comm::ModbusErrorKind::Exception, "Modbus 设备回答：code 0"},
      {{0x83, 2}, vesk_comm::ModbusErrorKind::Exception, "Modbus 设备回答：illegal data address（没有这个地址）"},
      {{0x83, 12}, vesk_comm::ModbusErrorKind::Exception, "Modbus 设备回答：code 12"},
      {{0x04, 2, 0, 7}, vesk_comm::ModbusErrorKind::Protocol, "Modbus：回答的功能码不对"},
  };
  for (const Case& c : cases) {
    auto r = vesk_comm::check_modbus_reply(read, c.reply);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind);
    EXPECT_EQ(r.error().text, c.text);
  }
  EXPECT_EQ(vesk_comm::modbus_exception_text(11), "gateway target did not respond");

  const vesk_comm::Bytes frame = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02};
  EXPECT_EQ(vesk_comm::modbus_crc16(frame), 0x0BC4);  // sent C4 0B

  // Below 1200 baud the silence follows the real rate: 3.5 characters at 600 baud.
  const std::pair<uint32_t, uint64_t> silences[] = {
      {600, 64166}, {1200, 32083}, {9600, 4010}, {19200, 2005}, {22000, 1750}, {115200, 1750}, {0, 770000}};
  // 3.5 characters of 11 bits are 38.5 bits, so 9600 baud gives 38500000 / 9600 = 4010 us, rounded
  // down. From 22000 baud on the result stays at 1750. A rate of 0 is treated like 50 baud, which
  // avoids dividing by zero.
  for (auto [baud, us] : silences) EXPECT_EQ(vesk_comm::modbus_rtu_silence_us(baud), us) << baud;
}

}  // namespace
