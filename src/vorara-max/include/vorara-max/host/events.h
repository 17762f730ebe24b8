// A shown form's life: the idle loop between events, the delivery of events to script
// handlers, the completion of an opened form (custom controls, tick, creation code), method
// calls on runtime objects with their modal waits, and the host functions compiled form code
// calls by name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara-max/host.h"
#include "vorara-max/host/form_modules.h"
#include "vorara-max/host/session.h"

namespace vorara_max {

struct Machine;

// --- event wait ------------------------------------------------------------------------

// The next event for the session loop (never the debugger's placeholder); none once the link
// is gone. Meanwhile serves debugger requests, runs queued UI callbacks and green-task slices
// and reports what they left in the machine's error list. Blocks without polling when no
// script work is pending; reads the link at most 50 ms at a time while tasks exist.
std::optional<Json> wait_for_event(HostSession& session, Machine& m);

// Reports, and empties, the errors callbacks and green tasks left in the machine, each as a
// script error run by "后台线程 " + its origin.
void report_background_errors(HostSession& session, Machine& m);

// --- event delivery --------------------------------------------------------------------

// Does what one event message asks ("ui", "quit", "ai_tool", "equipment"; other types are
// ignored).
// Never fails: script errors and acknowledgement failures become stderr reports.
void dispatch_host_message(HostSession& session, Machine& m, const Json& event);

// Runs export `function` of module `code_id` with `leading` (references taken over, see
// implicit_arguments) and then `args`; a failure is reported as a script error run by that
// handler and its "{type}: {message}" text is the error.
vesk_pal::Result<std::optional<HostValue>> call_handler(HostSession& session, Machine& m, uint16_t code_id,
                                                        const std::string& function,
                                                        std::vector<HostValue> args,
                                                        std::vector<Value> leading = {});

// Marks the custom-control instance as failed (its later events run no handler) and, for a
// known instance, tells the runtime with "comp_runtime_error".
void report_component_error(HostSession& session, const std::string& instance, const std::string& error);

// A write of (form, object, property): the event-time value of that property no longer
// answers reads, so the next read asks the runtime.
void forget_overlay_property(HostSession& session, const std::string& form, const std::string& object,
                             const std::string& property);

// --- form start ------------------------------------------------------------------------

// The end of open_form: custom controls opened and mounted (each failure isolated), the tick
// asked for, the creation code run. Fails only when "enable_tick" fails.
vesk_pal::Result<void> complete_form_open(HostSession& session, Machine& m, const FormRecordHandle& record);

// --- runtime object methods and modal waits --------------------------------------------

// The "method" request; a reply promising {"$wait": token} waits for that token's
// "modal_closed" while other events are delivered.
HostResult<HostValue> call_host_method(HostSession& session, Machine& m, const std::string& form,
                                       const std::string& object, const std::string& method,
                                       std::vector<HostValue> args);

// The "result" of the "modal_closed" event carrying `token` (JSON equality: 7 is not 7.0);
// results for other tokens are kept for their own waits; null when the link closes first.
HostResult<Json> wait_modal_result(HostSession& session, Machine& m, const Json& token);

// Equality of tokens: same type, numbers held the same way (non-negative, negative, double).
bool json_values_equal(const Json& a, const Json& b);

// --- host functions --------------------------------------------------------------------

// A host request whose reply value becomes a HostValue; an error text without a class
// ("…: …") becomes label + "：" + text.
HostResult<HostValue> host_op_call(HostLink& link, std::string_view op, Json arguments, const std::string& label);

// The "dialog" request, then the wait for the token its reply names (null when none).
HostResult<Json> host_dialog(HostSession& session, Machine& m, Json description);

// Each value's text (Str unchanged, else compact JSON) in lower case.
std::vector<std::string> dialog_button_names(const std::vector<HostValue>& values);
// The first text that is no message-box button name.
std::optional<std::string> first_unknown_button(const std::vector<std::string>& names);
Json json_string_array(const std::vector<std::string>& texts);

// The functions compiled code reaches through Host::call_function, chosen by exact name and
// argument count; anything else is "宿主没有原生函数 {name}".
HostResult<HostValue> call_host_function(HostSession& session, Machine& m, const std::string& name,
                                         std::vector<HostValue> args);

}  // namespace vorara_max
