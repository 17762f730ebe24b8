// Program loading and module execution: VBC images become code objects of the machine, and
// module bodies (or any function of an image) run to completion.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara-max/bigint.h"
#include "vorara-max/builtin_id.h"
#include "vorara-max/host.h"
#include "vorara/vbc.h"

namespace vorara_max {

struct Machine;

// What the compiler says about one function: its name and index in the image (the image
// itself carries no function names), its parameter names in order (starred ones with their
// stars) and, per parameter, its default if it has one.
struct FunctionMetadata {
  std::string name;
  uint16_t function = 0;
  std::vector<std::string> params;
  std::vector<std::optional<HostValue>> defaults;
};

struct RunError {
  std::string kind;
  std::string message;
  uint64_t pc = 0;
  uint16_t module = 0;
  uint16_t function = 0;
};

vesk_pal::Result<uint16_t, vorara::VbcLoadError> load_program(
    Machine& m, std::span<const uint8_t> image, std::string_view module_name,
    std::vector<std::string> global_names, const std::vector<FunctionMetadata>& metadata);

// Runs the module body once; later calls return at once.
vesk_pal::Result<void, RunError> run_module(Machine& m, uint16_t module);
// Runs function `function` of `module` until it returns; the arguments' references pass in.
vesk_pal::Result<std::optional<Value>, RunError> run_module_body(Machine& m, uint16_t module,
                                                                 uint16_t function,
                                                                 std::vector<Value> args);

// The module's ScriptModule object (made on first use); a new reference.
Value module_object(Machine& m, uint16_t module);

// The builtin a name refers to: the builtin-function names, then the builtin exception classes
// (with IOError and EnvironmentError read as OSError).
std::optional<BuiltinId> builtin_lookup(std::string_view name);

// An optional sign, then decimal digits with single underscores between digits.
std::optional<BigInt> parse_int_literal(std::string_view text);

}  // namespace vorara_max
