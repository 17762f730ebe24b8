// The release of the body's services at quit: the event sink closed for every holder, each
// device component shut down once, the stop flags of the service threads raised.
#include "vesk-comm/comm.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/control_services.h"
#include "vesk-runtime/form_services.h"

namespace vesk_runtime {

void body_release_services(DesktopBody& body) {
  body.proxy.close();
  body.workers_stop->store(true);
  // The map leaves the body first, so a component whose shut-down reaches back into the body
  // finds nothing to release twice.
  std::map<ControlKey, DeviceComponent> devices = std::exchange(body.devices, {});
  for (auto& [key, device] : devices)
    if (device.component) device.component->shutdown();
  devices.clear();
  for (auto& flag : body.tick_threads) flag->store(true);
  for (auto& [key, stop] : body.timers) stop->store(true);
  for (auto& [key, stop] : body.trend_samplers) stop->store(true);
  // Camera and hand workers see their flags and their channels closed.
  if (body.vision) body.vision->camera_workers.clear();
  if (body.workers) body.workers->stop();
  if (body.control_services && body.control_services->database_workers)
    body.control_services->database_workers->stop();
  // Every sample queued so far reaches history.db before the body goes.
  body_close_historian(body);
}

void body_stop_workers(DesktopBody& body) { body_release_services(body); }

}  // namespace vesk_runtime
