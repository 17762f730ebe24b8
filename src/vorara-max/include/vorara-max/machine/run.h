// The run loop's services: value-stack operations, the one instruction cycle every loop runs,
// frames, extended instructions, and raising and catching exceptions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/machine.h"

namespace vorara_max {

// --- value stack -------------------------------------------------------------------------

inline constexpr std::string_view kStackFullText = "值槽用完了";

// Writes the word and flag at `top`; RecursionError "值槽用完了" when the stack is full.
VmResult<void> push_value(Machine& m, uint64_t word, bool owned);
// push_value with owned exactly when `v` is a heap handle (its reference passes in).
VmResult<void> push_owned(Machine& m, Value v);
// Decrements `top` and returns the word; the caller reads the flag first when it needs it.
inline uint64_t pop_value(Machine& m) {
  return m.stack_words[--m.top];
}
// Releases every owned slot in [height, top) and lowers `top` to `height`.
void truncate_stack(Machine& m, uint64_t height);
inline void drop_if_owned(Machine& m, Value v, bool owned) {
  if (owned) value_decref(m.heap, v);
}

// --- the instruction cycle ---------------------------------------------------------------

enum class CycleEnd : uint8_t { Returned, BudgetUsed, Suspended };

// Executes instructions while frames above `base_frames` remain. `budget`, when given, is
// counted down once per executed instruction and ends the cycle at 0; `stop_on_suspend` ends
// it after an instruction that left a suspend request. An instruction error is unwound to a
// handler above `base_frames`; one that finds none is the result.
VmResult<CycleEnd> run_cycle(Machine& m, size_t base_frames, uint32_t* budget,
                             bool stop_on_suspend);

// Fixes the run loop's handler of every decoded instruction (and of the records inside and
// past the end of instructions) and gives the instructions that keep one an inline cache.
// Every DecodedCode passes through it before it runs. `names` is the module's name table: the
// builtin a LOAD_BUILTIN loads decides which call forms it may begin. A code with a jump
// whose target is not an instruction start inside it is refused with the SystemError the
// loop would raise on taking it; the loop's jumps rely on that and check no bounds.
[[nodiscard]] std::optional<PyErr> prepare_loop_code(DecodedCode& code,
                                                     std::span<const std::string> names = {});

// One extended instruction (the loop's inline fast paths aside).
VmResult<void> exec_extended(Machine& m, uint16_t module, uint16_t code, const uint8_t* operand,
                             uint8_t operand_length);

// The PyErr of a failed core evaluation (CoreOpError code 1 to 7).
PyErr core_error_to_pyerr(uint8_t code);

// --- frames ------------------------------------------------------------------------------

// Enters function `function` of `module`; its parameters are the top stack slots.
VmResult<void> enter_frame(Machine& m, uint16_t module, uint16_t function);
// enter_frame, then the closure cells into the locals after the parameters (each referenced).
VmResult<void> enter_with_cells(Machine& m, uint16_t module, uint16_t function,
                                std::span<const Value> cells);
// RET of the top frame.
VmResult<void> return_from_frame(Machine& m);

struct FastCallShape {
  uint16_t module = 0;
  uint16_t function = 0;
  uint32_t missing = 0;  // parameters filled from the trailing defaults
};
// A Function without star parameters, with at most 8 cells, whose P object parameters take
// `positional` arguments and at least P - positional defaults.
std::optional<FastCallShape> fast_call_shape(Machine& m, Value callee, uint32_t positional);
// The arguments are on top of the stack: pushes the missing defaults and enters the frame.
VmResult<void> call_function_fast(Machine& m, Value callee, const FastCallShape& shape);

// --- exceptions --------------------------------------------------------------------------

// Turns `err` into an exception object and unwinds to the nearest handler above
// `base_frames`: success means execution goes on there; otherwise the error for the caller
// of the loop (at base 0 the machine's location then points at the raise).
VmResult<void> raise_native_error(Machine& m, PyErr err, size_t base_frames);

// Gives the handled exception back to the frames whose handlers caught while they ran and
// that have returned since.
void drop_finished_handlers(Machine& m);
// The exception being handled by the innermost except or finally block still running, or
// none: the blocks that have ended (their frame is gone, or it goes on outside them) give back
// what they replaced first. sys.exc_info() and sys.exception() read it.
const std::optional<Value>& current_handled_exception(Machine& m);
// The frames above `base_frames`, about to leave the machine (a task suspended between
// slices), take their running except and finally blocks with them into `out`; what stays has
// its own handled exception back. `resume_blocks_above` puts them back once those frames are
// on the machine again.
void suspend_blocks_above(Machine& m, size_t base_frames, std::vector<SuspendedHandler>& out);
void resume_blocks_above(Machine& m, size_t base_frames, std::vector<SuspendedHandler>& blocks);
// The same for a generator's frame at a yield.
void suspend_handlers(Machine& m, GeneratorState& st);
// The resumed generator's frame, just put on top (its code and first slot set), gets back its
// try handlers and the blocks it yielded inside (`blocks_held` was set).
void resume_blocks(Machine& m, GeneratorState& st);

// Makes `exception` (its reference passes in) the pending exception under the interned
// `kind` and returns the PyErr standing for it.
PyErr raise_prepared(Machine& m, Value exception, std::string_view kind, std::string message);

// A new exception object of builtin class `index` with the given arguments (references
// pass in), not yet raised.
Value new_builtin_exception(Machine& m, uint8_t index, std::vector<Value> args);
// An OSError's positional fields (errno, strerror[, filename[, winerror[, filename2]]]) taken
// into its errno, strerror, filename and filename2 attributes; with a filename its args keep
// the first two only. Any other exception or argument count is left as it is.
void take_os_error_fields(Heap& heap, ExceptionRecord& rec);
// The class OSError(errno, strerror, …) makes: the subclass its errno names (ENOENT gives
// FileNotFoundError …); `index` itself for any other class, arguments or number.
uint8_t os_error_class_for(uint8_t index, std::span<const Value> args);
// The single argument a native KeyError carries, read back from its message.
Value key_error_argument(Machine& m, std::string_view message);

// Whether `value`'s class (an instance's class, a class's metaclass) has `cls` in its order.
bool class_mro_contains(const Heap& heap, Value value, Value cls);
bool builtin_exception_is_subclass(uint8_t index, uint8_t ancestor);
PyErr except_class_error();

}  // namespace vorara_max
