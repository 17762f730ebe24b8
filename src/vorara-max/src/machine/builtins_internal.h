// The bodies that call_builtin routes to, by the family they belong to, and the helpers the
// families share.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "vorara-max/builtin_id.h"
#include "vorara-max/errors.h"
#include "vorara-max/host.h"
#include "vorara-max/machine/builtins.h"

namespace vorara_max {

struct Machine;
struct Heap;

using Args = std::span<const Value>;
using Kwargs = std::span<const ValueKeyword>;

// A builtin whose body this machine does not run yet: the same unknown-code error as any
// other service the machine lacks, so tools and tests recognise it.
PyErr builtin_not_built_yet(const BuiltinId& id);

// Whether the class of `v` (an instance's or exception's class, a class's metaclass, a native
// object's method table) defines `name`.
bool value_class_defines(const Heap& heap, Value v, std::string_view name);
// Whether class object `cls` or a class in its method order holds `name`.
bool class_chain_defines(const Heap& heap, Value cls, std::string_view name);

// Numbers and conversions.
VmResult<Value> builtin_int(Machine& m, Args args);
VmResult<Value> builtin_float(Machine& m, Args args);
VmResult<Value> builtin_bool(Machine& m, Args args);
VmResult<Value> builtin_abs(Machine& m, Args args);
VmResult<Value> builtin_round(Machine& m, Args args);
VmResult<Value> builtin_divmod(Machine& m, Args args);
VmResult<Value> builtin_pow(Machine& m, Args args);
VmResult<Value> builtin_chr(Machine& m, Args args);
VmResult<Value> builtin_ord(Machine& m, Args args);
VmResult<Value> builtin_int_text(Machine& m, Builtin variant, Args args);  // hex, bin, oct
VmResult<Value> builtin_id(Machine& m, Args args);
VmResult<Value> builtin_from_hex(Machine& m, bool bytearray, Args args, Kwargs kwargs);
VmResult<Value> builtin_int_from_bytes(Machine& m, Args args, Kwargs kwargs);
// The special-method fallbacks of the numeric builtins; absent: not handled.
std::optional<VmResult<Value>> numeric_special(Machine& m, Builtin variant, Args args,
                                               const BuiltinCallServices& services);

// Text and output.
VmResult<Value> builtin_exception_new(Machine& m, uint8_t index, Args args);

// compile(source, filename, …).
VmResult<Value> builtin_compile(Machine& m, Args args);

}  // namespace vorara_max
