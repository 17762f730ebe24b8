// SessionHost: the thirteen operations through which a session's machine reaches the runtime.
#include "vorara-max/host/session_host.h"

#include <algorithm>

#include "host/session_debug.h"
#include "host/host_objects.h"
#include "host/object_helpers.h"
#include "vesk-pal/text.h"
#include "vorara-max/host/ai_tools.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/form_modules.h"
#include "vorara-max/host/host_value_json.h"
#include "vorara-max/host/module_loading.h"
#include "vorara-max/host/project_message.h"
#include "session_debug.h"
#include "vorara-max/machine/state.h"

namespace vorara_max {

// Each call makes one message, with the text passed on as it came; nothing is split or gathered
// here.
void SessionHost::write_output(const std::string& text) {
  Json message = Json::object();
  message["kind"] = "output";
  message["stream"] = "stdout";
  message["text"] = text;
  send_host_message(*session_->link, std::move(message));
}

HostResult<HostValue> SessionHost::call_function(Machine& m, const std::string& name, std::vector<HostValue> args) {
  return call_host_function(*session_, m, name, std::move(args));
}

HostResult<HostValue> SessionHost::get_attribute(Machine& m, const HostPath& path, const std::string& name) {
  return host_get_attribute(*session_, m, path, name);
}

HostResult<void> SessionHost::set_attribute(Machine& m, const HostPath& path, const std::string& name,
                                            HostValue value) {
  // A refused store returns here, so the overlay property is forgotten only once the new value has
  // been accepted.
  VESK_TRY(host_set_attribute(*session_, m, path, name, std::move(value)));
  // A form counts as an object of itself: path {"main"} forgets (main, main, name), while {"main",
  // "label1"} forgets (main, label1, name). Paths of other lengths forget nothing.
  if (path.size() == 1) forget_overlay_property(*session_, path[0], path[0], name);
  if (path.size() == 2) forget_overlay_property(*session_, path[0], path[1], name);
  return {};
}

HostResult<HostValue> SessionHost::call_object_method(Machine& m, const HostPath& path, const std::string& method,
                                                      std::vector<HostValue> args) {
  return form_object_method(*session_, m, path, method, std::move(args));
}

// Turns keywords into something a runtime call can carry. Board methods get them as a dictionary
// through "post"; for other control methods they are sorted into positions by the known parameter
// names.
HostResult<HostValue> SessionHost::call_object_method_kw(Machine& m, const HostPath& path, const std::string& method,
                                                         std::vector<HostValue> args,
                                                         std::vector<HostKeyword> kwargs) {
  HostSession& s = *session_;
  // The overlay gets the first look, with or without keywords, so args and kwargs are not moved
  // yet. An empty result lets the call go on below.
  if (auto overlay = video_overlay_call(s, path, method, args, kwargs)) return std::move(*overlay);
  if (kwargs.empty()) return form_object_method(s, m, path, method, std::move(args));
  // The form may be open or merely declared. A path that is not a control of such a form is
  // refused, since there are no parameter names to match its keywords against.
  const bool control_of_form =
      path.size() == 2 && (s.open_forms.contains(path[0]) || s.form_declarations.contains(path[0]));
  if (!control_of_form)
    return vesk_pal::fail(vesk_pal::cat(vesk_pal::join(path, "."), ".", method, "() 的关键字参数还不支持"));
  const std::string& form = path[0];
  const std::string& control = path[1];
  FormRecordHandle record = VESK_TRY(form_record_by_name(s, m, form));
  auto type = std::find_if(record->controls.begin(), record->controls.end(),
                           [&](const auto& c) { return c.first == control; });
  if (type == record->controls.end()) return vesk_pal::fail(vesk_pal::cat("窗体 ", form, " 没有控件 ", control));

  const vorara::MemberInfo* entry = nullptr;
  if (auto it = record->host_info->members.find(control); it != record->host_info->members.end()) entry = &it->second;
  // Null means the method is not known for this control, which differs from an empty list, a known
  // method without parameters. The board branch below depends on that difference.
  const std::vector<std::string>* params = nullptr;
  if (entry)
    if (auto it = entry->methods.find(method); it != entry->methods.end()) params = &it->second.params;

  if ((type->second == "VoraRaController" || type->second == "VoraRa") && !params) {
    // A method the control does not have goes to the program on the board.
    VESK_TRY(check_port_event(s, form, control, method));
    // A call go(1, speed=2) leaves here as post("go", [1], {"speed": 2}): the method name, the
    // list of positional values and the dictionary, in that order.
    HostDict keywords;
    for (HostKeyword& k : kwargs) keywords.push_back(HostDictEntry{HostValue{std::move(k.name)}, std::move(k.value)});
    std::vector<HostValue> post;
    post.push_back(HostValue{method});
    post.push_back(HostValue{std::move(args)});
    post.push_back(HostValue{std::move(keywords)});
    return call_host_method(s, m, form, control, "post", std::move(post));
  }

  // A method that is not known gets an empty list, so its first keyword is refused with "无" in
  // place of the names.
  const std::vector<std::string> none;
  const std::vector<std::string>& names = params ? *params : none;
  for (HostKeyword& k : kwargs) {
    auto at = std::find(names.begin(), names.end(), k.name);
    if (at == names.end()) {
      return vesk_pal::fail(vesk_pal::cat(form, ".", control, ".", method, "() 没有参数 ", k.name, "（有：",
                                          names.empty() ? std::string("无") : vesk_pal::join(names, "、"), "）"));
    }
    const size_t position = static_cast<size_t>(at - names.begin());
    // With parameters (a, b, c), args [1] and c=9, the position is 2: args grows to three values,
    // b stays a default-constructed HostValue and c becomes 9.
    if (position >= args.size()) args.resize(position + 1);
    args[position] = std::move(k.value);
  }
  // From here the call is purely positional and goes the same way as one without keywords.
  return form_object_method(s, m, path, method, std::move(args));
}

HostResult<uint16_t> SessionHost::import_host_module(Machine& m, const std::string& name) {
  HostSession& s = *session_;
  // A module already loaded is answered from the table before any search, so a repeated import
  // does not load it again.
  if (auto it = s.modules.find(name); it != s.modules.end()) return it->second;
  // Checked before the file search, so that importing a form's script gives the hint about its
  // instance name even when a matching file exists.
  for (const auto& [instance, declaration] : s.form_declarations) {
    if (declaration.module == name) {
      return vesk_pal::fail(vesk_pal::cat("No module named '", name,
                                          "'（这是窗体的脚本；别的窗体直接用它的实例名，例如 settings_form.show()）"));
    }
  }
  // "tools.io" is searched as "tools\io", then as "tools\io\__init__", so a plain module wins over
  // a package of the same name. load_module still gets the dotted name.
  std::string relative = name;
  for (char& c : relative)
    if (c == '.') c = '\\';
  auto path = find_module_file(s.search_paths, s.overlay, relative);
  if (!path) path = find_module_file(s.search_paths, s.overlay, relative + "\\__init__");
  if (!path) return vesk_pal::fail(vesk_pal::cat("No module named '", name, "'"));
  return load_module(s, m, name, *path);
}

bool SessionHost::in_ai_call() { return session_->link->ai_call.has_value(); }

// A slice runs in the context its task was created under (none for tasks started outside any
// AI call), whatever is in force when it starts; the context before comes back after it.
void SessionHost::switch_call_context(bool entering, const VmTask& task) {
  HostLink& link = *session_->link;
  if (entering) {
    // An empty context is pushed too, so each leave finds the entry of its own enter, and nested
    // slices unwind in reverse order.
    session_->call_context_stack.push_back(std::move(link.ai_call));
    // A moved-from optional still holds a value. Without this reset, a task that has no context
    // would appear to run inside an AI call.
    link.ai_call.reset();
    if (task.call_context) link.ai_call = task.call_context->call;
    return;
  }
  link.ai_call.reset();
  // With nothing saved, the link is left without an AI call.
  if (!session_->call_context_stack.empty()) {
    link.ai_call = std::move(session_->call_context_stack.back());
    session_->call_context_stack.pop_back();
  }
}

HostResult<std::optional<Value>> SessionHost::call_native_method(Machine& m, const HostPath& path,
                                                                 const std::string& method,
                                                                 const std::vector<Value>& args,
                                                                 const std::vector<ValueKeyword>& kwargs) {
  // Arguments stay the machine's own Values here, not the converted HostValues that the other
  // object calls take.
  return video_show_call(*session_, m, path, method, args, kwargs);
}

void SessionHost::debug_line_hook(Machine& m, const std::string& reason) { session_debug_line_hook(*session_, m, reason); }

HostResult<std::optional<Value>> SessionHost::resolve_global(Machine& m, const std::string& name) {
  return form_object_by_name(*session_, m, name);
}

// True means the value was sent to the runtime. False means nothing was sent, because the name is
// neither a property of the form nor one of its controls.
HostResult<bool> SessionHost::assign_form_property(Machine& m, const std::string& form, const std::string& property,
                                                   HostValue value) {
  FormRecordHandle record = VESK_TRY(form_record_by_name(*session_, m, form));
  const vorara::HostInfo& host = *record->host_info;
  // The form's own properties are listed among the members under the form's name, next to its
  // controls.
  if (auto own = host.members.find(form); own != host.members.end()) {
    if (auto p = own->second.properties.find(property); p != own->second.properties.end()) {
      if (!p->second.writable) return vesk_pal::fail(vesk_pal::cat(form, ".", p->second.name, " 是只读的"));
      // Writability, the value check and the JSON conversion all come before the message is built,
      // so a refused value reaches neither the runtime nor the overlay.
      if (auto refused = refused_property_store(vesk_pal::cat(form, ".", p->second.name), p->second, value))
        return vesk_pal::fail(std::move(*refused));
      auto json = host_value_to_json(value);
      if (!json) return vesk_pal::fail(std::move(json).error());
      Json message = Json::object();
      message["kind"] = "set";
      message["form"] = form;
      message["object"] = form;
      // The name from the property's entry is used here and for the overlay, rather than the text
      // the script wrote.
      message["prop"] = p->second.name;
      message["value"] = std::move(*json);
      // A failed send returns here, before the overlay property is forgotten.
      VESK_TRY(send_host_message_checked(*session_->link, std::move(message)));
      forget_overlay_property(*session_, form, form, p->second.name);
      return true;
    }
  }
  // Tested before the controls, so a controls entry with the form's own name does not turn this
  // assignment into an error.
  if (property == form) return false;
  // Assigning over a control is an error rather than false, so the caller cannot mistake the name
  // for a free one.
  for (const auto& [name, type] : record->controls)
    if (name == property) return vesk_pal::fail(vesk_pal::cat(property, " 是窗体 ", form, " 的控件，不能给它赋值"));
  return false;
}

}  // namespace vorara_max
