// The project's equipment model as the body shares it: one mutex over the whole model, held
// for one operation at a time by the main thread, the point poller and the device and ask
// workers.
#pragma once

#include <mutex>

#include "vesk-core/equipment/model.h"

namespace vesk_runtime {

struct SharedObjectModel {
  std::mutex mutex;
  vesk_core::ObjectModel model;
};

}  // namespace vesk_runtime
