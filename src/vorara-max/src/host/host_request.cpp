// Host requests answered by id.
#include "vorara-max/host/host_request.h"

#include "vorara-max/host/host_value_json.h"

namespace vorara_max {

namespace {

// Only a JSON integer equal to the id answers: 5.0, "5" and -5 never do.
bool answers(const Json& message, uint64_t id) {
  auto it = message.find("id");
  if (it == message.end()) return false;
  // The link's own reader stores every non-negative integer as unsigned, so a parsed id is
  // compared here; the signed branch below serves a value built in process.
  if (it->is_number_unsigned()) return it->get<Json::number_unsigned_t>() == id;
  if (it->is_number_integer()) {
    auto v = it->get<Json::number_integer_t>();
    // The sign is tested before the cast, since -1 cast to uint64_t would become
    // 18446744073709551615 and could be compared as an id.
    return v >= 0 && static_cast<uint64_t>(v) == id;
  }
  return false;
}

bool kind_is(const Json& message, std::string_view kind) {
  auto it = message.find("kind");
  return it != message.end() && it->is_string() && it->get_ref<const std::string&>() == kind;
}

// Takes the value out of the reply by moving it, so the reply is spent afterwards. Only a boolean
// true under "ok" counts as success; a missing or non-boolean "ok" is a refusal.
// {"ok":false,"denied":true,"error":"x"} fails with "PermissionError: x".
HostResult<Json> reply_result(Json& reply) {
  auto ok = reply.find("ok");
  if (ok != reply.end() && ok->is_boolean() && ok->get<bool>()) {
    auto value = reply.find("value");
    if (value == reply.end()) return Json(nullptr);
    return std::move(*value);
  }
  auto denied = reply.find("denied");
  const bool is_denied = denied != reply.end() && denied->is_boolean() && denied->get<bool>();
  auto error = reply.find("error");
  std::string text = is_denied ? "PermissionError: " : "RuntimeError: ";
  if (error != reply.end() && error->is_string()) {
    text += error->get_ref<const std::string&>();
  } else {
    text += "运行时拒绝了请求";
  }
  return vesk_pal::fail(std::move(text));
}

}  // namespace

HostResult<Json> host_request(HostLink& link, std::string_view op, Json arguments) {
  const uint64_t id = ++link.request_counter;
  // The fields set below replace any argument of the same name, so callers cannot pass their own
  // "kind", "op" or "id".
  if (!arguments.is_object()) arguments = Json::object();
  arguments["kind"] = "call";
  arguments["op"] = std::string(op);
  arguments["id"] = static_cast<Json::number_unsigned_t>(id);
  if (link.ai_call) arguments["ai_call"] = *link.ai_call;
  VESK_TRY(send_host_message_checked(link, std::move(arguments)));

  // Events that arrive before the answer are queued in arrival order, not dispatched, so no event
  // is handled in the middle of a request. Replies to other ids are dropped.
  for (;;) {
    ReceivedMessage got = receive_message(link);
    if (got.status != ReceiveStatus::Message) {
      // wait_modal_result reads this flag to stop waiting.
      link.closed = true;
      return vesk_pal::fail(kHostLinkLost);
    }
    Json& message = got.message;
    if (!message.is_object()) continue;
    if (kind_is(message, "reply")) {
      if (answers(message, id)) return reply_result(message);
      continue;
    }
    if (kind_is(message, "event")) link.event_queue.push_back(std::move(message));
  }
}

HostResult<HostValue> host_request_value(HostLink& link, std::string_view op, Json arguments) {
  auto reply = host_request(link, op, std::move(arguments));
  if (!reply) return vesk_pal::fail(std::move(reply).error());
  return json_to_host_value(*reply);
}

}  // namespace vorara_max
