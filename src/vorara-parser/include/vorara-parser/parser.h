// The VoraRa parser entry points: a whole module, or one stand-alone expression.
#pragma once

#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara-parser/ast.h"
#include "vorara-parser/parse_error.h"
#include "vorara-parser/token.h"

namespace vorara_parser {

struct ParsedModule {
  std::vector<AstStmt> statements;
  SourceSpan span;                // 0 to the source length
  std::vector<LexToken> tokens;   // the lexer's full vector, comments and NL tokens included
  std::vector<ParseError> errors;  // lexer errors in source order, then the parser's (each at
                                   // most kMaxKeptErrors)
};

// Limits that keep every recursive walk (the parser's own, and the compiler's over the tree)
// within the stack: brackets, unary operators, lambdas, conditional expressions, f-string
// fields, patterns and blocks nest at most kMaxNestingDepth deep, and no tree is deeper than
// kMaxTreeDepth (operator and attribute chains count one level per link). Deeper input gets
// one syntax error and the excess is skipped.
inline constexpr int kMaxNestingDepth = 200;
inline constexpr int kMaxTreeDepth = 1000;

// Never fails; the module is usable even when errors are present.
ParsedModule parse_module(std::string_view source);

// The expression, or every error (lexer errors first) when there is at least one.
vesk_pal::Result<AstExpr, std::vector<ParseError>> parse_expression(std::string_view source);

}  // namespace vorara_parser
