// The compile entry: one VoraRa source file becomes a verified VBC program or the list of its
// diagnostics. Nothing is kept between calls; compilations may run on several threads at once.
#pragma once

#include <string_view>
#include <unordered_set>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara/compiler/host.h"
#include "vorara/compiler/profile.h"
#include "vorara/compiler/program.h"
#include "vorara/diag.h"

namespace vorara {

// Success: the program (its warnings inside). Failure: every diagnostic in raising order.
using CompileResult = vesk_pal::Result<CompiledProgram, std::vector<CompileDiagnostic>>;

inline constexpr size_t kMaxSyntaxDiagnostics = 20;

// `module_name` is what `__name__` reads in the module; left empty, the stem of `file` (its
// last path component without the part from its last "." on).
CompileResult compile_module(std::string_view source, std::string_view file,
                             const PortContract& contract, const CompileProfile& profile,
                             const HostInfo* host, std::string_view module_name = {});
CompileResult compile_program(std::string_view source, std::string_view file,
                              const PortContract& contract, const CompileProfile& profile,
                              std::string_view module_name = {});
// Host information that carries only names already bound (absent: none).
CompileResult compile_program_with_globals(std::string_view source, std::string_view file, const PortContract& contract,
                                           const CompileProfile& profile,
                                           const std::unordered_set<std::string>* known_globals);

// Adapters under the names other callers use.
inline CompileResult compile_source(std::string_view source, std::string_view file, const PortContract& contract,
                                    const CompileProfile& profile) {
  return compile_program_with_globals(source, file, contract, profile, nullptr);
}
inline CompileResult compile_source(std::string_view source, std::string_view file, const PortContract& contract,
                                    const CompileProfile& profile, const HostInfo& host) {
  return compile_module(source, file, contract, profile, &host);
}
inline CompileResult compile_module(std::string_view source, std::string_view file,
                                    const std::unordered_set<std::string>& known_globals, const CompileProfile& profile) {
  return compile_program_with_globals(source, file, PortContract{}, profile, &known_globals);
}

}  // namespace vorara
