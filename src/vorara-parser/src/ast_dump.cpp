// The indented text form of syntax trees, token vectors and errors.
#include "vorara-parser/ast_dump.h"

#include <algorithm>
#include <cstdio>

#include "unicode.h"
#include "vesk-pal/text.h"

namespace vorara_parser {
namespace {

// Merges several lambdas into one callable whose overloads `std::visit` picks between. The
// visitors below list a lambda for each node type and have no catch-all, so adding an alternative
// to a node variant without a lambda here stops the build instead of dropping the node from the
// dump.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets `Overloaded{...}` deduce its bases from the lambdas, whose types cannot be written out by
// hand.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Byte offset to line and column through a table of line starts (one search per lookup).
class LineTable {
 public:
  explicit LineTable(std::string_view source) : src_(source) {
    starts_.push_back(0);
    for (size_t i = 0; i < source.size(); ++i) {
      char c = source[i];
      if (c == '\n' || (c == '\r' && (i + 1 >= source.size() || source[i + 1] != '\n')))
        starts_.push_back(static_cast<uint32_t>(i + 1));
    }
  }
  // Long lines get a table of columns (built once per line), so that dumping a tree over a
  // very long line stays linear.
  SourceLocation at(uint32_t offset) {
    // Offsets past the end are pulled back to the end of the text, which keeps the indexing below
    // in range.
    offset = std::min<uint32_t>(offset, static_cast<uint32_t>(src_.size()));
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset) - 1;
    uint32_t line = static_cast<uint32_t>(it - starts_.begin()) + 1;
    uint32_t from = *it;
    // Near the start of a line at most 255 bytes are counted afresh, which needs no table.
    if (offset - from < 256) return SourceLocation{line, column_between(from, offset, 1)};
    // One table is kept at a time, for the line asked for last; a lookup far into another line
    // replaces it.
    if (line != table_line_) {
      uint32_t end = line < starts_.size() ? starts_[line] : static_cast<uint32_t>(src_.size());
      // Entry k is the column of byte `from + k`. The leading 1 makes the table one longer than
      // the line, so the offset just past the last byte can be looked up too.
      columns_.assign(1, 1);
      for (uint32_t i = from; i < end; ++i) columns_.push_back(column_between(i, i + 1, columns_.back()));
      table_line_ = line;
    }
    return SourceLocation{line, columns_[offset - from]};
  }

 private:
  // Counts characters, not bytes: UTF-8 continuation bytes (10xxxxxx) add nothing, so after a
  // three-byte Chinese character the column has grown by 1. CR adds nothing either, so the LF of a
  // CR LF pair has the same column as its CR.
  uint32_t column_between(uint32_t from, uint32_t to, uint32_t column) const {
    for (uint32_t i = from; i < to; ++i)
      if ((static_cast<unsigned char>(src_[i]) & 0xC0) != 0x80 && src_[i] != '\r') ++column;
    return column;
  }

  // A view, not a copy: the source text must outlive the table.
  std::string_view src_;
  std::vector<uint32_t> starts_;
  // Line whose columns are in `columns_`. Lines count from 1, so 0 means that no table has been
  // built.
  uint32_t table_line_ = 0;
  std::vector<uint32_t> columns_;
};

// Puts text in double quotes on a single output line. The text goes through `sanitize_utf8` first,
// then quotes, backslashes, line breaks and other ASCII controls are escaped (byte 7 becomes
// `\x07`). Bytes from 0x80 up pass through, so Chinese text stays readable.
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : sanitize_utf8(text)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

// Unlike `quote`, this does no UTF-8 handling, because a bytes value may hold any byte. Everything
// outside printable ASCII becomes two hex digits, line breaks included: LF prints as `\x0a` and
// byte 0xE9 as `\xe9`.
std::string quote_bytes(std::string_view bytes) {
  std::string out = "b\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  out += "\"";
  return out;
}

// "Del" is the fallback: any context other than Load and Store prints as it.
const char* ctx_name(ExprContext c) {
  return c == ExprContext::Load ? "Load" : c == ExprContext::Store ? "Store" : "Del";
}
// Indexed by the enum's numeric value without a range check. The names must stay in the order of
// `BinOpKind`, and a new operator needs an entry at the matching place.
const char* binop_name(BinOpKind k) {
  static const char* names[] = {"Add", "Sub", "Mult", "MatMult", "Div", "Mod", "Pow",
                                "LShift", "RShift", "BitOr", "BitXor", "BitAnd", "FloorDiv"};
  return names[static_cast<int>(k)];
}
// Tied to the order of `CmpOpKind` in the same way as `binop_name`.
const char* cmp_name(CmpOpKind k) {
  static const char* names[] = {"Eq", "NotEq", "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn"};
  return names[static_cast<int>(k)];
}
// Tied to the order of `UnaryOpKind`, again without a range check.
const char* unary_name(UnaryOpKind k) {
  static const char* names[] = {"Invert", "Not", "UAdd", "USub"};
  return names[static_cast<int>(k)];
}

// Walks a tree recursively: a node prints its own line through `line()`, then its children one
// level deeper. `depth_` is shared by all methods, and each one that raises it lowers it again
// before it returns. `kid`, `kids`, `pats`, `stmts`, `comps` and `aliases` raise it themselves;
// `opt`, `block`, `keywords`, `decorators`, `arguments` and `fstring_parts` print at the current
// depth, so their callers raise it first.
class Dumper {
 public:
  Dumper(std::string_view source, const DumpOptions& options) : lines_(source), opt_(options) {}

  // Moves the text out, so this has to be the last call on a dumper.
  std::string take() { return std::move(out_); }

  void module(const ParsedModule& m) {
    line("Module", m.span);
    stmts(m.statements);
  }

  // The span belongs to the node and not to its variant alternative, so it is copied out for the
  // lambdas to capture. The comma expressions run left to right, which puts the heading before the
  // children.
  void expr(const AstExpr& e) {
    SourceSpan sp = e.span;
    std::visit(
        Overloaded{
            [&](const expr::BoolOp& n) { line(n.op == BoolOpKind::And ? "BoolOp And" : "BoolOp Or", sp), kids(n.values); },
            [&](const expr::NamedExpr& n) { line("NamedExpr", sp), kid(n.target), kid(n.value); },
            [&](const expr::BinOp& n) { line(vesk_pal::cat("BinOp ", binop_name(n.op)), sp), kid(n.left), kid(n.right); },
            [&](const expr::UnaryOp& n) { line(vesk_pal::cat("UnaryOp ", unary_name(n.op)), sp), kid(n.operand); },
            [&](const expr::Lambda& n) {
              line("Lambda", sp);
              ++depth_;
              // `args` may be null, and then the body is the only child. The body itself is
              // dereferenced unchecked and must be present.
              if (n.args) arguments(*n.args);
              expr(*n.body);
              --depth_;
            },
            [&](const expr::IfExp& n) { line("IfExp", sp), kid(n.body), kid(n.test), kid(n.orelse); },
            [&](const expr::Dict& n) {
              line("Dict", sp);
              ++depth_;
              for (const AstDictItem& item : n.items) {
                // An item without a key is a `**` unpacking; its value is then the only child of
                // the entry.
                line(item.key ? "entry" : "entry **");
                ++depth_;
                if (item.key) expr(*item.key);
                expr(*item.value);
                --depth_;
              }
              --depth_;
            },
            [&](const expr::Set& n) { line("Set", sp), kids(n.elts); },
            [&](const expr::ListComp& n) { line("ListComp", sp), kid(n.elt), comps(n.generators); },
            [&](const expr::SetComp& n) { line("SetComp", sp), kid(n.elt), comps(n.generators); },
            [&](const expr::DictComp& n) { line("DictComp", sp), kid(n.key), kid(n.value), comps(n.generators); },
            [&](const expr::GeneratorExp& n) { line("GeneratorExp", sp), kid(n.elt), comps(n.generators); },
            [&](const expr::Await& n) { line("Await", sp), kid(n.value); },
            [&](const expr::Yield& n) { line("Yield", sp), kid(n.value); },
            [&](const expr::YieldFrom& n) { line("YieldFrom", sp), kid(n.value); },
            [&](const expr::Compare& n) {
              // A chained comparison is one node: `a < b <= c` prints "Compare Lt LtE" followed by
              // a, b and c as children of equal depth.
              std::string ops = "Compare";
              for (CmpOpKind op : n.ops) ops += vesk_pal::cat(" ", cmp_name(op));
              line(ops, sp), kid(n.left), kids(n.comparators);
            },
            [&](const expr::Call& n) {
              line("Call", sp);
              kid(n.func);
              kids(n.args);
              // `kids` has restored the depth and `keywords` does not raise it, so it is raised
              // here to line keyword arguments up with the positional ones.
              ++depth_;
              keywords(n.keywords);
              --depth_;
            },
            [&](const expr::JoinedStr& n) {
              line("JoinedStr", sp);
              ++depth_, fstring_parts(n.parts), --depth_;
            },
            [&](const expr::Str& n) { line(vesk_pal::cat("Str ", quote(n.value)), sp); },
            [&](const expr::Bytes& n) { line(vesk_pal::cat("Bytes ", quote_bytes(n.value)), sp); },
            [&](const expr::Number& n) { line(vesk_pal::cat("Number ", number(n.value)), sp); },
            [&](const expr::Bool& n) { line(n.value ? "Bool True" : "Bool False", sp); },
            [&](const expr::None&) { line("None", sp); },
            [&](const expr::Ellipsis&) { line("Ellipsis", sp); },
            [&](const expr::Attribute& n) {
              line(vesk_pal::cat("Attribute ", ident(n.attr), " ", ctx_name(n.ctx)), sp), kid(n.value);
            },
            [&](const expr::Subscript& n) { line(vesk_pal::cat("Subscript ", ctx_name(n.ctx)), sp), kid(n.value), kid(n.slice); },
            [&](const expr::Starred& n) { line(vesk_pal::cat("Starred ", ctx_name(n.ctx)), sp), kid(n.value); },
            [&](const expr::Name& n) { line(vesk_pal::cat("Name ", quote(n.id), " ", ctx_name(n.ctx)), sp); },
            [&](const expr::List& n) { line(vesk_pal::cat("List ", ctx_name(n.ctx)), sp), kids(n.elts); },
            [&](const expr::Tuple& n) {
              line(vesk_pal::cat("Tuple ", ctx_name(n.ctx), n.parenthesized ? " parenthesized" : ""), sp), kids(n.elts);
            },
            [&](const expr::Slice& n) {
              line("Slice", sp);
              ++depth_;
              // The parts are labelled because any of them may be missing: without labels `a[1:]`
              // and `a[:1]` would dump alike.
              opt("lower", n.lower), opt("upper", n.upper), opt("step", n.step);
              --depth_;
            },
        },
        e.node);
  }

  // Works like `expr`, but the parts of compound statements go under labels so that a body can be
  // told from an else part. Fields dereferenced without a test, such as a function's `args`, must
  // not be null.
  void stmt(const AstStmt& s) {
    SourceSpan sp = s.span;
    std::visit(
        Overloaded{
            [&](const stmt::FunctionDef& n) {
              line(vesk_pal::cat(n.is_async ? "AsyncFunctionDef " : "FunctionDef ", ident(n.name)), sp);
              ++depth_;
              decorators(n.decorators);
              arguments(*n.args);
              opt("returns", n.returns);
              block("body", n.body);
              --depth_;
            },
            [&](const stmt::ClassDef& n) {
              line(vesk_pal::cat("ClassDef ", ident(n.name)), sp);
              ++depth_;
              decorators(n.decorators);
              // A class whose `arguments` is null gets no "bases" line at all. Otherwise base
              // expressions and keyword arguments both appear under it.
              if (n.arguments) {
                line("bases", n.arguments->span);
                ++depth_;
                for (const AstExpr& e : n.arguments->args) expr(e);
                keywords(n.arguments->keywords);
                --depth_;
              }
              block("body", n.body);
              --depth_;
            },
            [&](const stmt::Return& n) { line("Return", sp), kid(n.value); },
            [&](const stmt::Delete& n) { line("Delete", sp), kids(n.targets); },
            [&](const stmt::Assign& n) { line("Assign", sp), kids(n.targets), kid(n.value); },
            [&](const stmt::AugAssign& n) { line(vesk_pal::cat("AugAssign ", binop_name(n.op)), sp), kid(n.target), kid(n.value); },
            [&](const stmt::AnnAssign& n) {
              line(n.simple ? "AnnAssign simple" : "AnnAssign", sp);
              // A null value prints nothing, so `x: int` shows two children and `x: int = 1`
              // three.
              kid(n.target), kid(n.annotation), kid(n.value);
            },
            [&](const stmt::For& n) {
              line(n.is_async ? "AsyncFor" : "For", sp);
              kid(n.target), kid(n.iter);
              ++depth_, block("body", n.body), block("orelse", n.orelse), --depth_;
            },
            [&](const stmt::While& n) {
              line("While", sp), kid(n.test);
              ++depth_, block("body", n.body), block("orelse", n.orelse), --depth_;
            },
            [&](const stmt::If& n) {
              line("If", sp), kid(n.test);
              ++depth_;
              block("body", n.body);
              // The clauses are siblings in list order, not nested ifs. A null test marks the else
              // clause.
              for (const AstElseClause& c : n.clauses) {
                line(c.test ? "elif" : "else", c.span);
                ++depth_;
                if (c.test) expr(*c.test);
                block("body", c.body);
                --depth_;
              }
              --depth_;
            },
            [&](const stmt::With& n) {
              line(n.is_async ? "AsyncWith" : "With", sp);
              ++depth_;
              for (const AstWithItem& item : n.items) {
                line("item", item.span);
                ++depth_;
                expr(item.context_expr);
                opt("as", item.optional_vars);
                --depth_;
              }
              block("body", n.body);
              --depth_;
            },
            [&](const stmt::Match& n) {
              line("Match", sp), kid(n.subject);
              ++depth_;
              for (const AstMatchCase& c : n.cases) {
                line("case", c.span);
                ++depth_;
                pattern(c.pattern);
                opt("guard", c.guard);
                block("body", c.body);
                --depth_;
              }
              --depth_;
            },
            [&](const stmt::Raise& n) {
              line("Raise", sp);
              ++depth_, opt("exc", n.exc), opt("cause", n.cause), --depth_;
            },
            [&](const stmt::Try& n) {
              line(n.is_star ? "TryStar" : "Try", sp);
              ++depth_;
              block("body", n.body);
              for (const AstExceptHandler& h : n.handlers) {
                // The literal is wrapped in `std::string` so that both branches of the conditional
                // have the same type.
                line(h.name ? vesk_pal::cat("except as ", ident(*h.name)) : std::string("except"), h.span);
                ++depth_;
                opt("type", h.type);
                block("body", h.body);
                --depth_;
              }
              // `block` drops these two labels when their lists are empty.
              block("orelse", n.orelse);
              block("finalbody", n.finalbody);
              --depth_;
            },
            [&](const stmt::Assert& n) { line("Assert", sp), kid(n.test), kid(n.msg); },
            [&](const stmt::Import& n) { line("Import", sp), aliases(n.names); },
            [&](const stmt::ImportFrom& n) {
              // A missing module prints as a bare `-`. Real names are quoted, so the two cannot be
              // confused: no module at level 1 gives `ImportFrom - level 1`.
              line(vesk_pal::cat("ImportFrom ", n.module ? ident(*n.module) : std::string("-"), " level ", n.level), sp);
              aliases(n.names);
            },
            [&](const stmt::Global& n) { line(vesk_pal::cat("Global", names(n.names)), sp); },
            [&](const stmt::Nonlocal& n) { line(vesk_pal::cat("Nonlocal", names(n.names)), sp); },
            [&](const stmt::Expr& n) { line("Expr", sp), kid(n.value); },
            [&](const stmt::Pass&) { line("Pass", sp); },
            [&](const stmt::Break&) { line("Break", sp); },
            [&](const stmt::Continue&) { line("Continue", sp); },
        },
        s.node);
  }

  // Patterns can hold both expressions and further patterns, so this method calls `kid` or `expr`
  // for the former and `pats` or itself for the latter.
  void pattern(const AstPattern& p) {
    SourceSpan sp = p.span;
    std::visit(
        Overloaded{
            [&](const pattern::MatchValue& n) { line("MatchValue", sp), kid(n.value); },
            [&](const pattern::MatchSingleton& n) {
              // The names must follow the numeric order of the singleton enum.
              static const char* names[] = {"None", "True", "False"};
              line(vesk_pal::cat("MatchSingleton ", names[static_cast<int>(n.value)]), sp);
            },
            [&](const pattern::MatchSequence& n) { line("MatchSequence", sp), pats(n.patterns); },
            [&](const pattern::MatchMapping& n) {
              line(vesk_pal::cat("MatchMapping", n.rest ? " rest " + ident(*n.rest) : std::string()), sp);
              ++depth_;
              // `keys` and `patterns` run in parallel. If there are fewer patterns than keys, the
              // remaining keys are printed alone instead of reading past the end.
              for (size_t i = 0; i < n.keys.size(); ++i) {
                line("entry");
                ++depth_;
                expr(n.keys[i]);
                if (i < n.patterns.size()) pattern(n.patterns[i]);
                --depth_;
              }
              --depth_;
            },
            [&](const pattern::MatchClass& n) {
              line("MatchClass", sp), kid(n.cls), pats(n.patterns);
              ++depth_;
              // Attribute names and their patterns are parallel vectors too, with the same guard
              // on the shorter one.
              for (size_t i = 0; i < n.kwd_attrs.size(); ++i) {
                line(vesk_pal::cat("keyword ", ident(n.kwd_attrs[i])), n.kwd_attrs[i].span);
                if (i < n.kwd_patterns.size()) ++depth_, pattern(n.kwd_patterns[i]), --depth_;
              }
              --depth_;
            },
            [&](const pattern::MatchStar& n) {
              line(vesk_pal::cat("MatchStar", n.name ? " " + ident(*n.name) : std::string()), sp);
            },
            [&](const pattern::MatchAs& n) {
              // Name and inner pattern are independent: either may be missing, and with neither
              // the line is just "MatchAs".
              line(vesk_pal::cat("MatchAs", n.name ? " " + ident(*n.name) : std::string()), sp);
              if (n.pattern) ++depth_, pattern(*n.pattern), --depth_;
            },
            [&](const pattern::MatchOr& n) { line("MatchOr", sp), pats(n.patterns); },
        },
        p.node);
  }

 private:
  // Writes one output line, indented by two spaces per level. With spans switched on, the start
  // and end positions follow: bytes 0 to 5 of an ASCII first line give ` @1:1-1:6`, the end column
  // lying just past the last character. Label lines pass no span and get no suffix.
  void line(std::string_view text, std::optional<SourceSpan> span = std::nullopt) {
    out_.append(static_cast<size_t>(depth_) * 2, ' ');
    out_ += text;
    if (span && opt_.spans) {
      SourceLocation a = lines_.at(span->start), b = lines_.at(span->end);
      out_ += vesk_pal::cat(" @", a.line, ":", a.column, "-", b.line, ":", b.column);
    }
    out_ += '\n';
  }
  // A null child leaves no trace in the output. Where it matters which child is missing, `opt` is
  // used instead.
  void kid(const Box<AstExpr>& b) {
    if (b) ++depth_, expr(*b), --depth_;
  }
  void kids(const std::vector<AstExpr>& v) {
    ++depth_;
    for (const AstExpr& e : v) expr(e);
    --depth_;
  }
  void pats(const std::vector<AstPattern>& v) {
    ++depth_;
    for (const AstPattern& p : v) pattern(p);
    --depth_;
  }
  // Prints the label at the current depth and the expression below it; for a null expression both
  // are left out.
  void opt(const char* label, const Box<AstExpr>& b) {
    if (!b) return;
    line(vesk_pal::cat(label, ":"));
    ++depth_, expr(*b), --depth_;
  }
  // An empty list is skipped except for "body", whose label is printed even with nothing under it.
  // The label is compared as text, since comparing the pointers of two literals would prove
  // nothing.
  void block(const char* label, const std::vector<AstStmt>& body) {
    if (body.empty() && std::string_view(label) != "body") return;
    line(vesk_pal::cat(label, ":"));
    stmts(body);
  }
  void stmts(const std::vector<AstStmt>& v) {
    ++depth_;
    for (const AstStmt& s : v) stmt(s);
    --depth_;
  }
  static std::string ident(const AstIdent& id) { return quote(id.name); }
  // Puts a space before each name, so the caller's keyword needs no trailing space: names a and b
  // give ` "a" "b"`.
  static std::string names(const std::vector<AstIdent>& v) {
    std::string out;
    // GCC 12 at -O3 sees an overlapping copy in this string concatenation (its bug 105329: the
    // string's insert inlined with a length it cannot bound); the strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    for (const AstIdent& id : v) out += " " + ident(id);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    return out;
  }
  // A big integer is printed from its stored text. A complex literal keeps its imaginary part in
  // `float_value`, hence the "j" after the same conversion as for floats.
  static std::string number(const NumberValue& v) {
    switch (v.kind) {
      case NumberValue::Kind::Int: return vesk_pal::cat("Int ", static_cast<long long>(v.int_value));
      case NumberValue::Kind::BigInt: return vesk_pal::cat("BigInt ", v.big_text);
      case NumberValue::Kind::Float: return vesk_pal::cat("Float ", vesk_pal::double_to_text(v.float_value));
      case NumberValue::Kind::Complex: return vesk_pal::cat("Complex ", vesk_pal::double_to_text(v.float_value), "j");
    }
    return {};
  }
  // The target and the iterable come first, unlabelled; the conditions follow under "if:" lines.
  // Several `for` clauses are siblings in the order of the vector.
  void comps(const std::vector<AstComprehension>& v) {
    ++depth_;
    for (const AstComprehension& c : v) {
      line(c.is_async ? "async for" : "for", c.span);
      ++depth_;
      expr(*c.target);
      expr(*c.iter);
      for (const AstExpr& e : c.ifs) {
        line("if:");
        ++depth_, expr(e), --depth_;
      }
      --depth_;
    }
    --depth_;
  }
  // A null `arg` stands for `**` unpacking.
  void keywords(const std::vector<AstKeyword>& v) {
    for (const AstKeyword& k : v) {
      line(k.arg ? vesk_pal::cat("keyword ", ident(*k.arg)) : std::string("keyword **"), k.span);
      ++depth_, expr(*k.value), --depth_;
    }
  }
  void arg(const char* label, const AstArg& a) {
    line(vesk_pal::cat(label, " ", ident(a.name)), a.span);
    ++depth_;
    opt("annotation", a.annotation);
    opt("default", a.default_value);
    --depth_;
  }
  // Groups are printed in the order a signature has them. The label tells the groups apart, and
  // `arg` puts a default under its own parameter.
  void arguments(const AstArguments& a) {
    line("arguments", a.span);
    ++depth_;
    for (const AstArg& x : a.posonlyargs) arg("posonly", x);
    for (const AstArg& x : a.args) arg("arg", x);
    if (a.vararg) arg("vararg", *a.vararg);
    for (const AstArg& x : a.kwonlyargs) arg("kwonly", x);
    if (a.kwarg) arg("kwarg", *a.kwarg);
    --depth_;
  }
  void decorators(const std::vector<AstDecorator>& v) {
    for (const AstDecorator& d : v) {
      line("decorator", d.span);
      ++depth_, expr(d.expr), --depth_;
    }
  }
  void aliases(const std::vector<AstAlias>& v) {
    ++depth_;
    for (const AstAlias& a : v)
      line(vesk_pal::cat("alias ", ident(a.name), a.asname ? " as " + ident(*a.asname) : std::string()), a.span);
    --depth_;
  }
  // Calls itself for format specs, which are lists of parts as well. `f"{x!r:>5}"` prints "field
  // !r", then under it the name x and "format_spec:", with the literal ">5" below that.
  void fstring_parts(const std::vector<FStringPart>& parts) {
    for (const FStringPart& part : parts) {
      if (const auto* lit = std::get_if<FStringLiteral>(&part.part)) {
        line(vesk_pal::cat("literal ", quote(lit->text)), lit->span);
        continue;
      }
      const auto& f = std::get<FStringField>(part.part);
      // Index 0 stands for no conversion; the others follow the numeric order of the conversion
      // enum.
      static const char* conv[] = {"", " !s", " !r", " !a"};
      line(vesk_pal::cat("field", conv[static_cast<int>(f.conversion)],
                         f.debug_text ? " debug " + quote(*f.debug_text) : std::string()),
           f.span);
      ++depth_;
      expr(*f.value);
      if (f.format_spec) {
        line("format_spec:");
        ++depth_, fstring_parts(*f.format_spec), --depth_;
      }
      --depth_;
    }
  }

  // Not const, because a lookup may rebuild the column table of a long line.
  LineTable lines_;
  DumpOptions opt_;
  std::string out_;
  int depth_ = 0;
};

}  // namespace

// `source` must be the text the tree was parsed from, since spans are byte offsets into it.
std::string dump_module(const ParsedModule& module, std::string_view source, const DumpOptions& options) {
  Dumper d(source, options);
  d.module(module);
  return d.take();
}

std::string dump_expr(const AstExpr& e, std::string_view source, const DumpOptions& options) {
  Dumper d(source, options);
  d.expr(e);
  return d.take();
}

// One line per token: position, kind and quoted text. A line break token shows up as an escape, so
// it cannot split the line. A single line table serves all tokens.
std::string dump_tokens(const std::vector<LexToken>& tokens, std::string_view source) {
  LineTable lines(source);
  std::string out;
  for (const LexToken& t : tokens) {
    SourceLocation loc = lines.at(t.start);
    out += vesk_pal::cat(loc.line, ":", loc.column, " ", token_kind_name(t.kind), " ",
                         quote(span_text(SourceSpan{t.start, t.end}, source)), "\n");
  }
  return out;
}

namespace {
// Shared by the two formatters below, so that single errors and lists look the same. The hint is
// appended in full-width brackets if there is one.
std::string format_at(const ParseError& error, SourceLocation loc) {
  std::string out = vesk_pal::cat(loc.line, ":", loc.column, ": ", error.message);
  if (error.hint) out += vesk_pal::cat("（提示：", *error.hint, "）");
  return out;
}
}  // namespace

// Scans the whole source to find its line starts for just one error; `format_errors` does that
// once for a whole list.
std::string format_error(const ParseError& error, std::string_view source) {
  return format_at(error, LineTable(source).at(error.span.start));
}

// Each message gets the prefix and a final line break, which `format_error` does not add. An empty
// list gives an empty string.
std::string format_errors(const std::vector<ParseError>& errors, std::string_view source,
                          std::string_view prefix) {
  LineTable lines(source);
  std::string out;
  for (const ParseError& e : errors) {
    out += prefix;
    out += format_at(e, lines.at(e.span.start));
    out += '\n';
  }
  return out;
}

}  // namespace vorara_parser
