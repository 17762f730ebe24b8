// The dispatch of script method calls on the service controls of a form, the Database and
// Query methods, and the hand-over of game, sound and robot methods to the view handlers.
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/control_services.h"
#include "vesk-runtime/form_services.h"
#include "vesk-runtime/host_link.h"
#include "vesk-store/historian.h"
#include "vesk-ui/form.h"
#include "vesk-ui/game.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/props.h"
#include "vesk-ui/robot.h"

namespace vesk_runtime {

// Implemented beside the Trend methods.
ControlCallOutcome trend_method(DesktopBody& body, size_t form_index, const std::string& object,
                                const std::string& method, const Json& args, const Json& id);

namespace {

// Database calls run off the main thread on a few workers; a script calling in a loop queues
// its calls instead of starting a thread for each.
constexpr size_t kDatabaseWorkers = 4;

// Queues the call for a worker and returns without a reply. The job carries the call id and its
// own clone of the proxy, so it can answer later from the worker's thread.
ControlCallOutcome database_method(DesktopBody& body, size_t form_index, const std::string& object,
                                   const std::string& method, const Json& args, const Json& id) {
  std::shared_ptr<vesk_store::SqlStore> store = body_database_for_control(body, form_index, object);
  // With no database behind the control the call is reported as not handled, not as an error.
  if (!store) return ControlCallOutcome::not_handled();
  ControlServices& services = body_control_services(body);
  // The pool is created by the first database call, so a program without any starts no workers.
  if (!services.database_workers) services.database_workers = std::make_unique<BodyWorkerPool>(kDatabaseWorkers);
  // A stopped pool means quit has begun: nobody is left to take the reply.
  (void)services.database_workers->submit(
      [args, method, id, store = std::move(store), proxy = body.proxy.clone()]() mutable {
        database_job(std::move(args), std::move(method), std::move(id), std::move(store), std::move(proxy));
      });
  return ControlCallOutcome::no_reply_now();
}

// Opening, closing and refreshing hand the call id to body_run_query_control and give no reply
// here; reading rows and an unknown method are answered on the spot.
ControlCallOutcome query_method(DesktopBody& body, size_t form_index, const std::string& object,
                                const std::string& method, const Json& id) {
  // The state is dereferenced unchecked: control_method_call has already turned away forms without
  // one.
  vesk_ui::FormState& form = *form_at_index(body, form_index).state;
  // The two methods differ only in the value of "active", which must be set before the query
  // control is run so that the run sees the new value.
  if (method == "open" || method == "close") {
    vesk_ui::form_set_object_prop(form, *body.catalogue, object, "active", method == "open");
    body_run_query_control(body, form_index, object, id);
    return ControlCallOutcome::no_reply_now();
  }
  if (method == "refresh") {
    body_run_query_control(body, form_index, object, id);
    return ControlCallOutcome::no_reply_now();
  }
  // Answers from the stored result of this form's control and runs nothing, so a script that wants
  // newer rows has to call refresh first.
  if (method == "rows") {
    auto it = body.query_results.find({form_index, object});
    if (it == body.query_results.end())
      return ControlCallOutcome::replied(call_reply_error(id, "Query “" + object + "” 没有打开"));
    return ControlCallOutcome::replied(call_reply_ok(id, Json(it->second)));
  }
  return ControlCallOutcome::replied(call_reply_error(id, "Query 没有方法 " + method));
}

// The shared path for game, sound and robot controls: the handler does the work, and this function
// turns its value or error into a reply.
ControlCallOutcome command_method(DesktopBody& body, size_t form_index, const ControlCommandHandler& handler,
                                  const std::string& type, const std::string& object, const std::string& method,
                                  const Json& args, const Json& id) {
  // The setters below accept an empty handler, and calling an empty function object would throw.
  // Such a control answers that the method does not exist.
  if (!handler) return ControlCallOutcome::replied(call_reply_error(id, type + " 没有方法 " + method));
  vesk_ui::FormState& form = *form_at_index(body, form_index).state;
  auto value = handler(form, *body.catalogue, object, method, args);
  if (!value) return ControlCallOutcome::replied(call_reply_error(id, std::move(value).error()));
  // Only a successful command asks for a redraw; a failed one has already returned with the
  // handler's error text.
  body_request_form_redraw(body, form_index);
  return ControlCallOutcome::replied(call_reply_ok(id, std::move(*value)));
}

}  // namespace

Json call_reply_ok(const Json& id, Json value) { return host_reply_ok(id, std::move(value)); }

Json call_reply_error(const Json& id, std::string text) { return host_reply_error(id, std::move(text)); }

// Booleans count as 1 and 0, so a Trend can plot a switch. Text is not converted: "12" gives no
// value, just like null or a missing argument.
std::optional<double> json_value_number_or_bool(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number()) return value->get<double>();
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  return std::nullopt;
}

// Finds the control by name and sends the call to the methods for its type. A form without state,
// an unknown name and a type not listed here all come back as not handled, which leaves the answer
// to the caller.
ControlCallOutcome control_method_call(DesktopBody& body, size_t form_index, const std::string& object,
                                       const std::string& method, const Json& args, const Json& id) {
  const OpenForm& open = form_at_index(body, form_index);
  if (!open.state) return ControlCallOutcome::not_handled();
  auto path = vesk_ui::find_control_path(*open.state, object);
  if (!path) return ControlCallOutcome::not_handled();
  // A copy of the type name, so it stays valid whatever the called method changes in the form.
  const std::string type = vesk_ui::control_at_path(*open.state, *path).type_name;
  // Arguments that are not an array are replaced by an empty list, so the methods can index by
  // position without checking the type again. It is static because the reference below must
  // outlive the expression.
  static const Json kNoArgs = Json::array();
  const Json& list = args.is_array() ? args : kNoArgs;
  if (type == "Database") return database_method(body, form_index, object, method, list, id);
  if (type == "Query") return query_method(body, form_index, object, method, id);
  if (type == "VisionStation") return vision_station_method(body, form_index, object, method, list, id);
  if (type == "Trend") return trend_method(body, form_index, object, method, list, id);
  ControlServices& services = body_control_services(body);
  if (type == "GameView2D" || type == "GameView3D" || type == "SoundPlayer")
    return command_method(body, form_index, services.game_command, type, object, method, list, id);
  if (type == "RobotArm3D")
    return command_method(body, form_index, services.robot_command, type, object, method, list, id);
  return ControlCallOutcome::not_handled();
}

// Replaces the default handler set in the constructor. The handler is looked up at each call, so
// the next game or sound call already uses the new one.
void set_game_command_handler(DesktopBody& body, ControlCommandHandler handler) {
  body_control_services(body).game_command = std::move(handler);
}

void set_robot_command_handler(DesktopBody& body, ControlCommandHandler handler) {
  body_control_services(body).robot_command = std::move(handler);
}

// The handlers start out as the view library's own commands, so these controls work without any
// setter being called.
ControlServices::ControlServices() : game_command(vesk_ui::game_command), robot_command(vesk_ui::robot_command) {}

// The historian is closed explicitly while all other members still exist, since they are destroyed
// only after this body has run.
ControlServices::~ControlServices() {
  if (historian) historian->close();
}

// Creates the services on first use, so callers get a valid reference and need no null check.
ControlServices& body_control_services(DesktopBody& body) {
  if (!body.control_services) body.control_services = std::make_unique<ControlServices>();
  return *body.control_services;
}

}  // namespace vesk_runtime
