// The entry of a statically linked application: its Rust main hands over the arguments, the
// descriptor of the module linked into it and its resource image, which carries the bundle.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "launcher.h"
#include "project_start.h"

extern "C" int tolva_run_static_app(int argc, const char* const* argv, const VrModuleDescriptor* module,
                                    const uint8_t* resources, size_t resources_len) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  if (resources && resources_len) tolva_runtime::use_embedded_resources(std::span(resources, resources_len));
  return tolva_runtime::run_runtime_main(args, module);
}
