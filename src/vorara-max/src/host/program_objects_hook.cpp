// The object script's own objects: an action its equipment classes gave an object runs here,
// not on the runtime.
#include "host/host_objects.h"
#include "vorara-max/host/equipment_classes.h"

namespace vorara_max {

std::optional<HostResult<HostValue>> call_program_object_method(HostSession& session, Machine& m,
                                                                const std::string& object,
                                                                const std::string& method,
                                                                const std::vector<HostValue>& args) {
  return call_equipment_action(session, m, object, method, args);
}

}  // namespace vorara_max
