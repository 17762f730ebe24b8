// SessionHost: output and imports of a session's scripts.
#include "vorara-max/host/session_host.h"

#include "vesk-pal/text.h"
#include "vorara-max/host/form_modules.h"
#include "vorara-max/host/host_value_json.h"
#include "vorara-max/host/module_loading.h"
#include "vorara-max/host/project_message.h"
#include "session_debug.h"

namespace vorara_max {

namespace {

template <class T>
HostResult<T> no_native_function(const std::string& name) {
  return vesk_pal::fail("宿主没有原生函数 " + name);
}

}  // namespace

void SessionHost::write_output(const std::string& text) {
  Json message = Json::object();
  message["kind"] = "output";
  message["stream"] = "stdout";
  message["text"] = text;
  send_host_message(*session_->link, std::move(message));
}

HostResult<HostValue> SessionHost::call_function(Machine&, const std::string& name, std::vector<HostValue>) {
  return no_native_function<HostValue>(name);
}

HostResult<HostValue> SessionHost::get_attribute(Machine&, const HostPath&, const std::string& name) {
  return no_native_function<HostValue>(name);
}

HostResult<void> SessionHost::set_attribute(Machine&, const HostPath&, const std::string& name, HostValue) {
  return no_native_function<void>(name);
}

HostResult<HostValue> SessionHost::call_object_method(Machine&, const HostPath&, const std::string& method,
                                                      std::vector<HostValue>) {
  return no_native_function<HostValue>(method);
}

HostResult<HostValue> SessionHost::call_object_method_kw(Machine&, const HostPath&, const std::string& method,
                                                         std::vector<HostValue>, std::vector<HostKeyword>) {
  return no_native_function<HostValue>(method);
}

HostResult<uint16_t> SessionHost::import_host_module(Machine& m, const std::string& name) {
  HostSession& s = *session_;
  if (auto it = s.modules.find(name); it != s.modules.end()) return it->second;
  for (const auto& [instance, declaration] : s.form_declarations) {
    if (declaration.module == name) {
      return vesk_pal::fail(vesk_pal::cat("No module named '", name,
                                          "'（这是窗体的脚本；别的窗体直接用它的实例名，例如 settings_form.show()）"));
    }
  }
  std::string relative = name;
  for (char& c : relative)
    if (c == '.') c = '\\';
  auto path = find_module_file(s.search_paths, s.overlay, relative);
  if (!path) path = find_module_file(s.search_paths, s.overlay, relative + "\\__init__");
  if (!path) return vesk_pal::fail(vesk_pal::cat("No module named '", name, "'"));
  return load_module(s, m, name, *path);
}

bool SessionHost::in_ai_call() { return session_->link->ai_call.has_value(); }

void SessionHost::switch_call_context(bool) {}

HostResult<std::optional<Value>> SessionHost::call_native_method(Machine&, const HostPath&, const std::string&,
                                                                 const std::vector<Value>&,
                                                                 const std::vector<ValueKeyword>&) {
  return std::optional<Value>();  // not handled
}

void SessionHost::debug_line_hook(Machine& m, const std::string& reason) { session_debug_line_hook(*session_, m, reason); }

HostResult<std::optional<Value>> SessionHost::resolve_global(Machine&, const std::string& name) {
  return no_native_function<std::optional<Value>>(name);
}

HostResult<bool> SessionHost::assign_form_property(Machine& m, const std::string& form, const std::string& property,
                                                   HostValue value) {
  FormRecordHandle record = VESK_TRY(form_record_by_name(*session_, m, form));
  const vorara::HostInfo& host = record->host_info;
  if (auto own = host.members.find(form); own != host.members.end()) {
    if (auto p = own->second.properties.find(property); p != own->second.properties.end()) {
      if (!p->second.writable) return vesk_pal::fail(vesk_pal::cat(form, ".", p->second.name, " 是只读的"));
      auto json = host_value_to_json(value);
      if (!json) return vesk_pal::fail(std::move(json).error());
      Json message = Json::object();
      message["kind"] = "set";
      message["form"] = form;
      message["object"] = form;
      message["prop"] = p->second.name;
      message["value"] = std::move(*json);
      send_host_message(*session_->link, std::move(message));
      return true;
    }
  }
  if (property == form) return false;
  for (const auto& [name, type] : record->controls)
    if (name == property) return vesk_pal::fail(vesk_pal::cat(property, " 是窗体 ", form, " 的控件，不能给它赋值"));
  return false;
}

}  // namespace vorara_max
