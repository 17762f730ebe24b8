// The scheduler: wait conditions, wait_until, picking the next runnable task, wake times, the
// UI call queue and the loop that works through background work.
#include <algorithm>
#include <cmath>

#include "machine/tasks/tasks_internal.h"
#include "threading/sync.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/clock.h"
#include "vorara-max/machine/tasks.h"

namespace vorara_max {

namespace {

// Runs queued tasks cooperatively on one machine. run_next_task scans m.run_queue from the front,
// takes out the first runnable entry and gives it one run_task_slice, which puts an unfinished
// task back at the tail. A wait inside a task just records m.suspend_request and lets the slice
// end; a wait outside tasks, or in a nested call, stays in wait_until and runs other tasks
// meanwhile. Deadlines and start times are absolute readings of the machine clock, with
// kNoDeadline for none.
constexpr uint64_t kIdleStepNs = 10'000'000;
// Look-again interval for a waiting task without a deadline. sleep_until still cuts one sleep to
// kIdleStepNs, so the loops here look again after 10 ms, while next_wake_time reports the full 50
// ms.
constexpr uint64_t kPollNs = 50'000'000;

PyErr cancelled_error() {
  return pyerr_new("SystemExit", "host cancelled");
}

bool cancelled(const Machine& m) {
  return m.cancel_flag && m.cancel_flag->load(std::memory_order_relaxed);
}

// Compares before adding, so a sum that would overflow is never formed, and a finite timeout stays
// one below kNoDeadline at most.
uint64_t add_ns(uint64_t now, uint64_t span) {
  // Timeouts are at most a day, so this cannot reach the marker of no deadline.
  return span >= kNoDeadline - now ? kNoDeadline - 1 : now + span;
}

// Failed tasks count too: run_task_slice appends the id on either outcome, so a join also ends
// when its task failed.
bool finished(const Machine& m, uint64_t id) {
  return std::find(m.finished_task_ids.begin(), m.finished_task_ids.end(), id) !=
         m.finished_task_ids.end();
}

// The start time gates first, then the wait. A passed deadline makes a task runnable with its
// condition still unmet; restore_task then works out what the wait answers.
bool runnable(Machine& m, const VmTask& t, uint64_t now) {
  if (t.not_before != kNoDeadline && now < t.not_before) return false;
  if (t.wait.empty()) return true;
  return wait_satisfied(m, t.wait.kind, t.wait.object) ||
         (t.wait.deadline != kNoDeadline && now >= t.wait.deadline);
}

// next_wake_time over the run queue alone.
std::optional<uint64_t> task_wake_time(Machine& m, uint64_t now) {
  std::optional<uint64_t> best;
  for (const VmTask& t : m.run_queue) {
    uint64_t at = now;
    if (t.wait.empty()) {
      if (t.not_before != kNoDeadline && t.not_before > now) at = t.not_before;
    } else if (!wait_satisfied(m, t.wait.kind, t.wait.object)) {
      // An event or lock can change without a time known beforehand, so a wait without a deadline
      // asks to be polled.
      at = t.wait.deadline != kNoDeadline ? t.wait.deadline : now + kPollNs;
    }
    if (!best || at < *best) best = at;
  }
  return best;
}

void sleep_until(Machine& m, uint64_t wake) {
  Clock& clock = machine_clock(m);
  const uint64_t now = clock.now_ns();
  // The short cap lets the calling loops notice cancellation during a long wait. Testing wake >
  // now first also keeps the unsigned subtraction from wrapping.
  if (wake > now) clock.sleep_ns(std::min(wake - now, kIdleStepNs));
}

}  // namespace

VmResult<uint64_t> timeout_to_ns(double seconds) {
  // NaN must be caught first: it fails both comparisons below and would reach llround. 0.25 gives
  // 250'000'000 ns, any negative value means no deadline, and infinity is cut to kTimeoutMax.
  if (std::isnan(seconds))
    return vesk_pal::fail(pyerr_new("ValueError", "Invalid value NaN (not a number)"));
  if (seconds < 0) return kNoDeadline;
  return static_cast<uint64_t>(std::llround(std::min(seconds, kTimeoutMax) * 1e9));
}

// Tests without changing anything: a free lock is not taken here. For a join, object.bits is a
// task id and not a heap reference. A sleep falls to the default, so its deadline is what ends it.
bool wait_satisfied(Machine& m, int kind, Value object) {
  switch (kind) {
    case kWaitEvent:
      return event_is_set(m.heap, object);
    case kWaitJoin:
      return finished(m, object.bits);
    case kWaitLock:
      return lock_is_free(m.heap, object);
    default:
      return false;
  }
}

uint64_t current_task_id(const Machine& m) {
  return m.running_task_ids.empty() ? 0 : m.running_task_ids.back();
}

// A running task is not in run_queue, since run_next_task takes it out first, so both places have
// to be searched.
bool task_alive(const Machine& m, uint64_t id) {
  if (std::find(m.running_task_ids.begin(), m.running_task_ids.end(), id) != m.running_task_ids.end())
    return true;
  return std::any_of(m.run_queue.begin(), m.run_queue.end(),
                     [id](const VmTask& t) { return t.id == id; });
}

VmResult<WaitOutcome> wait_until(Machine& m, int kind, Value object, uint64_t timeout_ns) {
  Clock& clock = machine_clock(m);
  // Fixed once as an absolute time, so neither the loop below nor later slices of a parked task
  // stretch the timeout.
  const uint64_t deadline =
      timeout_ns == kNoDeadline ? kNoDeadline : add_ns(clock.now_ns(), timeout_ns);
  // Parking needs a task whose frames can be saved. Inside a nested call native code is still on
  // the stack, so the wait has to be served in the loop below.
  if (!m.running_task_ids.empty() && m.nested_depth == 0) {
    if (m.suspend_request.object.is_handle()) value_decref(m.heap, m.suspend_request.object);
    // The request owns this reference until restore_task or release_task gives it back. A join
    // holds an id, so there is nothing to retain.
    if (kind != kWaitJoin) incref(m.heap, object);
    m.suspend_request = SuspendRequest{kind, object, deadline};
    return WaitOutcome::Parked;
  }
  for (;;) {
    if (cancelled(m)) return vesk_pal::fail(cancelled_error());
    // Tested before the deadline, so a condition met just in time wins, and a zero timeout checks
    // once without running another task.
    if (wait_satisfied(m, kind, object)) return WaitOutcome::Satisfied;
    const uint64_t now = clock.now_ns();
    if (deadline != kNoDeadline && now >= deadline) return WaitOutcome::TimedOut;
    // An id neither running nor queued will not finish in a later slice, so waiting on would be
    // pointless.
    if (kind == kWaitJoin && !task_alive(m, object.bits))
      return finished(m, object.bits) ? WaitOutcome::Satisfied : WaitOutcome::TimedOut;
    if (run_next_task(m)) continue;
    // Queued UI calls are the host's to run, so they do not keep a wait from sleeping.
    uint64_t wake = task_wake_time(m, now).value_or(now + kIdleStepNs);
    if (deadline < wake) wake = deadline;
    sleep_until(m, wake);
    // With no task left to run and no deadline, an event, lock or join wait gives up after one
    // idle step; a sleep goes on until cancelled.
    if (m.run_queue.empty() && deadline == kNoDeadline && kind != kWaitSleep)
      return WaitOutcome::TimedOut;
  }
}

bool run_next_task(Machine& m) {
  const uint64_t now = machine_clock(m).now_ns();
  for (auto it = m.run_queue.begin(); it != m.run_queue.end(); ++it) {
    if (!runnable(m, *it, now)) continue;
    VmTask task = std::move(*it);
    // Erased before the slice runs, because the slice may push to run_queue and invalidate the
    // iterator.
    m.run_queue.erase(it);
    run_task_slice(m, std::move(task));
    return true;
  }
  return false;
}

std::optional<uint64_t> next_wake_time(Machine& m) {
  const uint64_t now = machine_clock(m).now_ns();
  if (!m.ui_call_queue.empty()) return now;
  return task_wake_time(m, now);
}

// The record takes its own reference to the target and each argument, given back by
// release_start_request. The returned id is what a join waits on.
uint64_t queue_task(Machine& m, Value target, std::span<const Value> args,
                    std::span<const std::pair<std::string, Value>> kwargs, std::string name,
                    uint64_t not_before) {
  VmTask t;
  t.id = ++m.task_id_counter;
  t.name = std::move(name);
  incref(m.heap, target);
  t.target = target;
  for (Value a : args) {
    incref(m.heap, a);
    t.args.push_back(a);
  }
  for (const auto& [k, v] : kwargs) {
    incref(m.heap, v);
    t.kwargs.emplace_back(k, v);
  }
  t.not_before = not_before;
  t.call_context = m.call_context;
  m.run_queue.push_back(std::move(t));
  return m.task_id_counter;
}

// False means the queue was empty. The call is popped before it runs, so it may queue further
// ones, and its references are released whether it succeeds or fails.
VmResult<bool> run_next_ui_call(Machine& m) {
  if (m.ui_call_queue.empty()) return false;
  UiCall call = std::move(m.ui_call_queue.front());
  m.ui_call_queue.pop_front();
  VmResult<Value> r = call_from_native(m, call.callable, call.args);
  value_decref(m.heap, call.callable);
  for (Value a : call.args) value_decref(m.heap, a);
  if (!r) {
    // The error is the caller's to report; the exception object behind it is not kept.
    if (m.has_pending_exception) {
      m.has_pending_exception = false;
      value_decref(m.heap, m.pending_exception);
      m.pending_exception = Value::none();
    }
    return vesk_pal::fail(std::move(r.error()));
  }
  value_decref(m.heap, *r);
  return true;
}

// UI calls go before tasks, one per round with a cancellation check in between. A failing UI call
// goes to on_ui_error and does not stop the loop; task failures collect in m.task_failures.
// Cancelling leaves the remaining entries queued.
VmResult<void> run_background_work(Machine& m, void (*on_ui_error)(Machine&, const PyErr&)) {
  while (!m.run_queue.empty() || !m.ui_call_queue.empty()) {
    if (cancelled(m)) return vesk_pal::fail(cancelled_error());
    if (!m.ui_call_queue.empty()) {
      VmResult<bool> r = run_next_ui_call(m);
      if (!r && on_ui_error) on_ui_error(m, r.error());
      continue;
    }
    if (run_next_task(m)) continue;
    Clock& clock = machine_clock(m);
    const uint64_t now = clock.now_ns();
    sleep_until(m, task_wake_time(m, now).value_or(now + kIdleStepNs));
  }
  return {};
}

// Releases queued work without running it. Dropped tasks are not added to finished_task_ids, so a
// join on one is not satisfied.
void drop_background_work(Machine& m) {
  while (!m.run_queue.empty()) {
    VmTask t = std::move(m.run_queue.front());
    m.run_queue.pop_front();
    release_task(m, t);
  }
  while (!m.ui_call_queue.empty()) {
    UiCall c = std::move(m.ui_call_queue.front());
    m.ui_call_queue.pop_front();
    value_decref(m.heap, c.callable);
    for (Value a : c.args) value_decref(m.heap, a);
  }
}

}  // namespace vorara_max
