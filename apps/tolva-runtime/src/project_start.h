// The launcher's build report and the executable's own bundle.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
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
// A statically linked application carries its bundle in its resource image, compiled into the
// program: once given, that bundle is the one find_own_bundle reads. Called before the launch.
void use_embedded_resources(std::span<const uint8_t> resource_image);
vesk_pal::Result<std::shared_ptr<const vesk_project::PublishBundle>> find_own_bundle();

}  // namespace tolva_runtime
