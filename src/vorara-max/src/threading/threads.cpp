// Thread and Timer objects, the thread views of current_thread and main_thread, the module's
// other functions, and tv.start_thread and tv.ui.
#include <algorithm>
#include <cmath>
#include <string>

#include "machine/internal.h"
#include "threading/threading.h"
#include "vesk-pal/text.h"
#include "vorara-max/classes/object_calls.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/clock.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/machine/tasks.h"
#include "vorara-max/native.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

namespace {

// Keeps a thread's target and arguments in a ThreadObj until start_thread turns them into a task
// through queue_task. From then on the object and the task are linked only by the task id, which
// join, is_alive and cancel use to find the task in the machine. Constructors take a reference on
// each script value they store, and error paths have to give these back by hand. Questions about
// the current or main thread are answered by a ThreadView, which holds just a name and an id. The
// tv functions start a thread in one step or queue a call for the UI.
constexpr uint64_t kNoStartDelay = kNoDeadline;

class ThreadObj final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x566f726152615468ull, 0x726561644f626a65ull};
  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override {
    return "Thread name=" + name + " state=" + std::to_string(state) + " task=" + std::to_string(task_id);
  }
  std::string_view type_name() const override { return "Thread"; }
  std::string repr() const override {
    return "<Thread(" + name + ", " + (state ? "started" : "initial") + (daemon ? " daemon" : "") + ")>";
  }
  // Reports the script values this object holds references to. A new field that stores a Value has
  // to be listed here as well.
  void references(std::vector<Value>& out) const override {
    if (!target.is_none()) out.push_back(target);
    for (Value a : args) out.push_back(a);
    for (const auto& kv : kwargs)
      if (!kv.second.is_none()) out.push_back(kv.second);
  }
  std::optional<NativeAttrValue> get_attr(std::string_view attr) const override {
    if (attr == "name") return NativeAttrValue{name};
    if (attr == "ident" || attr == "native_id") {
      // There is no ident before the start. Afterwards it is the task id plus one, which leaves 1
      // for the main program (task 0) and agrees with threading_get_ident.
      if (!state) return NativeAttrValue{NativeAttrValue::None{}};
      return NativeAttrValue{static_cast<int64_t>(task_id + 1)};
    }
    if (attr == "daemon") return NativeAttrValue{daemon};
    return std::nullopt;
  }
  std::span<const NativeMethod> methods() const override;

  // 0 until start_thread succeeds, then 1 for good; it does not tell whether the task has ended.
  uint64_t state = 0;
  // 0 means there is no task, either because the thread has not started or because it was
  // cancelled first. The methods test for 0 before looking the id up.
  uint64_t task_id = 0;
  std::vector<Value> args;
  std::vector<std::pair<std::string, Value>> kwargs;
  std::string name;
  // Set only for a Timer, and counted from the start rather than from the creation of the object.
  uint64_t start_delay_ns = kNoStartDelay;
  Value target = Value::none();
  bool daemon = false;
  // Read by start_thread; once a task is queued, thread_cancel has to remove it from the queue as
  // well.
  bool cancelled = false;
};

// What current_thread and main_thread answer: a name and a task id (0: the main program).
class ThreadView final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x566f726152615468ull, 0x7265616456696577ull};
  ThreadView(std::string name, uint64_t id) : name(std::move(name)), id(id) {}
  NativeTypeId type_id() const override { return kTypeId; }
  std::string_view type_name() const override { return id == 0 ? "_MainThread" : "Thread"; }
  std::string repr() const override {
    return vesk_pal::cat("<", type_name(), "(", name, ", started)>");
  }
  std::optional<NativeAttrValue> get_attr(std::string_view attr) const override {
    if (attr == "name") return NativeAttrValue{name};
    if (attr == "ident" || attr == "native_id") return NativeAttrValue{static_cast<int64_t>(id + 1)};
    if (attr == "daemon") return NativeAttrValue{id != 0};
    return std::nullopt;
  }
  std::span<const NativeMethod> methods() const override;

  std::string name;
  uint64_t id = 0;
};

ThreadObj* thread_of(Machine& m, Value v) {
  const NativeHeapObject* n = heap_get<NativeHeapObject>(m.heap, v);
  return n ? native_cast<ThreadObj>(n->object.get()) : nullptr;
}

PyErr runtime_error(std::string text) {
  return pyerr_new("RuntimeError", std::move(text));
}

std::string next_thread_name(Machine& m) {
  // The counter is raised before use, so the first generated name is "Thread-1".
  return "Thread-" + std::to_string(++m.thread_name_counter);
}

// The list is emptied after its references are dropped, so a second call on it does nothing.
void release_values(Machine& m, std::vector<Value>& values) {
  for (Value v : values) value_decref(m.heap, v);
  values.clear();
}

VmResult<std::vector<Value>> collect_args(Machine& m, Value v) {
  const ObjectCalls& calls = machine_object_calls(m);
  // The installed hook is preferred because it gets the machine; the fallback works with the heap
  // alone.
  if (calls.collect_iterable) return calls.collect_iterable(m, v);
  return collect_iterable(m.heap, v);
}

// Dict entries as (key text, value); each value referenced.
std::vector<std::pair<std::string, Value>> dict_pairs(Machine& m, Value dict) {
  std::vector<std::pair<std::string, Value>> out;
  // Used without a null check: callers must first make sure that the value is a dict.
  const DictObject* d = heap_get<DictObject>(m.heap, dict);
  for (const DictTable::Entry& e : d->table.entries()) {
    const StrObject* s = heap_get<StrObject>(m.heap, e.key);
    incref(m.heap, e.value);
    out.emplace_back(s ? s->text : std::string(), e.value);
  }
  return out;
}

Value new_thread(Machine& m, std::unique_ptr<ThreadObj> t) {
  return heap_alloc(m.heap, NativeHeapObject{std::move(t)});
}

// A thread can be started once, and there are three ways through: cancelled beforehand, without a
// target, or queued as a task. Each of them sets state, so a second start fails in all three.
VmResult<Value> start_thread(Machine& m, Value self) {
  ThreadObj* t = thread_of(m, self);
  if (t->state) return vesk_pal::fail(runtime_error("threads can only be started once"));
  // Inside an AI tool call the thread's task keeps that call's context (queue_task), so what
  // it asks of the runtime later is still attributed to the call.
  if (t->cancelled) {
    // Cancelled before the start, the thread counts as started but gets no task. With id 0, join
    // returns at once and is_alive is false.
    t->state = 1;
    t->task_id = 0;
    return Value::none();
  }
  // Without a target there is nothing to run, yet the thread still gets an id of its own, which is
  // entered as finished straight away.
  if (t->target.is_none()) {
    t->task_id = ++m.task_id_counter;
    m.finished_task_ids.push_back(t->task_id);
    t->state = 1;
    return Value::none();
  }
  uint64_t not_before = kNoDeadline;
  // A Timer of 2.5 seconds adds 2500000000 ns to the clock as it reads now. Without a delay
  // not_before keeps kNoDeadline, which here stands for no earliest start time.
  if (t->start_delay_ns != kNoStartDelay) not_before = machine_clock(m).now_ns() + t->start_delay_ns;
  // The queued task has references of its own, which thread_cancel drops when it removes the task.
  // The thread object keeps its target and arguments, so run() still works after the start.
  t->task_id = queue_task(m, t->target, t->args, t->kwargs, t->name, not_before);
  t->state = 1;
  return Value::none();
}

VmResult<Value> thread_start(Machine& m, Value self, const BoundArgs&) {
  return start_thread(m, self);
}

VmResult<Value> thread_join(Machine& m, Value self, const BoundArgs& args) {
  ThreadObj* t = thread_of(m, self);
  if (!t->state) return vesk_pal::fail(runtime_error("cannot join thread before it is started"));
  const uint64_t id = t->task_id;
  // Waiting for itself would never end, so this is refused before the timeout is even converted.
  if (id != 0 && id == current_task_id(m))
    return vesk_pal::fail(runtime_error("cannot join current thread"));
  const uint64_t timeout_ns = VESK_TRY(timeout_argument(m, bound_args_get(args, "timeout"), "timeout"));
  // The task id travels as the raw bits of a Value and is not a heap reference. A task that has
  // already ended is not waited for. The wait's outcome is dropped, so join returns None after a
  // timeout too, and only is_alive tells the two apart.
  if (id != 0 && task_alive(m, id)) VESK_TRY(wait_until(m, kWaitJoin, Value::from_bits(id), timeout_ns));
  return Value::none();
}

VmResult<Value> thread_is_alive(Machine& m, Value self, const BoundArgs&) {
  const ThreadObj* t = thread_of(m, self);
  return Value::from_bool(t->state && t->task_id != 0 && task_alive(m, t->task_id));
}

// Calls the target directly in the calling task. Nothing is queued, and state and task_id stay as
// they were, so run() does not count as a start.
VmResult<Value> thread_run(Machine& m, Value self, const BoundArgs&) {
  const ThreadObj* t = thread_of(m, self);
  if (t->target.is_none()) return Value::none();
  // Copied and held: the call may drop the thread object.
  const Value target = t->target;
  std::vector<Value> args = t->args;
  std::vector<KeywordArg> kwargs;
  for (const auto& [k, v] : t->kwargs) kwargs.push_back({k, v});
  incref(m.heap, target);
  for (Value a : args) incref(m.heap, a);
  for (const KeywordArg& k : kwargs) incref(m.heap, k.value);
  // The result is examined only after the references taken above are dropped, so a failing call
  // releases them as well.
  VmResult<Value> r = call_object(m, target, args, kwargs);
  value_decref(m.heap, target);
  release_values(m, args);
  for (const KeywordArg& k : kwargs) value_decref(m.heap, k.value);
  if (!r) return r;
  // The target's return value is discarded, and its reference has to be dropped here.
  value_decref(m.heap, *r);
  return Value::none();
}

// Before the start, setting the flag is enough. Afterwards the task is taken out of the run queue,
// provided that it has not begun.
VmResult<Value> thread_cancel(Machine& m, Value self, const BoundArgs&) {
  ThreadObj* t = thread_of(m, self);
  t->cancelled = true;
  if (!t->state || t->task_id == 0) return Value::none();
  auto it = std::find_if(m.run_queue.begin(), m.run_queue.end(),
                         [id = t->task_id](const VmTask& q) { return q.id == id; });
  // A task that is no longer queued, or has already begun, is left to run to its end.
  if (it == m.run_queue.end() || it->started) return Value::none();
  // Moved out first, because erase destroys the queue entry while its values are still needed to
  // drop their references.
  VmTask task = std::move(*it);
  m.run_queue.erase(it);
  value_decref(m.heap, task.target);
  for (Value a : task.args) value_decref(m.heap, a);
  for (auto& kv : task.kwargs) value_decref(m.heap, kv.second);
  // The id is entered as finished, just as start_thread does for a thread without a target,
  // because the task will never run and so cannot end by itself.
  m.finished_task_ids.push_back(task.id);
  return Value::none();
}

VmResult<Value> thread_get_name(Machine& m, Value self, const BoundArgs&) {
  return heap_new_str(m.heap, thread_of(m, self)->name);
}

constexpr NativeMethod kThreadMethods[] = {
    {"start", "start()", thread_start},        {"join", "join(timeout=None)", thread_join},
    {"is_alive", "is_alive()", thread_is_alive}, {"run", "run()", thread_run},
    {"cancel", "cancel()", thread_cancel},     {"getName", "getName()", thread_get_name},
};

VmResult<Value> view_is_alive(Machine&, Value, const BoundArgs&) {
  return Value::from_bool(true);
}

constexpr NativeMethod kViewMethods[] = {{"is_alive", "is_alive()", view_is_alive}};

std::span<const NativeMethod> ThreadObj::methods() const {
  return kThreadMethods;
}
std::span<const NativeMethod> ThreadView::methods() const {
  return kViewMethods;
}

// Treats an argument that was left out and an explicit None alike.
bool given(const std::optional<Value>& v) {
  return v && !v->is_none();
}

// `args` of Thread and Timer: collected into `out` (references taken).
VmResult<void> thread_args(Machine& m, const BoundArgs& bound, std::vector<Value>& out) {
  const std::optional<Value> args = bound_args_get(bound, "args");
  if (given(args)) out = VESK_TRY(collect_args(m, *args));
  return {};
}

}  // namespace

VmResult<uint64_t> timeout_argument(Machine& m, std::optional<Value> v, std::string_view name) {
  if (!given(v)) return kNoDeadline;
  const double seconds = VESK_TRY(arg_to_f64(m.heap, *v, name));
  return timeout_to_ns(seconds);
}

// The steps that can fail come before the target's reference is taken, so the error exit for
// kwargs has only the collected args to undo.
VmResult<Value> threading_thread(Machine& m, const BoundArgs& bound) {
  auto t = std::make_unique<ThreadObj>();
  VESK_TRY(thread_args(m, bound, t->args));
  const std::optional<Value> kwargs = bound_args_get(bound, "kwargs");
  if (given(kwargs)) {
    if (!heap_get<DictObject>(m.heap, *kwargs)) {
      // ThreadObj has no destructor that drops references, so destroying t alone would leave these
      // counts too high.
      release_values(m, t->args);
      return vesk_pal::fail(pyerr_new("TypeError", "kwargs 要是 dict"));
    }
    t->kwargs = dict_pairs(m, *kwargs);
  }
  const std::optional<Value> name = bound_args_get(bound, "name");
  if (given(name)) {
    const StrObject* s = heap_get<StrObject>(m.heap, *name);
    // A name that is not a str is converted to its text form, so a name of 5 becomes "5".
    t->name = s ? s->text : object_str(m, *name);
  } else {
    t->name = next_thread_name(m);
  }
  const std::optional<Value> daemon = bound_args_get(bound, "daemon");
  t->daemon = daemon && value_truth_builtin(m.heap, *daemon);
  const std::optional<Value> target = bound_args_get(bound, "target");
  if (given(target)) {
    incref(m.heap, *target);
    t->target = *target;
  }
  return new_thread(m, std::move(t));
}

VmResult<Value> threading_timer(Machine& m, const BoundArgs& bound) {
  // The interval, like function further down, is read without a presence check, so argument
  // binding must have supplied both.
  double interval = VESK_TRY(arg_to_f64(m.heap, *bound_args_get(bound, "interval"), "interval"));
  // Tested before the clamp, because comparisons with NaN are false and std::clamp would hand it
  // on to llround, which has no meaningful result for it.
  if (std::isnan(interval))
    return vesk_pal::fail(pyerr_new("ValueError", "Invalid value NaN (not a number)"));
  // A negative interval becomes 0, so the Timer is due as soon as it is started. The upper bound
  // limits what is multiplied into nanoseconds on the next step.
  interval = std::clamp(interval, 0.0, kTimeoutMax);
  auto t = std::make_unique<ThreadObj>();
  t->start_delay_ns = static_cast<uint64_t>(std::llround(interval * 1e9));
  VESK_TRY(thread_args(m, bound, t->args));
  const std::optional<Value> kwargs = bound_args_get(bound, "kwargs");
  if (given(kwargs) && heap_get<DictObject>(m.heap, *kwargs)) t->kwargs = dict_pairs(m, *kwargs);
  const Value function = *bound_args_get(bound, "function");
  incref(m.heap, function);
  t->target = function;
  t->name = next_thread_name(m);
  return new_thread(m, std::move(t));
}

// Builds a new view on each call, so two calls in one task return separate objects with the same
// name and ident.
VmResult<Value> threading_current_thread(Machine& m, const BoundArgs&) {
  const uint64_t id = current_task_id(m);
  std::string name = "MainThread";
  if (id != 0) {
    auto it = m.running_task_names.find(id);
    // A task without a recorded name is called after its id, so task 7 becomes "Thread-7".
    name = it != m.running_task_names.end() ? it->second : "Thread-" + std::to_string(id);
  }
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<ThreadView>(std::move(name), id)});
}

VmResult<Value> threading_main_thread(Machine& m, const BoundArgs&) {
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<ThreadView>("MainThread", 0)});
}

VmResult<Value> threading_get_ident(Machine& m, const BoundArgs&) {
  return bigint_to_value(m.heap, BigInt(static_cast<int64_t>(current_task_id(m) + 1)));
}

VmResult<Value> threading_active_count(Machine& m, const BoundArgs&) {
  // The extra one is the main program. Queued tasks count even if they have not begun: two queued
  // and one running give 4.
  return Value::small_int(static_cast<int64_t>(m.run_queue.size() + m.running_task_ids.size() + 1));
}

std::optional<Value> threading_attr(Machine&, std::string_view name) {
  if (name == "TIMEOUT_MAX") return Value::from_double(kTimeoutMax);
  return std::nullopt;
}

// The first argument is the function and the rest are its positional arguments. References are
// taken for all of them, since the thread outlives this call.
VmResult<Value> tv_start_thread(Machine& m, std::span<const Value> args) {
  if (args.empty()) return vesk_pal::fail(pyerr_new("TypeError", "tv.start_thread() 要一个函数"));
  auto t = std::make_unique<ThreadObj>();
  incref(m.heap, args[0]);
  t->target = args[0];
  for (Value a : args.subspan(1)) {
    incref(m.heap, a);
    t->args.push_back(a);
  }
  t->name = next_thread_name(m);
  t->daemon = true;
  const Value thread = new_thread(m, std::move(t));
  VmResult<Value> started = start_thread(m, thread);
  if (!started) {
    // On failure the caller gets the error instead of the thread, so the only reference to the new
    // object is dropped here.
    value_decref(m.heap, thread);
    return started;
  }
  return thread;
}

// Only queues the call and returns None at once; neither the function's result nor an error it
// raises reaches the caller. The queue entry holds references to the function and its arguments,
// which keeps them alive until it is handled.
VmResult<Value> tv_ui(Machine& m, std::span<const Value> args) {
  if (args.empty()) return vesk_pal::fail(pyerr_new("TypeError", "tv.ui() 要一个函数"));
  UiCall call;
  call.callable = args[0];
  incref(m.heap, args[0]);
  for (Value a : args.subspan(1)) {
    incref(m.heap, a);
    call.args.push_back(a);
  }
  m.ui_call_queue.push_back(std::move(call));
  return Value::none();
}

}  // namespace vorara_max
