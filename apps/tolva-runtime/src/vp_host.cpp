// `--vp-host`: hands the process's standard streams to the script host.
#include "vp_host.h"

#include "vorara-max/host/starters.h"

namespace tolva_runtime {

int run_vp_host_mode() { return vorara_max::run_vp_host(); }

}  // namespace tolva_runtime
