// Port trace lines: the short text lines a board sends about its ports ("read motor.speed ->
// 12.5", "call motor.start 100 2.5"), read against the board's contract into typed records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorara/ports.h"

namespace vorara {

// One typed value, tagged by the static type it was read as (bool, int, i32, f32 or float).
struct TraceValue {
  StaticType type = StaticType::Int;
  bool boolean = false;  // Bool
  int32_t integer = 0;   // Int, I32
  float f32 = 0.0f;      // F32
  double f64 = 0.0;      // Float

  // "bool True", "int 100", "f32 2.5": the type word and the shortest text of the value.
  std::string text() const;
};

struct PortTrace {
  std::string verb;  // "read", "write" or "call"
  std::string port;
  std::vector<TraceValue> args;
  std::optional<TraceValue> result;  // the value after "->"
};

// A value of a board's text in the given static type (white space around it removed): bool
// "1"/"true"/"True" or "0"/"false"/"False"; int and i32 decimal within 32 bits; f32 and float
// decimal, or "0x" and hexadecimal digits taken as the raw bits (at most 32 or 64 of them).
// Nothing for anything else, other type codes included.
std::optional<TraceValue> parse_port_value_text(StaticType type, std::string_view text);

// The record of one trace line, or nothing when the line does not fit the contract: an unknown
// port, a verb other than read/write (states) and call (commands), a wrong number of values, a
// value that does not read as its type, or a result for a port without one.
std::optional<PortTrace> parse_port_trace(const PortContract& contract, std::string_view line);

}  // namespace vorara
