// The ask worker: one turn on a thread of its own, its outcome posted to the main thread, and
// what the main thread does with it.
#include <pthread.h>

#include <cfloat>
#include <system_error>
#include <thread>

#include "platform-http/http.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/object_model.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

using vesk_pal::cat;

// The index is checked before the slot is read. An index kept from an earlier turn may name a form
// that has since lost its state.
bool form_open(const DesktopBody& body, size_t form) { return form < body.forms.size() && body.forms[form].state; }

// An absent count becomes null rather than 0, so a script can tell "not reported" from "none
// used".
Json optional_number(const std::optional<uint64_t>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

// Runs the whole turn on the calling thread and touches the body only through the posted callback.
void ai_ask_worker(AskJob job) {
  // Without a flag the turn can never be cancelled. The flag is shared, so a store on another
  // thread is seen at the next poll.
  const vesk_llm::CancelCheck cancel = [flag = job.cancel] { return flag && flag->load(); };
  // Shared so that the posted callback copies only a pointer. The callback moves the contents out,
  // so it must run only once.
  auto outcome = std::make_shared<AskOutcome>();
  {
    // Held for the entire turn, including the delta and tool callbacks. Those must not lock this
    // session again, and a main-thread caller that did so would block until the turn ends.
    std::lock_guard lock(job.session->mutex);
    vesk_pal::Result<std::string> r =
        vesk_llm::chat_run(job.session->session, Json(job.question), job.on_delta, job.execute_tool, cancel);
    outcome->ok = r.has_value();
    outcome->text = r ? std::move(r).value() : std::move(r).error();
  }
  {
    // History and counts are copied under one lock so they belong together. A failed turn hands
    // over its history as well.
    std::lock_guard lock(job.session->mutex);
    const vesk_llm::ChatSession& s = job.session->session;
    outcome->history = s.history;
    outcome->prompt_tokens = s.prompt_tokens;
    outcome->completion_tokens = s.completion_tokens;
    outcome->turn_tokens = s.turn_tokens;
  }
  outcome->client = job.client;
  outcome->chat = job.chat;
  outcome->form = job.form;
  outcome->ask_id = job.ask_id;
  // Nothing of this thread may be left once the outcome is handed on: the body (and the
  // process) may end before the thread does.
  platform_http::http_thread_done();
  // A closed loop drops the outcome: the body is gone and nobody waits for it.
  body_event_proxy_send(job.proxy, body_event::RunOnBody{[outcome](DesktopBody& body) {
                          apply_ask_outcome(body, std::move(*outcome));
                        }});
}

// Returns false only when no thread could be created; no outcome will be posted then, so the
// caller has to report the failure itself.
bool ai_ask_worker_start(AskJob job) {
  try {
    std::thread([job = std::move(job)]() mutable {
      pthread_setname_np(pthread_self(), "ai-ask");
      ai_ask_worker(std::move(job));
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// The property is set before the message is sent, so the form already holds the value the script
// is told about. For "last_reply" and "hi" the message carries state {"last_reply":"hi"}. A closed
// form gets neither.
void raise_state_event(DesktopBody& body, size_t form, std::string_view object, std::string_view event,
                       std::string_view property, const Json& value) {
  if (!form_open(body, form)) return;
  vesk_ui::FormState& state = *body.forms[form].state;
  vesk_ui::form_set_object_prop(state, *body.catalogue, object, property, value);
  Json message = body_ui_event(state.name, object, event);
  Json changed = Json::object();
  changed[std::string(property)] = value;
  message["state"] = std::move(changed);
  body_send_script_message(body, message);
}

// Ends a turn in the panel; an absent error means success. aichat_send also calls it when the ask
// could not start.
void update_chat_after_ask(DesktopBody& body, size_t form, std::string_view chat,
                           const std::optional<std::string>& error) {
  if (!form_open(body, form)) return;
  vesk_ui::FormState& state = *body.forms[form].state;
  const vesk_ui::Catalog& catalog = *body.catalogue;
  std::optional<vesk_ui::ControlPath> path = vesk_ui::find_control_path(state, chat);
  if (path && !path->empty() && vesk_ui::control_at_path(state, *path).type_name == "AIChat") {
    vesk_ui::ControlNode& node = vesk_ui::control_at_path_mut(state, *path);
    const Json* own = vesk_ui::prop_own(node, "messages");
    Json cards = own && own->is_array() ? *own : Json::array();
    if (!cards.empty()) {
      const Json& last = cards.back();
      const auto role = last.find("role");
      const auto text = last.find("text");
      // Only an assistant card with missing or empty text is dropped. If "Hel" had already
      // streamed in before a failure, that card stays and the error card follows it.
      const bool placeholder = role != last.end() && *role == "assistant" &&
                               (text == last.end() || (text->is_string() && text->get_ref<const std::string&>().empty()));
      if (placeholder) cards.erase(cards.size() - 1);
    }
    if (error) {
      Json card = Json::object();
      // Compared by exact text: this one error means the user stopped the turn and shows as a
      // note. Any other wording shows as an error card.
      card["role"] = *error == "已取消" ? "note" : "error";
      card["text"] = *error == "已取消" ? std::string("已停止") : *error;
      cards.push_back(std::move(card));
    }
    vesk_ui::form_set_object_prop(state, catalog, chat, "messages", std::move(cards));
    vesk_ui::control_at_path_mut(state, *path).scroll = FLT_MAX;  // the list shows its end
  }
  // Outside the branch above, so busy is cleared even when the AIChat was not found.
  vesk_ui::form_set_object_prop(state, catalog, chat, "busy", false);
  body_request_form_redraw(body, form);
}

// Runs on the main thread. State is settled first and events are raised afterwards, so a script
// reacting to on_reply meets an idle client.
void apply_ask_outcome(DesktopBody& body, AskOutcome outcome) {
  AiBodyState& ai = ai_state(body);
  // The session may have been removed during the turn; the form and the script are still told.
  // This busy flag is the one aichat_send checks before a new question.
  if (auto it = ai.sessions.find({outcome.form, outcome.client}); it != ai.sessions.end()) {
    it->second.busy = false;
    it->second.history = outcome.history;
  }
  if (form_open(body, outcome.form)) {
    vesk_ui::FormState& state = *body.forms[outcome.form].state;
    vesk_ui::form_set_object_prop(state, *body.catalogue, outcome.client, "busy", false);
    vesk_ui::form_set_object_prop(state, *body.catalogue, outcome.client, "prompt_tokens",
                                  optional_number(outcome.prompt_tokens));
    vesk_ui::form_set_object_prop(state, *body.catalogue, outcome.client, "turn_tokens",
                                  optional_number(outcome.turn_tokens));
  }
  if (outcome.chat)
    update_chat_after_ask(body, outcome.form, *outcome.chat,
                          outcome.ok ? std::nullopt : std::optional<std::string>(outcome.text));
  raise_state_event(body, outcome.form, outcome.client, outcome.ok ? "on_reply" : "on_error",
                    outcome.ok ? "last_reply" : "last_error", outcome.text);
  // A question from a panel has no script waiting on its ask id, so the result below is for script
  // asks only.
  if (outcome.chat) return;
  Json result = Json::object();
  result[outcome.ok ? "reply" : "error"] = outcome.text;
  // An installed hook takes the result in place of the message; otherwise the script receives it
  // as a closed modal whose token is the ask id.
  if (ai.script_reply) {
    ai.script_reply(body, outcome.ask_id, result);
    return;
  }
  Json closed = Json::object();
  closed["kind"] = "event";
  closed["type"] = "modal_closed";
  closed["token"] = outcome.ask_id;
  closed["result"] = std::move(result);
  body_send_script_message(body, closed);
}

}  // namespace vesk_runtime
