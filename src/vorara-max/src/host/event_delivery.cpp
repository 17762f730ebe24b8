// Event delivery: form events to their handlers with the event's state, "quit", equipment
// events, the two acknowledgements of a form event, and the reports of failing handlers.
#include "vesk-pal/text.h"
#include "vorara-max/host/ai_tools.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/host_value_json.h"
#include "vorara-max/host/module_calls.h"
#include "vorara-max/host/module_loading.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/error_text.h"

namespace vorara_max {

namespace {

// A copy of the member, null when it is absent.
Json copy_member(const Json& object, std::string_view key) {
  const Json* v = json_member(object, key);
  return v ? *v : Json(nullptr);
}

// Puts the overlay entry of one handler run in place and restores what was there before, so
// nested handlers of the same object unwind in reverse order.
template <typename Map>
class OverlayScope {
 public:
  OverlayScope(Map& overlay, typename Map::key_type key, const Json& state)
      : overlay_(overlay), key_(std::move(key)) {
    if (auto it = overlay_.find(key_); it != overlay_.end()) previous_ = std::move(it->second);
    overlay_[key_] = state;
  }
  ~OverlayScope() {
    if (previous_) {
      overlay_[key_] = std::move(*previous_);
    } else {
      overlay_.erase(key_);
    }
  }
  OverlayScope(const OverlayScope&) = delete;
  OverlayScope& operator=(const OverlayScope&) = delete;

 private:
  Map& overlay_;
  typename Map::key_type key_;
  std::optional<Json> previous_;
};

// The event's "state" when it is an object with at least one key.
const Json* event_state(const Json& event) {
  const Json* state = json_member(event, "state");
  return state && state->is_object() && !state->empty() ? state : nullptr;
}

// Steps 3 to 9 of a "ui" event: the handler of (object, event) of an open form.
void run_form_handler(HostSession& s, Machine& m, const Json& event, const std::string& form) {
  if (s.custom_by_instance.contains(form) && s.failed_instances.contains(form)) return;
  auto open = s.open_forms.find(form);
  if (open == s.open_forms.end()) return;
  const FormRecordHandle record = open->second;

  std::string object = json_text_member(event, "object");
  if (object.empty()) object = form;
  const std::string event_name = json_text_member(event, "event");
  auto handler = record->handlers.find({object, event_name});
  if (handler == record->handlers.end()) return;
  const std::string function = handler->second;

  std::vector<HostValue> args;
  const Json* given = json_member(event, "args");
  if (given && given->is_array()) {
    for (const Json& item : *given) {
      auto value = json_to_host_value(item);
      if (!value) {
        send_stderr(*s.link, vesk_pal::cat(form, ".", object, " 的事件 ", event_name, " 的参数读不出来，没有调用 ",
                                           function, "：", value.error()));
        return;
      }
      args.push_back(std::move(*value));
    }
  }

  std::optional<OverlayScope<decltype(s.state_overlay)>> overlay;
  if (const Json* state = event_state(event)) overlay.emplace(s.state_overlay, std::make_pair(form, object), *state);
  auto ran = call_handler(s, m, record->code_id, function, std::move(args), implicit_arguments(m, *record, function));
  overlay.reset();
  if (!ran && s.custom_by_instance.contains(form)) report_component_error(s, form, ran.error());
}

// Steps 10 and 11: the acknowledgements every "ui" event gets, handled or not.
void acknowledge(HostSession& s, Machine& m, const Json& event) {
  const Json* state = json_member(event, "state");
  if (const Json* token = state ? json_member(*state, "_serial_token") : nullptr; token && !token->is_null()) {
    const std::string form = json_text_member(event, "form");
    const std::string object = json_text_member(event, "object");
    auto acked = [&]() -> HostResult<HostValue> {
      std::vector<HostValue> args;
      args.push_back(VESK_TRY(json_to_host_value(*token)));
      return call_host_method(s, m, form, object, "_ack_receive", std::move(args));
    }();
    if (!acked) send_stderr(*s.link, vesk_pal::cat(form, ".", object, " 应答收到的数据失败：", acked.error()));
  }
  if (const Json* generation = json_member(event, "timer_generation"); generation && !generation->is_null()) {
    Json ack = Json::object();
    ack["kind"] = "timer_ack";
    ack["form"] = copy_member(event, "form");
    ack["object"] = copy_member(event, "object");
    ack["generation"] = *generation;
    send_host_message(*s.link, std::move(ack));
  }
}

// Steps 12 and 13: the object script's behaviour for the equipment event, then every open
// form's "equipment:" handler for it, all without arguments: a handler names its equipment
// object itself and reads its points as they are now.
void deliver_equipment_event(HostSession& s, Machine& m, const Json& event) {
  const std::string object = json_text_member(event, "object");
  const std::string event_name = json_text_member(event, "event");
  if (auto it = s.equipment_behaviours.find({object, event_name}); it != s.equipment_behaviours.end()) {
    const Value function = it->second;
    incref(m.heap, function);
    VmResult<Value> r = call_from_native(m, function, {});
    value_decref(m.heap, function);
    if (r) {
      value_decref(m.heap, *r);
    } else {
      send_stderr(*s.link, vesk_pal::cat("objects.py 处理 ", object, " 的 ", event_name, " 时出错：", r.error().kind,
                                         ": ", r.error().message));
      discard_pyerr(m, r.error());
    }
  }
  // A handler may open or close forms: visit a snapshot.
  std::vector<FormRecordHandle> forms;
  for (const auto& [instance, record] : s.open_forms) forms.push_back(record);
  const std::pair<std::string, std::string> key{"equipment:" + object, event_name};
  for (const FormRecordHandle& record : forms) {
    auto handler = record->handlers.find(key);
    if (handler == record->handlers.end()) continue;
    const std::string function = handler->second;
    (void)call_handler(s, m, record->code_id, function, {}, implicit_arguments(m, *record, function));
  }
}

}  // namespace

vesk_pal::Result<std::optional<HostValue>> call_handler(HostSession& s, Machine& m, uint16_t code_id,
                                                        const std::string& function,
                                                        std::vector<HostValue> args,
                                                        std::vector<Value> leading) {
  auto ran = call_module_export(m, code_id, function, std::move(args), std::move(leading));
  if (!ran) return vesk_pal::fail(report_script_error(s, ran.error(), function, &m));
  return std::move(*ran);
}

void report_component_error(HostSession& s, const std::string& instance, const std::string& error) {
  s.failed_instances.insert(instance);
  auto it = s.custom_by_instance.find(instance);
  if (it == s.custom_by_instance.end()) return;
  Json message = Json::object();
  message["kind"] = "comp_runtime_error";
  message["host_form"] = it->second.first;
  message["control"] = it->second.second;
  message["instance"] = instance;
  message["error"] = error;
  send_host_message(*s.link, std::move(message));
}

void forget_overlay_property(HostSession& s, const std::string& form, const std::string& object,
                             const std::string& property) {
  auto it = s.state_overlay.find({form, object});
  if (it == s.state_overlay.end() || !it->second.is_object()) return;
  it->second.erase(property);
}

void dispatch_host_message(HostSession& s, Machine& m, const Json& event) {
  const Json* type = json_member(event, "type");
  if (!type || !type->is_string()) return;
  const std::string& t = type->get_ref<const std::string&>();
  if (t == "ui") {
    run_form_handler(s, m, event, json_text_member(event, "form"));
    acknowledge(s, m, event);
  } else if (t == "quit") {
    s.link->closed = true;
  } else if (t == "ai_tool") {
    run_ai_tool(s, m, event);
  } else if (t == "equipment") {
    deliver_equipment_event(s, m, event);
  }
}

}  // namespace vorara_max
