// The host functions compiled form code calls by name: control properties, forms, dialogs,
// generic runtime operations and control methods.
#include <array>

#include "host/object_helpers.h"
#include "vesk-pal/text.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/host_request.h"
#include "vorara-max/host/host_value_json.h"

namespace vorara_max {

namespace {

// Turns a call by name from compiled form code into work for the host. call_host_function picks a
// branch by name and argument count, and the helpers behind it index args without checking the
// count again. A property read looks in state_overlay before it asks the host, while a property
// store goes out as a "set" message and then drops the overlay value it replaces. Dialogs take two
// steps: a request whose reply may carry a token, then a wait on that token. Failures travel back
// as text through VESK_TRY.
constexpr std::array<const char*, 5> kDialogTypes{"information", "warning", "error", "confirmation", "custom"};
// Kept in lower case because first_unknown_button compares exactly and dialog_button_names lowers
// what the script wrote. Error texts list the names in this order.
constexpr std::array<const char*, 12> kButtons{"yes", "no",  "ok",  "cancel",    "abort",      "retry",
                                               "ignore", "all", "no_to_all", "yes_to_all", "help", "close"};

// Changes just the bytes A to Z, so the bytes of multi-byte UTF-8 characters pass through intact
// and the result does not depend on the locale.
std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The text between double quotation marks, its quotation marks and backslashes escaped.
std::string quoted_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

template <size_t N>
std::string joined(const std::array<const char*, N>& names) {
  std::vector<std::string> parts(names.begin(), names.end());
  return vesk_pal::join(parts, "、");
}

HostResult<std::string> text_of(const HostValue& v) { return host_value_to_text(v); }

HostResult<HostValue> get_property(HostSession& s, const std::vector<HostValue>& args) {
  const std::string form = VESK_TRY(text_of(args[0]));
  const std::string object = VESK_TRY(text_of(args[1]));
  const std::string prop = VESK_TRY(text_of(args[2]));
  // Both lookups must hit: an object with an overlay but without this property still goes to the
  // host. A hit costs no request.
  if (auto entry = s.state_overlay.find({form, object}); entry != s.state_overlay.end()) {
    if (auto value = entry->second.find(prop); value != entry->second.end()) return json_to_host_value(*value);
  }
  Json arguments = Json::object();
  arguments["form"] = form;
  arguments["object"] = object;
  arguments["prop"] = prop;
  return host_op_call(*s.link, "get", std::move(arguments), vesk_pal::cat("读 ", object, ".", prop, " 失败"));
}

// The value comes first here, then form, object and property, unlike get_property, whose arguments
// start with the form.
HostResult<HostValue> set_property(HostSession& s, const std::vector<HostValue>& args) {
  const std::string form = VESK_TRY(text_of(args[1]));
  const std::string object = VESK_TRY(text_of(args[2]));
  const std::string prop = VESK_TRY(text_of(args[3]));
  // The compiler names only catalogue properties here, so the form is open and knows the type.
  if (auto record = s.open_forms.find(form); record != s.open_forms.end() && record->second) {
    // The store is checked against the declared property when both the control and the property
    // are known; otherwise it goes to the host unchecked. A refusal returns before anything is
    // sent.
    if (const vorara::MemberInfo* info = control_info(*record->second, object))
      if (auto p = info->properties.find(prop); p != info->properties.end())
        if (auto refused = refused_property_store(vesk_pal::cat(form, ".", object, ".", p->second.name), p->second, args[0]))
          return vesk_pal::fail(std::move(*refused));
  }
  Json message = Json::object();
  message["kind"] = "set";
  message["form"] = form;
  message["object"] = object;
  message["prop"] = prop;
  message["value"] = VESK_TRY(host_value_to_json(args[0]));
  // No reply is awaited, so a failure on the host's side does not show up in this result. An error
  // here means the message was not sent, and the overlay then keeps its value.
  VESK_TRY(send_host_message_checked(*s.link, std::move(message)));
  // Without this, get_property would go on answering with the overlay's old value after the store.
  forget_overlay_property(s, form, object, prop);
  return HostValue{};
}

HostResult<HostValue> generic_call(HostSession& s, const std::vector<HostValue>& args) {
  const std::string op = VESK_TRY(text_of(args[0]));
  const auto* pairs = std::get_if<HostDict>(&args[1].v);
  if (!pairs) return vesk_pal::fail(vesk_pal::cat("_call(", quoted_text(op), ") 的第二个参数要是 dict"));
  Json arguments = Json::object();
  // Keys become text, so two keys with the same text collapse into one argument and the later
  // entry wins.
  for (const HostDictEntry& e : *pairs) {
    const std::string key = VESK_TRY(text_of(e.key));
    arguments[key] = VESK_TRY(host_value_to_json(e.value));
  }
  return host_op_call(*s.link, op, std::move(arguments), vesk_pal::cat("_call(", quoted_text(op), ") 失败"));
}

// Arguments are text, type and buttons. The type and the buttons are validated before the text is
// converted, and a failure in any of them returns before the dialog is requested.
HostResult<HostValue> message_dialog(HostSession& s, Machine& m, const std::vector<HostValue>& args) {
  const std::string type = ascii_lower(VESK_TRY(text_of(args[1])));
  if (std::find(kDialogTypes.begin(), kDialogTypes.end(), type) == kDialogTypes.end())
    return vesk_pal::fail(vesk_pal::cat("message_dialog 的类型只能是 ", joined(kDialogTypes), "，收到 ", quoted_text(type)));
  const auto* items = std::get_if<HostList>(&args[2].v);
  if (!items) return vesk_pal::fail(std::string("message_dialog 的 buttons 要是按钮名的序列，例如 [\"yes\", \"no\"]"));
  std::vector<std::string> buttons = dialog_button_names(*items);
  // Tested separately because first_unknown_button finds nothing wrong with an empty list.
  if (buttons.empty()) return vesk_pal::fail(std::string("message_dialog 至少要一个按钮"));
  if (auto unknown = first_unknown_button(buttons))
    return vesk_pal::fail(vesk_pal::cat("没有按钮 ", quoted_text(*unknown), "；可用：", joined(kButtons)));
  Json description = Json::object();
  description["dialog"] = "message";
  description["type"] = type;
  description["text"] = VESK_TRY(text_of(args[0]));
  description["buttons"] = json_string_array(buttons);
  return json_to_host_value(VESK_TRY(host_dialog(s, m, std::move(description))));
}

}  // namespace

// An error that already contains ": " is passed on unchanged, as it carries its own prefix; other
// errors get the label in front. With the label "show() 失败", "TypeError: x" stays as it is, while
// "timeout" becomes "show() 失败：timeout".
HostResult<HostValue> host_op_call(HostLink& link, std::string_view op, Json arguments, const std::string& label) {
  auto reply = host_request(link, op, std::move(arguments));
  if (!reply) {
    std::string error = std::move(reply).error();
    if (error.find(": ") != std::string::npos) return vesk_pal::fail(std::move(error));
    return vesk_pal::fail(vesk_pal::cat(label, "：", error));
  }
  return json_to_host_value(*reply);
}

HostResult<Json> host_dialog(HostSession& s, Machine& m, Json description) {
  Json reply = VESK_TRY(host_request(*s.link, "dialog", std::move(description)));
  // Stays null when the reply is no object or has no token, and the wait is then made with null.
  Json token(nullptr);
  if (reply.is_object())
    if (auto it = reply.find("token"); it != reply.end()) token = *it;
  return wait_modal_result(s, m, token);
}

// Keeps one entry per value, in order. A value that cannot become text yields an empty name, which
// is not in kButtons and is therefore reported by first_unknown_button.
std::vector<std::string> dialog_button_names(const std::vector<HostValue>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (const HostValue& v : values) {
    auto text = host_value_to_text(v);
    out.push_back(ascii_lower(text ? std::move(*text) : std::string()));
  }
  return out;
}

std::optional<std::string> first_unknown_button(const std::vector<std::string>& names) {
  for (const std::string& name : names)
    if (std::find(kButtons.begin(), kButtons.end(), name) == kButtons.end()) return name;
  return std::nullopt;
}

Json json_string_array(const std::vector<std::string>& texts) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  Json out = Json::array();
  for (const std::string& t : texts) out.push_back(t);
  return out;
}

// Name and count must both match, so a known name with the wrong number of arguments ends in the
// same error as an unknown name. args is taken by value so that the method branch can cut it down
// and move it on.
HostResult<HostValue> call_host_function(HostSession& s, Machine& m, const std::string& name,
                                         std::vector<HostValue> args) {
  const size_t n = args.size();
  if (name == "get" && n == 3) return get_property(s, args);
  if (name == "set" && n == 4) return set_property(s, args);
  if (name == "msg" && n == 1) {
    Json description = Json::object();
    description["dialog"] = "message";
    description["type"] = "information";
    description["text"] = VESK_TRY(text_of(args[0]));
    description["buttons"] = json_string_array({"ok"});
    // The answer is dropped: the script gets an empty value whichever way the dialog ended, but an
    // error still reaches it.
    VESK_TRY(host_dialog(s, m, std::move(description)));
    return HostValue{};
  }
  if (name == "_call" && n == 2) return generic_call(s, args);
  if (name == "show_form" && n == 1) {
    Json arguments = Json::object();
    arguments["form"] = VESK_TRY(text_of(args[0]));
    VESK_TRY(host_op_call(*s.link, "show_form", std::move(arguments), "show() 失败"));
    return HostValue{};
  }
  if (name == "close_form" && n == 2) {
    Json arguments = Json::object();
    arguments["form"] = VESK_TRY(text_of(args[0]));
    arguments["result"] = VESK_TRY(host_value_to_json(args[1]));
    VESK_TRY(host_op_call(*s.link, "close_form", std::move(arguments), "close() 失败"));
    return HostValue{};
  }
  if (name == "dialog_input" && n == 3) {
    Json description = Json::object();
    description["dialog"] = "input";
    description["title"] = VESK_TRY(text_of(args[0]));
    description["text"] = VESK_TRY(text_of(args[1]));
    description["default"] = VESK_TRY(text_of(args[2]));
    return json_to_host_value(VESK_TRY(host_dialog(s, m, std::move(description))));
  }
  if (name == "dialog_message" && n == 3) return message_dialog(s, m, args);
  // The text after "method:" is not read; the method name comes from the third argument.
  if (name.starts_with("method:") && n >= 3) {
    const std::string form = VESK_TRY(text_of(args[0]));
    const std::string object = VESK_TRY(text_of(args[1]));
    const std::string method = VESK_TRY(text_of(args[2]));
    // The first three arguments were copied into strings above, so they can go. For example, ["F",
    // "c", "m", 1, 2] calls m on c of form F with [1, 2].
    args.erase(args.begin(), args.begin() + 3);
    return call_host_method(s, m, form, object, method, std::move(args));
  }
  return vesk_pal::fail("宿主没有原生函数 " + name);
}

}  // namespace vorara_max
