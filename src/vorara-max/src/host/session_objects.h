// Attributes and methods of the runtime's objects (forms, controls, devices), as the
// session's Host forwards them.
#pragma once

#include <string>
#include <vector>

#include "vorara-max/host.h"

namespace vorara_max {

struct HostSession;
struct Machine;

HostResult<HostValue> host_get_attribute(HostSession& session, Machine& m, const HostPath& path,
                                         const std::string& name);
HostResult<void> host_set_attribute(HostSession& session, Machine& m, const HostPath& path,
                                    const std::string& name, HostValue value);
HostResult<HostValue> form_object_method(HostSession& session, Machine& m, const HostPath& path,
                                         const std::string& method, std::vector<HostValue> args);
// Whether a program on a board declares the event `method` of the control (form, control).
HostResult<void> check_port_event(const HostSession& session, const std::string& form, const std::string& control,
                                  const std::string& method);

}  // namespace vorara_max
