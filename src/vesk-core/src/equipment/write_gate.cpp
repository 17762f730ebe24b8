// The write gate and its audit records.
#include "vesk-core/equipment/write_gate.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "vesk-comm/convert.h"
#include "vesk-pal/text.h"

namespace vesk_core {
namespace {

using vesk_pal::cat;
using vesk_pal::fail;
using Record = vesk_store::EquipmentAuditRecord;

// 2^63 is exact as a double, whereas INT64_MAX is not and would round up to it. Range checks on
// doubles therefore compare with this value.
constexpr double kTwo63 = 9223372036854775808.0;

// Codes 2 and 3 both come from the AI: 2 is a mere suggestion, 3 one the user has confirmed. Any
// code not listed is recorded as a script.
const char* source_of(uint32_t code) {
  switch (code) {
    case 1: return "ui";
    case 2:
    case 3: return "ai";
    case 4: return "api";
    case 5: return "debug_eval";
    default: return "script";
  }
}

// Supplies only the wording for the audit record. The refusal of codes 2 and 5 takes place in
// point_gate, so a change to the rights must be made there.
const char* permission_of(uint32_t code) {
  switch (code) {
    case 2: return "Suggest";
    case 3: return "Execute（用户确认）";
    case 5: return "Read";
    default: return "Execute";
  }
}

// Fills in who, what and why; before, after and result are left for the caller. The AI session is
// kept for the two AI codes only, so it is not attributed to other sources.
Record new_record(const WriteOrigin& origin, std::string_view user, std::string object,
                  std::string_view reason, std::string action) {
  Record r;
  r.time = utc_now_iso8601();
  r.user = std::string(user);
  r.permission = permission_of(origin.code);
  r.ai_session = origin.code == 2 || origin.code == 3 ? origin.ai_session : "";
  r.object = std::move(object);
  r.reason = std::string(reason);
  r.action = std::move(action);
  r.source = source_of(origin.code);
  return r;
}

// The checks every point write passes, then the write itself; fills `before` and `after`.
vesk_pal::Status point_gate(ObjectModel& model, const PointWriteRequest& q, Record& r) {
  // The point is looked up before any permission check, so that even a refused write is recorded
  // with the point's current value.
  auto object = model.comm_objects.find(q.object);
  if (object == model.comm_objects.end()) return fail(cat("没有对象 ", q.object));
  auto point = object->second.points.find(q.point);
  if (point == object->second.points.end()) return fail(cat(q.object, " 没有点位 ", q.point));
  r.before = point->second.value;
  // Starts equal to `before`; a refusal further down then leaves a record that shows no change.
  r.after = point->second.value;
  if (q.origin.code == 2) return fail("AI 只能提出建议，执行需要用户确认");
  if (q.origin.code == 5) return fail("调试求值是只读的，不能写设备");
  if (!point->second.info.writable) return fail(cat("点位 ", q.point, " 只读"));
  // From here on the coerced value is used, not the requested one: writing true to an Int point
  // stores 1. A value that does not fit the type ends the write here.
  Json value = VESK_TRY(coerce_point_value(point->second.info.type, q.value));
  if (!object->second.source) return fail(cat("对象 ", q.object, " 没有驱动"));
  // The source comes first. If it refuses, the function returns before the model or `after` is
  // touched, so the model does not show a value the source rejected.
  VESK_TRY(object->second.source->set(q.point, value));
  // The model is set here because the sources remember a written value as already reported, and
  // their next poll returns only what differs from it.
  point->second.value = value;
  r.after = std::move(value);
  return {};
}

// The target value is read live, but the state is the stored one. A snapshot taken after a write
// is therefore right only once equipment_events has run.
Json snapshot(const ObjectModel& model, const Equipment& e, const EquipmentAction& a) {
  Json s = Json::object();
  s["state"] = e.status.state;
  s[a.target.text()] = read_ref_value(model, a.target);
  return s;
}

// Accepted and refused writes both end here and put one record into the audit sink. The outcome's
// first member is true when the write was refused.
WriteOutcome finish(ObjectModel& model, Record record, const vesk_pal::Status& gate) {
  record.result = gate ? std::string("成功") : cat("拒绝：", gate.error());
  vesk_store::serialize_audit_record(model.audit_sink, record);
  return WriteOutcome{!gate, std::move(record)};
}

}  // namespace

// Times before 1970 are clamped to the epoch.
std::string utc_iso8601(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const int64_t days = seconds / 86400, of_day = seconds % 86400;
  // Days to the civil date, counting from 0000-03-01 in eras of 400 years.
  const int64_t z = days + 719468;
  // Years here begin in March, which puts the leap day at the end of the year. Take day 11016
  // after the epoch: z is 730484, so era is 4 and the day within the era is 146096, the last one.
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections remove leap days so that dividing by 365 gives the year of the era. In the
  // example, (146096 - 100 + 4 - 1) / 365 is 399, and the day of that year is 365.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and 153 days span five of them. Day 365 gives month 11 and day
  // 29.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next civil year. Month 11 becomes February, so the example
  // ends as 399 + 1600 + 1, giving 2000-02-29.
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // Large enough for six numbers of up to 20 characters each, the separators and the terminating
  // zero.
  char buf[128];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(of_day / 3600),
                static_cast<long long>(of_day % 3600 / 60), static_cast<long long>(of_day % 60));
  return buf;
}

std::string utc_now_iso8601() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // floor drops the fraction of a second, so the text does not run ahead of the clock.
  return utc_iso8601(std::chrono::floor<std::chrono::seconds>(now).count());
}

vesk_pal::Result<Json> coerce_point_value(PointType type, const Json& v) {
  // Indexed by the numeric value of PointType, so the words must stay in the order of its
  // enumerators.
  static constexpr const char* kWords[] = {"布尔值", "整数", "数值", "文字"};
  auto refuse = [&] {
    return fail(cat("值 ", vesk_comm::compact_json(v), " 不是", kWords[static_cast<int>(type)]));
  };
  switch (type) {
    case PointType::Bool:
      if (v.is_boolean()) return v;
      // An unsigned number also answers yes to is_number_integer, so it is handled first and
      // excluded from the signed check. Only 0 and 1 become booleans; the float 1.0 is refused.
      if (v.is_number_unsigned() && v.get<uint64_t>() <= 1) return Json(v.get<uint64_t>() == 1);
      if (v.is_number_integer() && !v.is_number_unsigned() &&
          (v.get<int64_t>() == 0 || v.get<int64_t>() == 1))
        return Json(v.get<int64_t>() == 1);
      return refuse();
    case PointType::Int:
      if (v.is_boolean()) return Json(int64_t{v.get<bool>() ? 1 : 0});
      // Unsigned values beyond the signed range are held at INT64_MAX, where a plain conversion
      // would wrap to a negative number.
      if (v.is_number_unsigned())
        return Json(v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                          : v.get<int64_t>());
      if (v.is_number_integer()) return Json(v.get<int64_t>());
      if (v.is_number_float()) {
        const double f = v.get<double>();
        // A float is accepted only if it is whole: 3.0 becomes 3, while 3.5, NaN and infinity are
        // refused rather than rounded.
        if (!std::isfinite(f) || f != std::trunc(f)) return refuse();
        // Casting a double outside the integer range is undefined, so such values are held at the
        // limits. 2^63 is already one too large, hence >=, while -2^63 still fits, hence the
        // strict <.
        return Json(f >= kTwo63 ? INT64_MAX : f < -kTwo63 ? INT64_MIN : static_cast<int64_t>(f));
      }
      return refuse();
    case PointType::Float:
      // Booleans are not numbers in the JSON library and are refused here, although Int accepts
      // them.
      if (v.is_number()) return Json(v.get<double>());
      return refuse();
    case PointType::Text:
      if (v.is_string()) return v;
      return refuse();
  }
  return refuse();
}

WriteOutcome write_point(ObjectModel& model, const PointWriteRequest& q) {
  // The action text shows the value as requested; `after` shows the coerced one, so the two can
  // differ in the record.
  Record record = new_record(q.origin, q.user, cat(q.object, ".", q.point), q.reason,
                             cat("写入 ", vesk_comm::compact_json(q.value)));
  const vesk_pal::Status gate = point_gate(model, q, record);
  WriteOutcome out = finish(model, std::move(record), gate);
  // Runs only for an accepted write. The resulting equipment updates and events wait in the model
  // for the next poll.
  if (gate) equipment_events(model);
  return out;
}

WriteOutcome equipment_write(ObjectModel& model, std::string_view equipment,
                             std::string_view action, const WriteOrigin& origin,
                             std::string_view user, std::string_view reason) {
  Record record = new_record(origin, user, std::string(equipment), reason, std::string(action));
  // The steps sit in a lambda so that every early return still reaches finish and leaves an audit
  // record.
  auto run = [&]() -> vesk_pal::Status {
    auto found = model.equipment.find(std::string(equipment));
    if (found == model.equipment.end()) return fail(cat("没有设备对象 ", equipment));
    const Equipment& e = found->second;
    const EquipmentAction* a = nullptr;
    std::vector<std::string> names;
    for (const EquipmentAction& candidate : e.actions) {
      names.push_back(candidate.name);
      // The first action of that name wins. The loop goes on regardless, because the refusal text
      // lists all the names.
      if (!a && candidate.name == action) a = &candidate;
    }
    if (!a) return fail(cat(equipment, " 没有操作 ", action, "（有：", vesk_pal::join(names, "、"), "）"));
    // Until this point the record holds the action name as asked for; now it tells which point is
    // to get which value.
    record.action = cat(a->name, "：", a->target.text(), " = ", vesk_comm::compact_json(a->value));
    record.before = snapshot(model, e, *a);
    record.after = record.before;
    // The first rule that does not hold refuses the write, judged on current point values rather
    // than on an earlier description.
    for (const EquipmentRule& rule : e.rules) {
      if (!rule.action.empty() && rule.action != a->name) continue;
      if (!evaluate_condition(rule.condition, read_ref_value(model, rule.condition.point)))
        return fail(cat(rule.name, "：",
                        rule.message.empty() ? cat("要满足 ", rule.condition.text) : rule.message));
    }
    // Passes the caller's origin on, so suggestions and read-only evaluation are refused for
    // equipment actions as for direct writes, and the target point must be writable too.
    PointWriteRequest write{origin, std::string(user), a->target.object, a->target.point,
                            std::string(reason), a->value};
    // point_gate fills a record with bare point values, while the audit record keeps snapshots
    // with state and target. Only its coerced `after` is used, for the update below.
    Record discarded;
    VESK_TRY(point_gate(model, write, discarded));
    // Controls bound to the point hear of the write with the equipment's own updates: nobody
    // else reports it (a direct point write is applied by its caller), and the source, which
    // now holds the written value, reports only later changes.
    const ObjectPoint& written = model.comm_objects.at(a->target.object).points.at(a->target.point);
    // Queued before equipment_events runs, so the point's own update comes ahead of the equipment
    // changes it causes.
    model.pending_updates.push_back(PointUpdate{a->target.object, a->target.point, discarded.after, written.quality});
    equipment_events(model);
    // The events ran first, so the snapshot shows the state the write led to.
    record.after = snapshot(model, found->second, *a);
    return {};
  };
  const vesk_pal::Status gate = run();
  return finish(model, std::move(record), gate);
}

vesk_store::EquipmentAuditRecord equipment_log_rejected_write(ObjectModel& model, const PointWriteRequest& q,
                                                              std::string_view refusal) {
  // Nothing is written here: the refusal was decided by the caller, and this only leaves the audit
  // trail for it.
  Record r = new_record(q.origin, q.user, cat(q.object, ".", q.point), q.reason,
                        cat("写入 ", vesk_comm::compact_json(q.value)));
  auto current = equipment_read_point(model, q.object, q.point);
  // An unknown object or point is recorded as null. The lookup also finds equipment fields, so an
  // attempt to write one of those is logged with its current value.
  r.before = current ? *current : Json();
  r.after = r.before;
  r.result = cat("拒绝：", refusal);
  vesk_store::serialize_audit_record(model.audit_sink, r);
  return r;
}

vesk_store::EquipmentAuditRecord equipment_log_refused_action(ObjectModel& model, std::string_view equipment,
                                                              std::string_view action, const WriteOrigin& origin,
                                                              std::string_view user, std::string_view reason,
                                                              std::string_view refusal) {
  Record r = new_record(origin, user, std::string(equipment), reason, std::string(action));
  auto found = model.equipment.find(std::string(equipment));
  Json state = Json::object();
  // For unknown equipment the state is null, which keeps the record's shape the same. The target
  // value is absent, unlike in equipment_write, since the action is not looked up.
  state["state"] = found == model.equipment.end() ? Json() : Json(found->second.status.state);
  r.before = state;
  r.after = state;
  r.result = cat("拒绝：", refusal);
  vesk_store::serialize_audit_record(model.audit_sink, r);
  return r;
}

}  // namespace vesk_core
