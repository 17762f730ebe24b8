// Lock, RLock and Event: native objects owned by task id whose blocking operations wait
// through the scheduler.
#include <string>

#include "threading/sync.h"
#include "threading/threading.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/tasks.h"
#include "vorara-max/native.h"
#include "vorara-max/truth.h"

namespace vorara_max {

namespace {

// Records lock ownership as a task id and leaves waiting to the scheduler through wait_until. The
// script methods acquire and __enter__ share one acquire function, and __exit__ goes through
// lock_release. The exported functions at the end let the scheduler test an event or a lock and
// take a free lock on behalf of a task. All of them work on the same owner, count and flag fields,
// so both sides must keep these consistent.
class LockObj final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x566f726152614c6full, 0x636b4f626a656374ull};
  explicit LockObj(bool reentrant) : reentrant(reentrant) {}

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override {
    return std::string(type_name()) + " owner=" + std::to_string(owner) +
           " count=" + std::to_string(count);
  }
  std::string_view type_name() const override { return reentrant ? "RLock" : "lock"; }
  std::string repr() const override {
    return std::string("<") + (owner != -1 ? "locked" : "unlocked") + " _thread." +
           std::string(type_name()) + " object>";
  }
  std::span<const NativeMethod> methods() const override;

  // The value -1 means free; 0 cannot, because it is the task id of the main program.
  int64_t owner = -1;
  // Zero exactly while owner is -1, and above 1 only for a reentrant lock taken repeatedly by its
  // owner.
  uint32_t count = 0;
  bool reentrant = false;
};

class EventObj final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x566f726152614576ull, 0x656e744f626a6563ull};
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return "Event"; }
  std::string repr() const override {
    return std::string("<threading.Event: ") + (flag ? "set" : "unset") + ">";
  }
  std::span<const NativeMethod> methods() const override;

  bool flag = false;
};

// Gives null for a value of another type. The methods below use the result on self unchecked, as
// they are reached through the method table of the matching type; the exported functions take
// arbitrary values and do check.
template <class T>
T* native_of(const Heap& heap, Value v) {
  const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, v);
  return n ? native_cast<T>(n->object.get()) : nullptr;
}

int64_t me(const Machine& m) {
  return static_cast<int64_t>(current_task_id(m));
}

VmResult<Value> acquire(Machine& m, Value self, bool blocking, std::optional<Value> timeout) {
  uint64_t timeout_ns = kNoDeadline;
  if (timeout && !timeout->is_none()) {
    timeout_ns = VESK_TRY(timeout_argument(m, timeout, "timeout"));
    // A negative timeout counts as no deadline, so acquire(False, -1) passes while acquire(False,
    // 2) raises ValueError.
    if (!blocking && timeout_ns != kNoDeadline)
      return vesk_pal::fail(
          pyerr_new("ValueError", "can't specify a timeout for a non-blocking call"));
  }
  LockObj* lock = native_of<LockObj>(m.heap, self);
  if (lock->owner == -1) {
    lock->owner = me(m);
    lock->count = 1;
    return Value::from_bool(true);
  }
  // Only a reentrant lock lets its owner in again. A plain lock already held by this task goes on
  // to the non-blocking test or the wait, as it would for any other task.
  if (lock->owner == me(m) && lock->reentrant) {
    ++lock->count;
    return Value::from_bool(true);
  }
  if (!blocking) return Value::from_bool(false);
  const WaitOutcome outcome = VESK_TRY(wait_until(m, kWaitLock, self, timeout_ns));
  if (outcome == WaitOutcome::TimedOut) return Value::from_bool(false);
  if (outcome == WaitOutcome::Satisfied) {
    // The wait may have run code that dropped every other reference; `self` is held by the
    // method call.
    lock = native_of<LockObj>(m.heap, self);
    // When the wait ends within this call, ownership is recorded here. The parked case must leave
    // the fields alone, since another task still holds the lock.
    lock->owner = me(m);
    lock->count = 1;
  }
  // Parked: the task takes the lock when it resumes, and the result is rewritten then.
  return Value::from_bool(true);
}

VmResult<Value> lock_acquire(Machine& m, Value self, const BoundArgs& args) {
  const std::optional<Value> blocking = bound_args_get(args, "blocking");
  return acquire(m, self, !blocking || value_truth_builtin(m.heap, *blocking),
                 bound_args_get(args, "timeout"));
}

// A plain lock may be released by any task, but a reentrant one only by its owner.
VmResult<Value> lock_release(Machine& m, Value self, const BoundArgs&) {
  LockObj* lock = native_of<LockObj>(m.heap, self);
  if (lock->owner == -1)
    return vesk_pal::fail(pyerr_new(
        "RuntimeError", lock->reentrant ? "cannot release un-acquired lock" : "release unlocked lock"));
  if (lock->reentrant) {
    if (lock->owner != me(m))
      return vesk_pal::fail(pyerr_new("RuntimeError", "cannot release un-acquired lock"));
    // Each release undoes one acquire: from count 2 the lock stays owned with count 1, and the
    // next release falls through and frees it.
    if (--lock->count > 0) return Value::none();
  }
  // Clearing the fields is the whole release; no waiting task is notified from here.
  lock->owner = -1;
  lock->count = 0;
  return Value::none();
}

VmResult<Value> lock_locked(Machine& m, Value self, const BoundArgs&) {
  return Value::from_bool(native_of<LockObj>(m.heap, self)->owner != -1);
}

VmResult<Value> lock_enter(Machine& m, Value self, const BoundArgs&) {
  return acquire(m, self, true, std::nullopt);
}

VmResult<Value> lock_exit(Machine& m, Value self, const BoundArgs& args) {
  VESK_TRY(lock_release(m, self, args));
  // A false result from __exit__ lets an exception raised in the with block carry on.
  return Value::from_bool(false);
}

// The parameter names in the signature texts are the ones the handlers look up with
// bound_args_get, so the two must change together.
constexpr NativeMethod kLockMethods[] = {
    {"acquire", "acquire(blocking=True, timeout=-1)", lock_acquire},
    {"release", "release()", lock_release},
    {"locked", "locked()", lock_locked},
    {"__enter__", "__enter__()", lock_enter},
    {"__exit__", "__exit__(*args)", lock_exit},
};

VmResult<Value> event_set(Machine& m, Value self, const BoundArgs&) {
  native_of<EventObj>(m.heap, self)->flag = true;
  return Value::none();
}

VmResult<Value> event_clear(Machine& m, Value self, const BoundArgs&) {
  native_of<EventObj>(m.heap, self)->flag = false;
  return Value::none();
}

VmResult<Value> event_is_set_method(Machine& m, Value self, const BoundArgs&) {
  return Value::from_bool(native_of<EventObj>(m.heap, self)->flag);
}

// A flag that is already set answers without entering the scheduler. Waiting never clears the
// flag, so one set() serves all waiters until clear() is called.
VmResult<Value> event_wait(Machine& m, Value self, const BoundArgs& args) {
  if (native_of<EventObj>(m.heap, self)->flag) return Value::from_bool(true);
  const uint64_t timeout_ns = VESK_TRY(timeout_argument(m, bound_args_get(args, "timeout"), "timeout"));
  const WaitOutcome outcome = VESK_TRY(wait_until(m, kWaitEvent, self, timeout_ns));
  // Parked: True for now; the resumed task sees whether the flag is set then.
  return Value::from_bool(outcome != WaitOutcome::TimedOut);
}

constexpr NativeMethod kEventMethods[] = {
    {"set", "set()", event_set},
    {"clear", "clear()", event_clear},
    {"is_set", "is_set()", event_is_set_method},
    {"wait", "wait(timeout=None)", event_wait},
};

std::span<const NativeMethod> LockObj::methods() const {
  return kLockMethods;
}
std::span<const NativeMethod> EventObj::methods() const {
  return kEventMethods;
}

}  // namespace

bool event_is_set(const Heap& heap, Value v) {
  const EventObj* e = native_of<EventObj>(heap, v);
  return e && e->flag;
}

bool lock_is_free(const Heap& heap, Value v) {
  const LockObj* l = native_of<LockObj>(heap, v);
  return !l || l->owner == -1;
}

// Testing and taking happen in one step, so when several tasks wait for one lock, the first call
// wins and later ones get false. A reentrant lock gets no special treatment: an owned one is
// refused even to its owner.
bool take_lock(Heap& heap, Value v, uint64_t task) {
  LockObj* l = native_of<LockObj>(heap, v);
  if (!l || l->owner != -1) return false;
  l->owner = static_cast<int64_t>(task);
  l->count = 1;
  return true;
}

VmResult<Value> threading_lock(Machine& m, const BoundArgs&) {
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<LockObj>(false)});
}

VmResult<Value> threading_rlock(Machine& m, const BoundArgs&) {
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<LockObj>(true)});
}

VmResult<Value> threading_event(Machine& m, const BoundArgs&) {
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<EventObj>()});
}

}  // namespace vorara_max
