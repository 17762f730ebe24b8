// An AIClient's session and settings, the application-context text, and accepting a question.
#include <cmath>
#include <cstdlib>
#include <limits>

#include "vesk-core/equipment/write_gate.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/ai_form.h"
#include "vesk-runtime/ai_tools.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/object_model.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

using vesk_pal::cat;

// Goes last in the system prompt, and only while the client's context property is on; the tool
// list is limited separately, by permission.
constexpr std::string_view kRuleText =
    "【规则】你只能读数据、提出建议，不能直接操作设备。要操作设备，调用 suggest_action 或建议级的工具，由人决定，结果会告诉你；被拒绝时说明原因，不要换个说法再试。";
// Counts the controls actually written, so hidden or empty ones use up none of the sixty.
constexpr size_t kContextLines = 60;
constexpr size_t kContextTextChars = 80;

// A slot in body.forms can hold no state, so an index within range is not enough; the readers
// below test this before they dereference the state.
bool form_open(const DesktopBody& body, size_t form) { return form < body.forms.size() && body.forms[form].state; }

// A property as a setting reads it: a string's text, any other value's compact JSON, trimmed.
std::string setting_text(const DesktopBody& body, size_t form, std::string_view control, std::string_view prop) {
  // A closed form reads as an empty setting, which lets the caller go on to its next source or
  // keep its default.
  if (!form_open(body, form)) return {};
  std::optional<Json> v = vesk_ui::form_get_object_prop(*body.forms[form].state, *body.catalogue, control, prop);
  if (!v) return {};
  // The replace handler turns invalid UTF-8 into a replacement character, where the default one
  // would throw. A number 30 becomes "30" and true becomes "true".
  std::string text = v->is_string() ? v->get<std::string>() : v->dump(-1, ' ', false, Json::error_handler_t::replace);
  return std::string(vesk_pal::trim_unicode(text));
}

// NaN is refused here because std::clamp would let it through and the later cast to an integer
// would be undefined. An infinity may pass, since the clamp bounds it.
std::optional<double> setting_number(const std::string& text) {
  std::optional<double> v = vesk_pal::parse_f64(text);
  if (!v || std::isnan(*v)) return std::nullopt;
  return v;
}

// Clamps first, then drops the fraction: with bounds 5 and 600, 2 gives 5 and 7.9 gives 7. The
// value must not be NaN, and the bounds must fit uint64_t.
uint64_t clamp_truncate(double v, double lo, double hi) { return static_cast<uint64_t>(std::clamp(v, lo, hi)); }

// An empty lookup function, an unset variable and invalid UTF-8 all give the empty string, so
// callers need just one test.
std::string env_text(const EnvLookup& env, std::string_view name) {
  std::optional<std::string> v = env ? env(name) : std::nullopt;
  if (!v || !vesk_pal::is_valid_utf8(*v)) return {};
  return std::string(vesk_pal::trim_unicode(*v));
}

// An unsigned decimal integer with an optional leading "+"; none for anything else or overflow.
std::optional<uint64_t> env_unsigned(const std::string& text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Catches a lone "+" as well as empty text.
  if (digits.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. With n at
    // 1844674407370955161 a digit 5 still fits and gives the maximum, while a digit 6 lowers the
    // limit by one and is refused.
    if (n > (std::numeric_limits<uint64_t>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// The order of the list is the order of precedence; all candidates are evaluated before the first
// non-empty one is picked.
std::string first_non_empty(std::initializer_list<std::string> candidates) {
  for (const std::string& c : candidates)
    if (!c.empty()) return c;
  return {};
}

std::string json_as_text(const Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

EnvLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // The name is copied because getenv needs a terminating null, which a string_view does not
    // promise. The value is copied out because a later change of the environment may invalidate
    // the pointer.
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

// Limits which variables the api_key_env property can name, so a form cannot have an arbitrary
// variable sent out as a key. The match is case-sensitive: MY_API_KEY passes, HOME does not.
bool ai_key_variable_allowed(std::string_view name) {
  return name == "TOLVA_AI_KEY" || name.starts_with("TOLVA_AI_") || name.ends_with("_API_KEY");
}

// A non-empty property wins over the environment, and the environment over the built-in default. A
// number that does not parse leaves the default of AiClientSettings in place.
AiClientSettings aiclient_read_settings(const DesktopBody& body, size_t form, std::string_view client,
                                        const EnvLookup& env) {
  AiClientSettings s;
  auto prop = [&](std::string_view name) { return setting_text(body, form, client, name); };
  s.key_env = first_non_empty({prop("api_key_env"), "TOLVA_AI_KEY"});
  s.base_url = first_non_empty({prop("base_url"), env_text(env, "TOLVA_AI_BASE_URL"), std::string(kDefaultChatEndpoint)});
  s.model = first_non_empty({prop("model"), env_text(env, "TOLVA_AI_MODEL"), "deepseek-chat"});
  s.api_key = prop("api_key");
  // A key given directly in the property wins; the variable name is then not checked, and
  // refused_key_env stays unset.
  if (s.api_key.empty()) {
    if (ai_key_variable_allowed(s.key_env)) s.api_key = env_text(env, s.key_env);
    else s.refused_key_env = s.key_env;
  }
  if (auto t = setting_number(prop("timeout"))) s.timeout_seconds = static_cast<uint32_t>(clamp_truncate(*t, 5, 600));
  // Only "read", in any letter case, selects read; an empty or unknown word gives "suggest".
  s.permission = vesk_pal::ascii_lower(prop("permission")) == "read" ? "read" : "suggest";
  s.system_prompt = prop("system_prompt");
  if (form_open(body, form)) {
    std::optional<Json> context =
        vesk_ui::form_get_object_prop(*body.forms[form].state, *body.catalogue, client, "context");
    // Only a boolean false turns the context off; a missing property or the string "false" leaves
    // it on.
    s.context = !(context && context->is_boolean() && !context->get<bool>());
  }
  // The upper bound 1.8e19 lies just under 2^64, about 1.845e19, so the cast stays in range. Zero
  // and negative numbers give 0.
  if (auto m = setting_number(prop("max_messages")))
    s.max_messages = *m <= 0 ? 0 : clamp_truncate(*m, 0, 1.8e19);
  // At least one round is kept: 0 becomes 1, and 80 becomes 50.
  if (auto r = setting_number(prop("max_tool_rounds"))) s.max_tool_rounds = clamp_truncate(*r, 1, 50);
  // Whole numbers only: "120" becomes 90 and "3" becomes 5, while "12.5" is ignored.
  if (auto w = env_unsigned(env_text(env, "TOLVA_AI_CONFIRM_WAIT")))
    s.confirm_wait_seconds = static_cast<uint32_t>(std::clamp<uint64_t>(*w, 5, 90));
  // Stays unset when the variable is absent or malformed, and aiclient_ask then leaves the
  // session's own limit alone.
  s.max_context_tokens = env_unsigned(env_text(env, "TOLVA_AI_MAX_CONTEXT_TOKENS"));
  if (auto c = env_unsigned(env_text(env, "TOLVA_AI_MAX_TOOL_CALLS"))) s.max_tool_calls = std::max<uint64_t>(*c, 1);
  return s;
}

AiBodyState& ai_state(DesktopBody& body) {
  // Created on first use, so callers can take the reference without a null test.
  if (!body.ai) body.ai = std::make_shared<AiBodyState>();
  return *body.ai;
}

AIClientSession& ai_session_get_or_create(DesktopBody& body, size_t form, std::string_view client) {
  auto& sessions = ai_state(body).sessions;
  auto key = std::make_pair(form, std::string(client));
  auto it = sessions.find(key);
  if (it != sessions.end()) return it->second;
  AIClientSession session;
  const std::string form_name = form_open(body, form) ? body.forms[form].state->name : std::string();
  // Set once when the session is created, so later questions in the same session share the label.
  // The form name is empty if the form is closed.
  session.label = cat(form_name, ".", client, "@", vesk_core::utc_now_iso8601());
  return sessions.emplace(std::move(key), std::move(session)).first->second;
}

std::string ai_context_text(DesktopBody& body, size_t form, std::string_view client) {
  std::string out;
  if (form_open(body, form)) {
    const vesk_ui::FormState& state = *body.forms[form].state;
    const vesk_ui::Catalog& catalog = *body.catalogue;
    out += cat("【当前窗体】", vesk_ui::form_window_title(state), "（", state.name, "）\n");
    size_t lines = 0;
    for (const auto& entry : vesk_ui::form_list_controls(state)) {
      // Named, not a structured binding: the lambdas below capture it (Clang 14 refuses those).
      const auto& name = entry.first;
      const auto& type = entry.second;
      // Tested before the filters, so the loop ends as soon as enough lines are written.
      if (lines >= kContextLines) break;
      if (!catalog.is_control(type) || type == "AIChat") continue;
      if (!vesk_ui::find_control_path(state, name)) continue;
      auto prop = [&](std::string_view p) {
        std::optional<Json> v = vesk_ui::form_get_object_prop(state, catalog, name, p);
        return v ? std::optional<Json>(std::move(*v)) : std::nullopt;
      };
      // Only an explicit false hides a control; one without the property is listed.
      if (auto visible = prop("visible"); visible && visible->is_boolean() && !visible->get<bool>()) continue;
      auto text_of = [&](std::string_view p) {
        std::optional<Json> v = prop(p);
        return v && !v->is_null() ? json_as_text(*v) : std::string();
      };
      // A Device without state and value yields a single space here, which the trim below reduces
      // to nothing, so it is skipped like any empty control.
      const std::string raw = type == "Device" ? cat(text_of("state"), " ", text_of("value")) : text_of("text");
      const std::string text(vesk_llm::first_chars(vesk_pal::trim_unicode(raw), kContextTextChars));
      if (text.empty()) continue;
      out += cat("- ", name, "（", type, "）：", text, "\n");
      ++lines;
    }
  }
  if (body.objects) {
    const std::string device = setting_text(body, form, client, "device");
    // Held for the whole listing, so all devices are described from one state of the model.
    std::lock_guard lock(body.objects->mutex);
    const vesk_core::ObjectModel& model = body.objects->model;
    if (auto d = vesk_core::equipment_describe(model, device))
      out += cat("【当前设备】", device, "：", json_as_text(*d), "\n");
    for (const std::string& name : vesk_core::equipment_names(model)) {
      // The client's own device already has its line above and must not appear twice.
      if (name == device) continue;
      if (auto d = vesk_core::equipment_describe(model, name)) out += cat("【设备】", name, "：", json_as_text(*d), "\n");
    }
  }
  return out;
}

// Returns a ticket as soon as the worker has started; the answer comes later. The refusals come
// first and change neither the conversation nor the form.
vesk_pal::Result<uint64_t> aiclient_ask(DesktopBody& body, size_t form, std::string_view client,
                                        std::string_view question, std::optional<std::string> chat) {
  if (!body.external_services) return vesk_pal::fail("普通预览已禁用外部设备和服务");
  if (vesk_pal::trim_unicode(question).empty()) return vesk_pal::fail("ask(text)：要问的话不能是空的");
  AiBodyState& ai = ai_state(body);
  // Looks the session up without creating one. One question at a time may run per client, because
  // the worker shares the conversation.
  if (auto it = ai.sessions.find({form, std::string(client)}); it != ai.sessions.end() && it->second.busy)
    return vesk_pal::fail("正在回答上一个问题；要先停下就调用 cancel()");

  const AiClientSettings s = aiclient_read_settings(body, form, client, ai.env);
  // A refused variable is only logged; the question goes on with an empty key.
  if (s.refused_key_env)
    vesk_platform::log_line(cat("AIClient ", client, " 的密钥变量 ", *s.refused_key_env,
                                " 没有读取：只读取 TOLVA_AI_KEY、TOLVA_AI_… 或 …_API_KEY"));
  std::string system_prompt = s.system_prompt;
  // The trim removes the leading newline left when the client has no system prompt of its own.
  if (s.context)
    system_prompt = std::string(
        vesk_pal::trim_unicode(cat(s.system_prompt, "\n", ai_context_text(body, form, client), kRuleText)));
  ToolList tools = builtin_tool_schemas(body, form, client, s.permission);

  AIClientSession& session = ai_session_get_or_create(body, form, client);
  {
    // The worker's job holds this same conversation, so its settings change only under the lock.
    std::lock_guard lock(session.conversation->mutex);
    vesk_llm::ChatSession& c = session.conversation->session;
    c.base_url = s.base_url;
    c.model = s.model;
    c.api_key = s.api_key;
    c.timeout_seconds = s.timeout_seconds;
    c.system_prompt = system_prompt;
    c.tools = std::move(tools.schemas);
    c.max_messages = s.max_messages;
    c.max_tool_rounds = s.max_tool_rounds;
    // Without a value the session keeps the limit it already has.
    if (s.max_context_tokens) c.max_context_tokens = *s.max_context_tokens;
    if (s.max_tool_calls) c.max_tool_calls = *s.max_tool_calls;
  }
  session.busy = true;
  // Clears a cancel left over from an earlier question, which would otherwise stop this one at
  // once.
  session.cancel->store(false);
  vesk_ui::FormState& state = *body.forms[form].state;
  vesk_ui::form_set_object_prop(state, *body.catalogue, client, "busy", true);
  vesk_ui::form_set_object_prop(state, *body.catalogue, client, "session", session.label);
  const uint64_t ticket = body_next_wait_ticket(body);

  AskJob job;
  job.actor_label = cat("AI（", state.name, ".", client, "）");
  job.session_label = session.label;
  job.client = std::string(client);
  job.chat = std::move(chat);
  job.question = std::string(question);
  job.permission = s.permission;
  job.script_tools = std::move(tools.script_tools);
  job.form = form;
  job.request_timeout = std::chrono::seconds(s.timeout_seconds);
  job.confirm_wait_seconds = s.confirm_wait_seconds;
  // The ticket that the script waits on also identifies the question in the job.
  job.ask_id = ticket;
  // The job gets the session's own conversation and cancel flag, so a cancel() on the session
  // reaches the running worker.
  job.session = session.conversation;
  job.cancel = session.cancel;
  job.equipment = body.objects;
  job.proxy = body.proxy.clone();
  // Both factories receive the job, so the fields above must be filled before they are called.
  job.execute_tool = ai.make_executor ? ai.make_executor(job) : runtime_tool_executor(job);
  if (ai.make_delta_sink) job.on_delta = ai.make_delta_sink(job);
  else job.on_delta = StreamDeltaCallback{job.client, job.chat, job.proxy.clone(), form};
  if (!ai_ask_worker_start(std::move(job))) {
    // Undoes both busy marks; otherwise each later question to this client would be refused.
    session.busy = false;
    vesk_ui::form_set_object_prop(state, *body.catalogue, client, "busy", false);
    return vesk_pal::fail("回答问题的线程没有启动");
  }
  return ticket;
}

}  // namespace vesk_runtime
