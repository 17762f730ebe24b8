// Attribute reads and writes of the runtime's objects: references to other host objects,
// the event state, the hidden name attributes and the checks are answered here; the rest are
// "get" requests, one-way "set" messages or method requests.
#include <algorithm>

#include "host/host_objects.h"
#include "host/object_helpers.h"
#include "vesk-metadata/form_checks.h"
#include "vesk-pal/text.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/host_request.h"
#include "vorara-max/host/host_value_json.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/error_text.h"
#include "vorara-max/ops/host_values.h"

namespace vorara_max {

// Returns the refusal text, or nothing when the store may go ahead. Property types other than
// Integer, Float and Boolean are not checked at all. Numbers, flags and None leave `reason` unset
// and pass; a text is judged by refused_property_text, and lists, dictionaries, bytes and host
// objects are refused whatever they hold.
std::optional<std::string> refused_property_store(const std::string& place, const vorara::PropertyInfo& property,
                                                  const HostValue& value) {
  const std::string& type = property.type_text;
  if (type != "Integer" && type != "Float" && type != "Boolean") return std::nullopt;
  std::optional<std::string> reason;
  std::string shown;
  if (const auto* text = std::get_if<std::string>(&value.v)) {
    reason = vesk_metadata::refused_property_text(type, *text);
    shown = vesk_pal::cat("\"", *text, "\"");
  } else if (std::holds_alternative<HostList>(value.v) || std::holds_alternative<HostDict>(value.v) ||
             std::holds_alternative<HostValue::Bytes>(value.v) || std::holds_alternative<HostValue::Host>(value.v)) {
    reason = type == "Boolean" ? "只能是 true 或 false" : "要写数字或 Auto";
    shown = std::holds_alternative<HostList>(value.v)   ? "列表"
            : std::holds_alternative<HostDict>(value.v) ? "字典"
            : std::holds_alternative<HostValue::Bytes>(value.v) ? "字节串"
                                                                : "对象";
  }
  if (!reason) return std::nullopt;
  // A list stored into a Float property at F.C.size gives "TypeError: F.C.size 要写数字或 Auto（收到 列表）".
  return vesk_pal::cat("TypeError: ", place, " ", *reason, "（收到 ", shown, "）");
}

namespace {

using vesk_pal::cat;
using vesk_pal::fail;

// Builds a reference from the path alone: nothing is asked of the runtime and nothing checks that
// the target exists, so callers check the name first where it matters.
HostValue host_ref(HostPath path) { return HostValue{HostValue::Host{std::move(path)}}; }

std::string overlay_missing(const std::string& name) {
  return cat("'_VideoOverlay' object has no attribute '", name, "'");
}

// Reading these attributes calls the device component's method of that name.
bool device_method_attribute(const std::string& type, const std::string& name) {
  if (type == "Udp" || type == "TcpClient" || type == "MqttClient") return name == "last_bytes";
  if (type == "SerialPort") return name == "last_bytes" || name == "last_chunks";
  if (type == "Query") return name == "rows";
  if (type == "ModbusTcp" || type == "ModbusRtu") return name == "tag_names";
  return false;
}

bool is_modbus(const std::string& type) { return type == "ModbusTcp" || type == "ModbusRtu"; }

HostResult<HostValue> get_property(HostSession& s, const std::string& form, const std::string& object,
                                   const std::string& prop, std::string what) {
  Json arguments = Json::object();
  arguments["form"] = form;
  arguments["object"] = object;
  arguments["prop"] = prop;
  return host_op_call(*s.link, "get", std::move(arguments), what);
}

// Does no checking of its own. For declared properties, write_control tests read-only and value
// type before it gets here.
HostResult<void> send_set(HostSession& s, const std::string& form, const std::string& object, const std::string& prop,
                          Json value) {
  Json message = Json::object();
  message["kind"] = "set";
  message["form"] = form;
  message["object"] = object;
  message["prop"] = prop;
  message["value"] = std::move(value);
  return send_host_message_checked(*s.link, std::move(message));
}

// Tags are the last thing tried for a Modbus control, so a "no such tag" failure really means the
// name is neither attribute nor tag. That one failure is recognised by the text "没有点位" inside the
// error and reworded; other failures pass through unchanged. A change to that wording elsewhere
// would silently end the rewording.
HostResult<HostValue> modbus_tag_call(HostSession& s, Machine& m, const std::string& form, const std::string& control,
                                      const std::string& method, std::vector<HostValue> args, const std::string& name) {
  auto r = call_host_method(s, m, form, control, method, std::move(args));
  if (!r && r.error().find("没有点位") != std::string::npos)
    return fail(cat(form, ".", control, " 没有属性或点位 ", name));
  return r;
}

// The custom control's script object, when the control has a running instance; a blocked or
// missing instance is the error; absent when the control is treated as ordinary.
HostResult<std::optional<Value>> custom_control_object(HostSession& s, Machine& m, const std::string& form,
                                                       const std::string& control) {
  // No binding for this placement means the caller carries on with the ordinary control rules; the
  // two checks below produce errors instead. The returned Value is the caller's to release with
  // value_decref.
  auto binding = s.custom_by_placement.find({form, control});
  if (binding == s.custom_by_placement.end()) return std::optional<Value>();
  const std::string& instance = binding->second.instance_id;
  // Tested before open_forms, so an instance that broke down is reported as failed rather than as
  // not yet initialised.
  if (s.failed_instances.contains(instance)) return fail(cat("扩展控件 ", form, ".", control, " 已处于运行异常状态"));
  if (!s.open_forms.contains(instance)) return fail(cat("扩展控件 ", form, ".", control, " 尚未初始化"));
  return form_object_by_name(s, m, instance);
}

// Reads a name on a project object that is not a form or control. For an Equipment object the name
// is first tried as an action, giving a reference to call later, then as a point. For other
// objects the name goes into the read_point request as written, without alias translation or a
// check against the descriptor.
HostResult<HostValue> read_named(HostSession& s, const std::string& object, const std::string& name) {
  std::string point = name;
  if (const Json* descriptor = find_equipment_object(s, object)) {
    const std::vector<std::string> actions = text_list(*descriptor, "actions");
    // Actions and points have separate alias tables, so the same script name may translate
    // differently in each. "describe" is accepted even when the descriptor does not list it.
    const std::string action = translated(s.method_aliases, name);
    if (action == "describe" || std::find(actions.begin(), actions.end(), action) != actions.end())
      return host_ref(HostPath{object, name});
    // The translated name is what gets checked and requested, whereas the reference returned for
    // an action above keeps the name the script wrote.
    point = translated(s.aliases, name);
    const std::vector<std::string> points = text_list(*descriptor, "points");
    if (std::find(points.begin(), points.end(), point) == points.end())
      return fail(cat(object, " 没有 ", name, "（操作有：", listed(actions, "无"), "）"));
  }
  Json arguments = Json::object();
  arguments["object"] = object;
  arguments["point"] = point;
  return host_op_call(*s.link, "read_point", std::move(arguments), cat("读 ", object, ".", name, " 失败"));
}

// Declared ahead because the two call each other: read_control comes back here for a member that
// is bound to another object.
HostResult<HostValue> read_attribute(HostSession& s, Machine& m, const HostPath& path, const std::string& name);

// Resolves a control's member by a fixed precedence: event state, the two name attributes, the
// custom control's script object, board and device members, declared properties, methods, 3D
// device members, and Modbus tags last. Moving a step changes which meaning wins when a name fits
// more than one.
HostResult<HostValue> read_control(HostSession& s, Machine& m, const std::string& form, const std::string& control,
                                   const std::string& name) {
  // Comes before the form record is fetched, so a value held in the event state is answered
  // without a request and without the record. A name that the state does not hold falls through to
  // the normal lookup.
  if (auto state = s.state_overlay.find({form, control}); state != s.state_overlay.end() && state->second.is_object())
    if (auto it = state->second.find(name); it != state->second.end()) return json_to_host_value(*it);
  if (name == "_tv_form") return HostValue{form};
  if (name == "_tv_name") return HostValue{control};

  FormRecordHandle record = VESK_TRY(form_record_by_name(s, m, form));
  std::optional<std::string> type = control_type(*record, control);
  if (!type) return fail(cat("窗体 ", form, " 没有控件 ", control));
  const vorara::MemberInfo* info = control_info(*record, control);
  const vorara::PropertyInfo* property = nullptr;
  if (info)
    if (auto it = info->properties.find(name); it != info->properties.end()) property = &it->second;

  // Properties declared in the record stay with the runtime; other names belong to the control's
  // script object. When custom_control_object yields nothing, the control is handled like an
  // ordinary one below.
  if (*type == "CustomControl" && !property) {
    if (std::optional<Value> object = VESK_TRY(custom_control_object(s, m, form, control))) {
      VmResult<Value> r = get_attr(m, *object, name);
      // Releases the reference custom_control_object handed over. The attribute's value in `r` has
      // its own reference, which host_result_of releases after converting it.
      value_decref(m.heap, *object);
      return host_result_of(m, std::move(r));
    }
  }
  if (is_board_type(*type) && (name == "pub" || name == "io")) return host_ref(HostPath{form, control, name});
  // Calls the method at once with no arguments, so the script receives the value and not something
  // to call. It stands before the method lookup below, which would otherwise return a reference
  // for the same name.
  if (device_method_attribute(*type, name)) return call_host_method(s, m, form, control, name, {});
  const std::string what = cat("读 ", form, ".", control, ".", name, " 失败");
  // The request carries the record's property->name rather than the key the script used for the
  // lookup.
  if (property) return get_property(s, form, control, property->name, what);
  if (info && info->methods.contains(name)) return host_ref(HostPath{form, control, name});

  // An error from this check ends the read. Otherwise Allowed asks this control, Bound passes the
  // same name on to the object the control is tied to, and NotDevice continues with the remaining
  // rules.
  Device3dMember device = VESK_TRY(check_device3d_member(s, form, control, *type, name));
  switch (device.answer) {
    case Device3dMember::Answer::Allowed:
      return get_property(s, form, control, name, what);
    case Device3dMember::Answer::Bound:
      return read_attribute(s, m, HostPath{device.bound_object}, name);
    case Device3dMember::Answer::NotDevice:
      break;
  }
  // With every other meaning ruled out, the name is taken as a tag name; for other control types
  // it is an unknown attribute.
  if (is_modbus(*type)) return modbus_tag_call(s, m, form, control, "tag_get", {HostValue{name}}, name);
  return fail(cat(*type, " ", form, ".", control, " 没有属性 ", name));
}

// Entry for reading any host path. The path is classified first and each kind has its own rules; a
// Named place leaves the switch and is read as a project object.
HostResult<HostValue> read_attribute(HostSession& s, Machine& m, const HostPath& path, const std::string& name) {
  // Video overlays are settled before classify_host_path, both when `overlay` is taken from the
  // control and when a member of the three-part path is read.
  if (path.size() == 2 && name == "overlay" && is_video_control(s, path[0], path[1]))
    return host_ref(HostPath{path[0], path[1], "overlay"});
  if (path.size() == 3 && path[2] == "overlay" && is_video_control(s, path[0], path[1])) {
    if (name != "normalized") return fail(overlay_missing(name));
    auto it = s.video_states.find({path[0], path[1]});
    // A video control with no stored state reads as false; the && keeps the end iterator from
    // being dereferenced.
    return HostValue{it != s.video_states.end() && it->second.normalized};
  }
  const HostObjectPlace place = classify_host_path(s, path);
  switch (place.kind) {
    case HostObjectKind::TvModule:
      if (name == "objects") return host_ref(HostPath{"tv", "objects"});
      if (name == "running") return HostValue{!s.link->closed};
      if (name == "ui" || name == "start_thread") return fail(cat("tv.", name, " 要直接调用：tv.", name, "(函数, 参数…)"));
      return fail(cat("tv 没有 ", name, "（VoraRa Dez 现在有 tv.objects）"));
    case HostObjectKind::TvObjects: {
      if (s.object_descriptors.contains(name)) return host_ref(HostPath{name});
      std::vector<std::string> names;
      for (const auto& [object, descriptor] : s.object_descriptors) names.push_back(object);
      return fail(cat("工程里没有对象 ", name, "；有：", names.empty() ? std::string("（无）") : vesk_pal::join(names, "、")));
    }
    case HostObjectKind::Form: {
      FormRecordHandle record = VESK_TRY(form_record_by_name(s, m, place.form));
      // Controls win over the form's own properties when the names collide. The form's own name is
      // excluded, since the record lists the form's root under it and the root is not a child
      // control.
      if (name != place.form && control_type(*record, name)) return host_ref(HostPath{place.form, name});
      if (const vorara::MemberInfo* root = control_info(*record, place.form))
        if (auto it = root->properties.find(name); it != root->properties.end())
          return get_property(s, place.form, place.form, it->second.name, cat("读 ", place.form, ".", name, " 失败"));
      // The message names the form's module, as a script would see it, and falls back to the
      // form's name for a form without a declaration.
      auto declared = s.form_declarations.find(place.form);
      const std::string& module = declared != s.form_declarations.end() ? declared->second.module : place.form;
      return fail(cat("'", module, "' object has no attribute '", name, "'"));
    }
    case HostObjectKind::Control:
      return read_control(s, m, place.form, place.control, name);
    case HostObjectKind::ControlIo:
      return call_host_method(s, m, place.form, place.control, "io_read", {HostValue{name}});
    case HostObjectKind::ControlPub: {
      // The reply must be a dictionary whose "kind" says how to read it: "variable" yields its
      // "value", or None if that key is absent, and "function" yields a reference for a later
      // call. Other kinds, or a reply that is not a dictionary, end in the error below.
      HostValue reply = VESK_TRY(call_host_method(s, m, place.form, place.control, "program_get", {HostValue{name}}));
      if (auto* pairs = std::get_if<HostDict>(&reply.v)) {
        const HostValue* kind = nullptr;
        HostValue* value = nullptr;
        for (HostDictEntry& e : *pairs) {
          const auto* key = std::get_if<std::string>(&e.key.v);
          if (key && *key == "kind") kind = &e.value;
          if (key && *key == "value") value = &e.value;
        }
        const auto* text = kind ? std::get_if<std::string>(&kind->v) : nullptr;
        if (text && *text == "variable") return value ? std::move(*value) : HostValue{};
        if (text && *text == "function") return host_ref(HostPath{place.form, place.control, "pub", name});
      }
      return fail(cat(place.form, ".", place.control, ".pub.", name, ": invalid program_get response"));
    }
    case HostObjectKind::Named:
      break;
  }
  return read_named(s, place.name, name);
}

// Writes one pin after reducing the value to 0 or 1. True becomes 1 and the integer 0 stays 0,
// while 2, 1.0 or "1" leave `bit` unset and are refused with the value shown.
HostResult<void> write_pin(HostSession& s, Machine& m, const std::string& form, const std::string& control,
                           const std::string& pin, const HostValue& value) {
  std::optional<int64_t> bit;
  if (const bool* b = std::get_if<bool>(&value.v)) bit = *b ? 1 : 0;
  // fits_int64 has to be tested before to_int64, because a script integer can be larger than 64
  // bits.
  if (const BigInt* i = std::get_if<BigInt>(&value.v); i && i->fits_int64() && (i->to_int64() == 0 || i->to_int64() == 1))
    bit = i->to_int64();
  if (!bit) {
    std::string shown = VESK_TRY(host_value_to_text(value));
    return fail(cat(control, ".io.", pin, " = ", shown, "：引脚只能写 0/1 或 True/False"));
  }
  std::vector<HostValue> args;
  args.push_back(HostValue{pin});
  args.push_back(HostValue{BigInt(*bit)});
  HostValue reply = VESK_TRY(call_host_method(s, m, form, control, "io_write", std::move(args)));
  const auto* pairs = std::get_if<HostDict>(&reply.v);
  // A reply that is not a dictionary carries no simulation mark, so the write simply counts as
  // done.
  if (!pairs) return {};
  bool simulated = false;
  for (const HostDictEntry& e : *pairs) {
    const auto* key = std::get_if<std::string>(&e.key.v);
    if (!key || *key != "simulated") continue;
    const bool* flag = std::get_if<bool>(&e.value.v);
    // None and false mean the write reached real hardware mode; another value under "simulated"
    // means it did not.
    simulated = !std::holds_alternative<HostValue::None>(e.value.v) && !(flag && !*flag);
  }
  // The insert both asks and records whether this control was warned about, so the notice appears
  // once per control: after a simulated write to F.B pin 3, a write to F.B pin 4 is silent. The &&
  // order matters, since inserting on a write that was not simulated would use up the warning.
  if (!simulated || !s.simulate_warned.insert({form, control}).second) return {};
  const bool* as_bool = std::get_if<bool>(&value.v);
  const std::string shown = as_bool ? (*as_bool ? "True" : "False") : std::to_string(*bit);
  send_stderr(*s.link, cat(control, ".io.", pin, " = ", shown,
                           "：调试方式是 simulate，没有连接 VoraRa 板子，引脚的值只记在程序里（调试方式改成 device 就写到板子上）"));
  return {};
}

HostResult<void> write_attribute(HostSession& s, Machine& m, const HostPath& path, const std::string& name,
                                 HostValue value);

// Mirrors read_control's order for the parts that can be assigned: script object of a custom
// control, declared property, 3D device member, Modbus tag. A name that fits none of these is an
// error, and nothing is sent.
HostResult<void> write_control(HostSession& s, Machine& m, const std::string& form, const std::string& control,
                               const std::string& name, HostValue value) {
  FormRecordHandle record = VESK_TRY(form_record_by_name(s, m, form));
  std::optional<std::string> type = control_type(*record, control);
  if (!type) return fail(cat("窗体 ", form, " 没有控件 ", control));
  const vorara::MemberInfo* info = control_info(*record, control);
  const vorara::PropertyInfo* property = nullptr;
  if (info)
    if (auto it = info->properties.find(name); it != info->properties.end()) property = &it->second;

  if (*type == "CustomControl" && !property) {
    if (std::optional<Value> object = VESK_TRY(custom_control_object(s, m, form, control))) {
      // `v` is a new reference made for this call, so both it and the object are released
      // afterwards, whether or not set_attr succeeded.
      const Value v = from_host_value(m, std::move(value));
      VmResult<void> r = set_attr(m, *object, name, v);
      value_decref(m.heap, v);
      value_decref(m.heap, *object);
      if (!r) return fail(script_error_text(r.error()));
      return {};
    }
  }
  if (property) {
    // Read-only is checked before the value, so storing a bad value into such a property reports
    // that it is read-only.
    if (!property->writable) return fail(cat(form, ".", control, ".", property->name, " 是只读的"));
    if (auto refused = refused_property_store(cat(form, ".", control, ".", property->name), *property, value))
      return fail(std::move(*refused));
    // A value with no JSON form fails here, before anything is sent.
    return send_set(s, form, control, property->name, VESK_TRY(host_value_to_json(value)));
  }
  Device3dMember device = VESK_TRY(check_device3d_member(s, form, control, *type, name));
  switch (device.answer) {
    case Device3dMember::Answer::Allowed:
      return send_set(s, form, control, name, VESK_TRY(host_value_to_json(value)));
    case Device3dMember::Answer::Bound:
      // Starts again with the bound object as a path of its own, so that object's own rules decide
      // whether the write is allowed.
      return write_attribute(s, m, HostPath{device.bound_object}, name, std::move(value));
    case Device3dMember::Answer::NotDevice:
      break;
  }
  if (is_modbus(*type)) {
    std::vector<HostValue> args;
    args.push_back(HostValue{name});
    args.push_back(std::move(value));
    // The reply is dropped; what counts is that a failure returns from here with the text
    // modbus_tag_call chose.
    VESK_TRY(modbus_tag_call(s, m, form, control, "tag_set", std::move(args), name));
    return {};
  }
  return fail(cat(*type, " ", form, ".", control, " 没有属性 ", name));
}

HostResult<void> write_attribute(HostSession& s, Machine& m, const HostPath& path, const std::string& name,
                                 HostValue value) {
  // Assigning `normalized` is carried out as a call of the overlay method of that name with the
  // value as its single argument, so both spellings share one implementation.
  if (path.size() == 3 && path[2] == "overlay" && is_video_control(s, path[0], path[1])) {
    if (name != "normalized") return fail(overlay_missing(name));
    std::vector<HostValue> args;
    args.push_back(std::move(value));
    return video_overlay_method(s, path[0], path[1], "normalized", args, {});
  }
  const HostObjectPlace place = classify_host_path(s, path);
  switch (place.kind) {
    case HostObjectKind::TvModule:
    case HostObjectKind::TvObjects:
      return fail(cat("tv.", name, " 不能赋值"));
    case HostObjectKind::Form: {
      if (!m.host) return fail(std::string("RuntimeError: 没有宿主"));
      // Two separate refusals: a failure carries its own text and returns at once, while a plain
      // false means the form did not take this property and gets the general message.
      const bool accepted = VESK_TRY(m.host->assign_form_property(m, place.form, name, std::move(value)));
      if (!accepted) return fail(cat("窗体 ", place.form, " 不能设属性 ", name));
      return {};
    }
    case HostObjectKind::Control:
      return write_control(s, m, place.form, place.control, name, std::move(value));
    case HostObjectKind::ControlIo:
      return write_pin(s, m, place.form, place.control, name, value);
    case HostObjectKind::ControlPub: {
      std::vector<HostValue> args;
      args.push_back(HostValue{name});
      args.push_back(std::move(value));
      VESK_TRY(call_host_method(s, m, place.form, place.control, "program_set", std::move(args)));
      return {};
    }
    case HostObjectKind::Named:
      break;
  }
  // Equipment objects are refused here without a request, and the message lists their actions as
  // the way to change them. Other project objects go on to write_point with the name exactly as
  // written.
  if (const Json* descriptor = find_equipment_object(s, place.name))
    return fail(cat(place.name, ".", name, "：设备对象的属性是只读的，要改变它就调用它的操作（",
                    listed(text_list(*descriptor, "actions"), "无"), "）"));
  Json arguments = Json::object();
  arguments["object"] = place.name;
  arguments["point"] = name;
  arguments["value"] = VESK_TRY(host_value_to_json(value));
  arguments["reason"] = "脚本写入";
  VESK_TRY(host_op_call(*s.link, "write_point", std::move(arguments), cat("写 ", place.name, ".", name, " 失败")));
  return {};
}

}  // namespace

HostResult<HostValue> host_get_attribute(HostSession& s, Machine& m, const HostPath& path, const std::string& name) {
  return read_attribute(s, m, path, name);
}

HostResult<void> host_set_attribute(HostSession& s, Machine& m, const HostPath& path, const std::string& name,
                                    HostValue value) {
  return write_attribute(s, m, path, name, std::move(value));
}

}  // namespace vorara_max
