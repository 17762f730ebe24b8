// The recursive-descent parser's state, token cursor and grammar operations (private).
//
// The statement half lives in parser_stmt.cpp, the expression half in parser_expr.cpp. The
// cursor works on the lexer's tokens without NL and comment tokens; the last token is always
// end of input and the cursor never moves past it. Every problem is recorded and parsing goes
// on with a best-effort node; nothing is inserted, and only atoms skip unexpected tokens.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vorara-parser/ast.h"
#include "vorara-parser/lexer.h"
#include "vorara-parser/parser.h"

namespace vorara_parser {

class Parser {
 public:
  // `tokens` is the lexer's full vector; `errors` the lexer's errors, the first of those it
  // did not keep at `dropped_from`.
  Parser(std::string_view source, const std::vector<LexToken>& tokens,
         std::vector<ParseError> errors, uint32_t dropped_from);

  std::vector<ParseError> take_errors() { return std::move(errors_); }

  // ---- cursor ----
  const LexToken& current() const { return toks_[pos_]; }
  TokenKind kind() const { return toks_[pos_].kind; }
  // The kind `ahead` tokens on, or kNoToken past the end.
  uint8_t peek_kind(size_t ahead) const {
    return pos_ + ahead < toks_.size() ? static_cast<uint8_t>(toks_[pos_ + ahead].kind) : kNoToken;
  }
  bool peek_is(TokenKind k) const { return kind() == k; }
  bool at_end() const { return kind() == TokenKind::EndOfInput; }
  LexToken advance() {
    LexToken t = toks_[pos_];
    if (pos_ + 1 < toks_.size()) ++pos_;
    return t;
  }
  bool eat(TokenKind k) {
    if (kind() != k) return false;
    advance();
    return true;
  }
  SourceSpan expect(TokenKind k, const char* message);
  void report(SourceSpan span, std::string message);
  std::string current_text() const;
  std::string_view token_text(const LexToken& t) const;
  void skip_newlines();
  void skip_line();
  AstIdent identifier();
  bool is_name_like() const;
  uint32_t prev_end() const { return pos_ > 0 ? toks_[pos_ - 1].end : toks_[0].start; }
  size_t position() const { return pos_; }

  // ---- nesting limit ----
  // Enters one level of nesting; false (after one error per parse) when a limit is passed.
  // leave() is due in both cases.
  bool enter();
  void leave() { --nesting_, --depth_; }
  // One more link of a chain (operators, trailers): tree depth only; the caller restores it.
  bool enter_chain();
  // Skips the balanced bracket group (or the rest of the line's group) at the cursor.
  void skip_too_deep();
  AstExpr too_deep_expr();
  void report_too_deep();

  // ---- expressions ----
  AstExpr star_expressions();
  AstExpr star_expression();
  AstExpr named_expression();
  AstExpr test();
  AstExpr disjunction();
  AstExpr bitwise_or() { return binary(0); }
  AstExpr assignment_value();
  AstExpr target_list();
  AstExpr star_target();
  AstExpr yield_expression();
  AstExpr primary();
  AstExpr factor();
  AstArguments parameters(bool definition);
  AstCallArgs call_arguments();

  // ---- statements ----
  void parse_statement(std::vector<AstStmt>& out);
  std::vector<AstStmt> parse_block();
  void parse_simple_statements(std::vector<AstStmt>& out);
  AstPattern or_pattern();
  AstPattern closed_pattern();

 private:
  AstExpr conjunction();
  AstExpr inversion();
  AstExpr comparison();
  AstExpr binary(int min_level);
  AstExpr power();
  AstExpr atom();
  AstExpr lambda_expression();
  AstExpr number_atom();
  AstExpr string_sequence();
  AstExpr bytes_sequence();
  void fstring(std::vector<FStringPart>& parts);
  FStringField fstring_field(bool raw);
  AstExpr paren_display();
  AstExpr list_display();
  AstExpr brace_display();
  AstDictItem dict_item();
  std::vector<AstComprehension> comprehension_clauses();
  bool at_comprehension() const;
  AstExpr subscript_trailer(AstExpr value);
  AstExpr slice_item();
  std::string decode_text(std::string_view body, bool raw);

  AstStmt simple_statement();
  AstStmt expression_line();
  AstStmt import_statement();
  AstStmt from_statement();
  AstAlias dotted_alias();
  AstIdent dotted_name();
  void decorated(std::vector<AstStmt>& out);
  AstStmt function_def(std::vector<AstDecorator> decorators, bool is_async, uint32_t start);
  AstStmt class_def(std::vector<AstDecorator> decorators, uint32_t start);
  AstStmt if_statement();
  AstStmt while_statement();
  AstStmt for_statement(bool is_async);
  AstStmt try_statement();
  AstStmt with_statement(bool is_async);
  AstStmt match_statement();
  bool is_match_statement();
  AstMatchCase match_case();
  std::vector<AstStmt> else_block(const char* colon_message, SourceSpan& keyword);
  AstPattern class_pattern(AstExpr cls);
  AstPattern mapping_pattern();
  AstPattern sequence_pattern();

  std::string_view src_;
  std::vector<LexToken> toks_;
  size_t pos_ = 0;
  std::vector<ParseError> errors_;
  size_t reported_ = 0;  // the parser's own errors, kept up to kMaxKeptErrors
  uint32_t lexer_dropped_from_ = UINT32_MAX;  // where the lexer stopped keeping errors
  int nesting_ = 0;  // recursive constructs open around the cursor
  int depth_ = 0;    // tree depth of the node being built
  bool depth_reported_ = false;
  bool invalid_utf8_ = false;
  std::vector<int8_t> match_memo_;  // per token: does a `match` scan from here say yes (1) or no  // the lexer found bad bytes: decoded texts must be sanitised
};

// Helpers shared by the two halves.
template <class Node>
AstExpr make_expr(SourceSpan span, Node&& node) {
  AstExpr e{std::forward<Node>(node), span};
  return e;
}
template <class Node>
AstStmt make_stmt(SourceSpan span, Node&& node) {
  AstStmt s{std::forward<Node>(node), span};
  return s;
}
inline SourceSpan join(SourceSpan a, SourceSpan b) {
  return SourceSpan{a.start < b.start ? a.start : b.start, a.end > b.end ? a.end : b.end};
}
inline SourceSpan join(uint32_t start, uint32_t end) {
  return SourceSpan{start, end > start ? end : start};
}

}  // namespace vorara_parser
