// The expression parser: recursive descent over the token list, from the conditional (loosest)
// down to the primaries. The words and, or and not are operators only where the grammar looks
// for them; anywhere else they are ordinary names.
#include <algorithm>

#include "check.h"
#include "lexer.h"
#include "vesk-pal/text.h"

namespace vesk3d {

namespace {

using expr::ExprToken;
using TokKind = ExprToken::Kind;

// Parses an expression text into a shared, read-only tree. The text is lexed first, then Parser
// descends one method per precedence level, and last the calls in the finished tree are checked
// against the built-in and extra functions. Each grammar method starts at pos_, consumes what it
// recognises and leaves pos_ on the next token; the first failure is passed straight up. Built
// carries the tree depth beside each subtree so the limit can be tested while the tree grows.
struct Built {
  Expr expr;
  size_t depth = 1;  // nodes on the longest path from here to a leaf
};

using Parsed = vesk_pal::Result<Built, ExprParseError>;

class Parser {
 public:
  explicit Parser(std::vector<ExprToken> tokens) : toks_(std::move(tokens)) {}

  // Demands that the expression uses up all tokens: "1 2" parses the 1 and then fails at character
  // 3.
  vesk_pal::Result<Expr, ExprParseError> parse_all() {
    Built b = VESK_TRY(conditional());
    if (peek().kind != TokKind::End) return fail_here("表达式后面多了内容");
    return std::move(b.expr);
  }

 private:
  // Needs no bounds check because the list ends with End and no method advances past that token.
  // Keep this when adding a rule: step pos_ only after matching something other than End.
  const ExprToken& peek() const { return toks_[pos_]; }
  bool is_op(std::string_view op) const { return peek().kind == TokKind::Op && peek().text == op; }
  // Case matters here, and a quoted "and" is a Text token, so it cannot act as an operator.
  bool is_word(std::string_view w) const { return peek().kind == TokKind::Name && peek().text == w; }

  // Reports the token at pos_, so whether a caller advances before failing decides where the error
  // points.
  vesk_pal::Failure<ExprParseError> fail_here(std::string message) const {
    return vesk_pal::fail(ExprParseError{std::move(message), peek().column + 1});
  }

  // Guards the recursion of the parser itself: parentheses add no node but nest the descent.
  struct Level {
    // The destructor undoes the count on every way out, including the early returns on failure.
    explicit Level(size_t& n) : n_(n) { ++n_; }
    ~Level() { --n_; }
    size_t& n_;
  };
  // Two separate limits. depth bounds the finished tree, which a flat chain can deepen without
  // recursion; level_ bounds the live recursion, which parentheses can deepen without adding
  // nodes. Calls with 0 test only the second.
  bool too_deep(size_t depth) const { return depth > kMaxExprDepth || level_ > kMaxExprDepth; }
  vesk_pal::Failure<ExprParseError> fail_deep() const {
    return fail_here(vesk_pal::cat("表达式嵌套太深（最多 ", kMaxExprDepth, " 层）"));
  }

  // Moves the operands into a new parent and sets its depth to the deepest operand plus one; with
  // no operands, as in f(), that is 1. Building a+b+c gives depth 2 for a+b and then 3.
  Parsed node(Expr::Kind kind, std::vector<Built> operands, ExprOp op = ExprOp::Add) {
    Built out;
    out.expr.kind = kind;
    out.expr.op = op;
    size_t deepest = 0;
    for (Built& b : operands) {
      deepest = std::max(deepest, b.depth);
      out.expr.operands.push_back(std::move(b.expr));
    }
    out.depth = deepest + 1;
    if (too_deep(out.depth)) return fail_deep();
    return out;
  }

  Parsed conditional() {
    Level level(level_);
    // Tested before descending, so the recursion stops at the limit and does not first run through
    // the whole input.
    if (too_deep(0)) return fail_deep();
    Built cond = VESK_TRY(or_level());
    if (!is_op("?")) return cond;
    ++pos_;
    Built then = VESK_TRY(conditional());
    if (!is_op(":")) return fail_here("这里应该是 :");
    ++pos_;
    // Recursing here makes the operator group to the right: a ? b : c ? d : e reads as a ? b : (c
    // ? d : e).
    Built otherwise = VESK_TRY(conditional());
    std::vector<Built> parts;
    parts.push_back(std::move(cond));
    parts.push_back(std::move(then));
    parts.push_back(std::move(otherwise));
    return node(Expr::Kind::Conditional, std::move(parts));
  }

  template <class Next>
  Parsed left_chain(Next next, std::string_view sym, std::string_view word, ExprOp op) {
    Built left = VESK_TRY((this->*next)());
    // The word counts as an operator only after a complete operand, so "and and and" is the name
    // and, the operator, and the name and again.
    while (is_op(sym) || is_word(word)) {
      ++pos_;
      Built right = VESK_TRY((this->*next)());
      std::vector<Built> parts;
      parts.push_back(std::move(left));
      parts.push_back(std::move(right));
      // The result becomes the left operand of the next round, so a || b || c groups as (a || b)
      // || c.
      left = VESK_TRY(node(Expr::Kind::Binary, std::move(parts), op));
    }
    return left;
  }

  Parsed or_level() { return left_chain(&Parser::and_level, "||", "or", ExprOp::Or); }
  Parsed and_level() { return left_chain(&Parser::not_level, "&&", "and", ExprOp::And); }

  Parsed not_level() {
    // Sits above comparison, so !a == b means !(a == b). After a comparison sign the descent no
    // longer passes here: there "!" is an error without parentheses, and "not" is an ordinary
    // name.
    if (!is_op("!") && !is_word("not")) return comparison();
    ++pos_;
    Level level(level_);
    if (too_deep(0)) return fail_deep();
    std::vector<Built> parts;
    parts.push_back(VESK_TRY(not_level()));
    return node(Expr::Kind::Not, std::move(parts));
  }

  // Takes at most one comparison. In a < b < c the second "<" is left over, and parse_all rejects
  // it at character 7.
  Parsed comparison() {
    Built left = VESK_TRY(additive());
    static constexpr std::pair<std::string_view, ExprOp> kOps[] = {
        {"==", ExprOp::Eq}, {"!=", ExprOp::Ne}, {"<", ExprOp::Lt},
        {"<=", ExprOp::Le}, {">", ExprOp::Gt},  {">=", ExprOp::Ge}};
    for (const auto& [sym, op] : kOps) {
      // Compares whole tokens, so "<" does not match a "<=" token and the table order does not
      // matter.
      if (!is_op(sym)) continue;
      ++pos_;
      std::vector<Built> parts;
      parts.push_back(std::move(left));
      parts.push_back(VESK_TRY(additive()));
      return node(Expr::Kind::Binary, std::move(parts), op);
    }
    return left;
  }

  // One level of left-associative operators given as (symbol, op) pairs.
  template <size_t N>
  Parsed arithmetic(Parsed (Parser::*next)(), const std::pair<std::string_view, ExprOp> (&ops)[N]) {
    Built left = VESK_TRY((this->*next)());
    for (;;) {
      const std::pair<std::string_view, ExprOp>* hit = nullptr;
      for (const auto& entry : ops)
        if (is_op(entry.first)) hit = &entry;
      if (!hit) return left;
      ++pos_;
      std::vector<Built> parts;
      // The tree so far goes in first, so 8 - 3 - 2 is (8 - 3) - 2.
      parts.push_back(std::move(left));
      parts.push_back(VESK_TRY((this->*next)()));
      left = VESK_TRY(node(Expr::Kind::Binary, std::move(parts), hit->second));
    }
  }

  Parsed additive() {
    static constexpr std::pair<std::string_view, ExprOp> kOps[] = {{"+", ExprOp::Add},
                                                                   {"-", ExprOp::Sub}};
    return arithmetic(&Parser::multiplicative, kOps);
  }
  Parsed multiplicative() {
    static constexpr std::pair<std::string_view, ExprOp> kOps[] = {
        {"*", ExprOp::Mul}, {"/", ExprOp::Div}, {"%", ExprOp::Rem}};
    return arithmetic(&Parser::unary, kOps);
  }

  Parsed unary() {
    bool neg = is_op("-");
    if (!neg && !is_op("+")) return primary();
    ++pos_;
    Level level(level_);
    if (too_deep(0)) return fail_deep();
    Built operand = VESK_TRY(unary());
    // A plus sign leaves no trace in the tree, whereas a minus becomes a Neg node even over a
    // plain number: -2 is Neg of the literal 2.
    if (!neg) return operand;
    std::vector<Built> parts;
    parts.push_back(std::move(operand));
    return node(Expr::Kind::Neg, std::move(parts));
  }

  Parsed literal(ExprValue v) {
    ++pos_;
    Built b;
    b.expr.kind = Expr::Kind::Literal;
    b.expr.value = std::move(v);
    return b;
  }

  Parsed primary() {
    // The reference stays valid while pos_ moves, since the token list is not changed after
    // construction.
    const ExprToken& t = peek();
    switch (t.kind) {
      case TokKind::Number: return literal(ExprValue::number(t.number));
      case TokKind::Text: return literal(ExprValue::text(t.text));
      case TokKind::Color: return literal(ExprValue::color(t.color));
      case TokKind::End: return fail_here("表达式不完整");
      case TokKind::Op: {
        if (t.text != "(") return fail_here("这里不该出现 " + t.text);
        ++pos_;
        // Parentheses return the inner tree as it is; its grouping is already in the shape.
        Built inner = VESK_TRY(conditional());
        if (!is_op(")")) return fail_here("这里应该是 )");
        ++pos_;
        return inner;
      }
      case TokKind::Name: break;
    }
    // Tested before the call syntax, so true and false cannot name a variable or a function.
    if (t.text == "true") return literal(ExprValue::boolean(true));
    if (t.text == "false") return literal(ExprValue::boolean(false));
    std::string name = t.text;
    ++pos_;
    if (!is_op("(")) {
      Built b;
      b.expr.kind = Expr::Kind::Name;
      b.expr.name = std::move(name);
      return b;
    }
    ++pos_;
    std::vector<Built> args;
    if (is_op(")")) {
      ++pos_;
    } else {
      for (;;) {
        // After a comma an argument is required, so f(1,) fails at the closing parenthesis.
        args.push_back(VESK_TRY(conditional()));
        if (is_op(")")) {
          ++pos_;
          break;
        }
        // Checked on its own so that an unfinished call asks for the closing parenthesis and not
        // for a comma.
        if (peek().kind == TokKind::End) return fail_here("这里应该是 )");
        if (!is_op(",")) return fail_here("这里应该是 ,");
        ++pos_;
      }
    }
    Built call = VESK_TRY(node(Expr::Kind::Call, std::move(args)));
    call.expr.name = std::move(name);
    // Looks up the stored name, because the local one has just been moved from.
    call.expr.builtin = expr::builtin_of(call.expr.name);
    return call;
  }

  std::vector<ExprToken> toks_;
  // Index of the next token not yet consumed.
  size_t pos_ = 0;
  // Number of Level guards now alive.
  size_t level_ = 0;
};

}  // namespace

std::string expr_parse_error_text(const ExprParseError& error) {
  return vesk_pal::cat("第 ", error.column, " 个字符：", error.message);
}

vesk_pal::Result<SharedExpr, ExprParseError> parse_scene_expr(
    std::string_view text, std::span<const std::string_view> extra_functions) {
  std::vector<ExprToken> tokens = VESK_TRY(expr::lex_expr(text));
  Parser parser(std::move(tokens));
  Expr tree = VESK_TRY(parser.parse_all());
  if (auto problem = expr::check_expr_calls(tree, extra_functions)) {
    // The parser stores no positions in the tree, so a call problem is reported at character 1.
    return vesk_pal::fail(ExprParseError{std::move(*problem), 1});
  }
  return SharedExpr(std::make_shared<const Expr>(std::move(tree)));
}

vesk_pal::Result<SharedExpr, ExprParseError> parse_scene_expr_plain(std::string_view text) {
  return parse_scene_expr(text, {});
}

}  // namespace vesk3d
