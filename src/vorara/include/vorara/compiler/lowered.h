// The lowered forms between lowering and emission: `LoweredExpr` (a value with its static type),
// `LoweredCond` (the operand of a conditional jump), `StoreTarget` and `LoweredStmt`.
//
// In these trees every name is already a slot or an index and every conversion an opcode, so
// the emitter only writes instructions. Trees own their children and copy deeply.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "vorara-parser/box.h"
#include "vorara-parser/span.h"
#include "vorara/static_type.h"

namespace vorara {

using vorara_parser::Box;
using vorara_parser::SourceSpan;


struct LoweredExpr;
struct LoweredCond;
struct LoweredStmt;

// A byte string of core conversion opcodes written without operands (INT_TO_F32, …).
using ConversionOps = std::vector<uint8_t>;

namespace lowered {
struct Const { uint64_t word = 0; };
struct LoadLocal { uint8_t slot = 0; };
struct LoadGlobal { uint16_t index = 0; };
struct PortRead { uint16_t port = 0; };
struct Unary { Box<LoweredExpr> operand; uint8_t opcode = 0; };
struct Binary { Box<LoweredExpr> left; Box<LoweredExpr> right; uint8_t opcode = 0; };
struct ShortCircuit { Box<LoweredExpr> left; Box<LoweredExpr> right; bool is_and = false; };
struct IfElse { Box<LoweredCond> condition; Box<LoweredExpr> if_true; Box<LoweredExpr> if_false; };
struct ChainLink {
  ConversionOps left_conversions;
  Box<LoweredExpr> right;
  std::optional<uint8_t> temporary;  // every link but the last keeps its right operand here
  ConversionOps right_conversions;
  bool object_compare = false;  // EXT COMPARE `compare` then UNBOX_TRUTH; else core opcode `compare`
  uint8_t compare = 0;
};
struct CompareChain { Box<LoweredExpr> first; std::vector<ChainLink> links; };
// Arguments evaluated first, in `order`, each kept in the slot of the same position in `slots`.
struct EvalPlan { std::vector<uint16_t> order; std::vector<uint8_t> slots; };
enum class CallKind : uint16_t { Function = 0, Port = 1, Native = 2 };
struct Call { std::vector<LoweredExpr> args; std::optional<EvalPlan> plan; CallKind kind = CallKind::Function; uint16_t index = 0; };
struct ConstStr { uint16_t index = 0; };
struct ExtUnary { Box<LoweredExpr> operand; uint16_t opcode = 0; };
struct ExtBinary { Box<LoweredExpr> left; Box<LoweredExpr> right; uint16_t opcode = 0; };
struct Ext { std::vector<LoweredExpr> operands; uint32_t immediate = 0; uint16_t opcode = 0; };
struct Block { std::vector<LoweredStmt> stmts; Box<LoweredExpr> result; };
struct LoadDeref { uint16_t name = 0; uint8_t slot = 0; };
using Seq = Block;
}  // namespace lowered

enum class ExprKind : uint8_t {
  Const, LoadLocal, LoadGlobal, PortRead, Unary, Binary, ShortCircuit, IfElse, CompareChain, Call,
  ConstStr, ExtUnary, ExtBinary, Ext, Block, LoadDeref
};

struct LoweredExpr {
  using Node = std::variant<lowered::Const, lowered::LoadLocal, lowered::LoadGlobal, lowered::PortRead,
                            lowered::Unary, lowered::Binary, lowered::ShortCircuit, lowered::IfElse,
                            lowered::CompareChain, lowered::Call, lowered::ConstStr, lowered::ExtUnary,
                            lowered::ExtBinary, lowered::Ext, lowered::Block, lowered::LoadDeref>;
  Node node;
  SourceSpan span;
  uint8_t constant = 0;  // 1: a literal whose type may still adapt (int → i32/f32, float → f32)
  StaticType type = StaticType::None;

  ExprKind kind() const { return static_cast<ExprKind>(node.index()); }
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }
};

// Builders for the common leaves and wrappers.
LoweredExpr make_const(uint64_t word, StaticType type, SourceSpan span, bool literal = false);
LoweredExpr make_unary(LoweredExpr operand, uint8_t opcode, StaticType type, SourceSpan span);
LoweredExpr make_binary(LoweredExpr left, LoweredExpr right, uint8_t opcode, StaticType type, SourceSpan span);
LoweredExpr make_ext_unary(LoweredExpr operand, uint16_t opcode, StaticType type, SourceSpan span);
LoweredExpr make_ext(std::vector<LoweredExpr> operands, uint16_t opcode, uint32_t immediate, StaticType type, SourceSpan span);
// Whether a Const is true: its word under its type's mask is non-zero.
bool const_truth(uint64_t word, StaticType type);

namespace lowered {
struct BoolConst { bool value = false; };
struct CondExpr { LoweredExpr value; };
struct Not { Box<LoweredCond> inner; };
struct AllOf { std::vector<LoweredCond> items; };
struct AnyOf { std::vector<LoweredCond> items; };
using ConstBool = BoolConst;
using CondNot = Not;
using CondAnd = AllOf;
using CondOr = AnyOf;
}  // namespace lowered

struct LoweredCond {
  std::variant<lowered::BoolConst, lowered::CondExpr, lowered::Not, lowered::AllOf, lowered::AnyOf> node;
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }
};

struct StoreTarget {
  enum class Kind : uint8_t { Local = 0, Global = 1, Port = 2, HostProperty = 3, Cell = 4, None = 255 };
  Kind kind = Kind::None;
  uint8_t slot = 0;         // Local, Cell
  uint16_t index = 0;       // Global slot, Port index, HostProperty native index
  bool object_constants = false;  // HostProperty: LOAD_CONST_OBJ, else CONST_STR
  uint16_t constants[3] = {0, 0, 0};

  static StoreTarget local(uint8_t slot) { StoreTarget t; t.kind = Kind::Local; t.slot = slot; return t; }
  static StoreTarget global(uint16_t index) { StoreTarget t; t.kind = Kind::Global; t.index = index; return t; }
  static StoreTarget port(uint16_t index) { StoreTarget t; t.kind = Kind::Port; t.index = index; return t; }
  static StoreTarget cell(uint8_t slot) { StoreTarget t; t.kind = Kind::Cell; t.slot = slot; return t; }
};

struct IfBranch {
  std::optional<LoweredCond> condition;  // absent for `else`
  std::vector<LoweredStmt> body;
  bool jump_to_end = false;
  uint32_t offset = 0;
};

struct ExceptHandler {
  std::optional<LoweredExpr> type;  // absent for a bare `except`
  std::optional<StoreTarget> name;
  std::vector<LoweredStmt> body;
  SourceSpan span;
  bool jump_to_end = false;
};

namespace lowered {
struct LineMark { uint32_t offset = 0; };
struct ExprStmt { LoweredExpr value; };
struct Assign { LoweredExpr value; StoreTarget target; };
struct AssignMulti { LoweredExpr value; std::vector<std::pair<ConversionOps, StoreTarget>> targets; };
struct Return { std::optional<LoweredExpr> value; };
struct Break {};
struct Continue {};
struct BlockStmt { std::vector<LoweredStmt> body; };
struct If { std::vector<IfBranch> branches; };
struct While { LoweredCond condition; std::vector<LoweredStmt> body; std::vector<LoweredStmt> else_body; };
struct ForRange {
  uint8_t slot = 0;  // counter; stop and step follow
  std::optional<LoweredExpr> start;
  LoweredExpr stop;
  std::optional<LoweredExpr> step;
  bool prepare = false;
  bool box = false;
  StoreTarget target;
  std::vector<LoweredStmt> body;
  std::vector<LoweredStmt> else_body;
};
struct ForIter {
  LoweredExpr iterable;
  uint8_t iterator_slot = 0;
  bool unpack = false;
  std::vector<StoreTarget> targets;
  std::vector<LoweredStmt> body;
  std::vector<LoweredStmt> else_body;
};
struct Unpack { LoweredExpr value; std::vector<StoreTarget> targets; };
struct Try {
  std::vector<LoweredStmt> body;
  std::vector<ExceptHandler> handlers;
  std::vector<LoweredStmt> else_body;
  bool has_finally = false;
  std::vector<LoweredStmt> finally_body;
  uint8_t handler_slot = 0;
  uint8_t finally_slot = 0;
};
struct Raise { LoweredExpr value; };
struct MakeCell { uint8_t slot = 0; };
struct GenStart {};
}  // namespace lowered

enum class StmtKind : uint8_t {
  LineMark, ExprStmt, Assign, AssignMulti, Return, Break, Continue, BlockStmt, If, While, ForRange,
  ForIter, Unpack, Try, Raise, MakeCell, GenStart
};

struct LoweredStmt {
  using Node = std::variant<lowered::LineMark, lowered::ExprStmt, lowered::Assign, lowered::AssignMulti,
                            lowered::Return, lowered::Break, lowered::Continue, lowered::BlockStmt, lowered::If,
                            lowered::While, lowered::ForRange, lowered::ForIter, lowered::Unpack, lowered::Try,
                            lowered::Raise, lowered::MakeCell, lowered::GenStart>;
  Node node;

  StmtKind kind() const { return static_cast<StmtKind>(node.index()); }
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }
};

// The same types under the names the lowering helpers use.
using ExprIR = LoweredExpr;
using StmtIR = LoweredStmt;

}  // namespace vorara
