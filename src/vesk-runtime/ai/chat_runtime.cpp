// The AIChat panel on the main thread: sending, finding its client, adding cards, its own
// events (send, stop, a card's answer), and the streamed text of a turn arriving on the form.
#include <cfloat>

#include "vesk-pal/text.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/ai_form.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

using vesk_pal::cat;

// Null for a closed form, an unknown name, an empty path or a control of another type. The pointer
// leads into the form's state, so look it up again after anything that may rebuild controls.
vesk_ui::ControlNode* control_of_type(DesktopBody& body, size_t form, std::string_view name, std::string_view type) {
  if (form >= body.forms.size() || !body.forms[form].state) return nullptr;
  vesk_ui::FormState& state = *body.forms[form].state;
  auto path = vesk_ui::find_control_path(state, name);
  if (!path || path->empty()) return nullptr;
  vesk_ui::ControlNode& node = vesk_ui::control_at_path_mut(state, *path);
  return node.type_name == type ? &node : nullptr;
}

// The chat's message list, made an array when it is not one; the list then shows its end.
Json& chat_messages(vesk_ui::ControlNode& chat) {
  // Indexing creates the key as null when it is absent, and the next line turns that, like any
  // other non-array, into an empty list.
  Json& messages = chat.props["messages"];
  if (!messages.is_array()) messages = Json::array();
  chat.scroll = FLT_MAX;
  return messages;
}

std::string role_of(const Json& card) {
  if (!card.is_object()) return {};
  auto it = card.find("role");
  return it != card.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A card whose text is present but not a string is not a placeholder, so it is never erased as
// one.
bool empty_placeholder(const Json& card) {
  if (role_of(card) != "assistant") return false;
  auto it = card.find("text");
  return it == card.end() || (it->is_string() && it->get_ref<const std::string&>().empty());
}

Json text_card(std::string_view role, std::string_view text) {
  Json card = Json::object();
  card["role"] = std::string(role);
  card["text"] = std::string(text);
  return card;
}

// Missing, null and closed-form cases all give "". Other values become trimmed text: " ai1 " gives
// "ai1", and the number 12 gives "12".
std::string setting(DesktopBody& body, size_t form, std::string_view control, std::string_view prop) {
  if (form >= body.forms.size() || !body.forms[form].state) return {};
  std::optional<Json> v = vesk_ui::form_get_object_prop(*body.forms[form].state, *body.catalogue, control, prop);
  if (!v || v->is_null()) return {};
  const std::string text = v->is_string() ? v->get<std::string>() : v->dump();
  return std::string(vesk_pal::trim_unicode(text));
}

// The input box emptied with its caret and selection at the start, and "on_send" raised.
void sent(DesktopBody& body, size_t form, vesk_ui::ControlNode& chat, const std::string& text) {
  chat.props["text"] = "";
  // Reset together with the text, since an old caret or selection offset would lie beyond the
  // emptied box.
  chat.caret = chat.anchor = 0;
  chat.preedit.reset();
  raise_state_event(body, form, chat.name, "on_send", "last_message", text);
}

}  // namespace

// A blank client setting picks the first AIClient in the form's control order; a set one must
// match a name exactly, with no fallback to another client.
std::optional<std::string> aichat_client(DesktopBody& body, size_t form, std::string_view chat) {
  if (form >= body.forms.size() || !body.forms[form].state) return std::nullopt;
  const std::string wanted = setting(body, form, chat, "client");
  for (const auto& [name, type] : vesk_ui::form_list_controls(*body.forms[form].state)) {
    if (type != "AIClient") continue;
    if (wanted.empty() || name == wanted) return name;
  }
  return std::nullopt;
}

void aichat_push_card(DesktopBody& body, size_t form, std::string_view chat, Json card) {
  if (vesk_ui::ControlNode* node = control_of_type(body, form, chat, "AIChat")) {
    Json& messages = chat_messages(*node);
    const std::string role = role_of(card);
    // A note or card takes the place of a waiting empty answer. From [user, empty assistant], a
    // note gives [user, note, empty assistant], so streamed text continues below it. A card gives
    // [user, card], and the next delta starts a new assistant card.
    if ((role == "note" || role == "card") && !messages.empty() && empty_placeholder(messages.back())) {
      messages.erase(messages.size() - 1);
      messages.push_back(std::move(card));
      if (role == "note") messages.push_back(text_card("assistant", ""));
    } else {
      messages.push_back(std::move(card));
    }
  }
  body_request_form_redraw(body, form);
}

// Blank text counts as success and does nothing. Otherwise the text ends in a manual on_send, an
// error card, or a started turn.
vesk_pal::Status aichat_send(DesktopBody& body, size_t form, std::string_view chat_name, std::string_view raw) {
  const std::string text(vesk_pal::trim_unicode(raw));
  if (text.empty()) return {};
  vesk_ui::ControlNode* chat = control_of_type(body, form, chat_name, "AIChat");
  if (!chat) return vesk_pal::fail(cat("没有 AIChat ", chat_name));
  const std::string name = chat->name;
  const Json* manual = vesk_ui::prop_own(*chat, "manual");
  // Only a JSON true counts, not the string "true". In manual mode on_send is raised but no card
  // is added and no client is asked; the script does the rest.
  if (manual && manual->is_boolean() && manual->get<bool>()) {
    sent(body, form, *chat, text);
    body_request_form_redraw(body, form);
    return {};
  }
  const std::optional<std::string> client = aichat_client(body, form, name);
  if (!client) {
    const std::string wanted = setting(body, form, name, "client");
    const std::string error =
        wanted.empty() ? std::string("没有 AIClient：在窗体上放一个 AIClient，把 client 写成它的名字")
                       : cat("窗体上没有叫 ", wanted, " 的 AIClient：client 要写成窗体上一个 AIClient 的名字");
    aichat_push_card(body, form, name, text_card("error", error));
    return vesk_pal::fail(error);
  }
  AiBodyState& ai = ai_state(body);
  // One turn at a time per client on a form, whichever panel asked. The refusal comes before
  // sent(), so the typed text stays in the input box.
  if (auto it = ai.sessions.find({form, *client}); it != ai.sessions.end() && it->second.busy) {
    const std::string error = cat(*client, " 正在回答别的问题，等它答完再发");
    aichat_push_card(body, form, name, text_card("error", error));
    return vesk_pal::fail(error);
  }
  // The user card and then the empty assistant card must exist before the ask starts: deltas are
  // appended to a trailing assistant card.
  aichat_push_card(body, form, name, text_card("user", text));
  aichat_push_card(body, form, name, text_card("assistant", ""));
  // Looked up again because pushing cards changed the control's properties and requested a redraw
  // in between.
  chat = control_of_type(body, form, name, "AIChat");
  chat->props["busy"] = true;
  sent(body, form, *chat, text);
  auto ticket = aiclient_ask(body, form, *client, text, name);
  if (!ticket) {
    // Removes the empty assistant card, shows the error and clears busy. The user card stays, and
    // the input box is already empty.
    update_chat_after_ask(body, form, name, ticket.error());
    return vesk_pal::fail(ticket.error());
  }
  return {};
}

// Returns true when the event belongs to the panel, even if there was nothing to do; false leaves
// it to the caller.
bool aichat_handle_event(DesktopBody& body, size_t form, std::string_view chat, std::string_view event) {
  if (event == "chat_send" || event == "on_submit") {
    (void)aichat_send(body, form, chat, setting(body, form, chat, "text"));
    return true;
  }
  if (event == "chat_stop") {
    const std::optional<std::string> client = aichat_client(body, form, chat);
    if (!client) return true;
    AiBodyState& ai = ai_state(body);
    // Only raises the flag, which the worker polls. The session stays busy until the turn's
    // outcome arrives, so a new question sent right after a stop can still be refused.
    if (auto it = ai.sessions.find({form, *client}); it != ai.sessions.end()) it->second.cancel->store(true);
    withdraw_ai_actions(body, form, *client);
    return true;
  }
  if (event.starts_with("chat_card:")) {
    // Skips the ten characters of the prefix. "chat_card:42:yes" gives number "42" and answer
    // "yes"; "chat_card:42" gives an empty answer, which counts as no.
    std::string_view rest = event.substr(10);
    const size_t colon = rest.find(':');
    const std::string_view number = rest.substr(0, colon);
    const std::string_view answer = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    std::optional<uint64_t> seq;
    // Digits only and at most 19 of them: the largest such number, 9999999999999999999, still fits
    // 64 unsigned bits, so stoull cannot throw here.
    if (!number.empty() && number.size() <= 19 && number.find_first_not_of("0123456789") == std::string_view::npos)
      seq = std::stoull(std::string(number));
    if (!seq) return true;
    auto& table = ai_state(body).pending_actions;
    auto it = table.find(*seq);
    // The request was already answered or withdrawn, so a second click on the same card is
    // swallowed.
    if (it == table.end()) return true;
    // Moved out and erased before it is resolved, so nothing run by the resolution can find and
    // answer it again.
    PendingAiAction p = std::move(it->second);
    table.erase(it);
    resolve_ai_action(body, std::move(p), answer == "yes");
    return true;
  }
  // Reported as handled without any action; other event names are not the panel's.
  return event == "on_change";
}

// Called from the worker thread in the middle of a turn. The piece is copied into a string because
// the view need not outlive this call, while the callback runs later on the main thread.
bool StreamDeltaCallback::operator()(std::string_view piece) const {
  return body_event_proxy_send(proxy, body_event::RunOnBody{[client = client, chat = chat, form = form,
                                                             delta = std::string(piece)](DesktopBody& body) {
                                 stream_delta_feedback(body, form, client, chat, delta);
                               }});
}

void stream_delta_feedback(DesktopBody& body, size_t form, std::string_view client,
                           const std::optional<std::string>& chat, std::string_view delta) {
  if (chat) {
    if (vesk_ui::ControlNode* node = control_of_type(body, form, *chat, "AIChat")) {
      Json& messages = chat_messages(*node);
      // "He" followed by "llo" leaves one card reading "Hello". If the last card has another role,
      // or the list is empty, the piece opens a new assistant card.
      if (!messages.empty() && role_of(messages.back()) == "assistant") {
        Json& last = messages.back();
        auto text = last.find("text");
        // Text that is missing or not a string counts as empty, so the piece becomes the whole
        // text.
        std::string joined = text != last.end() && text->is_string() ? text->get<std::string>() : std::string();
        joined += delta;
        last["text"] = std::move(joined);
      } else {
        messages.push_back(text_card("assistant", delta));
      }
    }
    body_request_form_redraw(body, form);
  }
  // Raised with or without a panel. last_delta holds just this piece, not the text joined so far.
  raise_state_event(body, form, client, "on_delta", "last_delta", std::string(delta));
}

}  // namespace vesk_runtime
