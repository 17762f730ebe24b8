// The object script's own objects answer no method until its equipment classes are
// registered with the session; this is the one place that lookup plugs in.
#include "host/host_objects.h"

namespace vorara_max {

std::optional<HostResult<HostValue>> call_program_object_method(HostSession&, Machine&, const std::string&,
                                                                const std::string&, const std::vector<HostValue>&) {
  return std::nullopt;
}

}  // namespace vorara_max
