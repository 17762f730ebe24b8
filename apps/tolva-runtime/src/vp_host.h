// `TolvaRuntime --vp-host`: the program as a VoraRa script host child of a runtime.
#pragma once

namespace tolva_runtime {

// Serves one host session over standard input and output; returns the process exit code.
int run_vp_host_mode();

}  // namespace tolva_runtime
