// The end of opening a form: its custom controls (each one isolated), its tick and its
// creation code.
#include "vesk-pal/text.h"
#include "vorara-max/host/ai_tools.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/host_request.h"
#include "vorara-max/host/module_calls.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/error_text.h"

namespace vorara_max {

namespace {

constexpr uint64_t kDefaultTickMs = 500;

// A module-level value named `name` of module `code_id`: its global when set, else its
// exported function of that name.
std::optional<Value> module_value(Machine& m, uint16_t code_id, const std::string& name) {
  if (code_id >= m.code_objects.size() || !m.code_objects[code_id]) return std::nullopt;
  const CodeObject& code = *m.code_objects[code_id];
  for (size_t i = 0; i < code.global_names.size(); ++i)
    if (code.global_names[i] == name) return module_global_get(m, code_id, i);
  for (const auto& [export_name, fn] : code.functions_by_name) {
    if (export_name != name) continue;
    incref(m.heap, fn);
    return fn;
  }
  return std::nullopt;
}

// Events of the custom control reach the host form: each function or method of the host
// form named after the control ("c_alarm", "K.c_reset") becomes the attribute "on_alarm",
// "on_reset" of the custom control's form object.
void forward_events(Machine& m, const FormRecord& host, const FormRecord& custom, const std::string& control) {
  if (!custom.form_global) return;
  std::optional<Value> target = module_global_get(m, custom.code_id, *custom.form_global);
  if (!target) return;
  const std::string method_prefix = host.class_name + ".";
  const std::string control_prefix = control + "_";
  for (const std::string& name : host.function_names) {
    const bool is_method = name.starts_with(method_prefix);
    const std::string rest = is_method ? name.substr(method_prefix.size()) : name;
    if (!rest.starts_with(control_prefix) || rest.size() == control_prefix.size()) continue;
    const std::string event = rest.substr(control_prefix.size());
    std::optional<Value> value;
    if (is_method) {
      value = intern_host_object(m, HostPath{host.instance, rest});
    } else {
      value = module_value(m, host.code_id, name);
    }
    if (!value) continue;
    if (auto stored = set_attr(m, *target, "on_" + event, *value); !stored) discard_pyerr(m, stored.error());
    value_decref(m.heap, *value);
  }
  value_decref(m.heap, *target);
}

void open_custom_controls(HostSession& s, Machine& m, const FormRecord& host) {
  for (const CustomControlBinding& b : controls_on_form(s, host.instance)) {
    const std::string where = vesk_pal::cat("扩展控件 ", b.host_form, ".", b.control_name);
    auto opened = open_form(s, m, b.class_name, b.py_path, b.instance_id, &b.init_props);
    if (!opened) {
      send_stderr(*s.link, vesk_pal::cat(where, " 初始化失败（已隔离）：", opened.error()));
      report_component_error(s, b.instance_id, opened.error());
      continue;
    }
    forward_events(m, host, **opened, b.control_name);
    Json arguments = Json::object();
    arguments["form"] = b.instance_id;
    arguments["parent_form"] = b.host_form;
    arguments["panel"] = b.control_name;
    if (auto shown = host_request(*s.link, "show_in_form", std::move(arguments)); !shown) {
      send_stderr(*s.link, vesk_pal::cat(where, " 挂载显示失败：", shown.error()));
      report_component_error(s, b.instance_id, shown.error());
    }
  }
}

uint64_t tick_interval(const HostSession& s) {
  const Json* at = &s.project;
  for (const char* key : {"types", "Form", "form_behaviors", "tick"}) {
    if (!at->is_object()) return kDefaultTickMs;
    auto it = at->find(key);
    if (it == at->end()) return kDefaultTickMs;
    at = &*it;
  }
  if (at->is_number_unsigned()) return at->get<uint64_t>();
  if (at->is_number_integer() && at->get<int64_t>() >= 0) return static_cast<uint64_t>(at->get<int64_t>());
  return kDefaultTickMs;
}

// A failing creation function was reported by call_handler; a custom control also tells the
// runtime.
void run_creation(HostSession& s, Machine& m, const FormRecord& record, const std::string& function) {
  auto ran = call_handler(s, m, record.code_id, function, {}, implicit_arguments(m, record, function));
  if (!ran && s.custom_by_instance.contains(record.instance)) report_component_error(s, record.instance, ran.error());
}

}  // namespace

vesk_pal::Result<void> complete_form_open(HostSession& s, Machine& m, const FormRecordHandle& handle) {
  const FormRecord& record = *handle;
  open_custom_controls(s, m, record);
  register_ai_tools(s, *handle, record.declared_tools);

  if (record.handlers.contains({record.instance, "tick"})) {
    Json arguments = Json::object();
    arguments["form"] = record.instance;
    arguments["interval"] = tick_interval(s);
    VESK_TRY(host_request(*s.link, "enable_tick", std::move(arguments)));
  }

  if (auto it = record.handlers.find({record.instance, "on_create"}); it != record.handlers.end())
    run_creation(s, m, record, it->second);
  // The class's own creation method. A custom control's class cannot name its handlers after
  // its instance (the host form chooses that), so besides "create" its "on_create", which the
  // control check reserves as a creation method, runs too.
  std::vector<std::string> creation{record.class_name + ".create"};
  if (s.custom_by_instance.contains(record.instance)) creation.push_back(record.class_name + ".on_create");
  for (const std::string& create : creation) {
    if (!record.function_names.contains(create)) continue;
    bool bound = false;
    for (const auto& [key, function] : record.handlers)
      if (function == create) bound = true;
    if (!bound) run_creation(s, m, record, create);
  }
  return {};
}

}  // namespace vorara_max
