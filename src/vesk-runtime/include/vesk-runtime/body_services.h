// The background services of a running body: the release of its services at quit, the frame
// ticker and the form tickers, equipment events for the scripts, the worker pool with the
// device-call jobs and their AI gate, audit records, Trend history loading and the Database
// control's jobs. Every thread here reaches the main thread only by posting a BodyEvent and
// ends when a post fails.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/host_link.h"
#include "vesk-store/audit.h"
#include "vesk-ui/trend.h"

namespace vesk_core {
struct ObjectModel;
}

namespace vesk_store {
class SqlStore;
}

namespace vesk_runtime {

// --- Release at quit -------------------------------------------------------------------------

// Closes the event sink (every later post from any thread fails), shuts each device component
// down once and empties the map, then raises the stop flags of the form tickers, the Timer
// threads and the Trend samplers (they stay registered) and stops the worker pool. Running it
// again finds nothing left to release.
void body_release_services(DesktopBody& body);

// --- Tickers ---------------------------------------------------------------------------------

// Sleeps until `deadline` on the monotonic clock with absolute wake-ups (no drift), in slices
// of at most 20 ms when a stop flag is given; false when the flag was raised first.
bool sleep_until_deadline(BodyClock::time_point deadline, const StopFlag& stop = nullptr);

// The frame ticker's body: ticks at least one period apart, the period (microseconds) read anew
// for every tick, a late tick starting the next period from when it was sent. Ends when a post
// fails or `stop` is raised.
void frame_ticker(std::shared_ptr<std::atomic<uint64_t>> period_us, BodyEventProxy proxy, StopFlag stop);

// A form ticker's body: one FormTick for `form` every interval until the flag is raised (one more
// tick may pass when it is raised during the sleep) or a post fails.
void form_ticker(StopFlag stop, std::chrono::microseconds interval, size_t form, BodyEventProxy proxy);

// The interval an "enable_tick" request asks for, in milliseconds: absent or not an unsigned
// integer 500, anything up to 10 gives 10, larger values as they come.
uint64_t enable_tick_interval_ms(const Json& request);

// --- Equipment events ------------------------------------------------------------------------

// Each change as {"kind":"event","type":"equipment","object":…,"event":…,"state":{"state":…,
// "previous_state":…,"value":…,"alarm":…}} to the scripts, in list order; the whole list is
// dropped while the scripts are held at a breakpoint.
void deliver_equipment_events(DesktopBody& body, const std::vector<EquipmentStateRecord>& changes);

// What a write or an action leaves queued in the model, taken with the model's lock held, and
// applied on the main thread: the point updates to the bound controls, then the equipment
// changes to the scripts.
struct TakenQueues {
  std::vector<PointUpdate> updates;
  std::vector<EquipmentStateRecord> changes;
};
TakenQueues take_model_queues(vesk_core::ObjectModel& model);
void apply_model_queues(DesktopBody& body, const TakenQueues& queues);

// --- Worker pool -----------------------------------------------------------------------------

// At most `max_threads` threads run the jobs, in submission order; a thread is added only when
// every running one is busy. After stop() queued jobs are dropped, running ones finish, and
// the destructor joins every thread.
class BodyWorkerPool {
 public:
  static constexpr size_t kDefaultThreads = 8;
  explicit BodyWorkerPool(size_t max_threads = kDefaultThreads);
  ~BodyWorkerPool();
  BodyWorkerPool(const BodyWorkerPool&) = delete;
  BodyWorkerPool& operator=(const BodyWorkerPool&) = delete;

  // False once the pool is stopped (the job is dropped).
  bool submit(std::function<void()> job);
  void stop();
  size_t thread_count() const;

 private:
  void work();
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  size_t max_threads_;
  size_t idle_ = 0;
  bool stopped_ = false;
};

// The body's pool, made on first use.
BodyWorkerPool& body_workers(DesktopBody& body);

// --- Replies ---------------------------------------------------------------------------------

// {"kind":"reply","id":ID,"ok":true,"value":V} and {"kind":"reply","id":ID,"ok":false,"error":E}
inline Json reply_value(const Json& id, Json value) { return host_reply_ok(id, std::move(value)); }
inline Json reply_error(const Json& id, std::string text) { return host_reply_error(id, std::move(text)); }
// {"kind":"reply","id":ID,"ok":false,"denied":true,"error":E}: a refused device write or action.
Json reply_denied(const Json& id, std::string text);

// --- Audit records ---------------------------------------------------------------------------

using AuditRecord = vesk_store::EquipmentAuditRecord;

// The eleven keys in their order: time, user, permission, ai_session, object, reason, action,
// before, after, result, source.
Json audit_record_to_json(const AuditRecord& record);
// Hands the record to the object model's audit sink under the model's lock (one line of
// `.runtime/audit.jsonl`); a body without a model writes nothing.
void audit_append(DesktopBody& body, const AuditRecord& record);
// {"kind":"audit","record":…} to the Studio.
void body_send_audit(DesktopBody& body, const AuditRecord& record);
// The sink of a project's audit file: every record appended to `path`; the first failure of a
// run is written once to the error stream and the run log with the path and the error.
vesk_store::AuditSink project_audit_sink(std::filesystem::path path);

// --- Device-call jobs ------------------------------------------------------------------------

// Whether an AI tool call may run a comm component's method without the user's confirmation:
// the read-only methods of the component's type.
bool device_method_reads_only(std::string_view component_type, std::string_view method);

// What the dispatcher decides before a comm component's method runs.
struct DeviceMethodGate {
  bool run = false;
  std::optional<RequestIdentity> context;  // the AI call the method runs for, recorded
  std::string refusal;                     // why it does not run (when !run), as the script hears it
  std::string audit_reason;                // the same without the naming of the control, for the audit
};
// Without "ai_call": runs, no context. With it: a read-only method runs unchecked and unrecorded;
// any other needs a live call the user confirmed, else it is refused with "AI 工具的调用已经结束或超时"
// (no live call) or "AI 只能提出建议，执行需要用户确认（读级的 AI 工具不能操作窗体上的通讯组件 {object}）";
// the audit record of a refusal says "拒绝：" and the reason without the part in brackets.
DeviceMethodGate device_method_gate(const DesktopBody& body, const Json& request, std::string_view object,
                                    std::string_view component_type, std::string_view method);

// One AuditRecord of a comm component method run (or refused) for an AI: reason "AI 工具",
// action "{method} {args as compact JSON}", before and after null; to the audit file, then to
// the Studio. Only the two AI origins are recorded.
void record_ai_device_call(DesktopBody& body, const RequestIdentity& identity, std::string_view object,
                           std::string_view method, const Json& args, std::string_view result);

// The four device host calls. Each returns the reply to send at once (a refusal before any
// device is touched), or none when its job was started; the job's reply reaches the scripts
// from the main thread.
std::optional<Json> body_start_device_method(DesktopBody& body, const Json& request, const ControlKey& component,
                                             std::string method, Json args);
std::optional<Json> body_start_read_point(DesktopBody& body, const Json& request, std::string object,
                                          std::string point);
std::optional<Json> body_start_write_point(DesktopBody& body, const Json& request, std::string object,
                                           std::string point, Json value, std::string reason);
std::optional<Json> body_start_act(DesktopBody& body, const Json& request, std::string equipment,
                                   std::string action, std::string reason);

// The jobs' bodies (run on the pool).
void device_method_job(std::shared_ptr<vesk_comm::CommComponent> component, std::string method, Json args,
                       Json id, std::optional<RequestIdentity> context, std::string object, BodyEventProxy proxy);
void read_point_job(std::string object, std::string point, Json id, std::shared_ptr<SharedObjectModel> objects,
                    BodyEventProxy proxy);
void write_point_job(RequestIdentity identity, std::string object, std::string point, Json value,
                     std::string reason, Json id, std::shared_ptr<SharedObjectModel> objects, BodyEventProxy proxy);
void act_job(RequestIdentity identity, std::string equipment, std::string action, std::string reason, Json id,
             std::shared_ptr<SharedObjectModel> objects, BodyEventProxy proxy);

// --- Trend history ---------------------------------------------------------------------------

inline constexpr size_t kTrendHistoryLimit = 200000;  // samples per series

struct TrendHistoryRequest {
  std::filesystem::path database;  // the project's .runtime/history.db
  std::string form_name, trend;
  double t0 = 0, t1 = 0;  // t0 <= time < t1
  size_t form = 0;
};
struct TrendHistoryResult {
  std::string form_name, trend;
  std::vector<std::pair<std::string, std::vector<vesk_ui::TrendSample>>> series;  // ascending time
  size_t form = 0;
  double loaded_from = 0;  // history is complete from here on
};

// Reads the stored samples of the chart: per series the newest kTrendHistoryLimit in range. Any
// failure gives no series and loaded_from = t0.
TrendHistoryResult trend_history_load(const TrendHistoryRequest& request);
// The job: load, then post trend_history_merge.
void trend_history_job(TrendHistoryRequest request, BodyEventProxy proxy);
// On the main thread: puts the older samples in front of the chart's, clears its loading mark and
// records where its history starts; a form closed meanwhile is left untouched.
void trend_history_merge(DesktopBody& body, TrendHistoryResult result);

// --- Database control ------------------------------------------------------------------------

// The store of a form's Database control, made on first use from its "file_name" (a relative
// name is in the project folder) and kept in the body's map until the body ends; none when the
// form is closed or the control is not a Database.
std::shared_ptr<vesk_store::SqlStore> body_database_for_control(DesktopBody& body, size_t form,
                                                                std::string_view name);

// One Database method ("execute", "query", "query_one") as its reply; any other name answers
// "Database 没有方法 {method}".
Json database_call(vesk_store::SqlStore& store, std::string_view method, const Json& args, const Json& id);
// The job: database_call, its reply forwarded to the scripts.
void database_job(Json args, std::string method, Json id, std::shared_ptr<vesk_store::SqlStore> store,
                  BodyEventProxy proxy);

}  // namespace vesk_runtime
