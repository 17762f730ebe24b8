// The project's object script "objects/objects.py": one class per Equipment object, whose
// methods become new actions of the object or handlers of its equipment events.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorara-max/host.h"
#include "vorara-max/host/session.h"

namespace vorara_max {

struct Machine;

// Loads the object script of the project root as module "objects" and fills the session's
// equipment action and behaviour tables from its classes. Nothing happens without a root or
// a script; every failure is one stderr report and start-up goes on.
void register_equipment_classes(HostSession& session, Machine& m);

// The object-name form of a class name: "_" before an upper-case letter that follows a
// lower-case letter or a digit, everything lower-cased (PumpStation → pump_station,
// Pump1A → pump1_a, ABCPump → abcpump).
std::string snake_case_name(std::string_view class_name);

// The object script's action `action` of equipment object `object`, called with `args`:
// none when the script gave the object no such action; else its result, or the raised
// exception's "{type}: {message}" (which raises that same exception again).
std::optional<HostResult<HostValue>> call_equipment_action(HostSession& session, Machine& m,
                                                           const std::string& object,
                                                           const std::string& action,
                                                           std::vector<HostValue> args);

}  // namespace vorara_max
