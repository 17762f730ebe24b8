// Proposals of the AI that the operator allows or refuses: validated against the equipment and
// the form's tools, shown as a dialog or a chat card with a bounded wait, each end audited and
// answered exactly once.
#include <pthread.h>

#include <chrono>
#include <system_error>
#include <thread>

#include "vesk-comm/convert.h"
#include "vesk-core/equipment/write_gate.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/ai_form.h"
#include "vesk-runtime/body_dialogs.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/form_window.h"
#include "vesk-runtime/object_model.h"
#include "vesk-runtime/script_host.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

using vesk_pal::cat;

// Leads the answer for a proposal that fails validation, ahead of the reason validate_ai_action
// returned, so that the reader of the answer knows nothing was executed.
constexpr std::string_view kNotRun = "拒绝（没有执行）：";
// The wording matters to the code: finish_ai_action looks for "没有及时" in the result to mark a chat
// card "expired". If that phrase is lost here, a timed-out card turns into "refused".
constexpr std::string_view kTimedOut = "用户没有及时确认，这个操作已取消（没有执行）";

// A missing key and a value of another type both give an empty string. A malformed request
// therefore does not throw here; its empty device name goes on to validate_ai_action like any
// other name.
std::string text_field(const Json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A proposal can outlive its form, so both the index and the state are checked. A closed form
// gives an empty name and the record can still be written.
std::string form_name(const DesktopBody& body, size_t form) {
  return form < body.forms.size() && body.forms[form].state ? body.forms[form].state->name : std::string();
}

// "start" becomes "启动"; a name outside the table is returned unchanged, so device actions with
// names of their own still get a readable title.
std::string action_caption(std::string_view action) {
  static constexpr std::pair<std::string_view, std::string_view> kCaptions[] = {
      {"start", "启动"}, {"stop", "停止"}, {"reset", "复位"}, {"open", "打开"}, {"close", "关闭"}};
  for (const auto& [name, caption] : kCaptions)
    if (name == action) return std::string(caption);
  return std::string(action);
}

std::string or_unwritten(const std::string& text) { return text.empty() ? std::string("（没有写）") : text; }

// What the record calls the proposal: the device, or "python:form.tool"; the action, or
// "tool（arguments）".
std::string record_object(DesktopBody& body, const PendingAiAction& p) {
  return p.script_tool ? cat("python:", form_name(body, p.form), ".", p.tool) : p.device;
}
std::string record_action(const PendingAiAction& p) {
  return p.script_tool ? cat(p.tool, "（", summarize_tool_args(p.args), "）") : p.action;
}

// The record of a proposal ended without running: to the audit file and to the Studio.
AuditRecord refusal_record(DesktopBody& body, const PendingAiAction& p, std::string_view cause) {
  // The session label goes into the origin as well, which ties the refusal to the conversation
  // that proposed it.
  const vesk_core::WriteOrigin origin{2, p.session};
  AuditRecord r;
  const std::string object = record_object(body, p), action = record_action(p);
  // The lock covers the logging call and is released before the record is sent. Without an object
  // model an empty one takes its place, so the refusal is still recorded.
  if (body.objects) {
    std::lock_guard lock(body.objects->mutex);
    r = vesk_core::equipment_log_refused_action(body.objects->model, object, action, origin, audit_user_name(),
                                                p.reason, cause);
  } else {
    vesk_core::ObjectModel none;
    r = vesk_core::equipment_log_refused_action(none, object, action, origin, audit_user_name(), p.reason, cause);
  }
  body_send_audit(body, r);
  return r;
}

// Success or failure of a form tool is read from its answer text alone. The first marker must open
// the text, the other two may stand anywhere; "已经不存在" is also the phrase validate_ai_action uses
// for a vanished tool. Rewording such an answer at its source without changing this test would
// record a failure as "成功".
bool script_tool_failed(std::string_view result) {
  return result.starts_with("工具出错") || result.find("超时（没有完成）") != std::string_view::npos ||
         result.find("已经不存在") != std::string_view::npos;
}

// A new unnamed thread that sleeps the wait, then posts `timeout`; a closed loop drops it.
template <class F>
void start_wait_timer(const BodyEventProxy& proxy, uint64_t seconds, F timeout) {
  // The detached thread holds its own clone of the proxy and never touches the body. The callback
  // runs later, when the posted event is handled and hands it the body.
  try {
    std::thread([proxy = proxy.clone(), seconds, timeout = std::move(timeout)]() mutable {
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      (void)body_event_proxy_send(proxy, body_event::RunOnBody{std::move(timeout)});
    }).detach();
  } catch (const std::system_error&) {
    std::abort();  // a confirmation that can never expire would wait forever
  }
}

// The card's id is the proposal's ticket, and finish_ai_action searches the chat's messages for
// that id. p.seq must therefore be set before a card is built.
Json card_of(const PendingAiAction& p, const AiActionDescription& d, std::string state) {
  Json card = Json::object();
  card["role"] = "card";
  card["id"] = p.seq;
  card["title"] = d.title;
  card["reason"] = p.reason;
  card["impact"] = d.impact;
  card["risk"] = vesk_core::equipment_risk_label(d.risk);
  card["confirmer"] = audit_user_name();
  card["state"] = std::move(state);
  return card;
}

// Takes the proposal with `seq` out of whichever dialog slot holds it, ending the dialog.
std::optional<PendingAiAction> take_from_dialog(DesktopBody& body,
                                                const std::function<bool(const PendingAiAction&)>& match) {
  // Ends at the first match, so one call takes at most one proposal; withdraw_ai_actions repeats
  // the call until it gets nothing.
  for (size_t f = 0; f < body.forms.size(); ++f) {
    OpenForm& record = body.forms[f];
    if (!record.pending_ai_action || !match(*record.pending_ai_action)) continue;
    // The proposal is moved out and the slot cleared before the dialog is ended and closed, so
    // neither step can find it still pending on the form. The order also keeps p valid after the
    // form's record is gone.
    PendingAiAction p = std::move(*record.pending_ai_action);
    record.pending_ai_action.reset();
    body_end_modal(body, f, nullptr);
    body_close_form_window(body, f);
    return p;
  }
  return std::nullopt;
}

// The write runs on a thread of its own, because it may have to wait for the model's lock. That
// thread works on the objects it captured; everything that needs the body is posted back as a
// second step.
void apply_device_action(DesktopBody& body, PendingAiAction p) {
  auto objects = body.objects;
  if (!objects) {
    finish_ai_action(body, p, false, cat("没有设备对象 ", p.device), std::nullopt);
    return;
  }
  // Read before the thread starts, so the write is recorded under the user at the moment of the
  // permission and not under whoever is current when the thread gets to run.
  const std::string user = audit_user_name();
  try {
    std::thread([p = std::move(p), objects, user, proxy = body.proxy.clone()]() mutable {
      // ai_action_apply_job
      vesk_core::WriteOutcome outcome;
      TakenQueues queues;
      {
        // One lock spans the write and the taking of the queues, so no other holder of the lock
        // can come between them and mix its own changes into this action's queues.
        std::lock_guard lock(objects->mutex);
        outcome = vesk_core::equipment_write(objects->model, p.device, p.action, vesk_core::WriteOrigin{3, p.session},
                                             user, p.reason);
        queues = take_model_queues(objects->model);
      }
      (void)body_event_proxy_send(proxy, body_event::RunOnBody{[p = std::move(p), outcome = std::move(outcome),
                                                                queues = std::move(queues)](DesktopBody& body) {
        // ai_action_apply_finish
        apply_model_queues(body, queues);
        body_send_audit(body, outcome.record);
        if (outcome.failed) return finish_ai_action(body, p, false, outcome.record.result, outcome.record);
        const Json& after = outcome.record.after;
        // A record without a textual state gives an empty string, which is passed on to
        // equipment_state_label instead of raising a JSON type error.
        const std::string state =
            after.is_object() && after.contains("state") && after["state"].is_string() ? after["state"].get<std::string>() : "";
        finish_ai_action(body, p, true, cat("已执行：", p.device, ".", p.action, "，设备现在是",
                                            vesk_core::equipment_state_label(state)),
                         outcome.record);
      }});
    }).detach();
  } catch (const std::system_error&) {
    std::abort();
  }
}

// The tool is queued and not run here; the proposal stays open until the reply callback gets the
// tool's answer. That callback then writes the record and finishes the proposal.
void apply_script_tool(DesktopBody& body, PendingAiAction p) {
  const std::string user = audit_user_name();
  AiToolCallRequest request;
  request.tool = p.tool;
  request.function = p.function;
  request.session = p.session;
  request.user = user;
  request.args = p.args;
  request.wait = std::chrono::seconds(p.tool_wait_seconds);
  // The time allowed in the queue is twice the tool's own wait: with tool_wait_seconds at 10 the
  // call must be taken up within 20 seconds from now.
  request.queue_deadline = BodyClock::now() + 2 * request.wait;
  request.form = p.form;
  // Carries the operator's permission along with the call.
  request.confirmed = true;
  // p is moved into the callback here, so the request fields copied from it above must be filled
  // first. After this line p is empty.
  request.reply = [p = std::move(p), user](DesktopBody& body, std::string_view result) {
    // finish_confirmed_script_tool
    const bool failed = script_tool_failed(result);
    AuditRecord r;
    r.time = vesk_core::utc_now_iso8601();
    r.user = user;
    r.permission = "Execute（用户确认）";
    r.ai_session = p.session;
    r.object = record_object(body, p);
    r.reason = p.reason;
    r.action = record_action(p);
    r.result = failed ? cat("出错：", result) : std::string("成功");
    r.source = "ai";
    // This record is put together here and so has to be appended here as well. The device path
    // receives a finished record from equipment_write and only sends it.
    audit_append(body, r);
    body_send_audit(body, r);
    finish_ai_action(body, p, !failed, failed ? std::string(result) : cat("已执行：", result), r);
  };
  enqueue_ai_tool_call(body, std::move(request));
}

}  // namespace

// The button names "yes" and "no" are the values the dialog works with; the captions are what the
// operator reads.
Json ai_confirm_dialog_description(std::string_view title, std::string text) {
  Json d = Json::object();
  d["dialog"] = "message";
  d["type"] = "confirmation";
  d["title"] = std::string(title);
  d["text"] = std::move(text);
  d["buttons"] = Json::array({"yes", "no"});
  d["captions"] = Json{{"yes", "允许执行"}, {"no", "拒绝"}};
  d["default_button"] = "no";  // Enter, from wherever it comes, refuses
  return d;
}

// Keeps the wait between 5 and 90 seconds: 2 becomes 5 and 600 becomes 90. The clamp comes before
// the narrowing, so a huge 64-bit value ends at 90 and does not wrap to a small number.
uint32_t ai_confirm_wait(uint64_t seconds) { return static_cast<uint32_t>(std::clamp<uint64_t>(seconds, 5, 90)); }

// {"speed": 5} gives "speed=5". Strings appear without quotes and other values as compact JSON. An
// empty or non-object argument gives an empty text, which leaves empty brackets in the title.
std::string summarize_tool_args(const Json& args) {
  if (!args.is_object() || args.empty()) return {};
  std::vector<std::string> parts;
  for (const auto& [key, value] : args.items())
    parts.push_back(cat(key, "=", value.is_string() ? value.get<std::string>() : vesk_comm::compact_json(value)));
  return vesk_pal::join(parts, "，");
}

// Also called for proposals that failed validation, since the refused card needs a title. An
// unknown device or action is therefore no error here: the title falls back to the raw names and
// impact and risk keep their defaults.
AiActionDescription describe_ai_action(DesktopBody& body, const PendingAiAction& p) {
  AiActionDescription d;
  if (p.script_tool) {
    d.title = cat("调用 ", p.tool, "（", summarize_tool_args(p.args), "）");
    d.object = record_object(body, p);
    // A form tool brings its impact and risk with the proposal, while for a device they are looked
    // up in the equipment's own action list below, whatever the proposal says.
    d.impact = p.impact;
    d.risk = p.risk;
    return d;
  }
  d.object = p.device;
  std::string shown = p.device;
  if (body.objects) {
    // The mutex is not recursive, so a caller must not hold it. validate_ai_action has released it
    // by the time confirm_ai_action_dialog gets here.
    std::lock_guard lock(body.objects->mutex);
    const auto& equipment = body.objects->model.equipment;
    if (auto e = equipment.find(p.device); e != equipment.end()) {
      shown = e->second.description.empty() ? e->second.name : e->second.description;
      for (const vesk_core::EquipmentAction& a : e->second.actions)
        if (a.name == p.action) {
          d.impact = a.impact;
          d.risk = a.risk;
          break;
        }
    }
  }
  // For device "P1" described as "一号泵" and action "start" the title reads "启动一号泵（P1.start）".
  d.title = cat(action_caption(p.action), shown, "（", p.device, ".", p.action, "）");
  return d;
}

// Returns the reason for a refusal, or nothing when the proposal may be put to the operator. It
// runs before the question is shown, so it speaks for the state at that moment; the wait can last
// up to 90 seconds after it.
std::optional<std::string> validate_ai_action(DesktopBody& body, const PendingAiAction& p) {
  if (p.script_tool) {
    // A form counts as open when it has state and is either shown in a window or embedded in
    // another form. A declaration left over from a form that is neither does not count.
    const bool open = p.form < body.forms.size() && body.forms[p.form].state &&
                      (body.forms[p.form].window_slot || body.embedded_forms.count(p.form));
    bool declared = false;
    if (open) {
      const AiBodyState& ai = ai_state(body);
      if (auto it = ai.tool_declarations.find(p.form); it != ai.tool_declarations.end())
        for (const AiToolDeclaration& t : it->second) declared = declared || t.tool == p.tool;
    }
    if (!declared) return cat("工具 ", p.tool, " 已经不存在");
    return std::nullopt;
  }
  vesk_core::ObjectModel none;
  // The lock is declared outside the condition so that it lasts to the end of the function: the
  // reference to the model, the iterator and the rules are used until then.
  std::unique_lock<std::mutex> lock;
  if (body.objects) lock = std::unique_lock(body.objects->mutex);
  const vesk_core::ObjectModel& model = body.objects ? body.objects->model : none;
  auto e = model.equipment.find(p.device);
  if (e == model.equipment.end())
    return cat("没有设备对象 ", p.device, "（有：", vesk_pal::join(vesk_core::equipment_names(model), "、"), "）");
  // The loop runs to the end even after a match, because the refusal lists the names of all the
  // actions the device has.
  std::vector<std::string> names;
  bool found = false;
  for (const vesk_core::EquipmentAction& a : e->second.actions) {
    names.push_back(a.name);
    found = found || a.name == p.action;
  }
  if (!found) return cat(p.device, " 没有操作 ", p.action, "（有：", vesk_pal::join(names, "、"), "）");
  for (const vesk_core::EquipmentRule& rule : e->second.rules) {
    // A rule with an empty action applies to every action of the device; one that names another
    // action is passed over. The first applicable rule whose condition does not hold decides the
    // refusal.
    if (!rule.action.empty() && rule.action != p.action) continue;
    if (!vesk_core::evaluate_condition(rule.condition, vesk_core::read_ref_value(model, rule.condition.point)))
      return cat(rule.name, "：", rule.message.empty() ? cat("要满足 ", rule.condition.text) : rule.message);
  }
  return std::nullopt;
}

void confirm_ai_action_dialog(DesktopBody& body, platform_window::EventLoop* loop, PendingAiAction p,
                              uint64_t wait_seconds) {
  // The ticket comes first because the card, the pending table and the timer all identify the
  // proposal by it.
  p.seq = body_next_wait_ticket(body);
  const std::optional<std::string> error = validate_ai_action(body, p);
  const AiActionDescription d = describe_ai_action(body, p);
  if (error) {
    AuditRecord r = refusal_record(body, p, *error);
    const std::string result = cat(kNotRun, *error);
    if (p.chat) {
      // The card is pushed already refused, so the chat never shows it as waiting.
      // finish_ai_action then finds it by id and writes the final state again.
      Json card = card_of(p, d, "refused");
      card["result"] = result;
      aichat_push_card(body, p.chat->first, p.chat->second, std::move(card));
    }
    return finish_ai_action(body, p, false, result, r);
  }
  const uint32_t wait = ai_confirm_wait(wait_seconds);
  // Copied out because p is moved into the dialog's slot or the pending table before the timer is
  // started.
  const uint64_t seq = p.seq;
  if (!p.chat) {
    const std::string text =
        cat(p.source, " 建议执行操作：\n操作：", d.title, "\n原因：", or_unwritten(p.reason), "\n预计影响：",
            or_unwritten(d.impact), "\n风险等级：", vesk_core::equipment_risk_label(d.risk), "\n确认人员：",
            audit_user_name(), "\n\n允许执行吗？（", wait, " 秒内不回答就自动取消）");
    auto made = body_create_dialog(body, ai_confirm_dialog_description("AI 建议执行操作", text));
    if (!made) return finish_ai_action(body, p, false, made.error(), std::nullopt);
    // The slot is filled before the window opens, so the dialog is not on screen without a
    // proposal behind it.
    body.forms[*made].pending_ai_action = std::move(p);
    body_open_form_window(body, loop, *made, true);
    body_push_modal(body, *made);
  } else {
    // Copies of the form and chat, not references, because p is moved away at the end of this
    // branch.
    const auto [form, chat] = *p.chat;
    aichat_push_card(body, form, chat, card_of(p, d, "waiting"));
    // A form tool has no device of its own; the event gets the "device" argument of the call if
    // that is a string, otherwise an empty text.
    const std::string device = p.script_tool ? (p.args.contains("device") && p.args["device"].is_string()
                                                    ? p.args["device"].get<std::string>()
                                                    : std::string())
                                             : p.device;
    raise_state_event(body, form, chat, "on_suggestion", "suggestion_device", device);
    ai_state(body).pending_actions.emplace(seq, std::move(p));
  }
  // The timer is not cancelled when the operator answers. It still fires, and ai_action_timeout
  // then finds no proposal with this ticket and returns.
  start_wait_timer(body.proxy, wait, [seq](DesktopBody& b) { ai_action_timeout(b, seq); });
}

// Does not remove the proposal from the pending table or a dialog slot. The caller must have taken
// it out already, otherwise the timer would find it there and end it a second time.
void resolve_ai_action(DesktopBody& body, PendingAiAction p, bool allowed) {
  if (!allowed) {
    AuditRecord r = refusal_record(body, p, "用户拒绝");
    return finish_ai_action(body, p, false, "用户拒绝了这个操作（没有执行）", r);
  }
  if (p.script_tool) return apply_script_tool(body, std::move(p));
  apply_device_action(body, std::move(p));
}

void ai_action_timeout(DesktopBody& body, uint64_t seq) {
  std::optional<PendingAiAction> p;
  auto& table = ai_state(body).pending_actions;
  // A ticket waits in one of two places: the pending table for chat cards, or the slot of a dialog
  // form.
  if (auto it = table.find(seq); it != table.end()) {
    p = std::move(it->second);
    table.erase(it);
  } else {
    p = take_from_dialog(body, [seq](const PendingAiAction& a) { return a.seq == seq; });
  }
  // Nothing found means the proposal was answered or withdrawn before the time ran out.
  if (!p) return;
  AuditRecord r = refusal_record(body, *p, "等待用户确认超时");
  finish_ai_action(body, *p, false, std::string(kTimedOut), r);
}

void withdraw_ai_actions(DesktopBody& body, size_t form, std::string_view client) {
  AiBodyState& ai = ai_state(body);
  auto session = ai.sessions.find({form, std::string(client)});
  if (session == ai.sessions.end()) return;
  // Proposals carry the session's label and not its key, so the label is what they are compared
  // with. It is copied so that it stays valid while the proposals are being ended.
  const std::string label = session->second.label;
  // The proposals are collected first and finished afterwards. Recording and answering reach into
  // the body, the chat and the worker, and none of that should happen while the table is being
  // walked and erased from.
  std::vector<PendingAiAction> ended;
  for (auto it = ai.pending_actions.begin(); it != ai.pending_actions.end();) {
    if (it->second.session != label) {
      ++it;
      continue;
    }
    ended.push_back(std::move(it->second));
    it = ai.pending_actions.erase(it);
  }
  while (auto p = take_from_dialog(body, [&](const PendingAiAction& a) { return a.session == label; }))
    ended.push_back(std::move(*p));
  for (const PendingAiAction& p : ended) {
    AuditRecord r = refusal_record(body, p, "用户停止了这一轮");
    finish_ai_action(body, p, false, "这一轮停下了，这个操作没有执行", r);
  }
}

// An outcome can have three receivers: the chat card, the waiting worker and the Studio. Each is
// served on its own, so a chat that has closed meanwhile does not keep the other two from getting
// their answer.
void finish_ai_action(DesktopBody& body, const PendingAiAction& p, bool ok, const std::string& result,
                      const std::optional<AuditRecord>& record) {
  if (p.chat) {
    const auto& [form, chat] = *p.chat;
    if (form < body.forms.size() && body.forms[form].state) {
      vesk_ui::FormState& state = *body.forms[form].state;
      std::optional<Json> own = vesk_ui::form_get_object_prop(state, *body.catalogue, chat, "messages");
      if (own && own->is_array()) {
        // The messages are changed in a copy and written back as a whole through the property
        // setter.
        Json cards = std::move(*own);
        for (Json& card : cards) {
          if (!card.is_object() || card.value("role", Json()) != "card" || card.value("id", Json()) != Json(p.seq))
            continue;
          // A failure shows as "expired" when the text carries the time-out phrase, as kTimedOut
          // does; other failures, including a withdrawn proposal, show as "refused".
          card["state"] = ok ? "allowed" : result.find("没有及时") != std::string::npos ? "expired" : "refused";
          card["result"] = result;
        }
        vesk_ui::form_set_object_prop(state, *body.catalogue, chat, "messages", std::move(cards));
      }
      body_request_form_redraw(body, form);
    }
  }
  if (p.to_worker) (void)p.to_worker(result);
  // Set by body_request_ai_action even when the message had no "seq", as a JSON null, so such a
  // request is still answered, with a null seq. Proposals from ai_confirmation_handler leave it
  // unset.
  if (p.studio_seq) {
    Json reply = Json::object();
    reply["kind"] = "ai_action_reply";
    reply["seq"] = *p.studio_seq;
    reply["ok"] = ok;
    reply["result"] = result;
    reply["record"] = record ? audit_record_to_json(*record) : Json(nullptr);
    if (!ok) reply["error"] = result;
    body_send_reply_to(body, p.studio_client, reply);
  }
}

void body_request_ai_action(DesktopBody& body, platform_window::EventLoop* loop, const Json& m) {
  PendingAiAction p;
  p.session = text_field(m, "session");
  p.device = text_field(m, "device");
  p.action = text_field(m, "action");
  p.reason = text_field(m, "reason");
  p.source = p.session.empty() ? std::string("AI") : cat("AI 会话 ", p.session);
  auto seq = m.find("seq");
  p.studio_seq = seq != m.end() ? *seq : Json(nullptr);
  // The client is remembered now, so the answer goes to the one that asked even if another client
  // has control by then.
  p.studio_client = body.control_client;
  // A missing, negative, fractional or textual wait leaves 90. Zero is accepted here and raised to
  // 5 by ai_confirm_wait.
  uint64_t wait = 90;
  if (auto w = m.find("wait"); w != m.end() && w->is_number_unsigned()) wait = w->get<uint64_t>();
  else if (w != m.end() && w->is_number_integer() && w->get<int64_t>() >= 0) wait = static_cast<uint64_t>(w->get<int64_t>());
  confirm_ai_action_dialog(body, loop, std::move(p), wait);
}

void ai_confirmation_handler(DesktopBody& body, ConfirmationRequest request, ToolReplySender reply) {
  PendingAiAction p;
  p.reason = std::move(request.reason);
  p.session = std::move(request.session_label);
  p.source = cat("AI（", form_name(body, request.form), ".", request.client, "）");
  p.script_tool = request.script_tool;
  p.device = std::move(request.device);
  p.action = std::move(request.action);
  p.tool = std::move(request.tool);
  p.function = std::move(request.function);
  p.impact = std::move(request.impact);
  p.risk = std::move(request.risk);
  p.args = std::move(request.args);
  p.tool_wait_seconds = request.tool_wait_seconds;
  p.form = request.form;
  // With a chat the proposal becomes a card there; without one confirm_ai_action_dialog opens a
  // dialog.
  if (request.chat) p.chat = std::make_pair(request.form, *request.chat);
  // The waiting worker gets its answer through this callback, which finish_ai_action calls once
  // with the final text.
  p.to_worker = [reply = std::move(reply)](std::string text) { return reply.send(std::move(text)); };
  confirm_ai_action_dialog(body, nullptr, std::move(p), request.confirm_wait_seconds);
}

}  // namespace vesk_runtime
