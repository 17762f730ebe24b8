// The launcher's build report and the executable's own bundle.
#pragma once

#include <memory>
#include <string>

#include "vesk-pal/result.h"

namespace vesk_project {
struct PublishBundle;
}

namespace tolva_runtime {

// "--veskrt-info": the build descriptor this executable carries, as one compact JSON line.
int print_veskrt_info();

// The bundle published into the running executable: null when it has none, the Chinese reason
// when it carries one that is damaged or refused.
vesk_pal::Result<std::shared_ptr<const vesk_project::PublishBundle>> find_own_bundle();

}  // namespace tolva_runtime
