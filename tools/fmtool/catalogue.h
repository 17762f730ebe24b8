// fmtool catalogue [TYPE]: the component catalogue as JSON.
#pragma once

namespace fmtool {

// argv[2], when present, names one type. Exit 0 ok, 1 for an unknown type, 2 usage.
int run_catalogue(int argc, char** argv);

}  // namespace fmtool
