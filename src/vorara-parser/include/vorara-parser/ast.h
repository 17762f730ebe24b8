// The VoraRa syntax tree: expressions, statements and match patterns, each node with its span.
//
// The variants follow Python's abstract grammar; the variant index of `node` is the node's tag
// (31 expression, 23 statement and 8 pattern variants), which consumers dispatch on. A tree owns
// all of its children (no sharing, no parent links); nodes may be moved, copied and rewritten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vorara-parser/box.h"
#include "vorara-parser/span.h"

namespace vorara_parser {

struct AstExpr;
struct AstStmt;
struct AstPattern;
struct AstArguments;
struct FStringPart;

enum class BinOpKind : uint8_t {
  Add, Sub, Mult, MatMult, Div, Mod, Pow, LShift, RShift, BitOr, BitXor, BitAnd, FloorDiv
};
enum class UnaryOpKind : uint8_t { Invert, Not, UAdd, USub };
enum class BoolOpKind : uint8_t { And, Or };
enum class CmpOpKind : uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE, Is, IsNot, In, NotIn };
enum class ExprContext : uint8_t { Load, Store, Del };
enum class ConversionKind : uint8_t { None, Str, Repr, Ascii };
enum class SingletonKind : uint8_t { None, True, False };

// A name that is not an expression: function, class, parameter, keyword, attribute, import,
// alias, global and pattern names.
struct AstIdent {
  std::string name;
  SourceSpan span;
};

// The value of a number literal. BigInt keeps the literal (underscores removed, radix prefix
// kept) when the digits do not fit a signed 64-bit integer or are not valid for the radix.
struct NumberValue {
  enum class Kind : uint8_t { Int, BigInt, Float, Complex };
  Kind kind = Kind::Int;
  int64_t int_value = 0;
  double float_value = 0.0;  // Float, and the imaginary part of Complex
  std::string big_text;
};

struct AstDictItem {
  Box<AstExpr> key;  // null for a `**mapping` item
  Box<AstExpr> value;
};

struct AstComprehension {
  Box<AstExpr> target;
  Box<AstExpr> iter;
  std::vector<AstExpr> ifs;
  bool is_async = false;
  SourceSpan span;
};

struct AstKeyword {
  std::optional<AstIdent> arg;  // absent for `**mapping`
  Box<AstExpr> value;
  SourceSpan span;
};

struct AstCallArgs {
  std::vector<AstExpr> args;
  std::vector<AstKeyword> keywords;
  SourceSpan span;
};

struct FStringLiteral {
  std::string text;  // escapes and doubled braces resolved
  SourceSpan span;
};

struct FStringField {
  Box<AstExpr> value;
  // Present for `{expr=}`: the source from just after `{` to the token after the `=`.
  std::optional<std::string> debug_text;
  ConversionKind conversion = ConversionKind::None;
  std::optional<std::vector<FStringPart>> format_spec;
  SourceSpan span;  // from `{` to `}`
};

struct AstArg {
  AstIdent name;
  Box<AstExpr> annotation;
  Box<AstExpr> default_value;  // never present on vararg and kwarg
  SourceSpan span;
};

namespace expr {
struct BoolOp { BoolOpKind op = BoolOpKind::And; std::vector<AstExpr> values; };
struct NamedExpr { Box<AstExpr> target; Box<AstExpr> value; };
struct BinOp { Box<AstExpr> left; BinOpKind op = BinOpKind::Add; Box<AstExpr> right; };
struct UnaryOp { UnaryOpKind op = UnaryOpKind::Not; Box<AstExpr> operand; };
struct Lambda { Box<AstArguments> args; Box<AstExpr> body; };
struct IfExp { Box<AstExpr> body; Box<AstExpr> test; Box<AstExpr> orelse; };
struct Dict { std::vector<AstDictItem> items; };
struct Set { std::vector<AstExpr> elts; };
struct ListComp { Box<AstExpr> elt; std::vector<AstComprehension> generators; };
struct SetComp { Box<AstExpr> elt; std::vector<AstComprehension> generators; };
struct DictComp { Box<AstExpr> key; Box<AstExpr> value; std::vector<AstComprehension> generators; };
struct GeneratorExp { Box<AstExpr> elt; std::vector<AstComprehension> generators; };
struct Await { Box<AstExpr> value; };
struct Yield { Box<AstExpr> value; };  // null when bare
struct YieldFrom { Box<AstExpr> value; };
struct Compare { Box<AstExpr> left; std::vector<CmpOpKind> ops; std::vector<AstExpr> comparators; };
struct Call { Box<AstExpr> func; std::vector<AstExpr> args; std::vector<AstKeyword> keywords; };
struct JoinedStr { std::vector<FStringPart> parts; };
struct Str { std::string value; };
struct Bytes { std::string value; };  // raw bytes, not necessarily UTF-8
struct Number { NumberValue value; };
struct Bool { bool value = false; };
struct None {};
struct Ellipsis {};
struct Attribute { Box<AstExpr> value; AstIdent attr; ExprContext ctx = ExprContext::Load; };
struct Subscript { Box<AstExpr> value; Box<AstExpr> slice; ExprContext ctx = ExprContext::Load; };
struct Starred { Box<AstExpr> value; ExprContext ctx = ExprContext::Load; };
struct Name { std::string id; ExprContext ctx = ExprContext::Load; };
struct List { std::vector<AstExpr> elts; ExprContext ctx = ExprContext::Load; };
struct Tuple { std::vector<AstExpr> elts; bool parenthesized = false; ExprContext ctx = ExprContext::Load; };
struct Slice { Box<AstExpr> lower; Box<AstExpr> upper; Box<AstExpr> step; };
}  // namespace expr

enum class ExprTag : uint8_t {
  BoolOp, NamedExpr, BinOp, UnaryOp, Lambda, IfExp, Dict, Set, ListComp, SetComp, DictComp,
  GeneratorExp, Await, Yield, YieldFrom, Compare, Call, JoinedStr, Str, Bytes, Number, Bool,
  None, Ellipsis, Attribute, Subscript, Starred, Name, List, Tuple, Slice
};

struct AstExpr {
  using Node = std::variant<expr::BoolOp, expr::NamedExpr, expr::BinOp, expr::UnaryOp,
                            expr::Lambda, expr::IfExp, expr::Dict, expr::Set, expr::ListComp,
                            expr::SetComp, expr::DictComp, expr::GeneratorExp, expr::Await,
                            expr::Yield, expr::YieldFrom, expr::Compare, expr::Call,
                            expr::JoinedStr, expr::Str, expr::Bytes, expr::Number, expr::Bool,
                            expr::None, expr::Ellipsis, expr::Attribute, expr::Subscript,
                            expr::Starred, expr::Name, expr::List, expr::Tuple, expr::Slice>;
  Node node;
  SourceSpan span;

  ExprTag tag() const { return static_cast<ExprTag>(node.index()); }
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }
};

struct FStringPart {
  std::variant<FStringLiteral, FStringField> part;
  bool is_field() const { return part.index() == 1; }
};

struct AstArguments {
  std::vector<AstArg> posonlyargs;
  std::vector<AstArg> args;
  // How many leading entries of `args` were positional-only: the compiler's desugaring moves
  // `posonlyargs` to the front of `args` and leaves their count here.
  size_t merged_posonly = 0;
  std::vector<AstArg> kwonlyargs;
  Box<AstArg> vararg;
  Box<AstArg> kwarg;
  SourceSpan span;
};

// ---- statements ----

struct AstDecorator {
  AstExpr expr;
  SourceSpan span;  // from `@` to the end of the expression
};

struct AstElseClause {
  Box<AstExpr> test;  // present for `elif`, null for `else`
  std::vector<AstStmt> body;
  SourceSpan span;
};

struct AstWithItem {
  AstExpr context_expr;
  Box<AstExpr> optional_vars;
  SourceSpan span;
};

struct AstExceptHandler {
  Box<AstExpr> type;
  std::optional<AstIdent> name;
  std::vector<AstStmt> body;
  SourceSpan span;
};

struct AstMatchCase;

struct AstAlias {
  AstIdent name;  // dotted names joined with `.`
  std::optional<AstIdent> asname;
  SourceSpan span;
};

namespace stmt {
struct FunctionDef {
  bool is_async = false;
  AstIdent name;
  Box<AstArguments> args;
  Box<AstExpr> returns;
  std::vector<AstDecorator> decorators;
  std::vector<AstStmt> body;
};
struct ClassDef {
  AstIdent name;
  Box<AstCallArgs> arguments;  // null without parentheses
  std::vector<AstDecorator> decorators;
  std::vector<AstStmt> body;
};
struct Return { Box<AstExpr> value; };
struct Delete { std::vector<AstExpr> targets; };
struct Assign { std::vector<AstExpr> targets; Box<AstExpr> value; };
struct AugAssign { Box<AstExpr> target; BinOpKind op = BinOpKind::Add; Box<AstExpr> value; };
struct AnnAssign { Box<AstExpr> target; Box<AstExpr> annotation; Box<AstExpr> value; bool simple = false; };
struct For { bool is_async = false; Box<AstExpr> target; Box<AstExpr> iter; std::vector<AstStmt> body; std::vector<AstStmt> orelse; };
struct While { Box<AstExpr> test; std::vector<AstStmt> body; std::vector<AstStmt> orelse; };
struct If { Box<AstExpr> test; std::vector<AstStmt> body; std::vector<AstElseClause> clauses; };
struct With { bool is_async = false; std::vector<AstWithItem> items; std::vector<AstStmt> body; };
struct Match { Box<AstExpr> subject; std::vector<AstMatchCase> cases; };
struct Raise { Box<AstExpr> exc; Box<AstExpr> cause; };
struct Try {
  std::vector<AstStmt> body;
  std::vector<AstExceptHandler> handlers;
  std::vector<AstStmt> orelse;
  std::vector<AstStmt> finalbody;
  bool is_star = false;
};
struct Assert { Box<AstExpr> test; Box<AstExpr> msg; };
struct Import { std::vector<AstAlias> names; };
struct ImportFrom { std::optional<AstIdent> module; std::vector<AstAlias> names; uint32_t level = 0; };
struct Global { std::vector<AstIdent> names; };
struct Nonlocal { std::vector<AstIdent> names; };
struct Expr { Box<AstExpr> value; };
struct Pass {};
struct Break {};
struct Continue {};
}  // namespace stmt

enum class StmtTag : uint8_t {
  FunctionDef, ClassDef, Return, Delete, Assign, AugAssign, AnnAssign, For, While, If, With,
  Match, Raise, Try, Assert, Import, ImportFrom, Global, Nonlocal, Expr, Pass, Break, Continue
};

struct AstStmt {
  using Node = std::variant<stmt::FunctionDef, stmt::ClassDef, stmt::Return, stmt::Delete,
                            stmt::Assign, stmt::AugAssign, stmt::AnnAssign, stmt::For,
                            stmt::While, stmt::If, stmt::With, stmt::Match, stmt::Raise,
                            stmt::Try, stmt::Assert, stmt::Import, stmt::ImportFrom,
                            stmt::Global, stmt::Nonlocal, stmt::Expr, stmt::Pass, stmt::Break,
                            stmt::Continue>;
  Node node;
  SourceSpan span;

  StmtTag tag() const { return static_cast<StmtTag>(node.index()); }
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }
};

// ---- patterns ----

namespace pattern {
struct MatchValue { Box<AstExpr> value; };
struct MatchSingleton { SingletonKind value = SingletonKind::None; };
struct MatchSequence { std::vector<AstPattern> patterns; };
struct MatchMapping { std::vector<AstExpr> keys; std::vector<AstPattern> patterns; std::optional<AstIdent> rest; };
struct MatchClass {
  Box<AstExpr> cls;
  std::vector<AstPattern> patterns;
  std::vector<AstIdent> kwd_attrs;
  std::vector<AstPattern> kwd_patterns;
};
struct MatchStar { std::optional<AstIdent> name; };  // absent for `*_`
struct MatchAs { Box<AstPattern> pattern; std::optional<AstIdent> name; };  // both absent for `_`
struct MatchOr { std::vector<AstPattern> patterns; };
}  // namespace pattern

enum class PatternTag : uint8_t {
  MatchValue, MatchSingleton, MatchSequence, MatchMapping, MatchClass, MatchStar, MatchAs, MatchOr
};

struct AstPattern {
  using Node = std::variant<pattern::MatchValue, pattern::MatchSingleton, pattern::MatchSequence,
                            pattern::MatchMapping, pattern::MatchClass, pattern::MatchStar,
                            pattern::MatchAs, pattern::MatchOr>;
  Node node;
  SourceSpan span;

  PatternTag tag() const { return static_cast<PatternTag>(node.index()); }
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }
};

struct AstMatchCase {
  AstPattern pattern;
  Box<AstExpr> guard;
  std::vector<AstStmt> body;
  SourceSpan span;
};

// ---- span and context operations ----

SourceSpan span_of(const AstExpr& e);
SourceSpan stmt_span_of(const AstStmt& s);
// Replaces the node's own span only (parenthesised expressions).
void set_own_span(AstExpr& e, uint32_t start, uint32_t end);
// Set every span in the subtree (nodes, names, keywords, comprehensions, f-string parts,
// parameters, dict items, clauses, handlers, cases, patterns, aliases) to [start, end), so that
// generated code points at the user's text.
void expr_set_span(AstExpr& e, uint32_t start, uint32_t end);
void stmt_set_span(AstStmt& s, uint32_t start, uint32_t end);
void pattern_set_span(AstPattern& p, uint32_t start, uint32_t end);
// Writes the context into Attribute, Subscript and Name, and recursively through Starred, List
// and Tuple; other variants are left unchanged.
void set_ctx(AstExpr& e, ExprContext ctx);

}  // namespace vorara_parser
