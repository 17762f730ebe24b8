// The form pass over one form class and the AI tool reader it hands the methods to.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../passes.h"

namespace vorara {

// `class Main(Form):` under a profile with native calls.
bool is_form_class_statement(const CompilerContext& ctx, const ast::stmt::ClassDef& cls);

// Checks a form class and appends the entries of its methods.
void form_class_pass(CompilerContext& ctx, const ast::AstStmt& stmt, std::vector<ModuleFunctionEntry>& entries);

struct NotAiTool {};
struct RejectedAiTool {};
using AiToolReading = std::variant<NotAiTool, AiToolRecord, RejectedAiTool>;

// Reads the @ai_tool declaration of a method; a faulty one is reported as a warning.
AiToolReading read_ai_tool(CompilerContext& ctx, std::string_view class_name, const ast::AstStmt& def_stmt);

// Docstring cleaning as Python's inspect.cleandoc does it, without tab expansion.
std::string clean_docstring(std::string_view text);

}  // namespace vorara
