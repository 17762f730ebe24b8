// Until the host knows the runtime's objects, their attributes and methods are refused; a
// board's events are not checked against its port contract.
#include "host/session_objects.h"

#include "vesk-pal/text.h"
#include "vorara-max/host/equipment_classes.h"

namespace vorara_max {

HostResult<HostValue> host_get_attribute(HostSession&, Machine&, const HostPath&, const std::string& name) {
  return vesk_pal::fail("宿主没有原生函数 " + name);
}

HostResult<void> host_set_attribute(HostSession&, Machine&, const HostPath&, const std::string& name, HostValue) {
  return vesk_pal::fail("宿主没有原生函数 " + name);
}

HostResult<HostValue> form_object_method(HostSession& session, Machine& m, const HostPath& path,
                                         const std::string& method, std::vector<HostValue> args) {
  // An action the object script gave an equipment object runs here, not on the runtime.
  if (path.size() == 1)
    if (auto done = call_equipment_action(session, m, path[0], method, std::move(args))) return std::move(*done);
  return vesk_pal::fail("宿主没有原生函数 " + method);
}

HostResult<void> check_port_event(const HostSession&, const std::string&, const std::string&, const std::string&) {
  return {};
}

}  // namespace vorara_max
