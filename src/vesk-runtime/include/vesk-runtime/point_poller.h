// The one 100 ms loop over the device points: it polls every point source of the object model,
// stores the changed values and posts them to the main thread as one event.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "vesk-core/equipment/model.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/object_model.h"

namespace vesk_runtime {

inline constexpr std::chrono::milliseconds kPointPollPeriod{100};

// Every point of every comm object (object then point name order), then every equipment's
// fields, as they stand: what the forms show before the first poll.
std::vector<PointUpdate> object_model_snapshot(SharedObjectModel& objects);

// Polls every `period` until `stop` is set or a post fails: changed points as one PointsChanged,
// equipment state changes as one EquipmentStates. A value counts as changed by JSON equality,
// so 1 after 1.0 is a change and the same value again is none.
void point_poller(BodyEventProxy proxy, std::shared_ptr<SharedObjectModel> objects, StopFlag stop,
                  std::chrono::milliseconds period = kPointPollPeriod);
// The poller on a thread of its own.
std::thread point_poller_thread(BodyEventProxy proxy, std::shared_ptr<SharedObjectModel> objects,
                                StopFlag stop, std::chrono::milliseconds period = kPointPollPeriod);

}  // namespace vesk_runtime
