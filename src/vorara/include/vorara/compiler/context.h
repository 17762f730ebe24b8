// The state of one compilation (`CompilerContext`): diagnostics and positions, the active
// `FunctionBuilder`, the program-wide pools and tables, and the records finished functions leave.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vorara/compiler/host.h"
#include "vorara/compiler/lowered.h"
#include "vorara/compiler/profile.h"
#include "vorara/diag.h"

namespace vorara_parser {
struct AstExpr;
struct AstStmt;
}

namespace vorara {

struct LocalSlot {
  std::string name;
  bool fixed_type = false;
  StaticType type = StaticType::Object;
};

struct JumpFixup {
  uint32_t operand_pos = 0;  // the 2-byte offset field
  uint32_t base_pos = 0;     // just after the instruction
  uint32_t label = 0;
};

struct Label {
  bool bound = false;
  uint32_t position = 0;
};

struct LoopTargets {
  uint32_t continue_label = 0;
  uint32_t break_label = 0;
  int32_t depth = 0;  // the stack depth the loop runs at
};

struct ProtectedRegion {
  std::optional<std::vector<LoweredStmt>> finally_body;  // a copy; absent for a try without finally
  size_t loop_depth = 0;                                 // loop-stack length when the region began
};

// One loop being lowered: the names definitely assigned at every `break` seen so far.
struct LoopFrame {
  std::optional<std::set<std::string>> break_snapshot;
  bool has_break = false;
};

struct LineEntry {
  uint32_t pc = 0;
  uint32_t line = 0;
};

struct FunctionBuilder {
  std::string name = "<module>";
  std::optional<std::string> class_prefix;
  bool module_level = true;
  bool form_method = false;
  std::optional<std::pair<std::string, std::string>> member_alias;
  StaticType return_type = StaticType::None;
  std::vector<LocalSlot> slots;
  std::vector<uint8_t> code;
  std::vector<Label> labels;
  std::vector<JumpFixup> fixups;
  int32_t depth = 0;
  int32_t highest_depth = 0;
  bool last_known = false;
  uint8_t last_opcode = 0;
  std::vector<LineEntry> lines;
  std::vector<LoopTargets> loops;
  std::vector<ProtectedRegion> regions;
  std::unordered_set<std::string> parameter_names;
  std::unordered_set<std::string> local_names;
  std::unordered_map<std::string, uint8_t> local_slots;
  // Lowering state: hidden temporaries ("$0", "$1", …), loops, definite assignment, names
  // declared global, and names whose reads are silenced after one diagnostic.
  uint32_t temporary_counter = 0;
  std::vector<LoopFrame> loop_frames;
  std::set<std::string> assigned_names;
  std::unordered_set<std::string> declared_globals;
  std::unordered_set<std::string> silenced_names;
  // Every name a `del` unbound, in order. A block that may run in part (a loop body, a try body
  // that an exception leaves early, a finally block) hands its deletions on to the state after
  // it, which a restored copy of the state before the block would otherwise lose.
  std::vector<std::string> deleted_names;
  // Slots holding the exceptions of the except clauses being lowered, innermost last (a bare
  // `raise` re-raises the last), and the nesting of blocks (1 for the body's own statements).
  std::vector<uint8_t> handler_slots;
  uint32_t block_depth = 0;
  // An internal fault found while emitting (a compiler bug, never the user's); finish_function
  // turns it into VP_INTERNAL_001 instead of stopping the process.
  std::optional<std::string> fault;
  // Closure variables: the slot holding the cell of each cell or free name, and the free names.
  std::unordered_map<std::string, uint8_t> cell_slots;
  std::unordered_set<std::string> free_names;
  // Names bound by the comprehensions and match statements being lowered (innermost last, found
  // before the function's own variables), and the cells of comprehension variables that lambdas
  // inside the comprehension capture.
  std::vector<std::pair<std::string, uint8_t>> scoped_bindings;
  std::optional<std::string> class_body;  // the class whose body's blocks compile now (namespace mode)
  std::unordered_map<std::string, uint8_t> comprehension_cells;

  static FunctionBuilder named(std::string name);
  // Removes from `names` every name deleted since `mark` (an earlier size of deleted_names).
  void forget_deleted(std::set<std::string>& names, size_t mark) const;
};

struct FunctionRecord {
  std::vector<StaticType> slot_types;
  std::vector<uint8_t> code;
  StaticType return_type = StaticType::None;
  uint8_t param_count = 0;
  uint8_t highest_depth = 0;
};

struct FunctionDebugRecord {
  std::string name;
  std::vector<std::string> slot_names;
  std::vector<LineEntry> lines;
  int32_t first_line = 1;
};

// One constant of LOAD_CONST_OBJ: kind 0 text, 1 integer (decimal text), 2 float, 3 bytes.
struct ConstantEntry {
  enum Kind : uint32_t { Text = 0, Integer = 1, Float = 2, Bytes = 3 };
  uint32_t kind = Text;
  std::string bytes;
  double number = 0.0;
};

// Open-addressing index over a pool's entries. A slot is 32 bits: 16 bits of the entry's hash
// and its position + 1 (pools hold at most 65,535 entries), so the table of a full pool stays
// in the core's cache and probing rarely touches the entries themselves.
class PoolIndex {
 public:
  static constexpr uint32_t kMaxIndexed = 65535;

  template <class Equal>
  std::optional<uint32_t> find(uint64_t hash, Equal&& equal) const {
    if (slots_.empty()) return std::nullopt;
    const uint32_t tag = tag_of(hash);
    const size_t mask = slots_.size() - 1;
    for (size_t i = home_of(hash) & mask;; i = (i + 1) & mask) {
      const uint32_t s = slots_[i];
      if (s == 0) return std::nullopt;
      if ((s >> 16) == tag && equal((s & 0xFFFF) - 1)) return (s & 0xFFFF) - 1;
    }
  }
  // Records the next entry (at `position`) under `hash`; only an `indexed` one can be found
  // (the caller has just failed to find it). Positions from 65,535 on are never indexed.
  void add(uint64_t hash, uint32_t position, bool indexed) {
    homes_.push_back(static_cast<uint32_t>(home_of(hash)));
    if (!indexed || position >= kMaxIndexed) return;
    if ((used_ + 1) * 2 > slots_.size()) {  // keep the load at most one half
      const std::vector<uint32_t> old = std::move(slots_);
      slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
      for (uint32_t s : old)
        if (s != 0) place(homes_[(s & 0xFFFF) - 1], s);
    }
    place(home_of(hash), tag_of(hash) << 16 | (position + 1));
    ++used_;
  }
  void clear() { slots_.clear(); homes_.clear(); used_ = 0; }

 private:
  static uint32_t tag_of(uint64_t hash) { return static_cast<uint32_t>(hash) & 0xFFFF; }
  static size_t home_of(uint64_t hash) { return static_cast<size_t>(hash >> 32); }
  void place(size_t home, uint32_t slot) {
    const size_t mask = slots_.size() - 1;
    size_t i = home & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = slot;
  }
  std::vector<uint32_t> slots_;
  std::vector<uint32_t> homes_;  // per position: the hash bits that pick the first slot
  size_t used_ = 0;
};

// An append-only list of texts with a hash index; lookups give the first equal entry.
class TextPool {
 public:
  static uint64_t hash(std::string_view text);
  std::optional<uint32_t> find(std::string_view text) const;
  std::optional<uint32_t> find(std::string_view text, uint64_t hash) const;
  uint32_t append(std::string text);
  uint32_t append_new(std::string text, uint64_t hash);  // after find() missed
  size_t size() const { return entries_.size(); }
  const std::vector<std::string>& entries() const { return entries_; }
  std::vector<std::string> take() { index_.clear(); return std::move(entries_); }

 private:
  std::vector<std::string> entries_;
  PoolIndex index_;
};

// The constant pool. Floats match by numeric equality (0.0 and −0.0 share, NaN never matches).
class ConstantPool {
 public:
  static uint64_t hash(const ConstantEntry& entry);
  std::optional<uint32_t> find(const ConstantEntry& entry) const;
  std::optional<uint32_t> find(const ConstantEntry& entry, uint64_t hash) const;
  uint32_t append(ConstantEntry entry);
  uint32_t append_new(ConstantEntry entry, uint64_t hash);  // after find() missed
  size_t size() const { return entries_.size(); }
  const std::vector<ConstantEntry>& entries() const { return entries_; }
  std::vector<ConstantEntry> take() { index_.clear(); return std::move(entries_); }

 private:
  std::vector<ConstantEntry> entries_;
  PoolIndex index_;
};

inline constexpr size_t kMaxConstants = 65535;   // indices 0 … 65534
inline constexpr size_t kMaxNames = 65535;
inline constexpr size_t kMaxConstStrings = 65535;
inline constexpr size_t kMaxCodeBytes = 32767;
inline constexpr int32_t kMaxStackDepth = 255;
inline constexpr size_t kMaxLocalSlots = 255;
// The expression and statement walks recurse once per nested construct; past this depth they
// stop with VP_LIMIT_001 instead of exhausting the native stack.
inline constexpr uint32_t kMaxLoweringDepth = 256;

struct GlobalRecord {
  std::string name;
  StaticType type = StaticType::Object;
  bool late_bound = false;
  bool annotated = false;  // declared with a type annotation: implicit numeric conversions into it
  // Made by a function's read of a name that nothing defines: every such read is reported, until
  // a store binds the name.
  bool undefined = false;
};

// A `NAME = const(expr)` definition: loads of the name are this constant.
struct ConstDefinition {
  StaticType type = StaticType::Int;
  uint64_t word = 0;
};

// Appends a global and points `global_index` at it (replacing an older entry of that name).
uint16_t declare_late_global(struct CompilerContext& ctx, std::string name, StaticType type, bool late_bound);

// One compiled function's entry in the function table (number 0 is "<module>").
struct FunctionEntry {
  std::string name;
  std::vector<std::pair<std::string, StaticType>> params;
  StaticType return_type = StaticType::None;
  std::optional<uint16_t> event_port_id;
  uint32_t def_line = 1;
  bool variadic = false;
  bool form_method = false;
  std::optional<std::pair<std::string, std::string>> member_alias;
  // Leading parameters the event dispatcher fills itself (the form for a handler's self, then
  // the control for its sender parameter); the event's data follows them.
  uint8_t implicit_params = 0;
  // Per parameter, the value a call binds when the argument is left out (a literal converted
  // to the parameter's type, or the hidden global that holds an evaluated default).
  std::vector<std::optional<LoweredExpr>> defaults;
  uint8_t kwonly_count = 0;
  bool has_varargs = false;
  bool has_kwargs = false;
  // How many leading positional parameters are positional-only (before a "/").
  size_t posonly_count = 0;
};

// A module function's parameter texts ("a", "*rest", "k", "**kw") and their defaults as JSON
// texts, for the host to check calls against.
struct CallSignature {
  std::string name;
  std::vector<std::string> params;
  std::vector<std::optional<std::string>> defaults;
};

// An AI tool a form method declares: "Class.method", the method, its parameters (without a
// leading self) with their defaults as JSON texts, and the tool's description object as JSON.
struct AiToolRecord {
  std::string key;
  std::string function;
  std::vector<std::string> params;
  std::vector<std::optional<std::string>> defaults;
  std::string description_json;
};

// What the form pass and function registration leave for the module body (internal names of
// defs written more than once, the hidden globals of evaluated defaults, the call signatures
// recorded for the host), and what the module body leaves for the functions.
struct ModuleDefTables {
  std::unordered_map<uint32_t, std::string> internal_names;  // def start offset → "name#k"
  // Function name → (hidden global, default expression) per evaluated default, in order.
  std::unordered_map<std::string, std::vector<std::pair<uint16_t, const vorara_parser::AstExpr*>>> default_globals;
  std::vector<CallSignature> call_signatures;  // by name; a later record replaces in place
  std::vector<AiToolRecord> ai_tools;          // accepted tools of the current form class, in order
  // Where module code first calls a module function, and the globals definitely assigned
  // there (or at the end of the module body without such a call): what a function may read.
  std::optional<uint32_t> first_module_call;
  std::set<std::string> init_assigned_globals;
  // Names that module code binds and some function declares `global`: module code may read
  // one before its own first store (a function called earlier may have stored it).
  std::set<std::string> function_stored_globals;
};

// One entry of the pub table as written, kept from collection to resolution.
struct PubEntry {
  std::string name;
  std::string permission;
  uint32_t key_start = 0;
  uint32_t key_end = 0;
};

struct PublicPoint {
  std::string name;
  bool is_function = false;
  bool read_only = false;
  uint16_t index = 0;  // global slot or function number
  StaticType type = StaticType::None;
  std::vector<std::pair<std::string, StaticType>> params;
};

struct PortRecord {
  std::vector<StaticType> payload_types;
  uint32_t signature_hash = 0;
  uint16_t port_id = 0;
  uint8_t kind = 0;
  StaticType value_type = StaticType::None;
  uint8_t access = 0;
};

// One entry of the image's native function table; NATIVE_CALL carries its index. The name alone
// identifies an entry (`intern_native`).
struct NativeImport {
  std::string name;
  std::vector<StaticType> params;
  StaticType result = StaticType::None;
};

struct FeatureSpan {
  int32_t start = 0;
  int32_t end = 0;
};

// The closure variables of one function or lambda, each list in ascending byte order: its own
// locals that nested functions capture, and the names it captures from enclosing functions.
struct ClosureNames {
  std::vector<std::string> cells;
  std::vector<std::string> free_names;
};

// A nested def or lambda registered at its site, compiled after the functions before it.
struct PendingFunction {
  const vorara_parser::AstStmt* def = nullptr;     // a FunctionDef, or
  const vorara_parser::AstExpr* lambda = nullptr;  // a Lambda
  uint16_t number = 0;
  // What the enclosing function's scope gives its body: the class its names belong to and,
  // inside a form method, the form scope (the method's flag and its sender alias).
  std::optional<std::string> class_prefix;
  std::optional<std::pair<std::string, std::string>> member_alias;
  bool form_method = false;
};

struct CompilerContext {
  std::string file;
  std::string module_name;  // what `__name__` reads until the module assigns it
  std::string_view source;  // after the byte-order marks
  std::vector<uint32_t> line_starts;
  std::vector<CompileDiagnostic> diagnostics;
  const PortContract* contract = nullptr;
  const CompileProfile* profile = nullptr;
  const HostInfo* host = nullptr;

  FunctionBuilder builder;
  TextPool names;
  ConstantPool constants;
  TextPool const_strings;
  std::vector<FunctionRecord> functions;
  std::vector<FunctionDebugRecord> debug;
  std::vector<GlobalRecord> globals;
  std::unordered_map<std::string, uint16_t> global_index;
  std::vector<uint16_t> used_ports;  // contract positions, in first-use order
  uint32_t capabilities = 0;
  std::map<uint32_t, FeatureSpan> feature_first_use;
  std::vector<std::string> form_attribute_names;
  std::unordered_map<std::string, ConstDefinition> const_definitions;
  std::vector<FunctionEntry> function_table;
  std::unordered_map<std::string, uint16_t> function_index;
  std::vector<PubEntry> pub_entries;
  std::vector<PublicPoint> public_points;
  std::vector<NativeImport> natives;
  std::unordered_map<std::string, uint8_t> imported_names;  // `from vorara import` name → builtin kind
  ModuleDefTables module_defs;
  std::unordered_map<uint32_t, ClosureNames> closures;  // by the def's or lambda's start offset
  std::vector<PendingFunction> pending_functions;       // in function-number order
  std::vector<std::shared_ptr<const void>> kept_trees;  // rewritten copies of syntax the lowering compiles
  uint32_t expr_depth = 0;  // nesting of the expression and statement walks, bounded by kMaxLoweringDepth
  bool depth_limit_reported = false;  // one VP_LIMIT_001 per construct that passes the bound

  bool object_mode() const { return profile && profile->object_mode(); }
  bool has_errors() const;
};

// Counts one level of the recursive lowering walks; past kMaxLoweringDepth `ok()` is false and
// the construct reports VP_LIMIT_001 once (its nested parts stay silent).
class LoweringDepthGuard {
 public:
  LoweringDepthGuard(CompilerContext& ctx, SourceSpan span);
  ~LoweringDepthGuard();
  LoweringDepthGuard(const LoweringDepthGuard&) = delete;
  LoweringDepthGuard& operator=(const LoweringDepthGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  CompilerContext& ctx_;
  bool ok_ = true;
};

// Appends a diagnostic positioned by byte offsets and returns it for an expected/actual or hint.
CompileDiagnostic& push_diagnostic(CompilerContext& ctx, const char* code, uint8_t severity, uint32_t start,
                                   uint32_t end, std::string message);
inline CompileDiagnostic& push_error(CompilerContext& ctx, const char* code, SourceSpan span, std::string message) {
  return push_diagnostic(ctx, code, kSeverityError, span.start, span.end, std::move(message));
}

// Interning: the index of a name (NAMES), a LOAD_CONST_OBJ constant (CONSTANTS) or a CONST_STR
// text (STRINGS); nothing after VP_LIMIT_001 once a pool is full.
std::optional<uint16_t> intern_name(CompilerContext& ctx, std::string_view text, SourceSpan span = {});
std::optional<uint16_t> add_constant(CompilerContext& ctx, ConstantEntry entry, SourceSpan span);
std::optional<uint16_t> intern_const_string(CompilerContext& ctx, std::string_view text, SourceSpan span);
// Same pool as add_constant, under the name the object lowering uses.
inline std::optional<uint16_t> add_object_constant(CompilerContext& ctx, ConstantEntry entry, SourceSpan span) {
  return add_constant(ctx, std::move(entry), span);
}

}  // namespace vorara
