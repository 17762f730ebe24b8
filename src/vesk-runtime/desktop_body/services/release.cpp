// The release of the body's services at quit: the event sink closed for every holder, each
// device component shut down once, the stop flags of the service threads raised.
#include "vesk-comm/comm.h"
#include "vesk-runtime/body_services.h"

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
  for (auto& flag : body.sampler_threads) flag->store(true);
  if (body.workers) body.workers->stop();
}

void body_stop_workers(DesktopBody& body) { body_release_services(body); }

}  // namespace vesk_runtime
