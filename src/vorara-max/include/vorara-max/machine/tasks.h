// Green tasks: starting them, the waits that park them, the scheduler that runs them one
// slice at a time, and the queue of deferred UI calls the host works through.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vorara-max/errors.h"
#include "vorara-max/value.h"

namespace vorara_max {

struct Machine;
struct VmTask;
struct KeywordArg;

// Wait kinds of wait_until and of a parked task.
enum WaitKind : int { kWaitSleep = 0, kWaitEvent = 1, kWaitJoin = 2, kWaitLock = 3 };

enum class WaitOutcome : uint8_t { Satisfied, TimedOut, Parked };

// Waits for the condition of `kind` on `object` (borrowed; for a join the task id as plain
// bits) at most `timeout_ns` (kNoDeadline: no deadline). Inside a task's own slice (no native
// code between it and the loop) the wait becomes the machine's suspend request and the answer
// is Parked: the caller returns a provisional result and the task is suspended after the
// current instruction. Elsewhere other tasks run until the condition holds or the deadline
// passes; idle steps sleep at most 10 ms. SystemExit "host cancelled" when the host cancels.
VmResult<WaitOutcome> wait_until(Machine& m, int kind, Value object, uint64_t timeout_ns);

// A timeout in seconds as wait_until takes it: negative means none, longer than a day is a
// day. NaN is refused with ValueError "Invalid value NaN (not a number)".
VmResult<uint64_t> timeout_to_ns(double seconds);

// Whether the condition of a wait of that kind holds now.
bool wait_satisfied(Machine& m, int kind, Value object);

// Runs one slice of the first runnable task of the queue; false when none is runnable.
bool run_next_task(Machine& m);
// The earliest instant at which a task may become runnable (now while UI calls are queued),
// or absent when no task is queued.
std::optional<uint64_t> next_wake_time(Machine& m);
// True while the task is queued or running.
bool task_alive(const Machine& m, uint64_t id);
// The running task's id, or 0 in the main program.
uint64_t current_task_id(const Machine& m);

// Queues a new task that calls `target` (references taken on it, the arguments and keyword
// values), runnable from `not_before` (kNoDeadline: at once). Returns its id.
uint64_t queue_task(Machine& m, Value target, std::span<const Value> args,
                    std::span<const std::pair<std::string, Value>> kwargs, std::string name,
                    uint64_t not_before);
// Runs one slice of `task` (taken over): it is requeued at the back or finishes. A slice
// leaves `top` and the frame count as it found them.
void run_task_slice(Machine& m, VmTask&& task);
// Starts the bottom call of a task: a script function's frame is entered (the loop runs it),
// a bound method is entered with its object first, anything else is called to completion.
VmResult<void> push_frame(Machine& m, Value callable, std::span<const Value> args,
                          std::span<const KeywordArg> kwargs);

// Calls the first queued tv.ui entry outside any task and releases its result; false when
// the queue is empty. The call's error is returned (and the entry dropped).
VmResult<bool> run_next_ui_call(Machine& m);

// Works through queued tasks and UI calls until both queues are empty, sleeping while
// nothing is runnable. Stops early, with SystemExit "host cancelled", when the host cancels.
// `on_ui_error` (optional) receives each failed UI call's error.
VmResult<void> run_background_work(Machine& m, void (*on_ui_error)(Machine&, const PyErr&) = nullptr);

// Releases every queued task and UI call (the machine is shutting down or was reset).
void drop_background_work(Machine& m);

}  // namespace vorara_max
