// The extended instructions of imports, module attributes, iteration and generators.
#pragma once

#include <cstdint>
#include <optional>

#include "vorara-max/errors.h"

namespace vorara_max {

struct Machine;

// Executes `code` when it is one of these instructions (or GETATTR, SETATTR and CALL_METHOD
// on a module or generator receiver); none leaves the instruction to the caller.
std::optional<VmResult<void>> exec_module_instruction(Machine& m, uint16_t code,
                                                      const uint8_t* operand);

}  // namespace vorara_max
