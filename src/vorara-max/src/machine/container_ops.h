// The instructions that reach the builtin types: GETITEM, SETITEM, DELITEM and CALL_METHOD on
// builtin receivers. Operands that may have special
// methods are left to the call machinery (the unknown-code error until it answers them).
#pragma once

#include <optional>
#include <span>

#include "vorara-max/builtin_id.h"
#include "vorara-max/errors.h"
#include "vorara-max/machine.h"

namespace vorara_max {

VmResult<void> exec_getitem(Machine& m, uint16_t code);
VmResult<void> exec_setitem(Machine& m, uint16_t code);
VmResult<void> exec_delitem(Machine& m, uint16_t code);
// CALL_METHOD with the method's name and the count byte.
VmResult<void> exec_call_method(Machine& m, uint16_t code, std::string_view name, uint8_t count);

}  // namespace vorara_max
