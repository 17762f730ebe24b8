// The VeskRust console modes: the build backend an editor drives, and the module check.
#pragma once

#include <string>
#include <vector>

namespace tolva_runtime {

// "--vr-backend": serves requests on standard input and output until they end; exit 0.
int run_vr_backend_mode();
// "--vr-check PROJECT [--sdk DIR]": prints the check's report; exit 0 without an error
// diagnostic, 1 with one or on a failure, 2 for the usage.
int run_vr_check_mode(const std::vector<std::string>& args);

// "--vr-audit-pe FILE": prints the import audit of a Windows executable (or the needed
// libraries of an ELF file) as JSON; exit 0 when it passed, 1 when it did not or could not be
// read (the error on standard error), 2 for the usage.
int run_vr_audit_mode(const std::vector<std::string>& args);

}  // namespace tolva_runtime
