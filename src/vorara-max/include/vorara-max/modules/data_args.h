// Argument conversions shared by the data and network modules, and the process reference
// instant from which the monotonic clock counts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Heap;
struct BoundArgs;

// An int, a bool (0 or 1) or a big int as a signed 64-bit integer. Another type: TypeError
// "'{type}' object cannot be interpreted as an integer（{label}）"; beyond 64 bits:
// OverflowError "{label} 太大".
VmResult<int64_t> arg_to_i64(const Heap& heap, Value v, std::string_view label);

// The usual label of a bound parameter: "{function}() 的参数 {parameter}".
std::string arg_label(const BoundArgs& args, std::string_view name);

// `fallback` when the parameter is unbound or None, else arg_to_f64 under arg_label.
VmResult<double> arg_f64_or_default(const BoundArgs& args, const Heap& heap,
                                    std::string_view name, double fallback);

// Nanoseconds since the process reference instant, captured by the first reading of the
// process (of any machine); never negative and never decreasing.
int64_t process_reference_nanos();
// The same reading in seconds.
double process_reference_seconds();

}  // namespace vorara_max
