// AI tools of forms: their registration with the runtime when a form opens, and their runs
// for the runtime's assistant under the call's context.
#include "vorara-max/host/ai_tools.h"

#include <algorithm>

#include "vesk-pal/text.h"
#include "vorara-max/heap.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/host_request.h"
#include "vorara-max/host/host_value_json.h"
#include "vorara-max/host/module_calls.h"
#include "vorara-max/host/module_loading.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"
#include "vorara/compiler/context.h"

namespace vorara_max {

namespace {

// Items of an array member; none when it is missing or no array.
const Json& array_member(const Json& object, std::string_view key) {
  // Static because the function returns a reference: a temporary empty array would be gone before
  // the caller's loop reads it. The other branch points into `object`, which must therefore
  // outlive the loop.
  static const Json kEmpty = Json::array();
  const Json* v = json_member(object, key);
  return v && v->is_array() ? *v : kEmpty;
}

// A refusal's "line": a non-negative integer, else 0.
uint64_t line_of(const Json& item) {
  const Json* v = json_member(item, "line");
  if (!v) return 0;
  // Unsigned is tested first because the signed test also accepts unsigned numbers, and one above
  // the int64 range would then read as negative.
  if (v->is_number_unsigned()) return v->get<uint64_t>();
  if (v->is_number_integer() && v->get<int64_t>() >= 0)
    return static_cast<uint64_t>(v->get<int64_t>());
  return 0;
}

std::string joined_or_none(const std::vector<std::string>& names) {
  return names.empty() ? std::string("无") : vesk_pal::join(names, "、");
}

// `ok` starts false, so a path that sets only `text` reports a failure. `text` holds the tool's
// result or the error message.
struct ToolOutcome {
  bool ok = false;
  std::string text;
};

// Checks the arguments against the tool's parameters and runs it; nothing runs when they do
// not fit.
ToolOutcome run_checked(HostSession& s, Machine& m, const FormRecord& form, const AiToolSpec& tool,
                        const Json& event, const Json& call) {
  // Absent or non-object arguments count as an empty object, so a tool whose parameters all have
  // defaults still runs.
  const Json* given = json_member(event, "args");
  const Json args = given && given->is_object() ? *given : Json::object();

  std::vector<std::string> missing;
  // `defaults` runs parallel to `params`, with an empty entry for a required parameter. With
  // params a and b, a default only for b and no arguments given, just a is reported missing.
  for (size_t i = 0; i < tool.params.size(); ++i)
    if (!tool.defaults[i] && !args.contains(tool.params[i])) missing.push_back(tool.params[i]);
  if (!missing.empty()) return {false, "参数不对：缺少 " + vesk_pal::join(missing, "、")};

  std::vector<std::string> unknown;
  for (auto it = args.begin(); it != args.end(); ++it)
    if (std::find(tool.params.begin(), tool.params.end(), it.key()) == tool.params.end())
      unknown.push_back(it.key());
  if (!unknown.empty())
    return {false, vesk_pal::cat("参数不对：没有参数 ", vesk_pal::join(unknown, "、"), "（有：",
                                 joined_or_none(tool.params), "）")};

  // Values are placed in the order of `tool.params`, whatever order the JSON has. Dereferencing
  // the default is valid here because the check above has already refused an absent parameter
  // without one.
  std::vector<HostValue> positional;
  for (size_t i = 0; i < tool.params.size(); ++i) {
    const Json* value = json_member(args, tool.params[i]);
    auto converted = json_to_host_value(value ? *value : *tool.defaults[i]);
    if (!converted) return {false, "参数不对：" + converted.error()};
    positional.push_back(std::move(*converted));
  }

  // The lambda ends the context scope as soon as the call returns, so reporting the error and
  // converting the result below run under the previous context again.
  vesk_pal::Result<std::optional<HostValue>, RunError> ran = [&] {
    CallContextScope scope(s, m, std::make_shared<const HostCallContext>(HostCallContext{call}));
    return call_module_export(m, form.code_id, tool.export_name, std::move(positional),
                              implicit_arguments(m, form, tool.export_name));
  }();
  if (!ran) {
    const std::string error = report_script_error(s, ran.error(), tool.export_name, &m);
    // Cuts the text up to the first ": ", so "ValueError: bad" reaches the assistant as "bad".
    // Text without that separator is passed whole.
    const size_t colon = error.find(": ");
    return {false, "工具出错：" + (colon == std::string::npos ? error : error.substr(colon + 2))};
  }
  // An empty optional from the call becomes a default HostValue. A string result is returned as it
  // is, without JSON quoting; other results go through JSON to display text.
  const HostValue result = *ran ? std::move(**ran) : HostValue{};
  if (const auto* text = std::get_if<std::string>(&result.v)) return {true, *text};
  auto json = host_value_to_json(result);
  if (!json) return {false, "工具出错：" + json.error()};
  return {true, json_to_display_text(*json)};
}

}  // namespace

CallContextScope::CallContextScope(HostSession& session, Machine& m,
                                   std::shared_ptr<const HostCallContext> context)
    : session_(session), m_(m) {
  // Both places that hold the current call are saved, so scopes can nest. The explicit reset
  // matters when `context` is null: the link then has no call during the scope instead of a
  // moved-from leftover. `context` itself is moved last, after its call has been read.
  previous_link_ = std::move(session_.link->ai_call);
  session_.link->ai_call.reset();
  if (context) session_.link->ai_call = context->call;
  previous_machine_ = std::exchange(m_.call_context, std::move(context));
}

// Puts back what the constructor saved, so nested scopes have to end in reverse order of their
// creation.
CallContextScope::~CallContextScope() {
  session_.link->ai_call = std::move(previous_link_);
  m_.call_context = std::move(previous_machine_);
}

std::vector<AiToolSpec> ai_tool_specs(const std::vector<vorara::AiToolRecord>& records) {
  std::vector<AiToolSpec> out;
  for (const vorara::AiToolRecord& r : records) {
    // `defaults` gets exactly one entry for each parameter, even when the record's own list is
    // shorter; run_checked indexes both lists with the same i.
    AiToolSpec spec;
    spec.function = r.function;
    spec.export_name = r.key;
    spec.params = r.params;
    for (size_t i = 0; i < r.params.size(); ++i) {
      std::optional<Json> value;
      if (i < r.defaults.size() && r.defaults[i]) value = parse_host_json(*r.defaults[i]);
      // A default the compiler wrote always reads back; should one not, the parameter is
      // required rather than silently None.
      spec.defaults.push_back(std::move(value));
    }
    // An unreadable description becomes an empty object, so the spec keeps its place in the list.
    spec.definition = parse_host_json(r.description_json).value_or(Json::object());
    out.push_back(std::move(spec));
  }
  return out;
}

void register_ai_tools(HostSession& s, FormRecord& form, const std::vector<AiToolSpec>& specs) {
  if (specs.empty()) return;
  Json tools = Json::array();
  for (const AiToolSpec& spec : specs) tools.push_back(spec.definition);
  Json arguments = Json::object();
  arguments["form"] = form.instance;
  arguments["tools"] = std::move(tools);
  auto reply = host_request(*s.link, "ai_tools", std::move(arguments));
  if (!reply) {
    send_stderr(*s.link,
                vesk_pal::cat("窗体 ", form.class_name, " 的 AI 工具没有登记：", reply.error()));
    return;
  }
  // A reply that is no object registers nothing, and no message is sent for it.
  if (!reply->is_object()) return;

  for (const Json& item : array_member(*reply, "errors")) {
    send_stderr(*s.link, vesk_pal::cat("窗体 ", form.class_name, " 第 ", line_of(item),
                                       " 行的 @ai_tool ", json_text_member(item, "function"), "：",
                                       json_text_member(item, "error"), "，这个工具没有注册"));
  }
  for (const Json& item : array_member(*reply, "registered")) {
    const std::string name = json_text_member(item, "function");
    // Only tools that the reply names and that are among `specs` enter the form's table, so
    // run_ai_tool cannot find a refused one. Registering the same name again replaces its spec.
    auto spec = std::find_if(specs.begin(), specs.end(),
                             [&](const AiToolSpec& t) { return t.function == name; });
    if (spec != specs.end()) form.ai_tools.insert_or_assign(name, *spec);
  }
}

void run_ai_tool(HostSession& s, Machine& m, const Json& event) {
  const Json* given_call = json_member(event, "call");
  const Json call = given_call ? *given_call : Json(nullptr);
  ToolOutcome outcome;

  // The spec is copied and the form's handle held, rather than referring into the maps, because
  // the tool's script may close the form while it runs.
  std::optional<AiToolSpec> tool;
  FormRecordHandle form;
  if (auto open = s.open_forms.find(json_text_member(event, "form")); open != s.open_forms.end()) {
    form = open->second;
    if (auto it = form->ai_tools.find(json_text_member(event, "function")); it != form->ai_tools.end())
      tool = it->second;
  }
  // A closed form and an unregistered function get the same answer, with `ok` left false.
  if (!tool) {
    outcome.text = vesk_pal::cat("工具 ", json_text_member(event, "tool"), " 已经不存在");
  } else {
    outcome = run_checked(s, m, *form, *tool, event, call);
  }

  // Sent on success and failure alike. `call` is echoed from the event, or null when it had none,
  // so that the result can be matched to its request.
  Json result = Json::object();
  result["kind"] = "ai_tool_result";
  result["call"] = call;
  result["ok"] = outcome.ok;
  result["value"] = std::move(outcome.text);
  send_host_message(*s.link, std::move(result));
}

}  // namespace vorara_max
