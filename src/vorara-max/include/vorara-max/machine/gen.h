// Generators: a suspended call frame kept in a heap object, made by GEN_START, suspended by
// YIELD, resumed by for loops, yield from and method calls of send and __next__ in the running
// loop, and in a nested run loop by next(), throw, close and native callers.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;

enum class ResumeMode : uint8_t { Send, Throw };

// What a resume gave: a yielded value (a new reference), or the end (the generator's return
// value is then in the machine's stop value).
struct ResumeResult {
  bool yielded = false;
  Value value = Value::none();
};

// Resumes `generator`: Send pushes `sent` (borrowed) as the value of the suspended yield;
// Throw raises `thrown` (its reference passes in) at the suspension point.
VmResult<ResumeResult> resume_generator(Machine& m, Value generator, Value sent, ResumeMode mode,
                                        Value thrown = Value::none());
// Every item `generator` yields from where it stands to its end, its frame run once in a nested
// loop (a yield adds its value and goes on at once): `items` gets one reference each, and the
// generator is finished, also when it raises (the items it gave stay in `items`). False, with
// nothing changed, when the generator is not one that a resume with None would run at once
// (running, finished, no room): the general resume then decides.
VmResult<bool> collect_generator(Machine& m, Value generator, std::vector<Value>& items);
// A for loop's resume of a created or suspended `generator`: its frame goes on the machine to
// run in the caller's own loop (a yield gives the loop its item, a return sends the loop's
// frame to `exit_pc`). False, with nothing changed, when the general resume must decide.
bool resume_for_loop(Machine& m, Value generator, uint64_t exit_pc);
// A for loop's generator frame that ended (returned, or left by an exception): the generator
// is finished and released. The frame is already gone.
void end_for_loop_generator(Machine& m);
// The generator frame a YIELD_FROM entered returned `returned` (its reference passes in): the
// generator is finished and released, and the delegating frame, now on top, goes on after its
// YIELD_FROM with the value in place of the sub-iterator. The frame is already gone.
void end_yield_from_generator(Machine& m, Value returned);
// CALL_METHOD of send (one argument) or __next__ (none) on the generator at `receiver_at` of
// the top frame's stack: the generator's frame goes on the machine to run in the caller's own
// loop (a yield becomes the call's value, a return its StopIteration). False, with nothing
// changed, when the general path must decide.
bool enter_generator_call(Machine& m, uint64_t receiver_at, std::string_view name,
                          uint32_t count);
// CALL_OBJ of the builtin next() at `callee_at` of the top frame's stack with one argument, a
// generator: as the generator's __next__() call above. False, with nothing changed, when the
// general path must decide.
bool enter_next_call(Machine& m, uint64_t callee_at);
// The generator frame such a call entered returned `returned` (its reference passes in): the
// generator is finished and released, and the StopIteration of the call is raised in the
// caller. The frame is already gone.
VmResult<void> end_called_generator(Machine& m, Value returned);
// Marks a generator finished and releases what it saved; other values are ignored.
void finish_generator(Machine& m, Value generator);
// The top frame, a generator frame whose sub-generator just yielded `value` (its reference
// passes in) through its YIELD_FROM, yields it in turn, by the general path.
VmResult<void> yield_from_frame(Machine& m, Value value);

// send, throw, close, __next__ and __iter__ of a generator; arguments borrowed.
VmResult<Value> generator_method(Machine& m, Value generator, std::string_view name,
                                 std::span<const Value> args);

// The instructions, executed on the machine's top frame.
VmResult<void> exec_gen_start(Machine& m);
VmResult<void> exec_yield(Machine& m);
VmResult<void> exec_yield_from(Machine& m);

}  // namespace vorara_max
