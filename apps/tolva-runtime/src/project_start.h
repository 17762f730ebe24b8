// The launcher's use of the project model until the desktop body exists: the build report,
// the executable's own bundle, and loading a project to say what it holds.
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

// Loads the project (a folder or a `.tv` file, or the executable's bundle), prints what it holds
// (the extension controls its forms embed included, from the `comp` folders or from the bundle),
// and says that running is not in this build. A project that fails to load is reported with the
// loader's message. Exit code 2 either way.
int report_project(const std::string& path);
int report_bundled_project(const vesk_project::PublishBundle& bundle);

}  // namespace tolva_runtime
