// The runtime's end of the script-host link: every host message applied to the body on the main
// thread, the project description that answers "ready", the host calls on forms and properties,
// and the closing of forms with the events the scripts see.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-runtime/desktop_body.h"

namespace platform_window {
class EventLoop;
}
namespace vesk_project {
struct Project;
}
namespace vesk_render {
class Canvas;
}
namespace vesk_ui {
struct ChildRect;
}

namespace vesk_runtime {

// Applies one host message to the body; messages are handled one at a time in arrival order
// and nothing here waits for the host.
struct HostMessageDispatcher {
  void operator()(DesktopBody& body, platform_window::EventLoop* loop, const Json& message) const;
};

// The run's road to the host: messages wait (at most 1,000) until the host said "ready".
void host_link_send(DesktopBody& body, const Json& message);

// {"kind":"reply","id":…,"ok":true,"value":…} / {"kind":"reply","id":…,"ok":false,"error":…}
Json host_reply_ok(const Json& id, Json value);
Json host_reply_error(const Json& id, std::string text);

// Who a request stands for: the scripts, or an AI tool call still running.
enum class RequestOrigin { Script = 0, Ui = 1, AiSuggestion = 2, AiConfirmed = 3, Api = 4, DebugEval = 5 };
struct RequestIdentity {
  RequestOrigin origin = RequestOrigin::Script;
  std::string session, user;
};
// An error text when the request names an AI call that is over or unknown.
vesk_pal::Result<RequestIdentity> ai_call_origin(const DesktopBody& body, const Json& request);
// The session of the AI call the request names (live or not), else empty.
std::string ai_call_session(const DesktopBody& body, const Json& request);
// USERNAME, or "operator".
std::string audit_user_name();
// A point write an AI tool asked for and the runtime refused: the audit log records it as the
// AI's suggestion with the reason, and the Studio is shown the record.
void audit_refused_ai_write(DesktopBody& body, const Json& request, std::string_view object,
                            std::string_view point, Json value, std::string_view reason);
// The host's answer to an AI tool call.
void handle_ai_tool_result(DesktopBody& body, const Json& message);

// The description of the project the host mounts and runs, keys in their fixed order.
Json build_project_event(const DesktopBody& body, const vesk_project::Project& project);

// The reply of a host call, or null when none is to be sent now.
Json handle_call_request(DesktopBody& body, platform_window::EventLoop* loop, const Json& request);

// The first open form of exactly that name.
std::optional<size_t> find_form_by_name(const DesktopBody& body, std::string_view name);
// After a property of `object` on the form changed: the window follows the form's own
// window-level properties.
void body_apply_window_prop(DesktopBody& body, size_t form, std::string_view object, std::string_view prop);
// A "set" of one property: applied to the control, then the window, the timers, the queued
// events and a redraw follow it. A refused value is one line on the script error stream,
// `error_prefix` + object "." prop ": " error, and changes nothing else.
void body_apply_set(DesktopBody& body, size_t form, const std::string& object, const std::string& prop, Json value,
                    std::string_view error_prefix = {});
// Sends the UI events that property writes queued on the form, in order.
void body_flush_form_events(DesktopBody& body, size_t form);
// Closes a form: on_close to it and the forms shown in its panels; the main form ends the run.
void body_close_form(DesktopBody& body, platform_window::EventLoop* loop, size_t form, const Json& result);
// The forms shown in the host's panels, each unbound from it on the way.
std::vector<size_t> collect_embedded_forms(DesktopBody& body, size_t host);
// Stops what the body keeps running for the form's controls.
void release_form_resources(DesktopBody& body, size_t form);

// Shows a claimed form inside a Panel (directly on the host form) or a CustomControl of the host;
// the error text says which check refused it, and nothing has changed then.
vesk_pal::Status show_in_form(DesktopBody& body, std::string_view form, std::string_view host,
                              std::string_view panel);
// The rectangle inside the padding of the host's container where an embedded form is drawn, in
// host-form units; none while the host keeps the pointer or the container is hidden or empty.
std::optional<vesk_ui::ChildRect> body_panel_content_rect(const DesktopBody& body, size_t host,
                                                          std::string_view panel);
// The first showing of an embedded form: its timers start and it gets on_show, then the forms
// embedded in it; nothing for a form that is not embedded or was shown already.
void body_embedded_form_shown(DesktopBody& body, size_t form);
// Draws the forms shown in the host's panels into the host's canvas, nested at most 16 deep.
void body_paint_embedded_forms(DesktopBody& body, size_t host, vesk_render::Canvas& canvas, int depth = 0);

}  // namespace vesk_runtime
