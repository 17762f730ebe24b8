// Method calls on runtime objects, and the wait for a modal result while other events are
// delivered.
#include "vorara-max/host/events.h"
#include "vorara-max/host/host_request.h"
#include "vorara-max/host/host_value_json.h"

namespace vorara_max {

namespace {

enum class NumberKind { NonNegative, Negative, Double };

// Groups integers by sign instead of storage, so a 5 held as signed equals a 5 held as unsigned. A
// double is a kind of its own: 5.0 does not equal 5.
NumberKind number_kind(const Json& v) {
  if (v.is_number_float()) return NumberKind::Double;
  if (v.is_number_unsigned()) return NumberKind::NonNegative;
  return v.get<Json::number_integer_t>() < 0 ? NumberKind::Negative : NumberKind::NonNegative;
}

bool is_modal_closed(const Json& event) {
  auto it = event.find("type");
  return it != event.end() && it->is_string() && it->get_ref<const std::string&>() == "modal_closed";
}

}  // namespace

// Deep comparison used to match modal tokens. Numbers are settled before the type test below,
// which would otherwise tell signed from unsigned storage. Arrays compare in order, objects by key
// in any order.
bool json_values_equal(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    const NumberKind k = number_kind(a);
    if (k != number_kind(b)) return false;
    switch (k) {
      case NumberKind::Double:
        return a.get<double>() == b.get<double>();
      case NumberKind::NonNegative:
        return a.get<Json::number_unsigned_t>() == b.get<Json::number_unsigned_t>();
      case NumberKind::Negative:
        return a.get<Json::number_integer_t>() == b.get<Json::number_integer_t>();
    }
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!json_values_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    // Keys are unique within an object, so equal sizes and finding each key of a in b prove both
    // have the same keys.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      auto other = b.find(it.key());
      if (other == b.end() || !json_values_equal(*it, *other)) return false;
    }
    return true;
  }
  return a == b;
}

// Delivers other events until the result for this token arrives. If a dispatched event starts
// another wait on the same session, that inner wait may receive this token's result; it stashes
// it, and this loop finds it on its next turn.
HostResult<Json> wait_modal_result(HostSession& s, Machine& m, const Json& token) {
  const std::string key = compact_json(token);
  for (;;) {
    // Looked up before the closed test, so a result that has already arrived is still returned
    // after the link is lost. Erasing it means one result answers one wait.
    if (auto kept = s.modal_stash.find(key); kept != s.modal_stash.end()) {
      Json result = std::move(kept->second);
      s.modal_stash.erase(kept);
      return result;
    }
    // A runtime that went away ends the wait with no answer (null); the session then ends.
    if (s.link->closed) return Json(nullptr);
    std::optional<Json> event = wait_for_event(s, m);
    if (!event) {
      s.link->closed = true;
      return Json(nullptr);
    }
    if (!is_modal_closed(*event)) {
      dispatch_host_message(s, m, *event);
      continue;
    }
    auto result = event->find("result");
    Json value = result != event->end() ? std::move(*result) : Json(nullptr);
    auto got = event->find("token");
    // A result for another token is kept below under that token's compact text, the same form of
    // key the lookup above uses.
    if (got != event->end() && json_values_equal(*got, token)) return value;
    s.modal_stash[got != event->end() ? compact_json(*got) : std::string()] = std::move(value);
  }
}

// Sends the call and returns its reply, unless the reply is an object with "$wait". In that case
// the real answer comes later as a modal_closed event carrying that token.
HostResult<HostValue> call_host_method(HostSession& s, Machine& m, const std::string& form,
                                       const std::string& object, const std::string& method,
                                       std::vector<HostValue> args) {
  Json arguments = Json::object();
  arguments["form"] = form;
  arguments["object"] = object;
  arguments["method"] = method;
  Json list = Json::array();
  // A value that cannot be converted ends the call here, before anything is sent.
  for (const HostValue& a : args) list.push_back(VESK_TRY(host_value_to_json(a)));
  arguments["args"] = std::move(list);
  Json reply = VESK_TRY(host_request(*s.link, "method", std::move(arguments)));

  auto wait = reply.is_object() ? reply.find("$wait") : reply.end();
  if (!reply.is_object() || wait == reply.end()) return json_to_host_value(reply);
  const Json token = *wait;
  Json result = VESK_TRY(wait_modal_result(s, m, token));
  // A wait cut short by a lost link gives null and lands here, so the caller gets a default value,
  // not an error.
  if (!result.is_object()) return HostValue{};
  // An "error" member wins over "reply" when both are present; an error that is not a string is
  // shown as compact JSON.
  if (auto error = result.find("error"); error != result.end())
    return vesk_pal::fail("RuntimeError: " + (error->is_string() ? error->get<std::string>() : compact_json(*error)));
  if (auto value = result.find("reply"); value != result.end()) return json_to_host_value(*value);
  return HostValue{};
}

}  // namespace vorara_max
