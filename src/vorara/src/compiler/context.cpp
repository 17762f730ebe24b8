// The compilation state: diagnostics with their positions, the pools and their limits, and
// the builders of lowered nodes.
#include <cmath>
#include <cstring>
#include <functional>

#include "vorara/compiler/context.h"

namespace vorara {

// These words end up in diagnostics through coerce_expr and type_mismatch_hint, so changing one
// changes the messages users see.
const char* type_name(StaticType type) {
  switch (type) {
    case StaticType::None: return "none";
    case StaticType::Bool: return "bool";
    case StaticType::Int: return "int";
    case StaticType::I32: return "i32";
    case StaticType::F32: return "f32";
    case StaticType::Float: return "float";
    case StaticType::Str: return "str";
    case StaticType::Object: return "object";
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return "none";
}

// The literal argument marks a value that was written as a literal or folded from literals.
// coerce_expr relies on it to let such a value adapt to i32 or f32 without widening.
LoweredExpr make_const(uint64_t word, StaticType type, SourceSpan span, bool literal) {
  LoweredExpr e;
  e.node = lowered::Const{word};
  e.span = span;
  e.constant = literal ? 1 : 0;
  e.type = type;
  return e;
}

// Like the other node builders below, it does not set the constant flag; only make_const does. The
// operand moves into a box owned by the new node.
LoweredExpr make_unary(LoweredExpr operand, uint8_t opcode, StaticType type, SourceSpan span) {
  LoweredExpr e;
  e.node = lowered::Unary{Box<LoweredExpr>(std::move(operand)), opcode};
  e.span = span;
  e.type = type;
  return e;
}

LoweredExpr make_binary(LoweredExpr left, LoweredExpr right, uint8_t opcode, StaticType type, SourceSpan span) {
  LoweredExpr e;
  e.node = lowered::Binary{Box<LoweredExpr>(std::move(left)), Box<LoweredExpr>(std::move(right)), opcode};
  e.span = span;
  e.type = type;
  return e;
}

LoweredExpr make_ext_unary(LoweredExpr operand, uint16_t opcode, StaticType type, SourceSpan span) {
  LoweredExpr e;
  e.node = lowered::ExtUnary{Box<LoweredExpr>(std::move(operand)), opcode};
  e.span = span;
  e.type = type;
  return e;
}

LoweredExpr make_ext(std::vector<LoweredExpr> operands, uint16_t opcode, uint32_t immediate, StaticType type,
                     SourceSpan span) {
  LoweredExpr e;
  e.node = lowered::Ext{std::move(operands), immediate, opcode};
  e.span = span;
  e.type = type;
  return e;
}

// Truth of a constant from its raw word, read at the width of its type. Integers and bools use the
// low 32 bits, so anything above them is ignored.
bool const_truth(uint64_t word, StaticType type) {
  switch (type) {
    case StaticType::Bool:
    case StaticType::Int:
    case StaticType::I32: return (word & 0xFFFFFFFFull) != 0;
    // The mask drops the sign bit, so −0.0 (0x80000000) is false like 0.0, while NaN stays true.
    // The 64-bit case below does the same.
    case StaticType::F32: return (word & 0x7FFFFFFFull) != 0;
    default: return (word & 0x7FFFFFFFFFFFFFFFull) != 0;
  }
}

// The class prefix is the text before the first dot: "A.b.c" gives "A". A name without a dot
// leaves the prefix at its default. The prefix must be taken before the name is moved.
FunctionBuilder FunctionBuilder::named(std::string name) {
  FunctionBuilder b;
  const size_t dot = name.find('.');
  if (dot != std::string::npos) b.class_prefix = name.substr(0, dot);
  b.name = std::move(name);
  return b;
}

// Removes from names whatever was added to deleted_names since mark, a size of that list noted
// earlier. Entries before mark stay untouched, and so does deleted_names itself.
void FunctionBuilder::forget_deleted(std::set<std::string>& names, size_t mark) const {
  for (size_t i = mark; i < deleted_names.size(); ++i) names.erase(deleted_names[i]);
}

bool CompilerContext::has_errors() const {
  for (const auto& d : diagnostics)
    if (d.is_error()) return true;
  return false;
}

// Translates the source offsets into lines and columns before storing the entry. The returned
// reference is to the stored entry, which lets callers attach a hint or the expected and actual
// types after the push.
CompileDiagnostic& push_diagnostic(CompilerContext& ctx, const char* code, uint8_t severity, uint32_t start,
                                   uint32_t end, std::string message) {
  CompileDiagnostic d;
  d.file = ctx.file;
  d.message = std::move(message);
  d.code = code;
  d.severity = severity;
  const LineColumn s = source_line_col(ctx.line_starts, ctx.source, start);
  const LineColumn e = source_line_col(ctx.line_starts, ctx.source, end);
  d.start_line = s.line;
  d.start_column = s.column;
  d.end_line = e.line;
  d.end_column = e.column;
  ctx.diagnostics.push_back(std::move(d));
  return ctx.diagnostics.back();
}

// ---- pools ----

namespace {

uint64_t mix(uint64_t h) {
  // splitmix64's finaliser: every output bit depends on every input bit.
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  return h ^ (h >> 31);
}

uint64_t text_hash(std::string_view text) { return mix(std::hash<std::string_view>{}(text)); }

// Must agree with same_constant: entries that are equal there need equal hashes, or find would
// miss them. Floats hash by their bits, the other kinds by their text plus the kind, so that equal
// bytes of different kinds normally differ.
uint64_t constant_hash(const ConstantEntry& e) {
  if (e.kind == ConstantEntry::Float) {
    const double v = e.number == 0.0 ? 0.0 : e.number;  // −0.0 hashes as 0.0
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return mix(bits ^ 0x9E3779B97F4A7C15ull);
  }
  return mix(std::hash<std::string_view>{}(e.bytes) + e.kind);
}

bool same_constant(const ConstantEntry& a, const ConstantEntry& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == ConstantEntry::Float) return a.number == b.number;
  return a.bytes == b.bytes;
}

// NaN never equals itself, so no lookup could match it. Each NaN added therefore gets an entry of
// its own.
bool unfindable(const ConstantEntry& e) { return e.kind == ConstantEntry::Float && std::isnan(e.number); }

}  // namespace

std::optional<uint32_t> TextPool::find(std::string_view text) const { return find(text, text_hash(text)); }

// The hash must be the one TextPool::hash gives for this text. Candidates are confirmed by
// comparing the texts, so a hash collision cannot return a wrong entry.
std::optional<uint32_t> TextPool::find(std::string_view text, uint64_t hash) const {
  return index_.find(hash, [&](uint32_t i) { return entries_[i] == text; });
}

uint64_t TextPool::hash(std::string_view text) { return text_hash(text); }

// For callers that have just looked the text up and found nothing; it does not check for
// duplicates. Passing the hash in saves computing it twice.
uint32_t TextPool::append_new(std::string text, uint64_t hash) {
  const auto index = static_cast<uint32_t>(entries_.size());
  index_.add(hash, index, true);
  entries_.push_back(std::move(text));
  return index;
}

// Appends even if the text is already there, so every call yields a new position.
uint32_t TextPool::append(std::string text) {
  const auto index = static_cast<uint32_t>(entries_.size());
  // An equal text already present stays the one found.
  index_.add(text_hash(text), index, !find(text));
  entries_.push_back(std::move(text));
  return index;
}

std::optional<uint32_t> ConstantPool::find(const ConstantEntry& entry) const { return find(entry, constant_hash(entry)); }

std::optional<uint32_t> ConstantPool::find(const ConstantEntry& entry, uint64_t hash) const {
  if (unfindable(entry)) return std::nullopt;
  return index_.find(hash, [&](uint32_t i) { return same_constant(entries_[i], entry); });
}

uint64_t ConstantPool::hash(const ConstantEntry& entry) { return constant_hash(entry); }

uint32_t ConstantPool::append_new(ConstantEntry entry, uint64_t hash) {
  const auto index = static_cast<uint32_t>(entries_.size());
  // A NaN is stored but not registered as findable, in line with the early return in find.
  index_.add(hash, index, !unfindable(entry));
  entries_.push_back(std::move(entry));
  return index;
}

uint32_t ConstantPool::append(ConstantEntry entry) {
  const auto index = static_cast<uint32_t>(entries_.size());
  // The lookup runs before the entry is stored, so it sees earlier entries only, and before the
  // move, which would empty the entry.
  index_.add(constant_hash(entry), index, !unfindable(entry) && !find(entry));
  entries_.push_back(std::move(entry));
  return index;
}

// Always adds a new global. If the name was known already, global_index now leads to the new one
// and the earlier entry keeps its place in globals.
uint16_t declare_late_global(CompilerContext& ctx, std::string name, StaticType type, bool late_bound) {
  const auto index = static_cast<uint16_t>(ctx.globals.size());
  ctx.global_index[name] = index;
  ctx.globals.push_back({std::move(name), type, late_bound});
  return index;
}

// Returns the index of the text in the name pool, adding it if needed. One hash serves both the
// lookup and the insertion.
std::optional<uint16_t> intern_name(CompilerContext& ctx, std::string_view text, SourceSpan span) {
  const uint64_t h = TextPool::hash(text);
  if (auto found = ctx.names.find(text, h)) return static_cast<uint16_t>(*found);
  // Checked after the lookup, so a full pool still resolves names it already holds and only a new
  // one is an error.
  if (ctx.names.size() >= kMaxNames) {
    push_error(ctx, "VP_LIMIT_001", span, "名字超过 65535 个");
    return std::nullopt;
  }
  return static_cast<uint16_t>(ctx.names.append_new(std::string(text), h));
}

// Follows the same steps as intern_name: look up, check the limit, append. The hash is taken
// before the entry is moved into the pool.
std::optional<uint16_t> add_constant(CompilerContext& ctx, ConstantEntry entry, SourceSpan span) {
  const uint64_t h = ConstantPool::hash(entry);
  if (auto found = ctx.constants.find(entry, h)) return static_cast<uint16_t>(*found);
  if (ctx.constants.size() >= kMaxConstants) {
    push_error(ctx, "VP_LIMIT_001", span, "常量超过 65535 个");
    return std::nullopt;
  }
  return static_cast<uint16_t>(ctx.constants.append_new(std::move(entry), h));
}

std::optional<uint16_t> intern_const_string(CompilerContext& ctx, std::string_view text, SourceSpan span) {
  const uint64_t h = TextPool::hash(text);
  if (auto found = ctx.const_strings.find(text, h)) return static_cast<uint16_t>(*found);
  if (ctx.const_strings.size() >= kMaxConstStrings) {
    push_error(ctx, "VP_LIMIT_001", span, "常量字符串超过 65535 个");
    return std::nullopt;
  }
  return static_cast<uint16_t>(ctx.const_strings.append_new(std::string(text), h));
}

}  // namespace vorara

namespace vorara {

// Counts one level of nesting for as long as the guard lives. The level is counted even when the
// bound is exceeded, because the destructor always takes one off.
LoweringDepthGuard::LoweringDepthGuard(CompilerContext& ctx, SourceSpan span) : ctx_(ctx) {
  if (++ctx_.expr_depth <= kMaxLoweringDepth) return;
  ok_ = false;
  // Reported once: the flag silences the guards of still deeper levels, which would otherwise
  // repeat the error for the same expression.
  if (!ctx_.depth_limit_reported) push_error(ctx_, "VP_LIMIT_001", span, "表达式嵌套太深");
  ctx_.depth_limit_reported = true;
}

// Clearing the flag only at half the bound keeps siblings near the limit from each reporting the
// error again.
LoweringDepthGuard::~LoweringDepthGuard() {
  // Once the walk is back well inside the bound, a later deep construct is reported again.
  if (--ctx_.expr_depth <= kMaxLoweringDepth / 2) ctx_.depth_limit_reported = false;
}

}  // namespace vorara
