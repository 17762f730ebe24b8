// The idle loop of the script host: debugger requests, queued UI callbacks and green-task
// slices between events, and the report of what they left behind.
#include <chrono>

#include "vesk-pal/text.h"
#include "machine/native_stack.h"
#include "vorara-max/host/debug_protocol.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/module_loading.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/clock.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/machine/tasks.h"

namespace vorara_max {

namespace {

constexpr std::chrono::nanoseconds kLongestRead{50'000'000};
constexpr const char* kUiOrigin = "tv.ui";

bool is_kind(const Json& message, std::string_view kind) {
  if (!message.is_object()) return false;
  auto it = message.find("kind");
  return it != message.end() && it->is_string() && it->get_ref<const std::string&>() == kind;
}

bool is_debug_placeholder(const Json& event) {
  if (!event.is_object()) return false;
  auto it = event.find("type");
  return it != event.end() && it->is_string() && it->get_ref<const std::string&>() == "debug";
}

// Runs one callback to its end the way a task's bottom call runs, so that a failure keeps the
// place where it was raised.
VmResult<void> run_callback(Machine& m, const UiCall& call, CodeLocation& where) {
  const uint64_t base_stack = m.top;
  const size_t base_frames = m.frames.size();
  const CodeLocation saved_location = m.location;
  VmResult<void> ran = check_native_stack();
  if (ran) ran = push_frame(m, call.callable, call.args, {});
  if (ran && m.frames.size() > base_frames) {
    // Not a task: a wait inside blocks here instead of parking.
    ++m.nested_depth;
    VmResult<CycleEnd> ended = run_cycle(m, base_frames, nullptr, false);
    --m.nested_depth;
    if (!ended) ran = vesk_pal::fail(std::move(ended.error()));
  }
  if (!ran) {
    where = m.location;
    if (m.has_pending_exception) {
      const Value pending = m.pending_exception;
      m.has_pending_exception = false;
      m.pending_exception = Value::none();
      if (const ExceptionObject* obj = heap_get<ExceptionObject>(m.heap, pending);
          obj && obj->record && obj->record->raised)
        where = obj->record->raised_at;
      value_decref(m.heap, pending);
    }
    while (m.frames.size() > base_frames) m.frames.pop_back();
    while (!m.generator_runs.empty() && m.generator_runs.back().frame_index >= base_frames)
      m.generator_runs.pop_back();
  }
  if (base_frames == 0 && m.final_result) {
    value_decref(m.heap, *m.final_result);
    m.final_result.reset();
  }
  truncate_stack(m, base_stack);
  m.location = saved_location;
  return ran;
}

// Runs every queued UI callback once; a failure goes to the machine's error list.
void run_ui_callbacks(Machine& m) {
  while (!m.ui_call_queue.empty()) {
    UiCall call = std::move(m.ui_call_queue.front());
    m.ui_call_queue.pop_front();
    CodeLocation where = m.location;
    if (VmResult<void> r = run_callback(m, call, where); !r)
      m.task_failures.push_back(TaskFailure{std::string(r.error().kind), r.error().message, where, kUiOrigin});
    value_decref(m.heap, call.callable);
    for (Value a : call.args) value_decref(m.heap, a);
  }
}

enum class Read { Event, Nothing, Lost };

// Takes the oldest kept event, else reads the link until `limit` (none: no limit) for one.
Read take_event(HostLink& link, std::optional<std::chrono::nanoseconds> limit, Json& out) {
  if (!link.event_queue.empty()) {
    out = std::move(link.event_queue.front());
    link.event_queue.pop_front();
    return Read::Event;
  }
  if (!limit) {
    std::optional<Json> event = next_event(link);
    if (!event) return Read::Lost;
    out = std::move(*event);
    return Read::Event;
  }
  const auto deadline = std::chrono::steady_clock::now() + *limit;
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    const auto left = deadline > now ? deadline - now : std::chrono::nanoseconds(0);
    ReceivedMessage got = receive_message(link, std::chrono::duration_cast<std::chrono::nanoseconds>(left));
    if (got.status == ReceiveStatus::Disconnected) return Read::Lost;
    if (got.status == ReceiveStatus::TimedOut) return Read::Nothing;
    if (is_kind(got.message, "event")) {
      out = std::move(got.message);
      return Read::Event;
    }
  }
}

// Steps 2.1 to 2.8: pending script work until an event or the end of the link.
Read next_loop_event(HostSession& s, Machine& m, Json& out) {
  HostLink& link = *s.link;
  for (;;) {
    report_background_errors(s, m);
    if (m.ui_call_queue.empty() && m.run_queue.empty()) return take_event(link, std::nullopt, out);

    run_ui_callbacks(m);
    report_background_errors(s, m);
    if (Read r = take_event(link, std::chrono::nanoseconds(0), out); r != Read::Nothing) return r;

    const bool ran = run_next_task(m);
    report_background_errors(s, m);
    if (ran) continue;

    std::chrono::nanoseconds wait = kLongestRead;
    if (std::optional<uint64_t> wake = next_wake_time(m)) {
      const uint64_t now = machine_clock(m).now_ns();
      const uint64_t until = *wake > now ? *wake - now : 0;
      if (until < static_cast<uint64_t>(wait.count())) wait = std::chrono::nanoseconds(until);
    }
    if (Read r = take_event(link, wait, out); r != Read::Nothing) return r;
  }
}

}  // namespace

std::optional<Json> wait_for_event(HostSession& s, Machine& m) {
  for (;;) {
    drain_debug_queue(s, m);
    Json event;
    if (next_loop_event(s, m, event) == Read::Lost) return std::nullopt;
    // The debugger request it stands for is served at the top.
    if (is_debug_placeholder(event)) continue;
    drain_debug_queue(s, m);
    return event;
  }
}

void report_background_errors(HostSession& s, Machine& m) {
  if (m.task_failures.empty()) return;
  std::vector<TaskFailure> failures = std::move(m.task_failures);
  m.task_failures.clear();
  for (const TaskFailure& f : failures) {
    const RunError error{f.kind, f.message, f.location.pc, f.location.module, f.location.function};
    report_script_error(s, error, "后台线程 " + f.task_name, &m);
  }
}

}  // namespace vorara_max
