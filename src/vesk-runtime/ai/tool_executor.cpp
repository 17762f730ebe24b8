// The executor of an ask: each tool call announced on the form, then answered on the ask worker
// from the equipment model, through a job on the main thread that it waits for with a deadline,
// through the operator's confirmation, or through a script tool queued on the main thread.
#include <algorithm>

#include "vesk-core/equipment/model.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/ai_tools.h"
#include "vesk-runtime/ai_form.h"
#include "vesk-runtime/vision_station.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/object_model.h"
#include "vesk-ui/form.h"
#include "vesk-ui/scene3d_v2.h"

namespace vesk_runtime {
namespace {

using namespace std::chrono_literals;
using vesk_pal::cat;
using Clock = std::chrono::steady_clock;

std::string compact(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Yields the trimmed string under key, so " pump1 " becomes "pump1". A missing key, a value that
// is not a string and arguments that are not an object all give an empty string, which callers
// then treat as a name that matches nothing.
std::string argument_text(const Json& args, std::string_view key) {
  if (!args.is_object()) return {};
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return {};
  return std::string(vesk_pal::trim_unicode(it->get_ref<const std::string&>()));
}

// Decides which function runs a posted tool and which text stands in when no answer comes.
enum class Group { Scene, Vision, Game, Data, Other };

// Every group except Other is answered through a job on the main thread. Other covers the tools
// that run() handles itself (describe_device, read_point, suggest_action), script tools and
// unknown names. A new main-thread tool must be listed here, or run() ends by reporting it as no
// longer existing.
Group group_of(std::string_view name) {
  if (name == "scene_devices" || name == "scene_highlight") return Group::Scene;
  if (name == "vision_inspect" || name == "vision_trigger") return Group::Vision;
  if (name == "game_inspect" || name == "game_action" || name == "game_playtest") return Group::Game;
  static constexpr std::string_view kData[] = {"db_schema",     "db_query",      "trend_analyze",
                                               "robot_inspect", "robot_move",    "vorara_inspect",
                                               "comm_diagnose", "remote_inspect", "ui_inspect"};
  if (std::find(std::begin(kData), std::end(kData), name) != std::end(kData)) return Group::Data;
  return Group::Other;
}

// Used when the wait for a job ends without text: the loop was gone, the deadline passed, or the
// job was dropped unanswered.
const char* silence_text(Group g) {
  switch (g) {
    case Group::Scene: return "三维视图没有回答";
    case Group::Vision: return "视觉工位没有回答";
    case Group::Game: return "游戏视口没有回答";
    default: return "模块没有回答";
  }
}

// The vision station's tools belong to the station's own code; a form without it has no station
// that could answer.
void run_vision_tool(DesktopBody& body, ToolJob job) {
  // The handler is normally set, as ai_tool_state installs it when it first creates the state.
  AiToolState& tools = ai_tool_state(body);
  if (tools.vision) {
    job.reply.send(tools.vision(body, job.form, job.tool, job.args));
    return;
  }
  job.reply.send("当前窗体上没有 VisionStation 视觉工位");
}

// Runs on the main thread and hands the job, with its reply sender, to one runner. The default
// branch serves Data; Other does not arrive here because run() filters it out before posting.
void run_tool_job(DesktopBody& body, ToolJob job) {
  switch (group_of(job.tool)) {
    case Group::Scene: run_scene_tool(body, std::move(job)); return;
    case Group::Vision: run_vision_tool(body, std::move(job)); return;
    case Group::Game: run_game_tool(body, std::move(job)); return;
    default: run_data_tool(body, std::move(job)); return;
  }
}

// Takes "reason" out of a suggest-level tool's arguments the way the proposal shows them: the
// last member moves into the place "reason" had, the others keep their order.
std::string take_reason(Json& args) {
  // Stays empty when "reason" is missing or is not a string; in the second case the member is
  // still removed from args.
  std::string reason;
  auto it = args.find("reason");
  if (it == args.end()) return reason;
  if (it->is_string()) reason = it->get<std::string>();
  const size_t at = static_cast<size_t>(std::distance(args.begin(), it));
  Json out = Json::object();
  std::vector<std::pair<std::string, Json>> members;
  for (auto m = args.begin(); m != args.end(); ++m) members.emplace_back(m.key(), m.value());
  // For the members a, reason, b, c the index is 1: c is moved into slot 1 and the last slot is
  // dropped, leaving a, c, b. If reason is itself the last member, the move is skipped, as it
  // would assign the element to itself, and pop_back alone removes it.
  if (at + 1 != members.size()) members[at] = std::move(members.back());
  members.pop_back();
  for (auto& [k, v] : members) out[k] = std::move(v);
  args = std::move(out);
  return reason;
}

}  // namespace

// ---- channels ----------------------------------------------------------------------------------

detail::ToolReplySenders::~ToolReplySenders() {
  // Copies of a sender share this object, so the destructor runs when the last copy goes. That
  // wakes a waiting receiver at once, without leaving it to sit out its deadline when a job is
  // dropped unanswered.
  if (!slot) return;
  {
    // The flag is set under the mutex so that a receiver which has just tested its condition and
    // is about to sleep cannot miss the change.
    std::lock_guard lock(slot->mutex);
    slot->senders_gone = true;
  }
  slot->ready.notify_all();
}

// Makes a one-shot channel. The sender reaches the slot only through the shared ToolReplySenders,
// while the receiver holds the slot directly; the receiver's own reference therefore never keeps
// the sending side looking alive.
std::pair<ToolReplySender, ToolReplyReceiver> tool_reply_channel() {
  auto slot = std::make_shared<detail::ToolReplySlot>();
  ToolReplySender tx;
  tx.senders_ = std::make_shared<detail::ToolReplySenders>();
  tx.senders_->slot = slot;
  ToolReplyReceiver rx;
  rx.slot_ = std::move(slot);
  return {std::move(tx), std::move(rx)};
}

// The first text wins. Returns false for an empty sender, after an earlier reply, or once the
// receiver has stopped waiting, so a late answer is dropped harmlessly and callers may ignore the
// result.
bool ToolReplySender::send(std::string text) const {
  if (!senders_) return false;
  detail::ToolReplySlot& slot = *senders_->slot;
  {
    std::lock_guard lock(slot.mutex);
    if (slot.receiver_gone || slot.text) return false;
    slot.text = std::move(text);
  }
  slot.ready.notify_all();
  return true;
}

// Marks the slot so that a send after this point reports false instead of storing text nobody will
// read.
ToolReplyReceiver::~ToolReplyReceiver() {
  if (!slot_) return;
  std::lock_guard lock(slot_->mutex);
  slot_->receiver_gone = true;
}

// Blocks until a text arrives, all senders are gone or the deadline passes; the last two give
// nullopt. It is meant for one call per channel, since it closes the receiving side before
// returning.
std::optional<std::string> ToolReplyReceiver::wait_until(Clock::time_point deadline) {
  if (!slot_) return std::nullopt;
  std::unique_lock lock(slot_->mutex);
  // The condition is tested before sleeping, so a reply sent before the wait began is found at
  // once, and spurious wake-ups are ignored. A text sent just before the last sender went away is
  // still returned.
  slot_->ready.wait_until(lock, deadline, [&] { return slot_->text || slot_->senders_gone; });
  std::optional<std::string> out = std::move(slot_->text);
  // Moving from an optional leaves it engaged, so it has to be reset explicitly.
  slot_->text.reset();
  slot_->receiver_gone = true;
  return out;
}

// ---- activity ----------------------------------------------------------------------------------

std::optional<std::string> tool_activity_text(std::string_view name, const Json& args,
                                              const std::vector<ScriptAiTool>& script_tools) {
  // Built-in names are compared before the script tools, the same precedence that run() gives
  // them.
  if (name == "describe_device") return cat("读了设备 ", argument_text(args, "device"));
  if (name == "read_point") return cat("读了点位 ", argument_text(args, "object"), ".", argument_text(args, "point"));
  if (name == "scene_devices") return "查了三维视图里的设备";
  if (name == "scene_highlight") {
    // Joins the string entries only: ["pump1","pump2"] gives "pump1、pump2". An empty list, which
    // cancels the highlight, leaves the part after the fixed text blank.
    std::string names;
    if (args.is_object())
      if (auto d = args.find("devices"); d != args.end() && d->is_array())
        for (const Json& e : *d)
          if (e.is_string()) names += (names.empty() ? "" : "、") + e.get<std::string>();
    return cat("在三维视图里指出了 ", names);
  }
  // Texts that need nothing from the arguments; the tools whose text quotes an argument are
  // handled separately.
  static const std::pair<std::string_view, std::string_view> kFixed[] = {
      {"vision_inspect", "读取了视觉工位状态与检测结果"},
      {"vision_trigger", "触发了视觉工位检测"},
      {"game_inspect", "读取了游戏世界状态"},
      {"game_playtest", "运行了无头确定性 AI 试玩"},
      {"db_schema", "查看了数据库表结构"},
      {"db_query", "执行了只读 SQL 查询"},
      {"trend_analyze", "分析了历史趋势曲线"},
      {"robot_inspect", "读取了六轴机械臂状态"},
      {"vorara_inspect", "读取了 VoraRa 嵌入式控制器状态"},
      {"comm_diagnose", "诊断了工业通讯链路状态"},
      {"remote_inspect", "读取了远程/运行环境诊断日志"},
      {"ui_inspect", "读取了当前窗体界面与表格数据"},
  };
  for (const auto& [tool, text] : kFixed)
    if (name == tool) return std::string(text);
  if (name == "game_action") return cat("执行了游戏 AI 指令 ", argument_text(args, "action"));
  if (name == "robot_move") return cat("控制机械臂执行 ", argument_text(args, "method"));
  for (const ScriptAiTool& t : script_tools)
    if (t.tool == name) return t.suggest ? std::nullopt : std::optional<std::string>(cat("调用了 ", name));
  return std::nullopt;
}

void tool_activity_feedback(DesktopBody& body, size_t form, std::string_view client, std::string_view activity,
                            const std::optional<std::string>& chat, const std::optional<std::string>& note) {
  // The card needs both a chat to go to and a text to show; the event below is raised in either
  // case.
  if (chat && note) {
    Json card = Json::object();
    card["role"] = "note";
    card["text"] = *note;
    aichat_push_card(body, form, *chat, std::move(card));
  }
  raise_state_event(body, form, client, "on_tool", "last_tool", Json(std::string(activity)));
}

// ---- the executor ------------------------------------------------------------------------------

ToolWaits tool_waits(Clock::duration t) {
  // Every wait grows with the request timeout t. For t = 30s the values are 35s, 60s, 100s, 150s
  // and 30s. They are assigned by position, so their order must follow the declaration of
  // ToolWaits.
  return ToolWaits{t + 5s, 2 * t, 3 * t + 10s, t + 120s, t};
}

// The proxy is cloned so that the executor has its own handle for posting to the main loop.
RuntimeToolExecutor::RuntimeToolExecutor(const AskJob& job)
    : waits(tool_waits(job.request_timeout)),
      script_tools_(job.script_tools),
      permission_(job.permission),
      client_(job.client),
      session_label_(job.session_label),
      chat_(job.chat),
      form_(job.form),
      confirm_wait_seconds_(job.confirm_wait_seconds),
      equipment_(job.equipment),
      proxy_(job.proxy.clone()) {}

// Unpacks a call of the form {"function":{"name":...,"arguments":"..."}}, where arguments is JSON
// text inside a string. A missing or wrongly typed part stays empty, and run() copes with empty
// input.
vesk_llm::ToolOutcome RuntimeToolExecutor::operator()(const vesk_llm::ToolCall& call) const {
  // The contains test must precede the lookup, because operator[] on a const object requires the
  // key to exist.
  const Json& function = call.is_object() && call.contains("function") ? call["function"] : Json();
  std::string name, arguments;
  if (function.is_object()) {
    if (auto n = function.find("name"); n != function.end() && n->is_string()) name = n->get<std::string>();
    if (auto a = function.find("arguments"); a != function.end() && a->is_string()) arguments = a->get<std::string>();
  }
  return run(name, arguments);
}

// Called on the ask worker, which blocks here while the main thread does the work; called on the
// main thread it would wait for a job that cannot start.
std::optional<std::string> RuntimeToolExecutor::post_tool_job(std::string tool, Json args) const {
  auto [tx, rx] = tool_reply_channel();
  const Clock::time_point now = Clock::now();
  // The sender is moved into the job, and from there into the closure, so no copy remains in this
  // function. Otherwise the receiver could not notice that the job had been destroyed. Both
  // deadlines count from the same now, so time spent in the queue is included.
  ToolJob job{std::move(tx), std::move(tool), std::move(args), form_, now + waits.tool_job, now + waits.request};
  // The send reports true when the loop is gone.
  if (body_event_proxy_send(proxy_, body_event::RunOnBody{[job = std::move(job)](DesktopBody& body) mutable {
        run_tool_job(body, std::move(job));
      }}))
    return std::nullopt;
  return rx.wait_until(now + waits.tool_job);
}

// Sends the request to the main thread and blocks the worker until the operator's result arrives
// or the confirmation wait runs out.
std::string RuntimeToolExecutor::confirm(ConfirmationRequest request) const {
  auto [tx, rx] = tool_reply_channel();
  const Clock::time_point deadline = Clock::now() + waits.confirmation;
  const bool posted = !body_event_proxy_send(
      proxy_, body_event::RunOnBody{[request = std::move(request), tx = std::move(tx)](DesktopBody& body) mutable {
        AiToolState& tools = ai_tool_state(body);
        // A handler set in the tool state takes precedence; ai_tool_state does not install one, so
        // the default is ai_confirmation_handler.
        if (tools.confirm)
          tools.confirm(body, std::move(request), std::move(tx));
        else
          ai_confirmation_handler(body, std::move(request), std::move(tx));
      }});
  std::optional<std::string> text = posted ? rx.wait_until(deadline) : std::nullopt;
  // A loop that is gone, a passed deadline and a reply dropped without text all end in this one
  // message.
  return text ? std::move(*text) : std::string("没有得到确认的结果，没有执行");
}

// Takes the raw argument text rather than the parsed value, because it treats blank text and
// malformed JSON differently.
std::string RuntimeToolExecutor::script_tool(const ScriptAiTool& tool, const std::string& arguments) const {
  Json args = Json::parse(arguments, nullptr, false);
  // Blank text counts as a call without arguments and becomes {}. This must come before the object
  // test, which turns away malformed JSON and other values such as [1].
  if (vesk_pal::trim_unicode(arguments).empty()) args = Json::object();
  if (!args.is_object()) return cat("工具 ", tool.tool, " 的参数不是 JSON 对象");

  if (tool.suggest) {
    ConfirmationRequest request;
    request.script_tool = true;
    request.tool = tool.tool;
    request.function = tool.function;
    request.impact = tool.impact;
    request.risk = tool.risk;
    // Must run before args is moved into the request, since it also removes "reason" from the
    // arguments that the script function will get.
    request.reason = take_reason(args);
    request.args = std::move(args);
    request.client = client_;
    request.session_label = session_label_;
    request.chat = chat_;
    request.form = form_;
    request.confirm_wait_seconds = confirm_wait_seconds_;
    // duration_cast drops the fraction: a wait of 1500 ms becomes 1 second.
    request.tool_wait_seconds = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(waits.request).count());
    return confirm(std::move(request));
  }

  auto [tx, rx] = tool_reply_channel();
  const Clock::time_point now = Clock::now();
  AiToolCallRequest request;
  request.tool = tool.tool;
  request.function = tool.function;
  request.session = session_label_;
  request.args = std::move(args);
  request.wait = waits.request;
  // Limits how long the call may stay queued, separately from the wait for its result below; both
  // are measured from the same now.
  request.queue_deadline = now + waits.script_queue;
  request.form = form_;
  // The closure owns the sender, so destroying the request without a reply also ends the worker's
  // wait.
  request.reply = [tx = std::move(tx)](DesktopBody&, std::string_view text) { tx.send(std::string(text)); };
  const bool posted = !body_event_proxy_send(
      proxy_, body_event::RunOnBody{[request = std::move(request)](DesktopBody& body) mutable {
        enqueue_ai_tool_call(body, std::move(request));
      }});
  std::optional<std::string> text = posted ? rx.wait_until(now + waits.script_call) : std::nullopt;
  return text ? std::move(*text) : cat("工具 ", tool.tool, " 没有完成");
}

// Tries the built-in tools first and the script tools last, so a script tool that shares a
// built-in name is never reached. Refusals and failures come back as ordinary text for the model
// to read.
vesk_llm::ToolOutcome RuntimeToolExecutor::run(const std::string& name, const std::string& arguments) const {
  Json args = Json::parse(arguments, nullptr, false);
  // Unparsable arguments become null, so argument_text yields empty strings for them.
  if (args.is_discarded()) args = Json();
  const auto script = std::find_if(script_tools_.begin(), script_tools_.end(),
                                   [&](const ScriptAiTool& t) { return t.tool == name; });
  // Every call is announced to the form, the AIClient's on_tool included; a call without an
  // activity text (suggest_action, a suggest-level script tool) leaves "last_tool" empty and adds
  // no note to the chat.
  std::optional<std::string> activity = tool_activity_text(name, args, script_tools_);
  (void)body_event_proxy_send(proxy_, body_event::RunOnBody{[client = client_, form = form_, chat = chat_,
                                                             activity = std::move(activity)](DesktopBody& body) {
                                // Everything is captured by value because the closure runs later
                                // on the main thread. The event always gets a string, empty if
                                // there is no activity, while the note is passed only when there
                                // is a chat.
                                tool_activity_feedback(body, form, client, activity.value_or(std::string()), chat,
                                                       chat ? activity : std::nullopt);
                              }});
  // Start of the time returned beside the text for suggestions, which includes the wait for the
  // operator.
  const Clock::time_point start = Clock::now();
  const bool read_only = permission_ == "read";

  if (name == "describe_device") {
    const std::string device = argument_text(args, "device");
    if (equipment_) {
      // Answered directly on the worker; the mutex is what keeps the model from changing while it
      // is read. Without equipment, or with an unknown device, control falls to the same message
      // below.
      std::lock_guard lock(equipment_->mutex);
      if (auto d = vesk_core::equipment_describe(equipment_->model, device)) return {compact(*d)};
    }
    return {cat("没有设备对象 ", device)};
  }
  if (name == "read_point") {
    const std::string object = argument_text(args, "object");
    const std::string point = argument_text(args, "point");
    if (!equipment_) return {cat("没有对象 ", object)};
    std::lock_guard lock(equipment_->mutex);
    auto v = vesk_core::equipment_read_point(equipment_->model, object, point);
    // On failure the error text itself becomes the answer.
    return {v ? compact(*v) : v.error()};
  }
  // Has to stand before the group dispatch: robot_move belongs to Data and would otherwise be
  // posted whatever the permission. It also covers a model that calls the tool without having been
  // offered it.
  if (name == "robot_move" && read_only) return {"这个 AI 只有读的权限，不能控制机械臂（没有执行）"};
  if (const Group g = group_of(name); g != Group::Other) {
    std::optional<std::string> text = post_tool_job(name, args);
    return {text ? std::move(*text) : std::string(silence_text(g))};
  }
  // Only the trimmed names and the reason are passed on here; nothing is carried out in this
  // function.
  if (name == "suggest_action") {
    if (read_only) return {"这个 AI 只有读的权限，不能建议操作"};
    ConfirmationRequest request;
    request.device = argument_text(args, "device");
    request.action = argument_text(args, "action");
    request.reason = argument_text(args, "reason");
    request.client = client_;
    request.session_label = session_label_;
    request.chat = chat_;
    request.form = form_;
    request.confirm_wait_seconds = confirm_wait_seconds_;
    std::string text = confirm(std::move(request));
    return {std::move(text), Clock::now() - start};
  }
  if (script != script_tools_.end()) {
    std::string text = script_tool(*script, arguments);
    // Only suggest-level tools report the elapsed time, as suggest_action does; a direct script
    // call returns its text alone.
    if (script->suggest) return {std::move(text), Clock::now() - start};
    return {std::move(text)};
  }
  // Reached by a name that is neither built in nor in the list the ask started with, an empty name
  // included.
  return {cat("工具 ", name, " 已经不存在")};
}

// Copies of the returned function share one executor, which lives until the last copy is gone.
vesk_llm::ToolExecutor runtime_tool_executor(const AskJob& job) {
  auto executor = std::make_shared<RuntimeToolExecutor>(job);
  return [executor](const vesk_llm::ToolCall& call) { return (*executor)(call); };
}

// Creates the state on first use and fills in the default scene and vision handlers. Later calls
// return the same object, so a handler replaced afterwards is kept.
AiToolState& ai_tool_state(DesktopBody& body) {
  AiBodyState& ai = ai_state(body);
  if (!ai.tools) {
    ai.tools = std::make_shared<AiToolState>();
    // The scene tools ask a form's Scene3D views as scripts do: the v2 and camera commands,
    // then the queries.
    ai.tools->scene = [](DesktopBody& body, size_t form, std::string_view view, std::string_view method,
                         const Json& args) -> vesk_pal::Result<Json> {
      // The caller must pass the index of an open form in a body that has its catalogue, as all
      // three are dereferenced here without a test.
      vesk_ui::FormState& state = *body.forms[form].state;
      // A reply from the v2 commands is final; only when they return none is the method passed to
      // scene3d_command.
      if (auto reply = vesk_ui::scene3d_v2_action(state, *body.catalogue, view, method, args)) return *reply;
      return vesk_ui::scene3d_command(state, *body.catalogue, view, method, args);
    };
    ai.tools->vision = vision_tool_job;
  }
  return *ai.tools;
}

}  // namespace vesk_runtime
