// Equipment state changes handed to the scripts, one "equipment" event per change.
#include "vesk-runtime/body_services.h"

namespace vesk_runtime {

void deliver_equipment_events(DesktopBody& body, const std::vector<EquipmentStateRecord>& changes) {
  // Changes that come while the debugger holds the scripts are lost, not delivered later.
  if (body.paused) return;
  for (const EquipmentStateRecord& c : changes) {
    Json state = Json::object();
    state["state"] = c.state;
    state["previous_state"] = c.previous_state;
    state["value"] = c.value;
    state["alarm"] = c.alarm;
    Json event = Json::object();
    event["kind"] = "event";
    event["type"] = "equipment";
    event["object"] = c.object;
    event["event"] = c.event;
    event["state"] = std::move(state);
    body_send_script_message(body, event);
  }
}

}  // namespace vesk_runtime
