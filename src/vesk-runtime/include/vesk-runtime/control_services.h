// Control services: the methods scripts call on the service controls of a form (Database,
// Query, VisionStation, Trend, the game views, SoundPlayer, RobotArm3D), the one path every Trend
// sample takes (`trend_limit_alarms`: chart, limit alarms, on_limit, historian), and the body's
// historian.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-runtime/desktop_body.h"

namespace vesk_ui {
struct FormState;
struct TrendState;
}  // namespace vesk_ui
namespace vesk_store {
class HistorianHandle;
}

namespace vesk_runtime {

// What control_method_call did with a call: not its business (the dispatcher goes on with
// its generic methods), started on a worker that replies later, or answered with `reply`.
struct ControlCallOutcome {
  enum class Kind { NotHandled, NoReplyNow, Reply };
  Kind kind = Kind::NotHandled;
  Json reply;  // Reply only

  static ControlCallOutcome not_handled() { return {}; }
  static ControlCallOutcome no_reply_now() { return {Kind::NoReplyNow, nullptr}; }
  static ControlCallOutcome replied(Json reply) { return {Kind::Reply, std::move(reply)}; }
};

// {"kind":"reply","id":ID,"ok":true,"value":V} / {"kind":"reply","id":ID,"ok":false,"error":E}
Json call_reply_ok(const Json& id, Json value);
Json call_reply_error(const Json& id, std::string text);

// A number as a double, true 1.0, false 0.0; none for anything else (and for no argument).
std::optional<double> json_value_number_or_bool(const Json* value);

// A script's method call on a control of the open form `form_index` (op "method"): the
// Database, Query, VisionStation, Trend, GameView2D, GameView3D, SoundPlayer and RobotArm3D
// methods. `args` is the request's argument array (an empty one when it had none); `id` is
// its id as it stands (null when it had none). Runs on the main thread.
ControlCallOutcome control_method_call(DesktopBody& body, size_t form_index, const std::string& object,
                                       const std::string& method, const Json& args, const Json& id);

// The VisionStation methods.
ControlCallOutcome vision_station_method(DesktopBody& body, size_t form_index, const std::string& object,
                                         const std::string& method, const Json& args, const Json& id);

// The handlers the game, sound and robot methods are handed to: a JSON value, or an error
// text. Installed with the view code's own handlers when the body is made; an empty handler
// answers "{type} 没有方法 {method}".
using ControlCommandHandler = std::function<vesk_pal::Result<Json>(
    vesk_ui::FormState& form, const vesk_ui::Catalog& catalog, std::string_view object, std::string_view method,
    const Json& args)>;
void set_game_command_handler(DesktopBody& body, ControlCommandHandler handler);
void set_robot_command_handler(DesktopBody& body, ControlCommandHandler handler);

// --- Trend samples -----------------------------------------------------------------------------

// One limit crossing found for one sample.
struct LimitEvent {
  std::string series, limit_name, kind;  // kind "low" or "high"
  double limit_value = 0, value = 0;
  bool raised = false;  // false: cleared
};

// The one path of every Trend sample (script methods and the sampler): stores it in the chart
// (times never go back within a series), checks the Trend's limits, records the sample and
// every limit transition in the historian (started on first use), sets "last_limit",
// "last_series" and "last_value" and sends "on_limit" for each raised limit, and asks for a
// redraw. Returns the time the chart adopted (the given time when the object is no Trend).
double trend_limit_alarms(DesktopBody& body, size_t form_index, const std::string& trend, const std::string& series,
                          double time, bool has_value, double value);

// The Trend sampler's tick: every series of the Trend whose "source" names an object point
// ("object.point") and whose newest sample is an interval old is read now and passed to
// trend_limit_alarms; a read that fails, or finds the model busy, gives a sample without value.
void body_trend_sample(DesktopBody& body, size_t form_index, const std::string& trend);

// --- The body's control services ------------------------------------------------------------------

class BodyWorkerPool;
struct TrendLimitCache;

struct ControlServices {
  ControlServices();
  ~ControlServices();

  ControlCommandHandler game_command;
  ControlCommandHandler robot_command;
  // Per Trend: (series, limit name) -> violated now.
  std::map<ControlKey, std::map<std::pair<std::string, std::string>, bool>> limit_states;
  // Per Trend: its "limits" as last read, kept while the property stays equal.
  std::shared_ptr<TrendLimitCache> limit_cache;
  // The Database calls' workers, made on first use.
  std::unique_ptr<BodyWorkerPool> database_workers;
  // Empty until the first Trend sample.
  std::shared_ptr<vesk_store::HistorianHandle> historian;
};

// The body's services record (made with the body).
ControlServices& body_control_services(DesktopBody& body);

// Closes the body's historian: every record queued so far is written, then the writer ends.
// Later samples are dropped. Runs at every body shutdown; a second call finds nothing to do.
void body_close_historian(DesktopBody& body);

}  // namespace vesk_runtime
