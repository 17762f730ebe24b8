// The VisionStation methods.
#include "vesk-runtime/control_services.h"

namespace vesk_runtime {

ControlCallOutcome vision_station_method(DesktopBody&, size_t, const std::string&, const std::string& method,
                                         const Json&, const Json& id) {
  return ControlCallOutcome::replied(call_reply_error(id, "VisionStation 没有方法 " + method));
}

}  // namespace vesk_runtime
