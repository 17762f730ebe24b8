// Control properties read as BoardConfig, JSON values converted to program types, pin names.
#include <gtest/gtest.h>

#include <cmath>

#include "vesk-runtime/vorara_io.h"

namespace {

using nlohmann::ordered_json;
using vesk_runtime::BoardConfig;
using vesk_runtime::parse_board_config;
using vorara::debug::PublicValue;

TEST(BoardConfig, PropertiesAsText) {
  EXPECT_EQ(parse_board_config(ordered_json::object()), BoardConfig{});
  EXPECT_EQ(parse_board_config(nullptr), BoardConfig{});
  struct Case {
    const char* props;
    // Fields in order: port, profile, baud rate, device mode, download on run. The second row
    // below tells the last two apart: it asks for a download but names no mode, and wants false,
    // true.
    BoardConfig want;
  };
  // A value that cannot be used leaves its field at the default. "TRUE" counts as true but "yes"
  // does not, and "Device" with a capital is not the device mode. The baud rate has to fit 32
  // bits: 4294967295 is kept, 4294967296 falls back.
  const Case cases[] = {
      {R"({"debug_mode":"device","debug_port":"COM9","baud_rate":"9600","profile":"tiny","download_on_run":"TRUE"})",
       {"COM9", "tiny", 9600, true, true}},
      // Non-strings are read as their JSON text; null is empty.
      {R"({"baud_rate":57600,"download_on_run":true,"profile":null,"debug_port":null})", {"", "mini", 57600, false, true}},
      {R"({"baud_rate":"+19200"})", {"", "mini", 19200, false, false}},
      {R"({"baud_rate":"abc","debug_mode":"Device","download_on_run":"yes"})", {}},
      {R"({"baud_rate":"4294967296"})", {}},
      {R"({"baud_rate":"4294967295"})", {"", "mini", 4294967295u, false, false}},
      {R"({"baud_rate":"","profile":""})", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_board_config(ordered_json::parse(c.props)), c.want) << c.props;
}

// The type numbers are 1 bool, 2 int, 3 i32, 4 f32 and 5 f64.
TEST(ProgramValues, ConversionsAndRefusals) {
  using vesk_runtime::json_to_program_value;
  EXPECT_EQ(*json_to_program_value(true, 1), PublicValue::boolean(true));
  EXPECT_EQ(*json_to_program_value(0, 1), PublicValue::boolean(false));
  EXPECT_EQ(*json_to_program_value(-2147483648LL, 3), PublicValue::integer(INT32_MIN, PublicValue::Kind::I32));
  EXPECT_EQ(*json_to_program_value(7, 2), PublicValue::integer(7));
  EXPECT_EQ(*json_to_program_value(2, 5), PublicValue::f64(2.0));
  EXPECT_EQ(*json_to_program_value(1.5, 4), PublicValue::f32(1.5f));
  // The integer bounds are missed by exactly one, and int has the same lower bound as i32. Text is
  // not parsed, true is no int, and 2 is no bool although 0 was. 6 and 0 are no value types but
  // still get a message.
  const std::vector<std::pair<ordered_json, uint8_t>> refused = {
      {2147483648LL, 3}, {1.5, 3}, {-2147483649LL, 2}, {2, 1}, {"1", 2}, {true, 2}, {"x", 4}, {1, 6}, {1, 0}};
  for (const auto& [value, type] : refused) {
    auto r = json_to_program_value(value, type);
    ASSERT_FALSE(r) << value.dump();
    EXPECT_EQ(r.error(), "要求 " + std::string(vesk_runtime::program_type_name(type)) + " 类型") << value.dump();
  }
  // The loop takes the type name from program_type_name, so this literal pins the name itself.
  EXPECT_EQ(json_to_program_value(2147483648LL, 3).error(), "要求 i32 类型");
  // A number too large for f32 converts to infinity, which program access refuses.
  auto big = json_to_program_value(1e39, 4);
  ASSERT_TRUE(big);
  EXPECT_FALSE(vesk_runtime::program_value_finite(*big));
  EXPECT_TRUE(vesk_runtime::program_value_finite(*json_to_program_value(1e39, 5)));

  using vesk_runtime::program_value_to_json;
  EXPECT_EQ(program_value_to_json(PublicValue::boolean(true)), ordered_json(true));
  EXPECT_EQ(program_value_to_json(PublicValue::integer(-5, PublicValue::Kind::I32)), ordered_json(-5));
  // 0.5 is exact in binary, so widening the f32 to a JSON double changes nothing.
  EXPECT_EQ(program_value_to_json(PublicValue::f32(0.5f)), ordered_json(0.5));
}

TEST(PinNames, IdsAndRefusals) {
  using vesk_runtime::parse_pin_name;
  // An id is 16 times the port letter's place plus the number: pb2 is 16 + 2 = 18, pc13 is 32 + 13
  // = 45. Letter case does not matter.
  const std::vector<std::pair<std::string, int>> good = {{"PA0", 0}, {"pb2", 18}, {"pc13", 45}, {"PC15", 47}, {"Pa10", 10}};
  for (const auto& [name, id] : good) {
    auto r = parse_pin_name(name);
    ASSERT_TRUE(r) << name << ": " << r.error();
    EXPECT_EQ(*r, id) << name;
  }
  for (const std::string name : {"PD1", "PA16", "PA05", "PA+5", "P", "", "PA", "PA123", "QA1", "pa-1"}) {
    auto r = parse_pin_name(name);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error(), "没有引脚 " + name + "：写 PA0–PA10、PB0–PB2、PB5–PB15、PC13 这样的名字（docs/vorara/README.md）");
  }
}

TEST(FaultMessage, PlaceFromDebugRecordsOrOffset) {
  using vorara::debug::FaultInfo;
  using vorara::debug::FaultKind;
  const FaultInfo zero{FaultKind::ZeroDiv, 3, 17, std::nullopt, 0};
  EXPECT_EQ(vesk_runtime::fault_message(zero, nullptr), "VoraRa 程序故障：ZeroDivisionError（ZERO_DIV）在函数 3 偏移 17");
  std::vector<vorara::FunctionDebugRecord> debug(4);
  debug[3].name = "step";
  debug[3].lines = {{0, 10}, {12, 11}, {20, 12}};
  EXPECT_EQ(vesk_runtime::fault_message(zero, &debug), "VoraRa 程序故障：ZeroDivisionError（ZERO_DIV）在 step 第 11 行");
  EXPECT_EQ(vesk_runtime::fault_message({FaultKind::Stack, 3, 20, std::nullopt, 0}, &debug),
            "VoraRa 程序故障：RecursionError（STACK）在 step 第 12 行");
  // This record has a name but no lines, so the line is given as 0.
  debug[2].name = "<module>";
  EXPECT_EQ(vesk_runtime::fault_message({FaultKind::Memory, 2, 5, std::nullopt, 0}, &debug),
            "VoraRa 程序故障：MemoryError（MEMORY）在 <module> 第 0 行");
  // A function index past the records falls back to the offset form.
  EXPECT_EQ(vesk_runtime::fault_message({FaultKind::Port, 9, 1, std::nullopt, 0}, &debug),
            "VoraRa 程序故障：PortError（PORT）在函数 9 偏移 1");
}

}  // namespace
