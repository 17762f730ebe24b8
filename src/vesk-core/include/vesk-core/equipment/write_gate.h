// The write gate: every change of a device point made on somebody's behalf, a point write or
// an equipment action, passes here. The gate refuses what the origin may not do, read-only
// points, values of the wrong type and actions whose rules do not hold; it writes through the
// comm object's tag source, re-derives the equipment and hands one audit record per attempt,
// done or refused, to the model's audit sink. Refusals are records, never errors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vesk-core/equipment/model.h"
#include "vesk-store/audit.h"

namespace vesk_core {

// Who asks: 0 a script, 1 the user interface, 2 the AI assistant suggesting (refused),
// 3 the AI assistant after the user confirmed, 4 an outside program, 5 the debugger's
// evaluation (refused). The AI origins carry their session.
struct WriteOrigin {
  uint32_t code = 0;
  std::string ai_session;
};

struct PointWriteRequest {
  WriteOrigin origin;
  std::string user;
  std::string object;
  std::string point;
  std::string reason;
  Json value;
};

struct WriteOutcome {
  bool failed = false;
  vesk_store::EquipmentAuditRecord record;  // already handed to the sink
};

WriteOutcome write_point(ObjectModel& model, const PointWriteRequest& request);
WriteOutcome equipment_write(ObjectModel& model, std::string_view equipment,
                             std::string_view action, const WriteOrigin& origin,
                             std::string_view user, std::string_view reason);

// Records of refusals that the caller decided itself (the user said no, a link rejected it),
// handed to the sink and given back for those who show them (the Studio).
vesk_store::EquipmentAuditRecord equipment_log_rejected_write(ObjectModel& model, const PointWriteRequest& request,
                                                              std::string_view refusal);
vesk_store::EquipmentAuditRecord equipment_log_refused_action(ObjectModel& model, std::string_view equipment,
                                                              std::string_view action, const WriteOrigin& origin,
                                                              std::string_view user, std::string_view reason,
                                                              std::string_view refusal);

// The value as the point's type, or "值 {} 不是{}".
vesk_pal::Result<Json> coerce_point_value(PointType type, const Json& value);

// "YYYY-MM-DDTHH:MM:SSZ" of the system clock (of `seconds` since 1970 for the second form).
std::string utc_now_iso8601();
std::string utc_iso8601(int64_t seconds);

}  // namespace vesk_core
