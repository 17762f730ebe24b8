// The desktop body: the main thread's state of one run — every open form, the event channel that
// other threads post into, the script sink — and the handlers of posted events, redraw requests
// and quit.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-runtime/body_events.h"
#include "vesk-runtime/body_rules.h"

namespace platform_window {
class EventLoop;
}
namespace vesk_ui {
struct FormState;
struct InputOutcome;
class Catalog;
}  // namespace vesk_ui
namespace vesk_project {
struct ProjectSettings;
}
namespace vesk_comm {
class CommComponent;
}
namespace vesk_store {
class SqlStore;
}
namespace vesk_runtime::ai_lab {
struct AiModelState;
}
namespace vesk_store {
class SqlStore;
}

namespace vesk_runtime {

// What the body knows of a form's window here; the native window and its composition surface
// are added by the window code.
struct FormWindow;
struct FormWindowSlot {
  uint32_t window_id = 0;
  bool redraw_requested = false;
  std::shared_ptr<FormWindow> surface;  // none for a window stand-in (tests)
};

// The text engine and glyph cache every form of the body draws with.
struct BodyText;

// What a generated dialog answers with (body_create_dialog). The AI assistant's pending write
// and confirmation come with that assistant; a scripted dialog has neither.
struct DialogDescription {
  std::string default_text;
  std::string default_button;
  std::string cancel_button;
  bool input = false;
};

// An AI session's request to write a point, kept by its confirmation dialog until the operator
// answers it.
struct PendingAiWrite {
  std::string object, point, reason, session;
  Json seq;    // the request's "seq", null when it had none
  Json value;  // the value asked for
  uint64_t studio_client = 0;  // the TCP client that asked (DesktopBody::control_client)
};

// A proposal of the AI waiting for the operator: a device action, or a script tool declared at
// the suggest level. It sits in one place until it ends: the body's table of card proposals, or
// the slot of the dialog that shows it.
struct PendingAiAction {
  std::string reason, session;
  std::string source;  // who proposes, as the dialog says it
  bool script_tool = false;
  std::string device, action;                // a device action
  std::string tool, function, impact, risk;  // a script tool
  Json args = Json::object();
  uint32_t tool_wait_seconds = 90;  // how long the script tool may run
  size_t form = 0;
  std::optional<std::pair<size_t, std::string>> chat;  // the AIChat showing it as a card
  // Who waits for the result: the ask worker (its reply channel) or the Studio (its "seq").
  std::function<bool(std::string)> to_worker;
  std::optional<Json> studio_seq;
  uint64_t studio_client = 0;  // the TCP client that asked (DesktopBody::control_client)
  uint64_t seq = 0;
};

struct BodyVision;
// A Browser's web view (veskweb.h).
struct BrowserState;
// One Browser of a form: its state (without a view when the start failed, so it is not tried
// again while the control exists) and the generation that tells its events from a successor's.
struct BrowserEntry {
  std::shared_ptr<BrowserState> state;
  uint64_t generation = 0;
};

struct OpenForm {
  std::shared_ptr<vesk_ui::FormState> state;  // none once a closed dialog was dropped
  std::optional<FormWindowSlot> window_slot;
  bool enabled = false;  // the window takes input; cleared while another form is modal
  std::optional<DialogDescription> dialog = std::nullopt;
  std::array<float, 2> last_pointer{};  // logical units of the form (of its panel when embedded)
  bool claimed = false;                 // a script's create_form took this instance
  // Set on the confirmation dialog of an AI write: injected input never answers it.
  std::optional<PendingAiWrite> pending_ai_write = std::nullopt;
  // Set on the confirmation dialog of an AI proposal; injected input never answers it either.
  std::optional<PendingAiAction> pending_ai_action = std::nullopt;
  std::map<std::string, BrowserEntry> browsers = {};  // the top-level Browsers while the window is open
};

// The project's equipment model behind its one mutex (object_model.h).
struct SharedObjectModel;
// The AI services' records (ai.h).
struct AiBodyState;
// What a project run adds to the body: its bundle, host and threads (body_start.h).
struct BodyRun;
// A Rust or mixed project's module, handler table, points and debugger (veskrust_host.h).
struct VeskRustRuntime;
// The control methods' handlers, Trend limit states, Database workers and historian
// (control_services.h).
struct ControlServices;

// A stop flag shared with one worker thread.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// (form index, control name): the key of every per-control map of the body.
using ControlKey = std::pair<size_t, std::string>;

// One open modal: the forms it disabled, the modal form, its token, and whether its end is
// reported to the scripts as "modal_closed".
struct ModalEntry {
  std::vector<size_t> disabled;
  size_t form = 0;
  uint64_t token = 0;
  bool notify_scripts = true;
};

// A control property (or a Scene3D node's state) that follows an equipment point.
struct PointBinding {
  std::string control, property, object, point;
  size_t form = 0;
  bool scene_node = false;
  bool part = false;  // one of the five points a Part control shows of its object
  bool operator==(const PointBinding&) const = default;
};

// The running component of a device control (its control type beside it).
struct DeviceComponent {
  std::string type;
  std::shared_ptr<vesk_comm::CommComponent> component;
};

// The bounded pool that runs the body's device, database and history jobs (body_services.h).
class BodyWorkerPool;
// The calls of one comm component waiting to run in order (device_jobs.cpp).
struct DeviceCallLane;

// A Timer's thread; `done` is set as its last act, so it can be joined without waiting.
struct TimerThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

// A script-defined AI tool now running for the assistant; the scripts' requests made inside it
// carry its call number.
struct AiCallContext {
  std::string session;  // the AI session name
  std::string user;     // who confirmed the call
  BodyClock::time_point deadline{};
  bool user_confirmed = false;
  size_t form = 0;
  std::string tool;
  std::function<void(DesktopBody&, std::string_view result)> completion;  // may be empty
};

// How many levels of forms shown in panels of forms shown in panels are followed: deeper ones
// are never shown, and no walk up or down the chain goes further.
inline constexpr int kMaxEmbeddedDepth = 16;

struct DesktopBody {
  DesktopBody();
  ~DesktopBody();
  DesktopBody(const DesktopBody&) = delete;
  DesktopBody& operator=(const DesktopBody&) = delete;

  const vesk_ui::Catalog* catalogue = nullptr;
  std::shared_ptr<const vesk_project::ProjectSettings> settings;  // none: no project look
  std::unique_ptr<BodyText> text;
  std::vector<OpenForm> forms;
  std::optional<size_t> main_form;
  std::map<size_t, std::pair<size_t, std::string>> embedded_forms;  // form -> (host, panel)
  std::map<uint32_t, size_t> window_forms;                         // window id -> form
  // The AI model lab of every AIModel control of the body; training runs still going are
  // cancelled and joined when the body ends.
  std::unique_ptr<ai_lab::AiModelState> ai_model;

  std::shared_ptr<BodyLoopState> loop_state = std::make_shared<BodyLoopState>();
  BodyEventProxy proxy;

  // Every message for the scripts, in order (the host link, or a console in a developer run).
  std::function<void(const Json&)> script_sink;
  // How many messages sent to the scripts they have yet to take (unset: none counted).
  std::function<size_t()> script_backlog;
  // Output on the "stdout" or "stderr" stream.
  std::function<void(std::string_view stream, std::string_view text)> output_sink;
  // Host messages; the script-host link installs its dispatcher here.
  std::function<void(DesktopBody&, platform_window::EventLoop*, const Json&)> host_dispatch;
  // Called after each presented frame of a window (developer runs watch it).
  std::function<void(DesktopBody&, size_t form)> frame_presented;
  // Present when a Studio hosts the body in-process.
  std::function<void(const Json&)> studio_sink;
  // Under a TCP link: whether a client (ControlMessage::client) is still the connected one.
  std::function<bool(uint64_t client)> studio_client_connected;
  // The client whose control message is being handled; 0 outside one. Replies made meanwhile
  // go to that client only.
  uint64_t control_client = 0;
  // Replaces the form's frame step (tick_form) where set; reports whether anything changed.
  std::function<bool(vesk_ui::FormState&, float dt)> tick;

  BodyClock::time_point last_frame_tick = BodyClock::now();
  BodyClock::time_point last_host_message{};
  std::shared_ptr<std::atomic<uint64_t>> ticker_period =
      std::make_shared<std::atomic<uint64_t>>(kIdleTickerPeriodUs);
  std::map<size_t, BodyClock::time_point> pending_redraws;
  std::vector<StopFlag> tick_threads;
  std::map<size_t, StopFlag> form_tickers;  // the per-form ticker a script enabled last
  StopFlag workers_stop = std::make_shared<std::atomic<bool>>(false);

  // Input (window events and keys).
  uint32_t modifiers = 0;                            // shift bit 2, control 5, alt 8, super 11
  std::optional<std::pair<size_t, uint64_t>> touch;  // (form, touch id) acting as the mouse
  std::map<size_t, size_t> focus_embedded;           // host form -> embedded form of the last press
  std::map<size_t, size_t> hover_embedded;           // host form -> embedded form under the pointer
  // The host each embedded form belongs to; kept when another form takes its panel, so it can
  // only be shown again under that host. `embedded_forms` holds the panel it fills now.
  std::map<size_t, size_t> embedded_host_of;
  std::set<size_t> shown_embedded;  // embedded forms that have had their on_show

  // Modals, innermost last; `modal_counter` is the last token handed out.
  std::vector<ModalEntry> modal_stack;
  uint64_t modal_counter = 0;

  // Timer controls: the running thread's stop flag, the generation of the last restart and the
  // in-flight flag of the current thread's firing.
  std::map<ControlKey, StopFlag> timers;
  std::map<ControlKey, uint64_t> timer_generations;
  std::map<ControlKey, std::shared_ptr<std::atomic<bool>>> timer_in_flight;
  std::vector<TimerThread> timer_threads;

  // Point bindings and the last error reported per (control, property, form).
  std::vector<PointBinding> bindings;
  std::map<std::tuple<std::string, std::string, size_t>, std::string> binding_errors;
  // Per bound control (form, name): the quality of each of its points ("object.point") that
  // is not Good. The control's offline look follows the worst of them.
  std::map<std::pair<size_t, std::string>, std::map<std::string, vesk_comm::TagQuality>> binding_qualities;

  // Surfaces whose GPU wait failed on a working device: kept, never released while in use.
  std::vector<std::shared_ptr<FormWindow>> retained_surfaces;

  std::shared_ptr<BodyRun> run;  // none for a body without a project run (tools, tests)
  std::shared_ptr<VeskRustRuntime> veskrust;  // none for a project without Rust code

  // Device components by control, shut down once when the body releases its services; the
  // stop flags of the Trend sampler threads; the worker pool, made on first use.
  std::map<ControlKey, DeviceComponent> devices;
  std::map<ControlKey, StopFlag> trend_samplers;
  // Per component: its calls waiting to run in order (body_services.h).
  std::map<const void*, std::shared_ptr<DeviceCallLane>> device_lanes;
  std::shared_ptr<BodyWorkerPool> workers;

  // The project folder (program files, .runtime/history.db) and the run's data folder (the
  // Database controls' files; in a preview the session's own folder).
  std::filesystem::path project_dir;
  std::filesystem::path data_dir;
  // One store per Database control, made on first use; the rows of each Query's last run.
  std::map<ControlKey, std::shared_ptr<vesk_store::SqlStore>> databases;
  std::map<ControlKey, std::vector<Json>> query_results;
  // Camera workers of the vision stations and the stations' runtime records (form_services.h).
  std::shared_ptr<BodyVision> vision;
  std::unique_ptr<ControlServices> control_services;

  // Standard error of the start-up (until "ready"), and after it until the first window opens.
  std::string host_stderr;
  std::string prewindow_stderr;
  bool host_ready = false;  // the script host has said "ready"
  bool quiet = false;
  bool link_attached = false;
  bool paused = false;
  bool exit_requested = false;
  bool render_failed = false;
  // The message box of a script error: true while one is open; whether one was shown.
  std::shared_ptr<std::atomic<bool>> script_error_box = std::make_shared<std::atomic<bool>>(false);
  bool script_error_shown = false;
  bool start_failed = false;  // the scripts ended, with an error, before the first form window opened
  bool in_host_message = false;
  bool caret_phase = false;

  // Shared with the device workers and the ask workers; none: the project has no equipment.
  std::shared_ptr<SharedObjectModel> objects;
  // One sequence for ask ids, script tool calls, proposals and modal tokens (body_next_wait_ticket).
  uint64_t wait_ticket_counter = 0;
  // Off in the plain preview: nothing reaches devices or services outside the program
  // (devices are preview stubs, database files stay inside the data folder).
  bool external_services = true;
  std::shared_ptr<AiBodyState> ai;  // made by the AI services on first use
  std::map<uint64_t, AiCallContext> ai_calls;  // pending AI tool calls by call number
  std::optional<uint64_t> current_tool_call;   // the one running in the scripts
};

// The next number of the body's wait-ticket sequence (the counter is increased before use).
uint64_t body_next_wait_ticket(DesktopBody& body);

// A body whose proxy posts into `queue`. Its AI model lab keeps models below `project_root` and
// looks for datasets below the executable's folder first.
std::unique_ptr<DesktopBody> body_create(std::shared_ptr<platform_window::UserEventQueue> queue,
                                         std::string project_root = {});

// The form record of an index; an index past the end is an internal fault and aborts.
OpenForm& form_at_index(DesktopBody& body, size_t index);

// {"kind":"event","type":"ui","form":F,"object":O,"event":E}
Json body_ui_event(std::string_view form, std::string_view object, std::string_view event);
// A UI event bound to a VeskRust handler runs in the module instead of reaching the scripts.
void body_send_script_message(DesktopBody& body, const Json& message);
void body_emit_output(DesktopBody& body, std::string_view stream, std::string_view text);

// Handles one posted event on the main thread. `loop` may be null where no loop runs (tests).
void body_user_event(DesktopBody& body, platform_window::EventLoop* loop, BodyEvent event);

// Asks for a redraw of the window that shows `form` (its host window for an embedded form);
// deferred while a host message is being handled.
void body_request_form_redraw(DesktopBody& body, size_t form, BodyClock::time_point now = BodyClock::now());

// Hands an input handler's outcome to the scripts: its plain events in order, then those with
// arguments, then the redraw it asks for. An AIChat's own events stay with the runtime.
void body_deliver_form_events(DesktopBody& body, size_t form, vesk_ui::InputOutcome outcome);

// Begins quit once: sends {"kind":"event","type":"quit"}, closes the proxy so every later post
// fails, tells the workers to stop and asks the loop to end. A second call does nothing.
void body_request_quit(DesktopBody& body, platform_window::EventLoop* loop);

// The scripts have ended ("exit" or the host's end). Before the first form window opened and
// with an error written (or without "ready"), the project failed to start: `start_failed` is set
// and, without a Studio link, a warning box shows what the host wrote on its error stream (or
// that it did not start). Once is enough; after quit began nothing happens.
void body_note_scripts_ended(DesktopBody& body);
// An error of the scripts (an uncaught exception the host reported, already on the error stream
// and in the log): without a Studio link, and where a display shows boxes, a warning box titled
// "Tolva" shows it, on a thread of its own so the windows keep running. While one is open the
// errors that follow are not boxed again (a timer's handler may raise on every tick).
void body_show_script_error(DesktopBody& body, std::string_view text);
// The script host has ended: body_note_scripts_ended, then quit.
void body_on_host_ended(DesktopBody& body, platform_window::EventLoop* loop);

// The idle callback's redraw flush and wake-up deadline (none: sleep until the next event); the
// caret's toggles are timed from the process's caret blink epoch (vesk_ui::caret_blink_epoch).
std::optional<BodyClock::time_point> body_about_to_wait(DesktopBody& body, BodyClock::time_point now,
                                                        uint64_t ui_clock_ms);

// Tells every worker thread started for the body to end: body_release_services (body_services.h).
void body_stop_workers(DesktopBody& body);

// Starts the frame ticker (body_services.h, frame_ticker) on a thread of its own.
std::thread frame_ticker_thread(BodyEventProxy proxy, std::shared_ptr<std::atomic<uint64_t>> period,
                                StopFlag stop);
// Starts a form ticker (body_services.h, form_ticker) for `form` on a thread of its own.
std::thread form_tick_thread(BodyEventProxy proxy, size_t form, std::chrono::microseconds period,
                             StopFlag stop);

}  // namespace vesk_runtime
