// Until the host knows the runtime's objects, their attributes and methods are refused; a
// board's events are not checked against its port contract.
#include "host/session_objects.h"

#include "vesk-pal/text.h"

namespace vorara_max {

HostResult<HostValue> host_get_attribute(HostSession&, Machine&, const HostPath&, const std::string& name) {
  return vesk_pal::fail("宿主没有原生函数 " + name);
}

HostResult<void> host_set_attribute(HostSession&, Machine&, const HostPath&, const std::string& name, HostValue) {
  return vesk_pal::fail("宿主没有原生函数 " + name);
}

HostResult<HostValue> form_object_method(HostSession&, Machine&, const HostPath&, const std::string& method,
                                         std::vector<HostValue>) {
  return vesk_pal::fail("宿主没有原生函数 " + method);
}

HostResult<void> check_port_event(const HostSession&, const std::string&, const std::string&, const std::string&) {
  return {};
}

}  // namespace vorara_max
