// The Studio's requests to write one device point: checked against the point, confirmed by the
// operator in a dialog within a bounded wait, written through the gate; every outcome audited
// and answered once. Also the one answer path of every generated dialog.
#include <chrono>
#include <utility>
#include <cmath>
#include <system_error>
#include <thread>

#include "vesk-comm/convert.h"
#include "vesk-core/equipment/write_gate.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/ai_form.h"
#include "vesk-runtime/body_dialogs.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/control_messages.h"
#include "vesk-runtime/form_window.h"
#include "vesk-runtime/object_model.h"
#include "vesk-runtime/script_host.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

using vesk_pal::cat;

// A missing key and a value that is not a string both come back as "", so callers cannot tell an
// absent field from an empty one. A numeric object such as 5 therefore ends in the "no such point"
// refusal unless a point is filed under the empty name.
std::string text_field(const Json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Keeps the JSON type exactly as received. The seq is echoed into the reply and compared by
// representation in ai_write_timeout, so turning it into text or a number here would break the
// match.
Json field_or_null(const Json& m, const char* key) {
  auto it = m.find(key);
  return it != m.end() ? *it : Json(nullptr);
}

// The origin tells the two uses apart: log_rejected passes 2, a write the operator confirmed
// passes 3. The value is the one the client sent, not the converted one shown in the dialog.
vesk_core::PointWriteRequest gate_request(const PendingAiWrite& w, uint32_t origin) {
  return vesk_core::PointWriteRequest{vesk_core::WriteOrigin{origin, w.session}, audit_user_name(), w.object,
                                      w.point, w.reason, w.value};
}

// Takes the model's mutex itself, so the caller must have released it first. Without an object
// model an empty one stands in, and the refusal still yields a record.
AuditRecord log_rejected(DesktopBody& body, const PendingAiWrite& w, std::string_view refusal) {
  const vesk_core::PointWriteRequest request = gate_request(w, 2);
  if (!body.objects) {
    vesk_core::ObjectModel none;
    return vesk_core::equipment_log_rejected_write(none, request, refusal);
  }
  std::lock_guard lock(body.objects->mutex);
  return vesk_core::equipment_log_rejected_write(body.objects->model, request, refusal);
}

Json write_reply(const Json& seq, bool ok) {
  Json r = Json::object();
  r["kind"] = "ai_write_reply";
  r["seq"] = seq;
  r["ok"] = ok;
  return r;
}

// The audit message, then the reply with the error (when not ok) and, unless the request was
// refused before any dialog, the record.
// Both go to the client that asked.
void answer(DesktopBody& body, const PendingAiWrite& w, bool ok, std::optional<std::string> error,
            const std::optional<AuditRecord>& record, bool record_in_reply = true) {
  // The client is the one stored with the request, because the answer may come long after another
  // client's message has been handled. The callback borrows this frame by reference and moves the
  // error out, so it has to run once and before this call returns.
  body_send_as_reply_to(body, w.studio_client, [&] {
    if (record) body_send_audit(body, *record);
    Json reply = write_reply(w.seq, ok);
    if (error) reply["error"] = std::move(*error);
    if (record && record_in_reply) reply["record"] = audit_record_to_json(*record);
    body_send_to_studio(body, reply);
  });
}

// "窗体 F 的 C（P）、… 会跟着变" for every binding of the point, in table order.
std::string impact_text(const DesktopBody& body, std::string_view object, std::string_view point) {
  std::vector<std::string> labels;
  for (const PointBinding& b : body.bindings) {
    if (b.object != object || b.point != point) continue;
    // A binding whose form index is out of range or whose form has no state still gets a label,
    // with an empty form name.
    const std::string form = b.form < body.forms.size() && body.forms[b.form].state ? body.forms[b.form].state->name : "";
    labels.push_back(cat("窗体 ", form, " 的 ", b.control, "（", b.property, "）"));
  }
  return labels.empty() ? std::string("没有窗体直接显示这个点位") : cat(vesk_pal::join(labels, "、"), " 会跟着变");
}

// Runs on a thread of its own and touches no body state; the check happens in the posted callback.
// Nothing stops the timer when the operator answers early: it still fires, and ai_write_timeout
// then finds no request with this seq and does nothing.
void ai_write_timer(BodyEventProxy proxy, Json seq, uint32_t wait) {
  std::this_thread::sleep_for(std::chrono::seconds(wait));
  (void)body_event_proxy_send(proxy, body_event::RunOnBody{[seq = std::move(seq)](DesktopBody& body) {
                                ai_write_timeout(body, seq);
                              }});
}

// Carries a finished write from the worker thread back to the body. It holds its own copies, since
// the request has ended with the worker by the time it is read.
struct AiWriteOutcome {
  bool failed = false;
  AuditRecord record;
  std::string object, point;
  Json seq;
  uint64_t studio_client = 0;
};

// Runs on the body after ai_write_apply_job. A failed write changes no form and uses the record's
// result as the error text; a successful one passes the record's after value to the bound forms
// before the client is told ok.
void ai_write_finish(DesktopBody& body, const AiWriteOutcome& outcome) {
  body_send_as_reply_to(body, outcome.studio_client, [&] {
    body_send_audit(body, outcome.record);
    Json reply = write_reply(outcome.seq, !outcome.failed);
    if (outcome.failed) {
      reply["error"] = outcome.record.result;
    } else {
      body_apply_point_update(body, PointUpdate{outcome.object, outcome.point, outcome.record.after});
    }
    reply["record"] = audit_record_to_json(outcome.record);
    body_send_to_studio(body, reply);
  });
}

// Runs off the body's thread. The shared pointer keeps the model alive even if the body ends
// during the write, and the result returns only through the proxy.
void ai_write_apply_job(vesk_core::PointWriteRequest request, Json seq, uint64_t studio_client,
                        std::shared_ptr<SharedObjectModel> objects, BodyEventProxy proxy) {
  AiWriteOutcome outcome;
  {
    // Held for the whole of write_point, so other users of the model wait until the write ends. It
    // is released before the outcome is posted.
    std::lock_guard lock(objects->mutex);
    vesk_core::WriteOutcome w = vesk_core::write_point(objects->model, request);
    outcome.failed = w.failed;
    outcome.record = std::move(w.record);
  }
  outcome.object = request.object;
  outcome.point = request.point;
  outcome.seq = std::move(seq);
  outcome.studio_client = studio_client;
  (void)body_event_proxy_send(proxy, body_event::RunOnBody{[outcome = std::move(outcome)](DesktopBody& body) {
                                ai_write_finish(body, outcome);
                              }});
}

template <class F>
void start_thread(F run) {
  // The thread is detached and nobody joins it, so the callable must own all it uses; callers move
  // values in and clone the proxy for that reason.
  try {
    std::thread(std::move(run)).detach();
  } catch (const std::system_error&) {
    std::abort();  // a request that can neither time out nor be written would never be answered
  }
}

// Ends the dialog of form `form`: its modal (result null for a confirmation) and its window.
void end_dialog(DesktopBody& body, size_t form, const Json& result) {
  body_end_modal(body, form, result);
  body_close_form_window(body, form);
}

}  // namespace

// Refuses at once or leaves a pending request behind a modal dialog. From then on exactly one of
// body_resolve_ai_write and ai_write_timeout takes that request out and answers it.
void body_request_ai_write(DesktopBody& body, platform_window::EventLoop* loop, const Json& m) {
  PendingAiWrite w{text_field(m, "object"), text_field(m, "point"), text_field(m, "reason"),
                   text_field(m, "session"), field_or_null(m, "seq"), field_or_null(m, "value"),
                   body.control_client};
  const std::string ref = cat(w.object, ".", w.point);
  // Set by the first check that fails: no model, unknown point, read-only point, value that does
  // not convert. It is acted on only after the lock scope ends, because log_rejected locks the
  // same mutex.
  std::optional<std::string> refusal;
  Json before, converted;
  std::string unit;
  if (!body.objects) {
    refusal = cat("没有点位 ", ref);
  } else {
    std::lock_guard lock(body.objects->mutex);
    const auto& objects = body.objects->model.comm_objects;
    // Points into the model's map and is valid only under the lock, so the current value and the
    // unit are copied out for the dialog text.
    const vesk_core::ObjectPoint* p = nullptr;
    if (auto object = objects.find(w.object); object != objects.end())
      if (auto it = object->second.points.find(w.point); it != object->second.points.end()) p = &it->second;
    if (!p) {
      refusal = cat("没有点位 ", ref);
    } else if (!p->info.writable) {
      refusal = cat("点位 ", ref, " 只读");
    } else if (auto value = vesk_core::coerce_point_value(p->info.type, w.value); !value) {
      refusal = value.error();
    } else {
      converted = std::move(*value);
      before = p->value;
      unit = p->info.unit;
    }
  }
  // No dialog was shown, so the record goes out as an audit message but is left out of the reply.
  if (refusal) return answer(body, w, false, *refusal, log_rejected(body, w, *refusal), false);

  const uint32_t wait = ai_write_wait_seconds(m);
  const std::string text =
      cat(w.session.empty() ? std::string("AI") : cat("AI 会话 ", w.session), " 请求写入设备：\n", ref, "：",
          point_display_text(before), " → ", point_display_text(converted), unit.empty() ? "" : cat(" ", unit),
          "\n原因：", w.reason.empty() ? std::string("（没有写）") : w.reason, "\n影响：",
          impact_text(body, w.object, w.point), "\n\n允许执行吗？（", wait, " 秒内不回答就自动取消）");
  auto made = body_create_dialog(body, ai_confirm_dialog_description("AI 请求写入设备", text));
  // Without a dialog nobody can confirm, so the request ends here with the creation error and no
  // audit record.
  if (!made) return answer(body, w, false, made.error(), std::nullopt);
  const size_t dialog = *made;
  // Copied before w is moved into the form; the timer needs it to find the request again.
  Json seq = w.seq;
  // Stored before the window opens and the timer starts, since both the operator's answer and the
  // timeout find the request through this field.
  body.forms[dialog].pending_ai_write = std::move(w);
  body_open_form_window(body, loop, dialog, true);
  body_push_modal(body, dialog);
  start_thread([proxy = body.proxy.clone(), seq = std::move(seq), wait]() mutable {
    ai_write_timer(std::move(proxy), std::move(seq), wait);
  });
}

void ai_write_timeout(DesktopBody& body, const Json& seq) {
  for (size_t f = 0; f < body.forms.size(); ++f) {
    OpenForm& record = body.forms[f];
    if (!record.window_slot || !record.dialog || !record.pending_ai_write) continue;
    // JSON equality that keeps number representations apart, also inside arrays and objects:
    // 1 and 1.0, or [1] and [1.0], are different requests.
    if (!vesk_comm::json_values_equal(record.pending_ai_write->seq, seq)) continue;
    // Taken out before the dialog is closed, so a later answer or timeout finds nothing pending
    // and the client gets one answer. The form record is not used after end_dialog.
    PendingAiWrite w = std::move(*record.pending_ai_write);
    record.pending_ai_write.reset();
    end_dialog(body, f, nullptr);
    return answer(body, w, false, "用户没有及时确认，这次写入已取消（没有执行）",
                  log_rejected(body, w, "等待用户确认超时"));
  }
}

// Serves three kinds of dialog in a fixed order: a pending write, a pending action, then a plain
// dialog whose answer becomes the modal's result.
void body_resolve_ai_write(DesktopBody& body, size_t form, std::string_view answer_text) {
  if (form >= body.forms.size()) return;
  OpenForm& record = body.forms[form];
  if (!record.window_slot || !record.dialog || !record.state) return;
  if (record.pending_ai_write) {
    PendingAiWrite w = std::move(*record.pending_ai_write);
    record.pending_ai_write.reset();
    end_dialog(body, form, nullptr);
    // Only the exact text "yes" allows the write; "ok", an empty answer or a closed window's text
    // all count as a refusal. A body without an object model takes the same path.
    if (answer_text != "yes" || !body.objects)
      return answer(body, w, false, "用户拒绝了这次写入", log_rejected(body, w, "用户拒绝"));
    // Nothing is answered here: the worker performs the write and ai_write_finish replies later.
    start_thread([request = gate_request(w, 3), seq = w.seq, client = w.studio_client, objects = body.objects,
                  proxy = body.proxy.clone()]() mutable {
      ai_write_apply_job(std::move(request), std::move(seq), client, std::move(objects), std::move(proxy));
    });
    return;
  }
  if (record.pending_ai_action) {
    PendingAiAction p = std::move(*record.pending_ai_action);
    record.pending_ai_action.reset();
    end_dialog(body, form, nullptr);
    return resolve_ai_action(body, std::move(p), answer_text == "yes");
  }
  Json result = std::string(answer_text);
  // With default "abc" and "xyz" typed, "ok" gives "xyz" and any other answer gives "abc". The
  // default also stands if no control is named "input".
  if (record.dialog->input) {
    result = record.dialog->default_text;
    if (answer_text == "ok")
      if (auto path = vesk_ui::find_control_path(*record.state, "input"))
        result = vesk_ui::prop_text(vesk_ui::control_at_path(*record.state, *path), "text");
  }
  // Comes last because the typed text is read from the form's state, which must still be there.
  end_dialog(body, form, result);
}

}  // namespace vesk_runtime
