// The VisionStation methods: the station's own code answers each call at once.
#include "vesk-runtime/control_services.h"
#include "vesk-runtime/vision_station.h"

namespace vesk_runtime {

ControlCallOutcome vision_station_method(DesktopBody& body, size_t form_index, const std::string& object,
                                         const std::string& method, const Json& args, const Json& id) {
  auto r = vision_station_call(body, form_index, object, method, args);
  return ControlCallOutcome::replied(r ? call_reply_ok(id, std::move(*r)) : call_reply_error(id, r.error()));
}

}  // namespace vesk_runtime
