// The equipment model of a project: comm objects (named point sources with their current
// values) and equipment composed of their points, with a state derived from its running,
// fault or state point, a value, actions, rules guarding them, alarms and description texts.
//
// The model has no lock of its own: its owner keeps it behind one mutex, and every operation
// here and in the write gate runs with that mutex held. Operations that change values fill
// the two queues, which the owner takes and delivers after each call.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-comm/quality.h"
#include "vesk-pal/result.h"
#include "vesk-store/audit.h"

namespace vesk_core {

using Json = nlohmann::ordered_json;
using vesk_comm::TagQuality;

enum class PointType : uint8_t { Bool = 0, Int = 1, Float = 2, Text = 3 };

struct PointInfo {
  std::string name;
  std::string unit;
  Json initial;
  bool writable = false;
  PointType type = PointType::Float;
};

// Where a comm object's values come from and where its writes go.
class TagSource {
 public:
  virtual ~TagSource() = default;
  virtual std::vector<PointInfo> points() const = 0;
  // The points whose value changed since the source last reported them, after `elapsed`.
  virtual std::vector<std::pair<std::string, Json>> poll(std::chrono::nanoseconds elapsed) = 0;
  virtual vesk_pal::Status set(const std::string& point, const Json& value) = 0;
  // Whether the point's value is a current reading; a source that makes its own values
  // (the simulator) is always Good.
  virtual TagQuality quality(const std::string& point) const {
    (void)point;
    return TagQuality::Good;
  }
};

struct ObjectPoint {
  PointInfo info;
  Json value;
  TagQuality quality = TagQuality::Good;
};

struct CommObject {
  std::string name;
  std::string type;  // "Simulator", "ModbusTcp" or "ModbusRtu"
  std::unique_ptr<TagSource> source;
  std::map<std::string, ObjectPoint> points;
};

// "object.point".
struct PointRef {
  std::string object;
  std::string point;
  std::string text() const { return object + "." + point; }
};

enum class ConditionOp : uint8_t {
  Truthy = 0,
  Greater = 1,
  GreaterEqual = 2,
  Less = 3,
  LessEqual = 4,
  Equal = 5,
  NotEqual = 6,
};

struct RuleCondition {
  PointRef point;
  std::string text;  // as written, trimmed
  Json value;
  ConditionOp op = ConditionOp::Truthy;
};

struct EquipmentAction {
  std::string name;
  PointRef target;
  std::string impact;
  std::string risk;  // trimmed, lower case; empty reads as low
  Json value;
};

struct EquipmentRule {
  std::string name;
  std::string action;  // empty: guards every action
  RuleCondition condition;
  std::string message;
};

struct EquipmentAlarm {
  std::string name;
  RuleCondition condition;
  std::string text;
};

struct EquipmentStatus {
  std::string state;
  std::vector<std::string> active_alarms;
  Json value;
};

struct Equipment {
  std::string name, description, kind, unit, process, upstream, downstream;
  std::vector<EquipmentAction> actions;
  std::vector<EquipmentRule> rules;
  std::vector<EquipmentAlarm> alarms;
  std::optional<PointRef> value_point, running_point, fault_point, state_point;
  double deadband = 0;
  EquipmentStatus status;
  std::string previous_state;
  Json announced_value;
  // The worst quality of the points its state and value come from.
  TagQuality quality = TagQuality::Good;
};

// A changed point of a comm object, or a changed field ("state", "value", "alarm" …) of an
// equipment.
// An update may change only the quality: a device that goes offline keeps its last values
// but they are no longer current.
struct PointUpdate {
  std::string object;
  std::string point;
  Json value;
  TagQuality quality = TagQuality::Good;
};

// "on_state_change", "on_start", "on_stop", "on_fault", "on_value_changed" or "on_alarm".
struct EquipmentEvent {
  std::string object;
  std::string event;
  std::string state;
  std::string previous_state;
  std::string alarm;
  Json value;
};

struct ObjectModel {
  std::vector<PointUpdate> pending_updates;
  std::vector<EquipmentEvent> pending_events;
  vesk_store::AuditSink audit_sink;
  // Both maps are ordered by the bytes of the names; no name is in both.
  std::map<std::string, CommObject> comm_objects;
  std::map<std::string, Equipment> equipment;
};

// Text forms.
vesk_pal::Result<PointRef> parse_point_ref(std::string_view text);
Json parse_condition_value(std::string_view text);
vesk_pal::Result<RuleCondition> parse_rule_condition(std::string_view text);
// An action's write text "object.point = value".
vesk_pal::Result<std::pair<PointRef, Json>> parse_action_write(std::string_view text);

// A string's own text; any other value's compact JSON text.
std::string point_value_text(const Json& value);
// "running" 运行, "stopped" 停止, "fault" 故障, "unknown" 未知; any other text as it is.
std::string equipment_state_label(const std::string& state);
// "low" or empty 低, "medium" 中, "high" 高; any other text as it is.
std::string equipment_risk_label(const std::string& risk);
bool json_truthy(const Json& value);
bool evaluate_condition(const RuleCondition& condition, const Json& current);

// The current value of a comm-object point, null when there is none.
Json read_ref_value(const ObjectModel& model, const PointRef& ref);
EquipmentStatus derive_equipment_status(const ObjectModel& model, const Equipment& equipment);
std::string equipment_alarm_text(const Equipment& equipment);
// Re-derives every equipment and queues the updates and events of those that changed.
void equipment_events(ObjectModel& model);
std::vector<std::string> equipment_names(const ObjectModel& model);

// A field of an equipment ("state", "value", "running" …); none for an unknown field.
std::optional<Json> equipment_field(const Equipment& equipment, std::string_view field);
// An equipment field or a comm-object point.
vesk_pal::Result<Json> equipment_read_point(const ObjectModel& model, std::string_view object,
                                            std::string_view point);
// The quality of an equipment field (the equipment's own) or of a comm-object point; none
// for an unknown object or point.
std::optional<TagQuality> equipment_point_quality(const ObjectModel& model, std::string_view object,
                                                  std::string_view point);
// The worst quality of the points an equipment's state and value come from (Good for none).
TagQuality derive_equipment_quality(const ObjectModel& model, const Equipment& equipment);
// The equipment in words for people and the assistant; none when there is no such equipment.
std::optional<Json> equipment_describe(const ObjectModel& model, std::string_view name);

// One cycle of the poll loop (the caller holds the model's lock): every source polled in name
// order with the elapsed time, changed values stored, equipment re-derived, the queues taken.
struct PollResult {
  std::vector<PointUpdate> updates;  // the polled values, then the queued updates
  std::vector<EquipmentEvent> events;
};
PollResult poll_object_model(ObjectModel& model, std::chrono::nanoseconds elapsed);

}  // namespace vesk_core
