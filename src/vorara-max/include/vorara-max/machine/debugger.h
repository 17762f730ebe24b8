// The debugger's view of a stopped machine: frames, scopes and variables with their short
// display texts, expansion of containers, evaluation of typed expressions (read-only, watch and
// full), changing a variable, and breakpoints made from file lines.
//
// Every function runs while the machine is stopped in its line hook. Values handed out hold
// one reference for the caller; everything borrowed from the machine is released again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorara-max/errors.h"
#include "vorara-max/host.h"
#include "vorara-max/host/json.h"
#include "vorara-max/value.h"
#include "vorara-parser/ast.h"

namespace vorara_max {

struct Machine;

// What the debugger needs beyond the machine: the names of the debug table (file per code id,
// qualified name and local names per function), the program's start-up frame, and the names
// the host knows (forms, controls, objects).
class DebugContext {
 public:
  virtual ~DebugContext() = default;
  // Null when the code id has no debug entry.
  virtual const std::string* source_path(uint16_t code_id) const = 0;
  virtual size_t function_count(uint16_t code_id) const = 0;
  // Null when the function index is not below function_count.
  virtual const std::string* function_name(uint16_t code_id, uint16_t function) const = 0;
  virtual const std::vector<std::string>* local_names(uint16_t code_id, uint16_t function) const = 0;
  // The start-up frame ("<module>" of the startup script): present once the session set it.
  virtual bool has_startup() const = 0;
  virtual const std::string& startup_path() const = 0;
  virtual const std::vector<std::string>& startup_names() const = 0;
  virtual uint32_t run_line() const = 0;
  // A bare name the host resolves (a new reference), in a frame of `code_id` or, without one,
  // in the start-up frame; none when the host does not know it. Never fails.
  virtual std::optional<Value> resolve_name(Machine& m, std::optional<uint16_t> code_id,
                                            const std::string& name) = 0;
  virtual std::optional<std::string> host_type_name(const HostPath& path) const = 0;
};

// One script frame with a line, innermost first (its position is the protocol's frame id).
struct DebugFrameEntry {
  uint16_t module = 0;
  uint16_t function = 0;
  uint64_t pc = 0;
  size_t frame_index = 0;  // into m.frames
  uint32_t line = 0;
};

// A machine frame, or the start-up frame.
struct DebugFrameSelector {
  bool startup = false;
  size_t frame_index = 0;
};

// Display limits: characters of a str or repr, bytes of a bytes object, items of a container,
// children of an expansion, characters or bytes of a long value.
inline constexpr size_t kDisplayChars = 200;
inline constexpr size_t kDisplayItems = 20;
inline constexpr size_t kExpandChildren = 100;
inline constexpr size_t kLongValueChars = 10000;

// --- frames and variables ------------------------------------------------------------------
std::vector<DebugFrameEntry> collect_frames(const Machine& m);
std::optional<DebugFrameSelector> select_frame(const Machine& m, const DebugContext& ctx, const Json& frame_id);
// [{"id","file","line","name"}...], the start-up frame last when there is one.
Json stack_frames(const Machine& m, const DebugContext& ctx);
// {"locals": [...], "globals": [...]}, or none when the frame does not exist.
std::optional<Json> frame_variables(Machine& m, DebugContext& ctx, const Json& frame_id);
// The listed (name, value) pairs of a scope; each value holds one reference.
std::vector<std::pair<std::string, Value>> scope_variables(Machine& m, DebugContext& ctx,
                                                           DebugFrameSelector frame, bool globals);
void release_variables(Machine& m, std::vector<std::pair<std::string, Value>>& vars);
// The value of a typed slot word (a new reference), none for an unbound slot or an unset cell.
std::optional<Value> slot_value(Machine& m, uint8_t slot_type, uint64_t word);
// A name the variable lists show: an identifier (Unicode letters and digits) not starting
// with "__".
bool is_listed_name(std::string_view name);

// Results of the variable requests: the value or the reply's error text.
using DebugResult = vesk_pal::Result<Json, std::string>;
vesk_pal::Result<Value, std::string> find_variable(Machine& m, DebugContext& ctx, const Json& frame_id,
                                                   std::string_view scope, std::string_view name);
// One step of a path (a list or tuple index, a dict key, an instance field); a new reference.
vesk_pal::Result<Value, std::string> child_value(Machine& m, Value v, const Json& segment);
DebugResult expand_variable(Machine& m, DebugContext& ctx, const Json& frame_id, std::string_view scope,
                            std::string_view name, const Json& path);
vesk_pal::Result<std::string, std::string> long_value(Machine& m, DebugContext& ctx, const Json& frame_id,
                                                      std::string_view scope, std::string_view name);

// --- display -------------------------------------------------------------------------------
std::string value_display_text(Machine& m, const DebugContext& ctx, Value v, int depth = 0);
std::string variable_type_text(Machine& m, const DebugContext& ctx, Value v);
Json variable_entries(Machine& m, const DebugContext& ctx, const std::vector<std::pair<std::string, Value>>& vars);

// --- breakpoints ---------------------------------------------------------------------------
// Replaces the module's breakpoints by the first instruction of every code range of the lines.
void set_module_breakpoints(Machine& m, uint16_t code_id, const std::vector<uint32_t>& lines);

// --- evaluation ----------------------------------------------------------------------------
// Watch: own instance fields and builtin container items only. ReadOnly ("evaluate"): full
// evaluation whose calls must reach the builtin of the called name. Full: setVariable's value.
enum class EvalMode : uint8_t { Watch, ReadOnly, Full };

// "Class: message".
std::string error_text(const PyErr& e);
// The names of the syntax tree's expression kinds ("BinOp", "Constant", ...).
std::string_view expression_kind_name(const vorara_parser::AstExpr& e);
// PermissionError when the expression does more than read (the check "evaluate" runs first).
VmResult<void> check_read_only(const vorara_parser::AstExpr& e, std::string_view source);
// The expression's value in the frame (a new reference).
VmResult<Value> evaluate_watch(Machine& m, DebugContext& ctx, DebugFrameSelector frame,
                               const vorara_parser::AstExpr& e, EvalMode mode, std::string_view source);
// "SyntaxError: …" of an expression that does not parse.
vesk_pal::Result<vorara_parser::AstExpr, std::string> parse_debug_expression(std::string_view text);

// --- setVariable ---------------------------------------------------------------------------
// The "updated" entry of the new value, or the error text; the variable is unchanged on error.
DebugResult set_variable(Machine& m, DebugContext& ctx, const Json& frame_id, std::string_view scope,
                         std::string_view name, const Json& path, std::string_view expression);

}  // namespace vorara_max
