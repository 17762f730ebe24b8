// Deriving equipment states, the updates and events of changes, reading fields and points,
// the describe record, and one poll cycle of the model.
#include <algorithm>
#include <cmath>

#include "vesk-comm/convert.h"
#include "vesk-core/equipment/model.h"
#include "vesk-pal/text.h"

namespace vesk_core {
namespace {

using vesk_comm::json_values_equal;
using vesk_pal::cat;
using vesk_pal::fail;

// These names appear in the refusal text of equipment_read_point, while equipment_field decides
// which fields really exist. Keep the two in step: a name added only here would be offered to the
// user and then refused.
constexpr std::string_view kFieldNames[] = {
    "state", "value",       "running", "fault",    "alarm",      "previous_state", "name",
    "description", "kind",  "unit",    "process",  "upstream",   "downstream",     "actions"};

// Booleans count as 1 and 0, so a toggled flag is a change of 1 when measured against a deadband.
// Null, text and containers give none, which sends changed_enough to plain comparison.
std::optional<double> numeric_view(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  return std::nullopt;
}

// A rule with an empty action applies to every action of the equipment. equipment_write makes the
// same test inline, so a change here must be made there too, or the description and the real check
// drift apart.
bool rule_applies(const EquipmentRule& rule, const EquipmentAction& action) {
  return rule.action.empty() || rule.action == action.name;
}

bool changed_enough(const Equipment& e, const Json& value) {
  const auto now = numeric_view(value), before = numeric_view(e.announced_value);
  // The difference must exceed the deadband; one exactly equal to it stays silent. With a deadband
  // of zero or less, two values that give the same double still count as changed if
  // json_values_equal tells them apart.
  if (now && before)
    return std::fabs(*now - *before) > e.deadband ||
           (e.deadband <= 0 && !json_values_equal(value, e.announced_value));
  // Reached when either side has no numeric view, such as null before and a number now. The
  // deadband plays no part then.
  return !json_values_equal(value, e.announced_value);
}

}  // namespace

// A state point may deliver any text, so a word without a label here is shown as it came.
std::string equipment_state_label(const std::string& state) {
  if (state == "running") return "运行";
  if (state == "stopped") return "停止";
  if (state == "fault") return "故障";
  if (state == "unknown") return "未知";
  return state;
}

// An action with no risk given is described as low risk; an unlisted word passes through
// unchanged.
std::string equipment_risk_label(const std::string& risk) {
  if (risk == "low" || risk.empty()) return "低";
  if (risk == "medium") return "中";
  if (risk == "high") return "高";
  return risk;
}

// Null stands for a missing object, a missing point and a point that holds null alike, so callers
// cannot tell these cases apart.
Json read_ref_value(const ObjectModel& model, const PointRef& ref) {
  auto object = model.comm_objects.find(ref.object);
  if (object == model.comm_objects.end()) return Json();
  auto point = object->second.points.find(ref.point);
  if (point == object->second.points.end()) return Json();
  return point->second.value;
}

// Works out the status from the current point values without touching the equipment;
// equipment_events compares the result with the stored status. A configured state point decides
// alone, and the fault and running points are then ignored for the state. Without one, fault
// outranks running: both true gives "fault".
EquipmentStatus derive_equipment_status(const ObjectModel& model, const Equipment& e) {
  EquipmentStatus s;
  if (e.state_point) {
    const Json v = read_ref_value(model, *e.state_point);
    // The text is taken over as the state unchanged. Other functions compare it literally with
    // "running", "fault" and "stopped", so any other word gives neither flag nor a start, fault or
    // stop event.
    s.state = v.is_null() ? "unknown" : point_value_text(v);
  } else if (e.fault_point && json_truthy(read_ref_value(model, *e.fault_point))) {
    s.state = "fault";
  } else if (e.running_point && json_truthy(read_ref_value(model, *e.running_point))) {
    s.state = "running";
  } else {
    // Also the result when neither a fault nor a running point is configured.
    s.state = "stopped";
  }
  s.value = e.value_point ? read_ref_value(model, *e.value_point) : Json();
  // Names are collected in configuration order. equipment_events compares these lists element by
  // element, so an unstable order would look like an alarm change.
  for (const EquipmentAlarm& a : e.alarms)
    if (evaluate_condition(a.condition, read_ref_value(model, a.condition.point)))
      s.active_alarms.push_back(a.name);
  return s;
}

// Reads the active alarms from the stored e.status, not from live points, so the status must be
// refreshed first. An alarm without text is shown by its name.
std::string equipment_alarm_text(const Equipment& e) {
  std::vector<std::string> texts;
  for (const EquipmentAlarm& a : e.alarms)
    if (std::find(e.status.active_alarms.begin(), e.status.active_alarms.end(), a.name) !=
        e.status.active_alarms.end())
      texts.push_back(a.text.empty() ? a.name : a.text);
  return vesk_pal::join(texts, "；");
}

std::vector<std::string> equipment_names(const ObjectModel& model) {
  std::vector<std::string> names;
  for (const auto& [name, e] : model.equipment) names.push_back(name);
  return names;
}

// Derives a fresh status for each equipment and queues what differs from the stored one in
// pending_updates and pending_events. The queues stay in the model until poll_object_model hands
// them out, so a write between two polls can call this too. Equipment whose state, value and
// alarms are all unchanged queues nothing.
void equipment_events(ObjectModel& model) {
  for (auto& [name, e] : model.equipment) {
    EquipmentStatus fresh = derive_equipment_status(model, e);
    if (fresh.state == e.status.state && json_values_equal(fresh.value, e.status.value) &&
        fresh.active_alarms == e.status.active_alarms)
      continue;
    // The new status is stored before anything is built from it, because equipment_alarm_text
    // reads e.status. `old` keeps the former status for the comparisons below.
    const EquipmentStatus old = std::exchange(e.status, std::move(fresh));
    const EquipmentStatus& now = e.status;
    std::vector<std::pair<std::string, Json>> updates;
    std::vector<std::string> events;
    if (now.state != old.state) {
      // Changes only together with the state, so later value or alarm events still carry the last
      // state that differed from the current one.
      e.previous_state = old.state;
      updates.emplace_back("state", now.state);
      updates.emplace_back("running", now.state == "running");
      updates.emplace_back("fault", now.state == "fault");
      updates.emplace_back("previous_state", old.state);
      events.emplace_back("on_state_change");
      // on_stop needs a direct step from running to stopped. Going from fault to stopped gives
      // on_state_change alone.
      if (now.state == "running") events.emplace_back("on_start");
      else if (now.state == "fault") events.emplace_back("on_fault");
      else if (now.state == "stopped" && old.state == "running") events.emplace_back("on_stop");
    }
    if (!json_values_equal(now.value, old.value)) {
      updates.emplace_back("value", now.value);
      // Every value change goes out as an update, but the event waits until the deadband is
      // exceeded. The reference value moves only with the event; moving it on each update would
      // let slow drift go unannounced.
      if (changed_enough(e, now.value)) {
        events.emplace_back("on_value_changed");
        e.announced_value = now.value;
      }
    }
    if (now.active_alarms != old.active_alarms) {
      const std::string text = equipment_alarm_text(e);
      // Also sent when alarms clear, in which case the text lists only those still active.
      updates.emplace_back("alarm", text);
      // One on_alarm covers all alarms that became active in this pass: going from {A} to {A, B,
      // C} gives a single event, and going from {A, B} to {A} gives none.
      for (const std::string& a : now.active_alarms)
        if (std::find(old.active_alarms.begin(), old.active_alarms.end(), a) == old.active_alarms.end()) {
          events.emplace_back("on_alarm");
          break;
        }
    }
    // The updates carry e.quality, which is why poll_object_model refreshes the equipment quality
    // before it calls this function.
    for (auto& [field, value] : updates)
      model.pending_updates.push_back(PointUpdate{name, std::move(field), std::move(value), e.quality});
    // All events of one pass share the same final picture. An on_start queued together with a new
    // alarm therefore already carries that alarm's text.
    const std::string alarm = equipment_alarm_text(e);
    for (std::string& event : events)
      model.pending_events.push_back(
          EquipmentEvent{name, std::move(event), now.state, e.previous_state, alarm, now.value});
  }
}

// None means that the field does not exist, while a JSON null inside the result is a real value,
// such as that of equipment without a value point. Status fields come from the stored status, as
// of the last equipment_events.
std::optional<Json> equipment_field(const Equipment& e, std::string_view field) {
  if (field == "state") return Json(e.status.state);
  if (field == "value") return e.status.value;
  if (field == "running") return Json(e.status.state == "running");
  if (field == "fault") return Json(e.status.state == "fault");
  if (field == "alarm") return Json(equipment_alarm_text(e));
  if (field == "previous_state") return Json(e.previous_state);
  if (field == "name") return Json(e.name);
  if (field == "description") return Json(e.description);
  if (field == "kind") return Json(e.kind);
  if (field == "unit") return Json(e.unit);
  if (field == "process") return Json(e.process);
  if (field == "upstream") return Json(e.upstream);
  if (field == "downstream") return Json(e.downstream);
  if (field == "actions") {
    Json names = Json::array();
    for (const EquipmentAction& a : e.actions) names.push_back(a.name);
    return names;
  }
  return std::nullopt;
}

// Equipment is searched before comm objects, so an equipment name hides a comm object of the same
// name. An unknown field on equipment is an error and does not fall through to the comm object.
vesk_pal::Result<Json> equipment_read_point(const ObjectModel& model, std::string_view object,
                                            std::string_view point) {
  if (auto e = model.equipment.find(std::string(object)); e != model.equipment.end()) {
    if (auto v = equipment_field(e->second, point)) return std::move(*v);
    std::vector<std::string> fields(std::begin(kFieldNames), std::end(kFieldNames));
    return fail(cat("设备对象 ", object, " 没有 ", point, "（有：", vesk_pal::join(fields, "、"), "）"));
  }
  if (auto c = model.comm_objects.find(std::string(object)); c != model.comm_objects.end()) {
    auto p = c->second.points.find(std::string(point));
    if (p == c->second.points.end()) return fail(cat(object, " 没有点位 ", point));
    return p->second.value;
  }
  return fail(cat("没有对象 ", object));
}

// Follows the lookup order of equipment_read_point, so that the quality belongs to the value that
// function returns. All fields of one equipment share its quality; equipment_field is called here
// just to see whether the field exists.
std::optional<TagQuality> equipment_point_quality(const ObjectModel& model, std::string_view object,
                                                  std::string_view point) {
  if (auto e = model.equipment.find(std::string(object)); e != model.equipment.end()) {
    if (!equipment_field(e->second, point)) return std::nullopt;
    return e->second.quality;
  }
  if (auto c = model.comm_objects.find(std::string(object)); c != model.comm_objects.end()) {
    auto p = c->second.points.find(std::string(point));
    if (p == c->second.points.end()) return std::nullopt;
    return p->second.quality;
  }
  return std::nullopt;
}

// Takes the worst quality among the four bound points. References that are unset or lead nowhere
// are skipped, so equipment with no resolvable point counts as Good. Points used only in alarm or
// rule conditions have no influence.
TagQuality derive_equipment_quality(const ObjectModel& model, const Equipment& equipment) {
  TagQuality worst = TagQuality::Good;
  for (const auto* ref : {&equipment.value_point, &equipment.running_point, &equipment.fault_point,
                          &equipment.state_point}) {
    // `ref` is the address of an optional; this tests whether the optional holds a reference, not
    // whether the pointer is null.
    if (!*ref) continue;
    auto c = model.comm_objects.find((*ref)->object);
    if (c == model.comm_objects.end()) continue;
    auto p = c->second.points.find((*ref)->point);
    if (p == c->second.points.end()) continue;
    if (vesk_comm::tag_quality_rank(p->second.quality) > vesk_comm::tag_quality_rank(worst)) worst = p->second.quality;
  }
  return worst;
}

// Mixes two moments: state, value and alarms come from the stored status, while the rule
// conditions are evaluated against the current point values.
std::optional<Json> equipment_describe(const ObjectModel& model, std::string_view name) {
  auto found = model.equipment.find(std::string(name));
  if (found == model.equipment.end()) return std::nullopt;
  const Equipment& e = found->second;
  const std::string alarm = equipment_alarm_text(e);
  Json actions = Json::array();
  for (const EquipmentAction& a : e.actions) {
    Json conditions = Json::array();
    // An action to which no rule applies is reported as executable. The flag reflects the rules
    // alone; whether the target is writable or has a driver is decided by point_gate at write
    // time.
    bool all = true;
    for (const EquipmentRule& r : e.rules) {
      if (!rule_applies(r, a)) continue;
      // Evaluation goes on after a failed rule, unlike in equipment_write, so that the reader sees
      // the outcome of each condition.
      const bool holds = evaluate_condition(r.condition, read_ref_value(model, r.condition.point));
      all = all && holds;
      conditions.push_back(Json{{"规则", r.name}, {"要求", r.condition.text}, {"满足", holds}, {"说明", r.message}});
    }
    actions.push_back(Json{{"名称", a.name},
                           {"写入", cat(a.target.text(), " = ", vesk_comm::compact_json(a.value))},
                           {"影响", a.impact},
                           {"风险", equipment_risk_label(a.risk)},
                           {"可以执行", all},
                           {"条件", std::move(conditions)}});
  }
  Json alarms = Json::array();
  for (const EquipmentAlarm& a : e.alarms) {
    const bool active = std::find(e.status.active_alarms.begin(), e.status.active_alarms.end(),
                                  a.name) != e.status.active_alarms.end();
    alarms.push_back(Json{{"名称", a.name}, {"条件", a.condition.text}, {"说明", a.text}, {"当前", active}});
  }
  // The fault entry shows the alarm text during a fault, or a plain yes when no alarm explains it.
  // Alarms without a fault state appear only under their own entry.
  const bool fault = e.status.state == "fault";
  return Json{{"名称", e.name},
              {"设备", e.description},
              {"类型", e.kind},
              {"状态", equipment_state_label(e.status.state)},
              {"值", e.status.value},
              {"单位", e.unit},
              {"故障", fault ? (alarm.empty() ? std::string("是") : alarm) : std::string("无")},
              {"报警", alarm},
              {"工艺", e.process},
              {"上游", e.upstream},
              {"下游", e.downstream},
              {"操作", std::move(actions)},
              {"报警说明", std::move(alarms)}};
}

// Runs one cycle in a fixed order: point values, point qualities, equipment quality, equipment
// status, then the queues. Each stage reads what the one before it stored. Updates and events
// queued by writes since the last poll leave here as well, even if no point changed.
PollResult poll_object_model(ObjectModel& model, std::chrono::nanoseconds elapsed) {
  PollResult out;
  bool values_changed = false;
  for (auto& [name, object] : model.comm_objects) {
    // An object without a driver keeps its values and qualities as they are.
    if (!object.source) continue;
    for (auto& [point, value] : object.source->poll(elapsed)) {
      auto p = object.points.find(point);
      // Skips points the model does not hold and reports equal to the value already held.
      if (p == object.points.end() || json_values_equal(p->second.value, value)) continue;
      p->second.value = value;
      p->second.quality = object.source->quality(point);
      // The value is moved into the update, so it had to be copied into the point first.
      out.updates.push_back(PointUpdate{name, point, std::move(value), p->second.quality});
      values_changed = true;
    }
    // A point whose device went away keeps its value; only its quality tells.
    for (auto& [point, p] : object.points) {
      const TagQuality q = object.source->quality(point);
      if (q == p.quality) continue;
      p.quality = q;
      bool reported = false;
      // A point already queued for its value gets no second entry in this poll. A change of
      // quality alone sends the held value with the new quality.
      for (PointUpdate& u : out.updates)
        if (u.object == name && u.point == point) reported = true;
      if (!reported) out.updates.push_back(PointUpdate{name, point, p.value, q});
    }
  }
  // Equipment whose points changed quality shows every field with the new quality.
  for (auto& [name, e] : model.equipment) {
    const TagQuality q = derive_equipment_quality(model, e);
    if (q == e.quality) continue;
    e.quality = q;
    // These fields come from the status before this poll's values are applied. When values changed
    // too, equipment_events queues the new ones afterwards, so the latest entry for a field is the
    // current one.
    for (const char* field : {"state", "value", "running", "fault", "alarm"})
      if (auto v = equipment_field(e, field)) model.pending_updates.push_back(PointUpdate{name, field, std::move(*v), q});
  }
  // Status is derived again only after a changed point value. Writes call equipment_events
  // themselves, so they do not depend on this flag.
  if (values_changed) equipment_events(model);
  // Equipment updates follow the comm point updates they result from.
  for (PointUpdate& u : model.pending_updates) out.updates.push_back(std::move(u));
  model.pending_updates.clear();
  out.events = std::move(model.pending_events);
  // A moved-from container is left in an unspecified state, so it is cleared before the next
  // events are queued.
  model.pending_events.clear();
  return out;
}

}  // namespace vesk_core
