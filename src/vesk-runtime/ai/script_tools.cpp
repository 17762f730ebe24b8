// Script-defined AI tools: the body's queue of calls, run in the scripts one at a time in the
// order they came, each with a deadline to start and a deadline to finish.
#include <pthread.h>

#include <system_error>
#include <thread>

#include "vesk-pal/text.h"
#include "vesk-runtime/ai_tools.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/script_host.h"
#include "vesk-ui/form.h"

namespace vesk_runtime {
namespace {

using vesk_pal::cat;

void answer(DesktopBody& body, AiToolCallRequest& request, const std::string& text) {
  if (request.reply) request.reply(body, text);
}

bool form_shown(const DesktopBody& body, size_t form) {
  return form < body.forms.size() && body.forms[form].state &&
         (body.forms[form].window_slot || body.embedded_forms.count(form));
}

bool form_declares(DesktopBody& body, size_t form, std::string_view tool) {
  const auto& declared = ai_state(body).tool_declarations;
  auto it = declared.find(form);
  if (it == declared.end()) return false;
  for (const AiToolDeclaration& d : it->second)
    if (d.tool == tool) return true;
  return false;
}

// Sleeps until `when` on a thread of its own (the default stack), then posts `run`; a body that
// quits first raises the stop flag and nothing is posted.
void post_at(DesktopBody& body, BodyClock::time_point when, std::function<void(DesktopBody&)> run) {
  try {
    std::thread([proxy = body.proxy.clone(), stop = body.workers_stop, when, run = std::move(run)]() mutable {
      pthread_setname_np(pthread_self(), "ai-tool-timer");
      if (sleep_until_deadline(when, stop))
        (void)body_event_proxy_send(proxy, body_event::RunOnBody{std::move(run)});
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the call is still answered by its late result or by the waiter's own limit.
  }
}

// Takes the waiting calls that match out of the queue, in queue order, before any is answered: an
// answer may queue or start other calls.
template <class Match>
std::vector<AiToolCallRequest> take_waiting(DesktopBody& body, Match match) {
  auto& waiting = ai_tool_state(body).queue.waiting;
  std::vector<AiToolCallRequest> taken;
  for (auto it = waiting.begin(); it != waiting.end();) {
    if (match(*it)) {
      taken.push_back(std::move(*it));
      it = waiting.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

}  // namespace

void enqueue_ai_tool_call(DesktopBody& body, AiToolCallRequest request) {
  request.call = body_next_wait_ticket(body);
  const BodyClock::time_point queue_deadline = request.queue_deadline;
  ai_tool_state(body).queue.waiting.push_back(std::move(request));
  start_next_ai_tool_call(body);
  // A call left waiting behind one that never ends is still answered when its turn is overdue.
  if (!ai_tool_state(body).queue.waiting.empty())
    post_at(body, queue_deadline, [](DesktopBody& b) { ai_tool_queue_sweep(b); });
}

void ai_tool_queue_sweep(DesktopBody& body) {
  const BodyClock::time_point now = BodyClock::now();
  for (AiToolCallRequest& late : take_waiting(body, [&](const AiToolCallRequest& r) { return r.queue_deadline <= now; }))
    answer(body, late, cat("工具 ", late.tool, " 没有轮到执行（前一个工具还没完）"));
  start_next_ai_tool_call(body);
}

void ai_tool_queue_drop_form(DesktopBody& body, size_t form) {
  for (AiToolCallRequest& gone : take_waiting(body, [&](const AiToolCallRequest& r) { return r.form == form; }))
    answer(body, gone, cat("工具 ", gone.tool, " 已经不存在"));
}

void start_next_ai_tool_call(DesktopBody& body) {
  auto& waiting = ai_tool_state(body).queue.waiting;
  while (!body.current_tool_call && !waiting.empty()) {
    AiToolCallRequest request = std::move(waiting.front());
    waiting.pop_front();
    const BodyClock::time_point now = BodyClock::now();
    if (now >= request.queue_deadline) {
      answer(body, request, cat("工具 ", request.tool, " 没有轮到执行（前一个工具还没完）"));
      continue;
    }
    if (!form_shown(body, request.form) || !form_declares(body, request.form, request.tool)) {
      answer(body, request, cat("工具 ", request.tool, " 已经不存在"));
      continue;
    }
    AiCallContext pending;
    pending.session = request.session;
    pending.user = request.user;
    pending.deadline = now + request.wait;
    pending.user_confirmed = request.confirmed;
    pending.form = request.form;
    pending.tool = request.tool;
    pending.completion = std::move(request.reply);
    body.ai_calls[request.call] = std::move(pending);
    body.current_tool_call = request.call;

    Json event = Json::object();
    event["kind"] = "event";
    event["type"] = "ai_tool";
    event["form"] = body.forms[request.form].state->name;
    event["call"] = request.call;
    event["tool"] = request.tool;
    event["function"] = request.function;
    event["args"] = std::move(request.args);
    body_send_script_message(body, event);
    post_at(body, now + request.wait, [call = request.call](DesktopBody& b) { ai_tool_call_timed_out(b, call); });
    return;
  }
}

void ai_tool_call_timed_out(DesktopBody& body, uint64_t call) {
  auto it = body.ai_calls.find(call);
  if (it == body.ai_calls.end()) return;
  AiCallContext pending = std::move(it->second);
  body.ai_calls.erase(it);
  Json output = Json::object();
  output["kind"] = "output";
  output["stream"] = "stderr";
  output["text"] = cat("AI 工具 ", pending.tool, " 超时（调用 ", call, "）\n");
  body_send_to_studio(body, output);
  if (pending.completion) pending.completion(body, cat("工具 ", pending.tool, " 超时（没有完成）"));
}

}  // namespace vesk_runtime
