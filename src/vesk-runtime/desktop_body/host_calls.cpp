// The host calls: the op table and the operations on whole forms, properties, built-in methods
// and layers.
#include <algorithm>
#include <functional>

#include "platform-window/event_loop.h"
#include "host_peripherals.h"
#include "vesk-comm/comm.h"
#include "vesk-pal/base64.h"
#include "vesk-project/bundle.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/ai_form.h"
#include "vesk-runtime/body_dialogs.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/control_services.h"
#include "vesk-runtime/form_window.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/veskweb.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk-ui/regions.h"
#include "vesk-ui/scene3d_v2.h"

namespace vesk_runtime {

namespace {

// Everything one host call needs, gathered once by handle_call_request and then passed to the
// operation the op table picks. The operation returns the reply: an ok or error object that
// carries the caller's id, or JSON null when the reply will come later. The body, loop and request
// are borrowed for the length of the call, so a Call must not be kept by work that outlives it;
// jobs are given the request itself.
struct Call {
  DesktopBody& body;
  platform_window::EventLoop* loop;
  const Json& request;
  Json id;
  std::string op;
  bool ai_call = false;
};

// A missing key and a value that is not a string both read as the empty string, so an operation
// that must tell them apart has to look at the request itself.
std::string text_of(const Json& request, const char* key) {
  auto it = request.find(key);
  return it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing key reads as JSON null, the same as a key that holds null.
Json value_of(const Json& request, const char* key) {
  auto it = request.find(key);
  return it != request.end() ? *it : Json(nullptr);
}

// The request's form, or the error reply that names it.
std::variant<size_t, Json> request_form(const Call& c) {
  const std::string name = text_of(c.request, "form");
  if (auto form = find_form_by_name(c.body, name)) return *form;
  return host_reply_error(c.id, "没有窗体 " + name);
}

// Declares `var` as the index of the request's form, or returns the error reply from the function
// that uses it. It therefore fits only functions that return Json, and because it expands to
// several statements it cannot be the body of an unbraced `if`.
#define TAKE_FORM(c, var)                                         \
  auto var##_found = request_form(c);                             \
  if (auto* e = std::get_if<Json>(&var##_found)) return *e;       \
  const size_t var = std::get<size_t>(var##_found)

// A form bound to a host keeps that binding even while another form fills its panel.
bool embedded(const DesktopBody& body, size_t form) { return body.embedded_host_of.count(form) != 0; }

// Unlike show_modal, this does not refuse a form that already has a window. The refusal is only
// for a form bound to a host Panel, which cannot be in two places at once.
Json show_form(Call& c) {
  TAKE_FORM(c, form);
  const std::string& name = c.body.forms[form].state->name;
  if (embedded(c.body, form)) return host_reply_error(c.id, name + " 属于宿主 Panel，不能同时作为独立窗体显示");
  body_open_form_window(c.body, c.loop, form, false);
  return host_reply_ok(c.id, nullptr);
}

// The shared end of show_modal and dialog. The reply goes out as soon as the window is open and
// carries only a token for the new entry on the modal stack; the result itself comes into play
// later, when body_close_form finds the form on that stack and ends its modal.
Json open_modal(Call& c, size_t form) {
  body_open_form_window(c.body, c.loop, form, true);
  Json value = Json::object();
  value["token"] = body_push_modal(c.body, form);
  return host_reply_ok(c.id, std::move(value));
}

// Refusals run from the general to the particular: a call from an AI tool is turned away before
// the form is even looked up, then a form owned by a Panel, then one that already has a window.
// Nothing has changed when one of them answers.
Json show_modal(Call& c) {
  if (c.ai_call) return host_reply_error(c.id, "AI 工具里不能打开对话框或模态窗体");
  TAKE_FORM(c, form);
  const std::string& name = c.body.forms[form].state->name;
  if (embedded(c.body, form)) return host_reply_error(c.id, name + " 属于宿主 Panel，不能再以模态窗体显示");
  if (c.body.forms[form].window_slot) return host_reply_error(c.id, name + " 已经显示，不能再以模态方式显示");
  return open_modal(c, form);
}

// The dialog is first made as a form of the body from the request's own fields, then opened by the
// same path as any modal form. A request that cannot be made into a dialog answers with the reason
// and opens nothing.
Json dialog(Call& c) {
  if (c.ai_call) return host_reply_error(c.id, "AI 工具里不能打开对话框或模态窗体");
  auto made = body_create_dialog(c.body, c.request);
  if (!made) return host_reply_error(c.id, made.error());
  return open_modal(c, *made);
}

// The result matters only when the form is on the modal stack; for other forms body_close_form
// leaves it unused. A missing result is passed on as null.
Json close_form(Call& c) {
  TAKE_FORM(c, form);
  body_close_form(c.body, c.loop, form, value_of(c.request, "result"));
  return host_reply_ok(c.id, nullptr);
}

// Hands a script one of the forms the body already holds instead of building a new one. Each form
// can be claimed once, so two calls with the same class name and no instance take two different
// forms, and a third fails if only two of that class exist.
Json create_form(Call& c) {
  const std::string class_name = text_of(c.request, "class_name");
  const std::string instance = text_of(c.request, "instance");
  for (OpenForm& f : c.body.forms) {
    if (!f.state || f.claimed) continue;
    // With an instance name, only the form's present name counts and the class name is used just
    // for the error text. Without one, the declared class name decides and the first unclaimed
    // form wins.
    if (instance.empty() ? f.state->declared_name != class_name : f.state->name != instance) continue;
    f.claimed = true;
    Json controls = Json::array();
    for (const auto& [name, type] : vesk_ui::form_list_controls(*f.state)) {
      Json entry = Json::object();
      entry["name"] = name;
      entry["type_name"] = type;
      controls.push_back(std::move(entry));
    }
    Json value = Json::object();
    value["instance"] = f.state->name;
    value["controls"] = std::move(controls);
    return host_reply_ok(c.id, std::move(value));
  }
  return host_reply_error(c.id, "工程里没有可用的窗体类 " + class_name);
}

// The property is set in the form's state first, and a refused value returns before anything else
// happens. The steps after it carry the change outward: to the real window if the object is the
// form itself, to the scripts as events, and to the screen.
Json set_prop(Call& c) {
  TAKE_FORM(c, form);
  const std::string object = text_of(c.request, "object"), prop = text_of(c.request, "prop");
  vesk_ui::PropMap props;
  props.emplace(prop, value_of(c.request, "value"));
  if (auto applied = vesk_ui::control_apply_props(*c.body.forms[form].state, *c.body.catalogue, object, props);
      !applied)
    return host_reply_error(c.id, applied.error());
  body_apply_window_prop(c.body, form, object, prop);
  body_flush_form_events(c.body, form);
  body_request_form_redraw(c.body, form);
  return host_reply_ok(c.id, nullptr);
}

// A property that cannot be read still answers ok, with a null value, so the caller sees no
// difference between an unknown property and one that is null.
Json get_prop(Call& c) {
  TAKE_FORM(c, form);
  auto value = vesk_ui::form_get_object_prop(*c.body.forms[form].state, *c.body.catalogue,
                                             text_of(c.request, "object"), text_of(c.request, "prop"));
  return host_reply_ok(c.id, value ? std::move(*value) : Json(nullptr));
}

Json enable_tick(Call& c) {
  TAKE_FORM(c, form);
  const uint64_t interval = enable_tick_interval_ms(c.request);
  // A later call replaces the form's ticker rather than adding a second one.
  if (auto old = c.body.form_tickers.find(form); old != c.body.form_tickers.end()) old->second->store(true);
  // The flag is shared because the thread is detached and may outlive this call and the form's
  // entry in the map. Setting it to true is how the ticker is told to stop. It is kept twice: by
  // form, so that a later call can find and replace it, and in the list of all ticker flags.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  c.body.tick_threads.push_back(stop);
  c.body.form_tickers[form] = stop;
  // The thread gets its own clone of the event loop proxy and the form's index, not a reference to
  // the body, which belongs to the main thread.
  form_tick_thread(c.body.proxy.clone(), form, std::chrono::milliseconds(interval), stop).detach();
  return host_reply_ok(c.id, nullptr);
}

Json show_in_form_op(Call& c) {
  auto shown = show_in_form(c.body, text_of(c.request, "form"), text_of(c.request, "parent_form"),
                            text_of(c.request, "panel"));
  return shown ? host_reply_ok(c.id, nullptr) : host_reply_error(c.id, shown.error());
}

// A body without a run, a run without a bundle and a bundle without the entry all give the same
// error reply.
Json bundle_file(Call& c) {
  const std::string path = text_of(c.request, "path");
  const vesk_project::PublishBundle* bundle = c.body.run ? c.body.run->bundle.get() : nullptr;
  if (bundle) {
    if (auto bytes = vesk_project::bundle_read_entry(*bundle, path)) {
      Json value = Json::object();
      // JSON has no type for raw bytes, so the content travels as base64 text under a key that
      // marks it as bytes.
      value["$bytes"] = vesk_pal::base64_encode(*bytes);
      return host_reply_ok(c.id, std::move(value));
    }
  }
  return host_reply_error(c.id, "发布数据里没有 " + path);
}

// The text of the first argument: nothing, a string itself, else its compact JSON.
std::string first_arg_text(const Json& args) {
  // For example, ["a", 2] gives a, [5] gives 5 and [{"k": 1}] gives {"k":1}. Arguments after the
  // first are ignored.
  if (args.empty()) return {};
  return args[0].is_string() ? args[0].get<std::string>() : args[0].dump();
}

// The layers of a form, shown or hidden by name; the default layer list is made on first use.
Json layer_method(Call& c, vesk_ui::FormState& form, const std::string& method, const Json& args) {
  // The layer name is checked before the method name, so an unknown form method called without a
  // string argument gets the message about the layer name.
  if (args.empty() || !args[0].is_string())
    return host_reply_error(c.id, "Form." + method + " 需要图层名称字符串");
  const std::string name = args[0].get<std::string>();
  if (!form.layers) {
    vesk_ui::FormLayers layers;
    layers.layers.push_back({std::string(vesk_ui::kDefaultLayerName), true, false});
    layers.current_layer = std::string(vesk_ui::kDefaultLayerName);
    form.layers = std::move(layers);
  }
  if (method != "hide_layer" && method != "show_layer") return host_reply_error(c.id, "Form 没有方法 " + method);
  if (auto set = vesk_ui::form_layer_set_visible(*form.layers, name, method == "show_layer"); !set)
    return host_reply_error(c.id, set.error());
  // The layers are kept twice, as form.layers and as the form's "layers" property. The property is
  // rebuilt whole from the list after each change so that the two agree.
  Json list = Json::array();
  for (const vesk_ui::FormLayer& l : form.layers->layers) {
    Json entry = Json::object();
    entry["name"] = l.name;
    entry["visible"] = l.visible;
    entry["locked"] = l.locked;
    list.push_back(std::move(entry));
  }
  vesk_ui::form_set_object_prop(form, *c.body.catalogue, form.name, "layers", std::move(list));
  return host_reply_ok(c.id, nullptr);
}

// The methods the runtime answers itself: form layers, Memo text, list items.
Json builtin_method(Call& c, size_t index, const std::string& object, const std::string& method, const Json& args) {
  vesk_ui::FormState& form = *c.body.forms[index].state;
  const vesk_ui::Catalog& catalog = *c.body.catalogue;
  // The form answers to its present name and to its declared one, and this test comes before the
  // search for a control, so a control that shares either name is not reached here.
  if (object == form.name || object == form.declared_name) return layer_method(c, form, method, args);
  auto path = vesk_ui::find_control_path(form, object);
  if (!path) return host_reply_error(c.id, "没有组件 " + object);
  const std::string type = vesk_ui::control_at_path(form, *path).type_name;
  const bool list = type == "ComboBox" || type == "ListBox";
  // A Memo's add appends a line: "a" plus "b" gives "a\nb", and "a\n" plus "b" gives the same,
  // since a line break is put in only where the text does not end with one. An empty Memo takes
  // the argument as it is, and clear leaves the text empty.
  if (type == "Memo" && (method == "add" || method == "clear")) {
    std::string text;
    if (method == "add") {
      text = vesk_ui::prop_text(vesk_ui::control_at_path(form, *path), "text");
      if (!text.empty() && text.back() != '\n') text += '\n';
      text += first_arg_text(args);
    }
    vesk_ui::form_set_object_prop(form, catalog, object, "text", text);
    vesk_ui::ControlNode& node = vesk_ui::control_at_path_mut(form, *path);
    // The caret goes to the end of the text in bytes, and the anchor with it so that nothing is
    // selected. Positions from before the change could lie past the end of a text that has just
    // been cleared.
    node.caret = node.anchor = text.size();
    return host_reply_ok(c.id, nullptr);
  }
  if ((list || type == "ListView") && method == "add") {
    // The list grows where it is kept: adding one item copies none of the others.
    vesk_ui::ControlNode& node = vesk_ui::control_at_path_mut(form, *path);
    // Between this move and form_set_object_prop the control's own list is hollow, so no early
    // return may come between them. A control whose items are not stored as an array starts from
    // what prop_items gives for it.
    Json items;
    if (auto kept = node.props.find("items"); kept != node.props.end() && kept->second.is_array())
      items = std::move(kept->second);
    else
      items = Json(vesk_ui::prop_items(node));
    items.push_back(first_arg_text(args));
    vesk_ui::form_set_object_prop(form, catalog, object, "items", std::move(items));
    return host_reply_ok(c.id, nullptr);
  }
  if ((list || type == "ListView") && method == "clear") {
    vesk_ui::form_set_object_prop(form, catalog, object, "items", Json::array());
    vesk_ui::ControlNode& node = vesk_ui::control_at_path_mut(form, *path);
    // The old selection would point at a row that is gone; -1 stands for no selection. The two
    // kinds of list keep it through different functions.
    if (list) vesk_ui::list_set_selected(node, -1);
    else vesk_ui::listview_set_selected(node, -1);
    return host_reply_ok(c.id, nullptr);
  }
  return host_reply_error(c.id, type + " 没有方法 " + method);
}

// A Scene3D's v2 and camera commands, then its queries; the form is redrawn after either.
Json scene3d_method(Call& c, size_t form, const std::string& object, const std::string& name, const Json& args) {
  // The v2 action is asked first, and only when it does not know the name does the general command
  // get the call. A failure from the v2 action counts as an answer, so it is reported and not
  // tried again.
  vesk_ui::FormState& state = *c.body.forms[form].state;
  auto reply = vesk_ui::scene3d_v2_action(state, *c.body.catalogue, object, name, args);
  if (!reply) reply = vesk_ui::scene3d_command(state, *c.body.catalogue, object, name, args);
  body_request_form_redraw(c.body, form);
  return *reply ? host_reply_ok(c.id, std::move(**reply)) : host_reply_error(c.id, reply->error());
}

// Offers the call to one group of methods after another, and the first that takes it gives the
// reply. The order matters where two groups know the same name: the built-in methods come last and
// answer only what the others have left.
Json method(Call& c) {
  TAKE_FORM(c, form);
  const std::string object = text_of(c.request, "object"), name = text_of(c.request, "method");
  auto args_it = c.request.find("args");
  // A call whose args are missing or are not an array is treated as a call without arguments.
  const Json args = args_it != c.request.end() && args_it->is_array() ? *args_it : Json::array();
  // The VeskSkill control first, then the AI controls, the form's own and the AIModel methods.
  const MethodCall call{form, object, name, args, c.id, c.ai_call};
  if (auto reply = veskskill_method(c.body, call)) return *reply;
  if (auto reply = ai_control_method(c.body, c.loop, call)) return *reply;
  const vesk_ui::FormState& state = *c.body.forms[form].state;
  // An empty path does not name a control inside the form, so such an object skips these tests and
  // goes on to the general handlers.
  if (auto path = vesk_ui::find_control_path(state, object); path && !path->empty()) {
    const std::string& type = vesk_ui::control_at_path(state, *path).type_name;
    // The screenshot has to be caught before the general Scene3D branch below, which would take
    // every method name of that type.
    if (type == "Scene3D" && name == "screenshot")
      return host_call_scene3d_screenshot(c.body, form, object, args, c.request);
    if (type == "Browser") return browser_method(c.body, form, object, name, args, c.id);
    if (type == "Scene3D") return scene3d_method(c, form, object, name, args);
    if (vesk_comm::is_comm_type(type) || type == "VoraRa")
      return host_call_device_method(c.body, form, object, type, name, args, c.request);
  }
  // There are three outcomes: not handled goes on to the built-in methods, a reply is returned as
  // it is, and otherwise null says that no reply is to be sent from here.
  if (ControlCallOutcome out = control_method_call(c.body, form, object, name, args, c.id);
      out.kind != ControlCallOutcome::Kind::NotHandled)
    return out.kind == ControlCallOutcome::Kind::Reply ? std::move(out.reply) : Json(nullptr);
  Json reply = builtin_method(c, form, object, name, args);
  body_request_form_redraw(c.body, form);
  return reply;
}

Json exit_app(Call& c) {
  body_request_quit(c.body, c.loop);
  return host_reply_ok(c.id, nullptr);
}

// The point and equipment calls run as jobs on the body's worker pool; their replies come from
// the main thread when the job ends. A refusal before any device is touched answers at once.
Json started_or(std::optional<Json> refusal) { return refusal ? std::move(*refusal) : Json(nullptr); }

// Like write_point and act, it returns null once the job has been started, and the dispatcher then
// sends nothing for this call.
Json read_point(Call& c) {
  return started_or(body_start_read_point(c.body, c.request, text_of(c.request, "object"), text_of(c.request, "point")));
}

Json write_point(Call& c) {
  return started_or(body_start_write_point(c.body, c.request, text_of(c.request, "object"), text_of(c.request, "point"),
                                           value_of(c.request, "value"), text_of(c.request, "reason")));
}

Json describe(Call& c) { return host_call_describe(c.body, c.request); }

Json ai_tools(Call& c) { return host_call_ai_tools(c.body, c.request); }

Json act(Call& c) {
  return started_or(body_start_act(c.body, c.request, text_of(c.request, "object"), text_of(c.request, "action"),
                                   text_of(c.request, "reason")));
}

using Op = Json (*)(Call&);
// Binds the name a request carries in "op" to its function. A new operation needs a function of
// this signature and a row in the table; handle_call_request needs no change.
struct OpEntry {
  std::string_view name;
  Op run;
};

constexpr OpEntry kOps[] = {
    {"show_modal", show_modal}, {"dialog", dialog},           {"ai_tools", ai_tools},
    {"bundle_file", bundle_file}, {"create_form", create_form}, {"show_form", show_form},
    {"show_in_form", show_in_form_op}, {"close_form", close_form},  {"set", set_prop},
    {"get", get_prop},          {"method", method},        {"read_point", read_point},
    {"write_point", write_point}, {"act", act},           {"describe", describe},
    {"enable_tick", enable_tick}, {"exit_app", exit_app},
};

}  // namespace

Json handle_call_request(DesktopBody& body, platform_window::EventLoop* loop, const Json& request) {
  static const Json kEmpty = Json::object();
  const Json& r = request.is_object() ? request : kEmpty;
  // The presence of the "ai_call" key is enough to mark the call as one from an AI tool; its value
  // is read later, where the call's context is needed.
  Call c{body, loop, r, value_of(r, "id"), text_of(r, "op"), r.contains("ai_call")};
  for (const OpEntry& e : kOps)
    if (e.name == c.op) return e.run(c);
  return host_reply_error(c.id, "未知请求 " + c.op);
}

}  // namespace vesk_runtime
