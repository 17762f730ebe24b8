// The assistant on the form: proposals the operator allows or refuses (as a dialog or as a chat
// card, within a bounded wait, each outcome audited), the Studio's AI write requests, the AIChat
// panel's runtime, the stream feedback of a turn, and the script methods of the AI controls,
// the VeskSkill control, the form and the AIModel control, with the local key store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vesk-llm/stream.h"
#include "vesk-pal/result.h"
#include "vesk-runtime/ai_tools.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/desktop_body.h"

namespace platform_window {
class EventLoop;
}

namespace vesk_runtime {

// ---- proposals ---------------------------------------------------------------------------------

// The confirmation dialog of a proposal or an AI write: buttons "yes" (允许执行) and "no" (拒绝),
// "no" the default.
Json ai_confirm_dialog_description(std::string_view title, std::string text);
// The operator's time to decide, in seconds: 5 to 90.
uint32_t ai_confirm_wait(uint64_t seconds);

struct AiActionDescription {
  std::string title, object, impact, risk;
};
// "key=value，…" of a JSON object's entries (strings bare, other values compact); else "".
std::string summarize_tool_args(const Json& args);
AiActionDescription describe_ai_action(DesktopBody& body, const PendingAiAction& proposal);
// The reason the proposal cannot run ("没有设备对象 …", a failing rule, "工具 … 已经不存在"), or
// none. Takes the equipment lock for a device action.
std::optional<std::string> validate_ai_action(DesktopBody& body, const PendingAiAction& proposal);

// Takes the next wait ticket as the proposal's seq, validates it and shows it (a dialog when it
// has no chat, else a card), or ends it at once. `loop` may be null.
void confirm_ai_action_dialog(DesktopBody& body, platform_window::EventLoop* loop, PendingAiAction proposal,
                              uint64_t wait_seconds);
// The operator's decision on a proposal already taken out of its place.
void resolve_ai_action(DesktopBody& body, PendingAiAction proposal, bool allowed);
// The wait of proposal `seq` has passed; nothing when it already ended.
void ai_action_timeout(DesktopBody& body, uint64_t seq);
// Ends every waiting proposal of the conversation of (form, client).
void withdraw_ai_actions(DesktopBody& body, size_t form, std::string_view client);
// The one exit of a proposal: its card, then its waiter (the ask worker or the Studio).
void finish_ai_action(DesktopBody& body, const PendingAiAction& proposal, bool ok, const std::string& result,
                      const std::optional<AuditRecord>& record);
// The Studio's "ai_action" message.
void body_request_ai_action(DesktopBody& body, platform_window::EventLoop* loop, const Json& message);
// What the ask worker's confirmation posts: the request turned into a proposal and shown.
void ai_confirmation_handler(DesktopBody& body, ConfirmationRequest request, ToolReplySender reply);

// ---- AI write requests -------------------------------------------------------------------------

// The Studio's "ai_write" message: checked, then confirmed by the operator in a dialog.
void body_request_ai_write(DesktopBody& body, platform_window::EventLoop* loop, const Json& message);
// A dialog form's answer (body_resolve_ai_write, body_dialogs.h) serves its pending AI write,
// else its pending proposal, else an ordinary script dialog.
void ai_write_timeout(DesktopBody& body, const Json& seq);

// ---- the AIChat panel and stream feedback -------------------------------------------------------

vesk_pal::Status aichat_send(DesktopBody& body, size_t form, std::string_view chat, std::string_view text);
std::optional<std::string> aichat_client(DesktopBody& body, size_t form, std::string_view chat);
void aichat_push_card(DesktopBody& body, size_t form, std::string_view chat, Json card);
// An event of an AIChat's own ("chat_send", "on_submit", "chat_stop", "chat_card:…", "on_change"):
// true when the runtime took it; false when it goes to the scripts.
bool aichat_handle_event(DesktopBody& body, size_t form, std::string_view chat, std::string_view event);

// The ask worker's callback for streamed text: posts each piece to the form; true when the post
// failed (the loop is gone).
struct StreamDeltaCallback {
  std::string client;
  std::optional<std::string> chat;
  BodyEventProxy proxy;
  size_t form = 0;
  bool operator()(std::string_view piece) const;
};
void stream_delta_feedback(DesktopBody& body, size_t form, std::string_view client,
                           const std::optional<std::string>& chat, std::string_view delta);

// ---- script methods ----------------------------------------------------------------------------

struct MethodCall {
  size_t form = 0;
  std::string object, method;
  Json args = Json::array();
  Json id;
  bool ai_call = false;
};

// The VeskSkill control's methods; none when the object is not a VeskSkill.
std::optional<Json> veskskill_method(DesktopBody& body, const MethodCall& call);
// The AIClient, AIChat, AIModel and form methods; none when the call is not one of them.
std::optional<Json> ai_control_method(DesktopBody& body, platform_window::EventLoop* loop, const MethodCall& call);

// The folder of a project's keys: app data, "Tolva", "ai_keys", then the first 16 hex digits
// of the SHA-256 of the run data id (when set) or of the project's canonical folder.
std::filesystem::path ai_key_folder(const DesktopBody& body);
// One or more ASCII letters, digits, "-" or "_".
bool ai_key_name_valid(std::string_view name);
vesk_pal::Result<std::string> ai_load_key(const DesktopBody& body, std::string_view name);
vesk_pal::Status ai_save_key(const DesktopBody& body, std::string_view name, std::string_view key);

}  // namespace vesk_runtime
