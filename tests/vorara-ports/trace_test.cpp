// Port trace lines and the typed value reader.
#include <gtest/gtest.h>

#include <cstring>

#include "vorara/port_trace.h"

namespace {

using namespace vorara;

// Checks the reading of trace lines, from single values up to whole lines. parse_port_value_text
// reads one word as a given type, and parse_port_trace matches a line against a contract, which
// motor() builds in memory. Both give an empty optional for input that does not fit, and shown()
// turns a trace into one string so that a table can compare it.
TEST(PortValue, ReadsEachTypeAndRefusesTheRest) {
  struct Case { StaticType type; const char* text; const char* shown; };  // shown: nullptr = refused
  // After 0x the digits are the raw bits of the number, not its value: 0x40490fdb is 3.1415927 as
  // f32. More bits than the type holds are refused, while a decimal too large becomes infinity
  // (1e99 as f32). An integer out of range is refused instead.
  const Case cases[] = {
      {StaticType::Bool, " True ", "bool True"}, {StaticType::Bool, "1", "bool True"}, {StaticType::Bool, "false", "bool False"},
      {StaticType::Bool, "TRUE", nullptr},       {StaticType::Bool, "2", nullptr},
      {StaticType::Int, "+100", "int 100"},      {StaticType::Int, "-2147483648", "int -2147483648"},
      {StaticType::Int, "2147483648", nullptr},  {StaticType::I32, "-", nullptr}, {StaticType::I32, "1.0", nullptr},
      {StaticType::I32, "7", "i32 7"},           {StaticType::Int, "", nullptr},
      {StaticType::F32, "2.5", "f32 2.5"},       {StaticType::F32, "0x40490fdb", "f32 3.1415927"},
      {StaticType::F32, "0x+3F800000", "f32 1.0"}, {StaticType::F32, "0x", nullptr},
      {StaticType::F32, "0x100000000", nullptr}, {StaticType::F32, "1e3", "f32 1000.0"}, {StaticType::F32, "-inf", "f32 -inf"},
      {StaticType::F32, "1e99", "f32 inf"},      {StaticType::F32, "abc", nullptr}, {StaticType::F32, "1.5x", nullptr},
      {StaticType::Float, "12.5", "float 12.5"}, {StaticType::Float, "0x3ff0000000000000", "float 1.0"},
      {StaticType::Float, "0x10000000000000000", nullptr}, {StaticType::Float, ".5", "float 0.5"},
      {StaticType::Float, "1e", nullptr},        {StaticType::Str, "x", nullptr}, {StaticType::None, "1", nullptr},
  };
  for (const Case& c : cases) {
    const auto v = parse_port_value_text(c.type, c.text);
    if (!c.shown) {
      // The message is evaluated only when the expectation fails, that is when v holds a value, so
      // v->text() does not touch an empty optional.
      EXPECT_FALSE(v) << c.text << " read as " << v->text();
      continue;
    }
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->text(), c.shown) << c.text;
  }
}

PortContract motor() {
  PortContract c;
  PortEntry speed;
  speed.id = 1;
  speed.name = "motor.speed";
  speed.kind = PortKind::State;
  speed.value_type = StaticType::Float;
  speed.access = PortAccess::ReadWrite;
  PortEntry start;
  start.id = 2;
  start.name = "motor.start";
  start.kind = PortKind::Command;
  start.params = {{"speed", StaticType::Int, {}}, {"ramp", StaticType::F32, {}}};
  PortEntry alarm;
  alarm.id = 3;
  alarm.name = "alarm";
  alarm.params = {{"code", StaticType::Int, {}}};
  // Copied from speed, so it is a state with read and write access as well; that is what lets
  // "write motor.count 3" fit.
  PortEntry count = speed;
  count.id = 4;
  count.name = "motor.count";
  count.value_type = StaticType::Int;
  // Copied from start, so the two parameters have to be cleared for a call without arguments to
  // fit.
  PortEntry stop = start;
  stop.id = 5;
  stop.name = "motor.stop";
  stop.params.clear();
  stop.value_type = StaticType::Bool;
  for (PortEntry* e : {&speed, &start, &alarm, &count, &stop}) EXPECT_TRUE(add_port(c, *e));
  return c;
}

// An empty optional gives "raw". The result part appears only if the trace has one, so "call
// motor.stop -> 1" reads "call motor.stop -> [bool True]".
std::string shown(const std::optional<PortTrace>& t) {
  if (!t) return "raw";
  std::string out = t->verb + " " + t->port;
  for (const TraceValue& v : t->args) out += " [" + v.text() + "]";
  if (t->result) out += " -> [" + t->result->text() + "]";
  return out;
}

TEST(PortTrace, LinesThatFitAndLinesThatDoNot) {
  const PortContract c = motor();
  // Words may be separated by tabs, no-break spaces or ideographic spaces. Words after the result
  // are ignored, but a surplus argument makes the line raw. The last case ends in a byte that is
  // not valid UTF-8.
  const std::pair<const char*, const char*> cases[] = {
      {"read motor.speed -> 12.5", "read motor.speed -> [float 12.5]"},
      {"read motor.speed", "read motor.speed"},
      {"write motor.count 3", "write motor.count [int 3]"},
      {"  call motor.start 100 2.5  ", "call motor.start [int 100] [f32 2.5]"},
      {"call\u3000motor.start\t100\u00a02.5", "call motor.start [int 100] [f32 2.5]"},
      {"call motor.stop -> 1 extra words", "call motor.stop -> [bool True]"},
      {"call motor.stop ->", "call motor.stop"},
      {"write motor.count", "raw"},
      {"call motor.start 100 2.5 7", "raw"},
      {"call motor.start 100 2.5 -> 1", "raw"},  // a command without a result
      {"call motor.stop -> 5", "raw"},           // a result that does not read as bool
      {"call motor.start 1.5 2.5", "raw"},
      {"READ motor.speed", "raw"},
      {"read alarm", "raw"},
      {"call alarm 1", "raw"},
      {"write motor.start 1", "raw"},
      {"read motor.nope", "raw"},
      {"read", "raw"},
      {"", "raw"},
      {"read motor.speed \xff", "raw"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(shown(parse_port_trace(c, line)), expected) << line;
}

}  // namespace
