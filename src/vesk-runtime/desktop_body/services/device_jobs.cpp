// The worker pool and the device-call jobs: a comm component's method, a point read, a point
// write and an equipment action, each run off the main thread, with the AI gate in front of
// them and their results applied, recorded and answered on the main thread.
#include <algorithm>
#include <span>

#include "vesk-comm/comm.h"
#include "vesk-core/equipment/write_gate.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/object_model.h"
#include "vesk-runtime/script_host.h"

namespace vesk_runtime {

// --- Worker pool -----------------------------------------------------------------------------

BodyWorkerPool::BodyWorkerPool(size_t max_threads) : max_threads_(std::max<size_t>(max_threads, 1)) {}

// Waits for jobs already running, so destruction can take as long as the slowest of them. The
// thread list is moved out under the lock but joined without it, because a worker needs mutex_ to
// see stopped_ and leave. It must not run on one of the pool's own workers, since a thread cannot
// join itself.
BodyWorkerPool::~BodyWorkerPool() {
  stop();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads = std::move(threads_);
  }
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

// Returns false once the pool has stopped, and the job is then destroyed without having run.
// Example: one worker is waiting and two jobs arrive before it wakes. The first brings the queue
// to 1, not above idle_ 1, so no thread is added; the second brings it to 2 and starts one if
// max_threads_ allows.
bool BodyWorkerPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    queue_.push_back(std::move(job));
    // A thread more only when the waiting ones cannot take every queued job.
    if (queue_.size() > idle_ && threads_.size() < max_threads_) threads_.emplace_back(&BodyWorkerPool::work, this);
  }
  ready_.notify_one();
  return true;
}

// Jobs already running go on to their end; those still queued are discarded. dropped is declared
// outside the locked block, so the closures and what they hold are destroyed after mutex_ is
// released, and a destructor that comes back to the pool does not meet a held lock. A second call
// finds an empty queue and drops nothing.
void BodyWorkerPool::stop() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    dropped.swap(queue_);
  }
  ready_.notify_all();
}

size_t BodyWorkerPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

// idle_ changes only under mutex_, so a worker that has been notified but has not yet got the lock
// still counts as idle when submit compares it with the queue. The wait's predicate covers
// spurious wakeups as well as jobs queued before the wait began.
void BodyWorkerPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ++idle_;
      ready_.wait(lock, [&] { return stopped_ || !queue_.empty(); });
      --idle_;
      // Has to come before front(): stop empties the queue, so a worker woken by it would find
      // nothing to take.
      if (stopped_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // Runs without the lock so that other workers can take jobs meanwhile. A job must not throw,
    // as an exception leaving a thread's function ends the process. The closure is local to this
    // turn of the loop, so its captures are freed before the next wait.
    job();
  }
}

// Made on first use with no lock around the check, so it belongs to one thread, the main one.
// hardware_concurrency may report 0 when the count is unknown; the clamp turns that into 1.
BodyWorkerPool& body_workers(DesktopBody& body) {
  // As many workers as cores, never more than the default.
  if (!body.workers)
    body.workers = std::make_shared<BodyWorkerPool>(
        std::clamp<size_t>(std::thread::hardware_concurrency(), 1, BodyWorkerPool::kDefaultThreads));
  return *body.workers;
}

// One component's calls run one after another in the order they were made, whatever worker
// takes them: the lane holds them and at most one pool job drains it.
struct DeviceCallLane {
  // Guards calls and draining together; neither may be read or changed without it.
  std::mutex mutex;
  std::deque<std::function<void()>> calls;
  // True from the moment a drain job is about to be submitted until that job finds calls empty.
  bool draining = false;
};

namespace {

// The test for an empty lane and the reset of draining happen under one lock. A call pushed before
// that is seen here; one pushed after finds draining false and submits a new drain job. With two
// separate locks a call could slip in between and stay queued with nobody to run it.
void drain_lane(const std::shared_ptr<DeviceCallLane>& lane) {
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard lock(lane->mutex);
      if (lane->calls.empty()) {
        lane->draining = false;
        return;
      }
      call = std::move(lane->calls.front());
      lane->calls.pop_front();
    }
    // The lane's lock is free during the call, so the main thread can append further calls while a
    // slow device is answering.
    call();
  }
}

// Example: calls A, B and C arrive in quick succession. A sets draining and submits a drain job; B
// and C find it set and are only appended. The one job then runs A, B and C in that order, and
// other workers stay free for other components.
void lane_submit(BodyWorkerPool& pool, const std::shared_ptr<DeviceCallLane>& lane, std::function<void()> call) {
  {
    std::lock_guard lock(lane->mutex);
    lane->calls.push_back(std::move(call));
    if (lane->draining) return;
    lane->draining = true;
  }
  // The pool refuses only after it has stopped. The waiting calls are then dropped and draining is
  // reset, so that the lane does not claim a drain job that does not exist.
  if (!pool.submit([lane] { drain_lane(lane); })) {
    std::lock_guard lock(lane->mutex);
    lane->calls.clear();
    lane->draining = false;
  }
}

}  // namespace

// --- Replies ---------------------------------------------------------------------------------

Json reply_denied(const Json& id, std::string text) {
  // The extra "denied" flag lets the receiver tell a refusal from a call that ran and failed.
  // Example for id 7: kind "reply", id 7, ok false, denied true, and the text under "error".
  Json r = Json::object();
  r["kind"] = "reply";
  r["id"] = id;
  r["ok"] = false;
  r["denied"] = true;
  r["error"] = std::move(text);
  return r;
}

namespace {

constexpr std::string_view kCallOver = "AI 工具的调用已经结束或超时";
constexpr std::string_view kDenied = "拒绝：";

// A request that is no object, or has no "id", gives null, so the replies can still be built.
Json id_of(const Json& request) {
  if (!request.is_object()) return nullptr;
  auto it = request.find("id");
  return it != request.end() ? *it : Json(nullptr);
}

vesk_core::WriteOrigin write_origin(const RequestIdentity& identity) {
  return vesk_core::WriteOrigin{static_cast<uint32_t>(identity.origin), identity.session};
}

// Who a refused AI request is recorded as: the suggestion origin with the call's session.
RequestIdentity refused_identity(const DesktopBody& body, const Json& request) {
  return RequestIdentity{RequestOrigin::AiSuggestion, ai_call_session(body, request), audit_user_name()};
}

// Posts a closure for the main thread; dropped with its payload once the loop has gone.
void post_to_body(const BodyEventProxy& proxy, std::function<void(DesktopBody&)> run) {
  (void)body_event_proxy_send(proxy, body_event::RunOnBody{std::move(run)});
}

// Moves the strings out of the event, so the caller has to discard the original, as
// take_model_queues does by clearing the queue.
EquipmentStateRecord state_record(vesk_core::EquipmentEvent e) {
  return EquipmentStateRecord{std::move(e.object), std::move(e.event), std::move(e.state),
                              std::move(e.previous_state), std::move(e.alarm), std::move(e.value)};
}

// The read-only methods of each comm component type: what an AI tool may run unconfirmed.
struct ReadOnlyMethods {
  // An initializer_list does not own its elements. They last here because the braces initialise
  // the namespace-scope table directly; giving this struct a constructor that takes the list would
  // leave it pointing at a dead array.
  std::string_view type;
  std::initializer_list<std::string_view> methods;
};
constexpr std::string_view kAnyComponent = "";
// A list of what is allowed: a method missing here counts as one that acts on the device, so a
// newly added reading method needs confirmation for AI calls until it is entered.
const ReadOnlyMethods kReadOnly[] = {
    {kAnyComponent, {"status", "get_status", "state", "is_connected", "snapshot", "last_bytes", "last_chunks"}},
    {"ModbusTcp", {"read_coils", "read_discrete", "read_holding", "read_input", "tag_get", "read_tag", "tag_names",
                   "tag_list", "trace_dump"}},
    {"ModbusRtu", {"read_coils", "read_discrete", "read_holding", "read_input", "tag_get", "read_tag", "tag_names",
                   "tag_list", "trace_dump"}},
    {"VeskBusModbus", {"read_coils", "read_discrete", "read_holding", "read_input", "tag_get", "read_tag",
                       "tag_names", "tag_list", "trace_dump", "read", "test_connection"}},
    // The bus components answer "read" from their cache; "test_connection" opens and closes a
    // connection of its own, leaving the device and the polling as they were.
    {"VeskBusPlc", {"tag_get", "read_tag", "tag_names", "tag_list", "program_get", "program_list", "read",
                    "test_connection", "trace_dump"}},
    {"VeskBusS7", {"tag_get", "read_tag", "tag_names", "tag_list", "read", "test_connection", "trace_dump"}},
    {"VeskBusMc", {"tag_get", "read_tag", "tag_names", "tag_list", "read", "test_connection", "trace_dump"}},
    {"VeskBusFins", {"tag_get", "read_tag", "tag_names", "tag_list", "read", "test_connection", "trace_dump"}},
    {"SerialPort", {"list_ports", "receive_chunks"}},
    {"VeskBusSerial", {"list_ports", "receive_chunks"}},
    {"TcpClient", {"receive_chunks"}},
    {"Udp", {"receive_chunks"}},
    {"MqttClient", {}},
};

}  // namespace

// The caller must hold the model's mutex, as the write and action jobs do. Taking the queues under
// the same lock as the write lets its effects leave with the job that caused them, rather than
// with whichever job locks next. The elements are moved from, so the queues are cleared at once.
TakenQueues take_model_queues(vesk_core::ObjectModel& model) {
  TakenQueues out;
  for (vesk_core::PointUpdate& u : model.pending_updates)
    out.updates.push_back(PointUpdate{std::move(u.object), std::move(u.point), std::move(u.value), u.quality});
  model.pending_updates.clear();
  for (vesk_core::EquipmentEvent& e : model.pending_events) out.changes.push_back(state_record(std::move(e)));
  model.pending_events.clear();
  return out;
}

// For the main thread, after the model's lock is released. Point updates go first, so the controls
// already show the new values when scripts receive the equipment events that go with them.
void apply_model_queues(DesktopBody& body, const TakenQueues& queues) {
  for (const PointUpdate& u : queues.updates) body_apply_point_update(body, u);
  deliver_equipment_events(body, queues.changes);
}


// Names compare exactly. The kAnyComponent entry is tried for whatever type is given, then the
// type's own. Examples: "status" on MqttClient passes through the shared entry, "receive_chunks"
// on TcpClient through its own, and "read_coils" on TcpClient matches neither.
bool device_method_reads_only(std::string_view component_type, std::string_view method) {
  for (const ReadOnlyMethods& entry : kReadOnly)
    if (entry.type == kAnyComponent || entry.type == component_type)
      if (std::find(entry.methods.begin(), entry.methods.end(), method) != entry.methods.end()) return true;
  return false;
}

DeviceMethodGate device_method_gate(const DesktopBody& body, const Json& request, std::string_view object,
                                    std::string_view component_type, std::string_view method) {
  DeviceMethodGate gate;
  // Calls without "ai_call", and reads made by an AI tool, run with context left empty, and
  // without a context device_method_job writes no audit record.
  if (!request.is_object() || !request.contains("ai_call") || device_method_reads_only(component_type, method)) {
    gate.run = true;
    return gate;
  }
  auto identity = ai_call_origin(body, request);
  // The call is unknown or over: the same text serves as the answer and as the recorded reason.
  if (!identity) {
    gate.refusal = gate.audit_reason = identity.error();
  } else if (identity->origin == RequestOrigin::AiConfirmed) {
    // Only a confirmed call carries its identity along; the job uses it to record the outcome once
    // the device has answered.
    gate.run = true;
    gate.context = std::move(*identity);
  } else {
    // A suggestion-level call, or an "ai_call" that is no call number at all.
    gate.audit_reason = "AI 只能提出建议，执行需要用户确认";
    gate.refusal = gate.audit_reason + "（读级的 AI 工具不能操作窗体上的通讯组件 " + std::string(object) + "）";
  }
  return gate;
}

// Writes one audit record for a refused or a finished AI call; other origins leave none. before
// and after stay null because a component method has no single value to compare.
void record_ai_device_call(DesktopBody& body, const RequestIdentity& identity, std::string_view object,
                           std::string_view method, const Json& args, std::string_view result) {
  if (identity.origin != RequestOrigin::AiSuggestion && identity.origin != RequestOrigin::AiConfirmed) return;
  AuditRecord r;
  r.time = vesk_core::utc_now_iso8601();
  r.user = identity.user;
  r.permission = identity.origin == RequestOrigin::AiConfirmed ? "Execute（用户确认）" : "Suggest";
  r.ai_session = identity.session;
  r.object = std::string(object);
  r.reason = "AI 工具";
  // Compact text, such as "write [1,2]" for method write with arguments 1 and 2. The replace
  // handler matters: scripts may pass strings that are not valid UTF-8, and dump would throw on
  // them by default.
  r.action = std::string(method) + " " + args.dump(-1, ' ', false, Json::error_handler_t::replace);
  r.before = nullptr;
  r.after = nullptr;
  r.result = std::string(result);
  r.source = "ai";
  audit_append(body, r);
  body_send_audit(body, r);
}

// --- Comm component methods ------------------------------------------------------------------

void device_method_job(std::shared_ptr<vesk_comm::CommComponent> component, std::string method, Json args, Json id,
                       std::optional<RequestIdentity> context, std::string object, BodyEventProxy proxy) {
  // Anything but an array counts as no arguments, and get_ref below would throw on another type.
  // The span points straight into args, so args may be moved into the closure only after
  // call_method has returned.
  if (!args.is_array()) args = Json::array();
  const auto& list = args.get_ref<const Json::array_t&>();
  vesk_pal::Result<Json> outcome = component->call_method(method, std::span<const Json>(list.data(), list.size()));
  Json reply = outcome ? reply_value(id, std::move(*outcome)) : reply_error(id, outcome.error());
  std::string result = outcome ? std::string("成功") : "出错：" + outcome.error();
  post_to_body(proxy, [context = std::move(context), object = std::move(object), method = std::move(method),
                       args = std::move(args), result = std::move(result), reply = std::move(reply)](DesktopBody& body) {
    // device_method_finish
    if (context) record_ai_device_call(body, *context, object, method, args, result);
    body_send_script_message(body, reply);
  });
}

// Returns a reply when the request is settled at once, by a missing component or a refusal. An
// empty optional means that the job will send the reply later. The body_start functions for points
// and actions keep the same convention.
std::optional<Json> body_start_device_method(DesktopBody& body, const Json& request, const ControlKey& component,
                                             std::string method, Json args) {
  const Json id = id_of(request);
  auto found = body.devices.find(component);
  if (found == body.devices.end() || !found->second.component)
    return reply_error(id, "没有通讯组件 " + component.second);
  DeviceMethodGate gate = device_method_gate(body, request, component.second, found->second.type, method);
  // Audit records name the component as the form names it: port1.
  std::string label = component.second;
  if (!gate.run) {
    record_ai_device_call(body, refused_identity(body, request), label, method, args,
                          std::string(kDenied) + gate.audit_reason);
    return reply_error(id, gate.refusal);
  }
  // The lane is found by the component's address, so calls to one component share a lane and
  // different components do not hold each other up. The closure owns a shared_ptr to the
  // component, which keeps it alive until the call has run, even if the form drops it first.
  std::shared_ptr<DeviceCallLane>& lane = body.device_lanes[found->second.component.get()];
  if (!lane) lane = std::make_shared<DeviceCallLane>();
  lane_submit(body_workers(body), lane,
              [c = found->second.component, method = std::move(method), args = std::move(args), id,
               context = std::move(gate.context), object = std::move(label), proxy = body.proxy.clone()]() mutable {
                device_method_job(std::move(c), std::move(method), std::move(args), std::move(id), std::move(context),
                                  std::move(object), std::move(proxy));
              });
  return std::nullopt;
}

// --- Points and actions ----------------------------------------------------------------------

void read_point_job(std::string object, std::string point, Json id, std::shared_ptr<SharedObjectModel> objects,
                    BodyEventProxy proxy) {
  Json reply;
  {
    // The lock covers the read and the building of the reply, and is released before the reply is
    // sent.
    std::lock_guard lock(objects->mutex);
    auto value = vesk_core::equipment_read_point(objects->model, object, point);
    reply = value ? reply_value(id, std::move(*value)) : reply_error(id, value.error());
  }
  (void)body_event_proxy_send(proxy, body_event::ToHost{std::move(reply)});
}

void write_point_job(RequestIdentity identity, std::string object, std::string point, Json value, std::string reason,
                     Json id, std::shared_ptr<SharedObjectModel> objects, BodyEventProxy proxy) {
  // object and point are copied because the closure below needs them again; reason and value are
  // finished with here and are moved.
  vesk_core::PointWriteRequest request{write_origin(identity), identity.user, object, point, std::move(reason),
                                       std::move(value)};
  vesk_core::WriteOutcome outcome;
  TakenQueues queues;
  {
    std::lock_guard lock(objects->mutex);
    // Write and queue removal share one lock, so no other job can take this write's updates in
    // between.
    outcome = vesk_core::write_point(objects->model, request);
    queues = take_model_queues(objects->model);
  }
  post_to_body(proxy, [outcome = std::move(outcome), queues = std::move(queues), object = std::move(object),
                       point = std::move(point), id = std::move(id)](DesktopBody& body) {
    // write_point_finish
    body_send_audit(body, outcome.record);
    if (outcome.failed) return body_send_script_message(body, reply_denied(id, outcome.record.result));
    // The bound controls show the written value before the scripts hear that it was written.
    body_apply_point_update(body, PointUpdate{object, point, outcome.record.after});
    // The reply goes last, so a script waiting for it has already been sent the events the write
    // caused.
    apply_model_queues(body, queues);
    body_send_script_message(body, reply_value(id, nullptr));
  });
}

// Like write_point_job, but the action's effects on points and state arrive only through the
// model's queues; there is no single written value to show.
void act_job(RequestIdentity identity, std::string equipment, std::string action, std::string reason, Json id,
             std::shared_ptr<SharedObjectModel> objects, BodyEventProxy proxy) {
  vesk_core::WriteOutcome outcome;
  TakenQueues queues;
  {
    std::lock_guard lock(objects->mutex);
    outcome = vesk_core::equipment_write(objects->model, equipment, action, write_origin(identity), identity.user,
                                         reason);
    queues = take_model_queues(objects->model);
  }
  post_to_body(proxy, [outcome = std::move(outcome), queues = std::move(queues), id = std::move(id)](DesktopBody& body) {
    // equipment_act_finish
    body_send_audit(body, outcome.record);
    Json reply;
    if (outcome.failed) {
      // The record's text may start with the refusal prefix, even more than once, while the reply
      // already says "denied". The loop removes each leading copy, so "拒绝：拒绝：X" is answered as
      // "X"; the audit record keeps its full text.
      std::string_view text = outcome.record.result;
      while (text.starts_with(kDenied)) text.remove_prefix(kDenied.size());
      reply = reply_denied(id, std::string(text));
    } else {
      reply = reply_value(id, nullptr);
    }
    // Done for failed actions too, since whatever the model queued has already been removed from
    // it.
    apply_model_queues(body, queues);
    body_send_script_message(body, reply);
  });
}

namespace {

// A request whose "ai_call" names no live call: recorded as refused, answered with the refusal.
template <class Record>
std::optional<Json> refuse_dead_call(DesktopBody& body, const Json& request, Record record) {
  // Without an object model there is nowhere to log the action, but the refusal is still returned.
  // record is called with the model's mutex held; the audit message is sent after the release.
  if (body.objects) {
    AuditRecord r;
    {
      std::lock_guard lock(body.objects->mutex);
      r = record(body.objects->model, refused_identity(body, request));
    }
    body_send_audit(body, r);
  }
  return reply_denied(id_of(request), std::string(kCallOver));
}

std::string no_objects(std::string_view object) { return "没有对象 " + std::string(object); }

}  // namespace

std::optional<Json> body_start_read_point(DesktopBody& body, const Json& request, std::string object,
                                          std::string point) {
  // Reads have no AI gate: only a missing object model is answered here, the rest by the job.
  if (!body.objects) return reply_error(id_of(request), no_objects(object));
  (void)body_workers(body).submit([object = std::move(object), point = std::move(point), id = id_of(request),
                                   objects = body.objects, proxy = body.proxy.clone()]() mutable {
    read_point_job(std::move(object), std::move(point), std::move(id), std::move(objects), std::move(proxy));
  });
  return std::nullopt;
}

std::optional<Json> body_start_write_point(DesktopBody& body, const Json& request, std::string object,
                                           std::string point, Json value, std::string reason) {
  // Settled on the main thread before the job is queued. The job carries the identity by value, so
  // a call that ends while the write waits for a worker does not alter who it is recorded as.
  auto identity = ai_call_origin(body, request);
  if (!identity) {
    // Recorded as the AI tool's write, whatever reason the script gave for it.
    audit_refused_ai_write(body, request, object, point, std::move(value), kCallOver);
    return reply_denied(id_of(request), std::string(kCallOver));
  }
  if (!body.objects) return reply_denied(id_of(request), std::string(kDenied) + no_objects(object));
  (void)body_workers(body).submit([identity = std::move(*identity), object = std::move(object), point = std::move(point),
                                   value = std::move(value), reason = std::move(reason), id = id_of(request),
                                   objects = body.objects, proxy = body.proxy.clone()]() mutable {
    write_point_job(std::move(identity), std::move(object), std::move(point), std::move(value), std::move(reason),
                    std::move(id), std::move(objects), std::move(proxy));
  });
  return std::nullopt;
}

std::optional<Json> body_start_act(DesktopBody& body, const Json& request, std::string equipment, std::string action,
                                   std::string reason) {
  // Checked before the object model, so a call that is over gets that answer even when there are
  // no objects.
  auto identity = ai_call_origin(body, request);
  if (!identity)
    return refuse_dead_call(body, request, [&](vesk_core::ObjectModel& model, const RequestIdentity& who) {
      return vesk_core::equipment_log_refused_action(model, equipment, action, write_origin(who), who.user, reason,
                                                     kCallOver);
    });
  if (!body.objects) return reply_denied(id_of(request), no_objects(equipment));
  (void)body_workers(body).submit([identity = std::move(*identity), equipment = std::move(equipment),
                                   action = std::move(action), reason = std::move(reason), id = id_of(request),
                                   objects = body.objects, proxy = body.proxy.clone()]() mutable {
    act_job(std::move(identity), std::move(equipment), std::move(action), std::move(reason), std::move(id),
            std::move(objects), std::move(proxy));
  });
  return std::nullopt;
}

}  // namespace vesk_runtime
