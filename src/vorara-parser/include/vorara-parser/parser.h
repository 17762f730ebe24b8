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
  std::vector<ParseError> errors;  // lexer errors in source order, then the parser's
};

// Trees nest at most this deep (brackets, operators, blocks); deeper input gets one syntax
// error and the excess is skipped, so that no walk over a tree can exhaust the stack.
inline constexpr int kMaxNestingDepth = 1000;

// Never fails; the module is usable even when errors are present.
ParsedModule parse_module(std::string_view source);

// The expression, or every error (lexer errors first) when there is at least one.
vesk_pal::Result<AstExpr, std::vector<ParseError>> parse_expression(std::string_view source);

}  // namespace vorara_parser
