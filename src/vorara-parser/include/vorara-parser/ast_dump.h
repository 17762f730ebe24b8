// A readable, indented text form of a parsed module, its tokens and its errors, for the
// developer tools and for tests that compare trees.
#pragma once

#include <string>
#include <string_view>

#include "vorara-parser/parser.h"

namespace vorara_parser {

struct DumpOptions {
  bool spans = true;  // append " @line:col-line:col" to every node
};

std::string dump_module(const ParsedModule& module, std::string_view source,
                        const DumpOptions& options = {});
std::string dump_expr(const AstExpr& e, std::string_view source, const DumpOptions& options = {});

// One line per token: "line:col KIND text".
std::string dump_tokens(const std::vector<LexToken>& tokens, std::string_view source);

// "line:col: message" plus "（提示：hint）" when there is a hint; line and column are 1-based,
// the column counted in characters.
std::string format_error(const ParseError& error, std::string_view source);
// The same for every error, one per line, each prefixed with `prefix` (e.g. "file.py:").
std::string format_errors(const std::vector<ParseError>& errors, std::string_view source,
                          std::string_view prefix = {});

}  // namespace vorara_parser
