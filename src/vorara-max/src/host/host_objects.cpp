// Method calls on the runtime's objects: which are answered here (form script functions,
// custom controls, the object script's objects, argument checks) and which become requests.
#include <algorithm>

#include "host/host_objects.h"
#include "host/object_helpers.h"
#include "vesk-pal/text.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/host_request.h"
#include "vorara-max/host/host_value_json.h"
#include "vorara-max/host/module_calls.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/host_values.h"
#include "vorara/suggest.h"

namespace vorara_max {

namespace {

using vesk_pal::cat;
using vesk_pal::fail;

// Routes a method call on a host object path to whatever answers it. call_on_path first offers the
// call to the video overlay, then classify_host_path sorts the path by its length and names, and
// the form, control or equipment branch takes over. Script code of a form or custom control runs
// in the machine, while the rest becomes host requests or is refused with a message naming what is
// available. control_method and call_on_path call each other, because a 3D control may be bound to
// another object that has to answer for it.
HostResult<HostValue> form_method(HostSession& s, Machine& m, const std::string& form, const std::string& method,
                                  std::vector<HostValue> args) {
  FormRecordHandle record = VESK_TRY(form_record_by_name(s, m, form));
  // A form script may replace any built-in form method.
  if (record->function_names.contains(record->class_name + "." + method)) {
    // The class method wins over an exported function of the same name. When the form has no
    // object, the call falls through to the export and then to the built-in methods.
    if (auto object = VESK_TRY(form_object_by_name(s, m, form)))
      return call_script_method(m, *object, method, std::move(args));
  }
  if (record->function_names.contains(method)) return call_script_export(m, record->code_id, method, std::move(args));

  const size_t n = args.size();
  if (method == "show" && n == 0) {
    Json arguments = Json::object();
    arguments["form"] = form;
    VESK_TRY(host_op_call(*s.link, "show_form", std::move(arguments), cat(form, ".show() 失败")));
    return HostValue{};
  }
  if (method == "close" && n <= 1) {
    Json arguments = Json::object();
    arguments["form"] = form;
    // close() without an argument sends null as the result.
    arguments["result"] = n == 1 ? VESK_TRY(host_value_to_json(args[0])) : Json(nullptr);
    VESK_TRY(host_op_call(*s.link, "close_form", std::move(arguments), cat(form, ".close() 失败")));
    return HostValue{};
  }
  if (method == "show_modal" && n == 0) {
    Json arguments = Json::object();
    arguments["form"] = form;
    // Uses host_request directly because the token has to be read from the raw Json reply before
    // the wait for the modal result.
    Json reply = VESK_TRY(host_request(*s.link, "show_modal", std::move(arguments)));
    Json token(nullptr);
    if (reply.is_object())
      if (auto it = reply.find("token"); it != reply.end()) token = *it;
    return json_to_host_value(VESK_TRY(wait_modal_result(s, m, token)));
  }
  // Takes any number of arguments so that a wrong count gets the message about the Panel and not
  // the general one at the end.
  if (method == "show_in") {
    const std::string plain = cat("TypeError: ", form, ".show_in(panel) 需要 Panel 控件");
    const auto* target = n == 1 ? std::get_if<HostValue::Host>(&args[0].v) : nullptr;
    // The argument must be a host object whose path has exactly two parts, form and control, such
    // as Main.side.
    if (!target || target->path.size() != 2) return fail(plain);
    const std::string& panel_form = target->path[0];
    const std::string& panel = target->path[1];
    FormRecordHandle parent = VESK_TRY(form_record_by_name(s, m, panel_form));
    // An unknown control gives an empty type, which fails the Panel test below.
    std::string type = control_type(*parent, panel).value_or("");
    if (type != "Panel") return fail(cat(plain, "，", panel_form, ".", panel, " 是 ", type));
    Json arguments = Json::object();
    arguments["form"] = form;
    arguments["parent_form"] = panel_form;
    arguments["panel"] = panel;
    VESK_TRY(host_op_call(*s.link, "show_in_form", std::move(arguments), cat(form, ".show_in() 失败")));
    return HostValue{};
  }
  const bool one_argument = method == "hide_layer" || method == "show_layer" || method == "form_source" ||
                            method == "open_document";
  // These act on the form itself, so its name is passed both as the form and as the object.
  if ((one_argument && n == 1) || (method == "toggle_fullscreen" && n == 0))
    return call_host_method(s, m, form, form, method, std::move(args));
  return fail(cat("窗体 ", form, " 没有方法 ", method, "（或参数个数不对）"));
}

// A custom control placed on a form answers its own methods; absent when the control has no
// instance, so it is treated as an ordinary control.
std::optional<HostResult<HostValue>> custom_control_method(HostSession& s, Machine& m, const std::string& form,
                                                           const std::string& control, const std::string& method,
                                                           std::vector<HostValue>& args) {
  // args comes in by reference and is moved from only when script code is about to run; when this
  // returns none, control_method can still use it.
  auto binding = s.custom_by_placement.find({form, control});
  if (binding == s.custom_by_placement.end()) return std::nullopt;
  const std::string& instance = binding->second.instance_id;
  // A failed instance is refused before any of its script code runs again.
  if (s.failed_instances.contains(instance))
    return HostResult<HostValue>(fail(cat("扩展控件 ", form, ".", control, " 已处于运行异常状态")));
  auto opened = s.open_forms.find(instance);
  if (opened == s.open_forms.end())
    return HostResult<HostValue>(fail(cat("扩展控件 ", form, ".", control, " 尚未初始化")));
  // A copy of the handle, so nothing below goes through the iterator once script code, which may
  // change open_forms, has run.
  FormRecordHandle record = opened->second;
  // Prepared in advance and returned as it is when no function matches or the instance has no
  // object. Those cases skip report_component_error, so a misspelt method does not count as a
  // failure of the component.
  HostResult<HostValue> r = fail(cat("扩展控件 ", form, ".", control, " 没有方法 ", method));
  // The exported function is tried before the class method, the reverse of the order in
  // form_method.
  if (record->function_names.contains(method)) {
    r = call_script_export(m, record->code_id, method, std::move(args));
  } else if (record->function_names.contains(record->class_name + "." + method)) {
    auto object = form_object_by_name(s, m, instance);
    if (!object) return HostResult<HostValue>(fail(std::move(object).error()));
    if (!*object) return r;
    r = call_script_method(m, **object, method, std::move(args));
  } else {
    return r;
  }
  // Reached only after script code was called, so just its own failures are reported against the
  // instance.
  if (!r) report_component_error(s, instance, r.error());
  return r;
}

// Declared ahead because control_method hands bound 3D controls back to it.
HostResult<HostValue> call_on_path(HostSession& s, Machine& m, const HostPath& path, const std::string& method,
                                   std::vector<HostValue> args);

// The order decides who answers: a method in the control's catalogue entry goes to the host, then
// a custom control's own script, then the object bound to a 3D control, then a board's events.
// What is left is an error.
HostResult<HostValue> control_method(HostSession& s, Machine& m, const std::string& form, const std::string& control,
                                     const std::string& method, std::vector<HostValue> args) {
  FormRecordHandle record = VESK_TRY(form_record_by_name(s, m, form));
  std::optional<std::string> type = control_type(*record, control);
  if (!type) return fail(cat("窗体 ", form, " 没有控件 ", control));
  const vorara::MemberInfo* info = control_info(*record, control);
  const vorara::MethodInfo* known = nullptr;
  if (info)
    if (auto it = info->methods.find(method); it != info->methods.end()) known = &it->second;

  // A catalogue method takes precedence over a script function of the same name. None means the
  // control has no instance, and the checks below go on with args untouched.
  if (*type == "CustomControl" && !known)
    if (auto r = custom_control_method(s, m, form, control, method, args)) return std::move(*r);
  // Passes the name stored in the catalogue entry, not the spelling used for the lookup.
  if (known) return call_host_method(s, m, form, control, known->name, std::move(args));

  Device3dMember device = VESK_TRY(check_device3d_member(s, form, control, *type, method));
  // The bound name becomes a path of one part, so the call is classified afresh. An Allowed answer
  // adds nothing here: the name may exist as a property, but a call to it still needs one of the
  // branches below.
  if (device.answer == Device3dMember::Answer::Bound)
    return call_on_path(s, m, HostPath{device.bound_object}, method, std::move(args));

  // On a board, an otherwise unknown method is an event to post. For example, start(5) becomes
  // post("start", [5], {}), once check_port_event has accepted "start".
  if (is_board_type(*type)) {
    VESK_TRY(check_port_event(s, form, control, method));
    std::vector<HostValue> post;
    post.push_back(HostValue{method});
    post.push_back(HostValue{std::move(args)});
    post.push_back(HostValue{HostDict{}});
    return call_host_method(s, m, form, control, "post", std::move(post));
  }
  return fail(cat(*type, " ", form, ".", control, " 没有方法 ", method));
}

HostResult<HostValue> equipment_method(HostSession& s, const std::string& object, const Json& descriptor,
                                       const std::string& method, const std::vector<HostValue>& args) {
  // The translated name is used for matching and sending, while error messages keep the caller's
  // spelling.
  const std::string canonical = translated(s.method_aliases, method);
  const std::vector<std::string> actions = text_list(descriptor, "actions");
  // Handled before the action list, so describe works even when the descriptor does not list it.
  if (canonical == "describe") {
    if (!args.empty()) return fail(cat(object, ".describe() 不要实参"));
    Json arguments = Json::object();
    arguments["object"] = object;
    return host_op_call(*s.link, "describe", std::move(arguments), cat(object, ".describe() 失败"));
  }
  if (std::find(actions.begin(), actions.end(), canonical) == actions.end())
    return fail(cat("AttributeError: ", object, " 没有 ", method, "（操作有：", listed(actions, "无"), "）"));
  if (args.size() > 1) return fail(cat(object, ".", method, "() 最多一个实参（原因）"));
  // Without an argument the reason is the call itself: for object "pump" and action "stop" it
  // reads "pump.stop()".
  std::string reason = args.empty() ? cat(object, ".", canonical, "()") : VESK_TRY(host_value_to_text(args[0]));
  Json arguments = Json::object();
  arguments["object"] = object;
  arguments["action"] = canonical;
  arguments["reason"] = std::move(reason);
  VESK_TRY(host_op_call(*s.link, "act", std::move(arguments), cat(object, ".", method, "() 失败")));
  return HostValue{};
}

HostResult<HostValue> call_on_path(HostSession& s, Machine& m, const HostPath& path, const std::string& method,
                                   std::vector<HostValue> args) {
  // args is passed without a move, since it is still needed when the overlay does not answer.
  if (auto overlay = video_overlay_call(s, path, method, args, {})) return std::move(*overlay);
  const HostObjectPlace place = classify_host_path(s, path);
  switch (place.kind) {
    case HostObjectKind::Form:
      return form_method(s, m, place.form, method, std::move(args));
    case HostObjectKind::Control:
      return control_method(s, m, place.form, place.control, method, std::move(args));
    case HostObjectKind::ControlIo:
      return fail(cat(place.control, ".io 没有方法 ", method, "（引脚用 ", place.control, ".io.PB2 读写）"));
    // The call is wrapped for the host: pub.go(1, 2) becomes program_call("go", [1, 2]).
    case HostObjectKind::ControlPub: {
      std::vector<HostValue> call;
      call.push_back(HostValue{method});
      call.push_back(HostValue{std::move(args)});
      return call_host_method(s, m, place.form, place.control, "program_call", std::move(call));
    }
    case HostObjectKind::TvModule:
    case HostObjectKind::TvObjects:
      return fail(cat("tv.", method, "() 还不支持（VoraRa Dez 现在有 tv.objects）"));
    case HostObjectKind::Named:
      break;
  }
  // The program's own objects come before equipment, so they win when both use the same name. args
  // is again not moved, as equipment_method may need it.
  if (auto own = call_program_object_method(s, m, place.name, method, args)) return std::move(*own);
  if (const Json* descriptor = find_equipment_object(s, place.name))
    return equipment_method(s, place.name, *descriptor, method, args);
  return fail(cat(place.name, " 没有方法 ", method));
}

}  // namespace

// With a project form Main, ["Main"] is a Form, ["Main", "btn"] a Control and ["Main", "btn",
// "pub"] a ControlPub with form "Main" and control "btn". A path that fits no case keeps the
// default kind, with the whole dotted path in name.
HostObjectPlace classify_host_path(const HostSession& s, const HostPath& path) {
  HostObjectPlace place;
  place.name = vesk_pal::join(path, ".");
  const bool form_first = !path.empty() && is_project_form(s, path[0]);
  if (path.size() == 1) {
    // Tested before the forms, so "tv" alone means the module even if a project form has that
    // name.
    if (path[0] == "tv") {
      place.kind = HostObjectKind::TvModule;
    } else if (form_first) {
      place.kind = HostObjectKind::Form;
      place.form = path[0];
    }
  } else if (path.size() == 2) {
    if (path[0] == "tv" && path[1] == "objects") {
      place.kind = HostObjectKind::TvObjects;
    } else if (form_first) {
      place.kind = HostObjectKind::Control;
    }
  } else if (path.size() == 3 && form_first) {
    // Any other third part leaves the kind at its default.
    if (path[2] == "pub") place.kind = HostObjectKind::ControlPub;
    if (path[2] == "io") place.kind = HostObjectKind::ControlIo;
  }
  if (place.kind == HostObjectKind::Control || place.kind == HostObjectKind::ControlIo ||
      place.kind == HostObjectKind::ControlPub) {
    place.form = path[0];
    place.control = path[1];
  }
  return place;
}

HostResult<HostValue> form_object_method(HostSession& s, Machine& m, const HostPath& path, const std::string& method,
                                         std::vector<HostValue> args) {
  return call_on_path(s, m, path, method, std::move(args));
}

// Accepts every name when the project has no entry for the control or the entry has no events
// array; an empty array, in contrast, refuses them all.
HostResult<void> check_port_event(const HostSession& s, const std::string& form, const std::string& control,
                                  const std::string& method) {
  const Json* entry = json_path(&s.project, {"vorara", form, control});
  if (!entry) return {};
  auto events_at = entry->find("events");
  if (events_at == entry->end() || !events_at->is_array()) return {};
  std::vector<std::string> events;
  for (const Json& e : *events_at)
    if (e.is_string()) events.push_back(e.get<std::string>());
  // A method matches an event exactly or as its leading dotted part: "key" fits "key.down", but
  // "ke" does not, because the next character must be a dot. The length test keeps that index in
  // range.
  for (const std::string& e : events)
    if (e == method || (e.size() > method.size() && e.starts_with(method) && e[method.size()] == '.')) return {};
  // These views point into events, which must stay unchanged while they are in use.
  std::vector<std::string_view> candidates(events.begin(), events.end());
  std::string hint;
  if (auto closest = vorara::suggest_closest_name(method, candidates)) hint = cat("；是不是想写 ", *closest, "？");
  return fail(cat("AttributeError: ", control, " 没有属性或事件 ", method, hint, "（端口契约里的事件：",
                  listed(events, "没有"), "）"));
}

// Types other than the three tested below return at once with the default answer. For those three,
// fixed names, parameters and states are Allowed, a name found in none of them is Bound if the
// control names an object, and otherwise it is an error.
HostResult<Device3dMember> check_device3d_member(const HostSession& s, const std::string& form,
                                                 const std::string& control, const std::string& type,
                                                 const std::string& name) {
  Device3dMember out;
  if (type != "Device3D" && type != "Device" && type != "Part") return out;
  out.answer = Device3dMember::Answer::Allowed;
  static const char* const kFixed[] = {"position", "rotation", "pickable", "yaw",       "tag",
                                       "scale",    "public",   "visible",  "dimensions"};
  for (const char* fixed : kFixed)
    if (name == fixed) return out;
  const Json* descriptor = json_path(&s.project, {"vesk3d", form, control});
  std::vector<std::string> names;
  for (const char* group : {"params", "states"}) {
    const Json* members = json_path(descriptor, {group});
    if (!members) continue;
    // The control's own parameters and states are looked at before the binding, so they hide
    // members of the same name on the bound object.
    if (members->contains(name)) return out;
    for (auto it = members->begin(); it != members->end(); ++it) names.push_back(it.key());
  }
  // An empty "object" counts as no binding. For Bound, the name has not been checked against the
  // object; that is left to the caller.
  if (descriptor)
    if (auto bound = descriptor->find("object"); bound != descriptor->end() && bound->is_string() &&
                                                 !bound->get_ref<const std::string&>().empty()) {
      out.answer = Device3dMember::Answer::Bound;
      out.bound_object = bound->get<std::string>();
      return out;
    }
  // Parameters and states were collected into one list, and sorting gives the message a single
  // order across both groups.
  std::sort(names.begin(), names.end());
  return fail(cat(type, " ", control, " 没有属性 ", name, "（参数和状态：", listed(names, "无"), "）"));
}

}  // namespace vorara_max
