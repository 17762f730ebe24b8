// Form modules: the record of an open form, opening a form from the script side (create on
// the runtime, compile against its controls, bind handlers, run), and the lookups by name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara-max/host.h"
#include "vorara-max/host/session.h"
#include "vorara-max/value.h"
#include "vorara/hostinfo.h"
#include "vorara/wiring.h"

namespace vorara_max {

struct Machine;

// One @ai_tool function of a form module as the compiler declared it.
struct AiToolSpec {
  std::string function;     // the name the runtime and its assistant know the tool by
  std::string export_name;  // the module export that runs it
  std::vector<std::string> params;
  std::vector<std::optional<Json>> defaults;  // per parameter; none: the parameter is required
  Json definition;                            // what "ai_tools" announces
};

// The leading parameters of a form method that the dispatcher fills itself: the form for its
// `self`, then the control its sender parameter stands for.
struct ImplicitParams {
  bool self = false;
  std::optional<std::string> sender;  // the control's name, as the form's members spell it
};

// One open form instance; shared between the session's table and its users.
struct FormRecord {
  std::optional<size_t> form_global;  // index of the "<form>" global, when the module has one
  std::string instance;
  std::string class_name;
  // The form and its controls as the compiler saw them; shared with the other records opened
  // from the same compile, never changed.
  std::shared_ptr<const vorara::HostInfo> host_info = std::make_shared<const vorara::HostInfo>();
  std::vector<std::pair<std::string, std::string>> controls;  // (name, type name), runtime order
  vorara::HandlerMap handlers;       // (object, event) → function name
  std::set<std::string> function_names;
  std::map<std::string, ImplicitParams> implicit_params;  // by function name, for those that have any
  std::vector<AiToolSpec> declared_tools;       // the module's tools, in declaration order
  std::map<std::string, AiToolSpec> ai_tools;   // those the runtime registered, by function name
  uint16_t code_id = 0;
};

// Opens one form instance: "create_form" on the runtime, compile against the controls it
// reports, load, bind handlers, register, run the top-level code, assign the initial
// properties. The error text is returned, not reported.
vesk_pal::Result<FormRecordHandle> open_form(HostSession& session, Machine& m,
                                             const std::string& class_name,
                                             const std::string& script_path,
                                             const std::optional<std::string>& requested_instance,
                                             const Json* initial_properties);

// The open form of that name, else the declared form opened now; "工程里没有窗体 {}" else.
vesk_pal::Result<FormRecordHandle> form_record_by_name(HostSession& session, Machine& m,
                                                       const std::string& name);
// The form's script object (a new reference) of a declared or open form, once its top-level
// code has set it; none for any other name.
vesk_pal::Result<std::optional<Value>> form_object_by_name(HostSession& session, Machine& m,
                                                           const std::string& name);
// What a bare name means to the debugger in a frame of module `code_id`: a control of that
// module's form, an open form's object, a declared form, object or "tv" as its host object;
// none otherwise. Never opens a form and never fails.
std::optional<Value> resolve_debug_name(HostSession& session, Machine& m, uint16_t code_id, const std::string& name);
// "Form" for forms, an object's non-empty "type_name", a control's type name; else none.
std::optional<std::string> host_object_type_name(const HostSession& session, const HostPath& path);

// New references to what `function` of the form's module takes before the event's data: the
// form object for its `self` and the sender's control object; empty for a function without
// such parameters. A form whose object is not set yet gives None for `self`.
std::vector<Value> implicit_arguments(Machine& m, const FormRecord& record, const std::string& function);

// The (name, type_name) pairs of the runtime's "controls" reply, empty texts for what is missing.
std::vector<std::pair<std::string, std::string>> created_form_controls(const Json* controls);
// Object names, declared forms but the own instance, then "tv"; without the excluded names.
std::vector<std::string> form_host_names(const HostSession& session, const std::string& own_instance,
                                         const std::set<std::string>& excluded);
// The "commands" of the "forms" items of that instance, in order.
std::vector<std::string> instance_commands(const Json* forms, const std::string& instance);
// The custom controls placed on the form, ordered by control name.
std::vector<CustomControlBinding> controls_on_form(const HostSession& session, const std::string& host_form);

}  // namespace vorara_max
