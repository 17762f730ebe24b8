// verify_vbc: proves that a decoded image is safe to interpret.
//
// After it passes, every function decodes into whole instructions, every operand indexes
// something that exists, every jump lands on an instruction start of its own function, no
// function falls off its end, and a typed pass over the operand stack shows that it never
// underflows, never exceeds the function's max_stack, holds the kinds each instruction expects,
// agrees wherever control flow joins and is exactly the result at every RET. An interpreter
// needs no run-time checks for any of these.
#pragma once

#include "vesk-pal/result.h"
#include "vorara/vbc.h"

namespace vorara {

// `Malformed` for image-level faults, `BadCode` (function, instruction offset, why) for faults
// inside a function; the first fault found is the error. Meant for images from read_vbc.
vesk_pal::Result<void, VbcLoadError> verify_vbc(const VbcImage& image);

}  // namespace vorara
