// Helpers shared by the run loop's sources: texts of codes, NATIVE_CALL, the operators on
// values that are not heap objects, and the object-model steps the instructions call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/machine.h"

namespace vorara_max {

// Lower-case hexadecimal without padding: 0x100 → "100", 0xBC → "bc".
std::string hex_text(uint32_t v);

// SystemError "Dez 解释器不认识扩展指令 0x…" for a code this machine does not execute (yet).
PyErr unknown_extended(uint16_t code);

VmResult<void> exec_native_call(Machine& m, CodeObject& code, uint16_t index);

// BINARY and COMPARE over two values that are not heap handles: small ints and floats are
// computed here; other pairs go to the object model.
VmResult<Value> immediate_binary(Machine& m, int code, Value a, Value b);
VmResult<Value> immediate_compare(Machine& m, int code, Value a, Value b);

// The object model's operators; both values are borrowed, the result is a new reference.
VmResult<Value> object_binary(Machine& m, int code, Value a, Value b);
VmResult<Value> object_inplace(Machine& m, int code, Value a, Value b);
VmResult<Value> object_unary(Machine& m, int code, Value a);
VmResult<Value> object_compare(Machine& m, int code, Value a, Value b);
// str() of a value as messages show it.
std::string object_str(Machine& m, Value v);

// A host error text ("ValueError: …" names the class) as a PyErr.
PyErr host_error_to_pyerr_text(const std::string& text);

// The exception object behind a PyErr's pending marker, or a new one for a native error
// (reference passes to the caller; raised at the machine's location).
Value exception_from_pyerr(Machine& m, const PyErr& err);

}  // namespace vorara_max
