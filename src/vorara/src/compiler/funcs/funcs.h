// Module functions inside the compiler: the scope analysis of a body, function objects and
// their defaults, the module-level declarations (imports, `global`, the binding of a def) and
// the decorator reader.
#pragma once

#include <functional>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../passes.h"

namespace vorara {

// ---- scopes ----

struct ScopeInfo {
  std::vector<std::pair<std::string, SourceSpan>> nonlocal_declarations;
  std::set<std::string> bound_names;
  std::set<std::string> global_names;
};

// The names a function body binds, declares global or declares nonlocal (nested def and class
// bodies are not entered; := targets inside comprehensions count, inside lambdas not).
ScopeInfo analyze_scope(const std::vector<ast::AstStmt>& stmts);
// The parameters and every bound name declared neither global nor nonlocal.
std::set<std::string> typed_local_names(const ScopeInfo& scope, const std::vector<std::string>& params);
// Whether a yield or yield-from appears outside nested defs, classes and lambdas.
bool contains_yield(const std::vector<ast::AstStmt>& stmts);

// ---- function objects ----

// The compiled parameter list of a nested function or lambda: every parameter an object.
struct Signature {
  std::vector<std::pair<std::string, StaticType>> params;  // positional, *args, keyword-only, **kwargs
  std::vector<LoweredExpr> positional_defaults;
  std::vector<std::pair<std::string, LoweredExpr>> kwonly_defaults;
  size_t positional_count = 0;
  size_t posonly_count = 0;  // of the positional ones, those before a "/"
  size_t kwonly_count = 0;
  bool has_varargs = false;
  bool has_kwargs = false;
};

std::optional<Signature> compile_param_list(CompilerContext& ctx, std::string_view function,
                                            const ast::AstArguments* args);
// "a", "/" after the positional-only ones, "*args" (or a bare "*" before keyword-only
// parameters), "k", "**kw".
std::vector<std::string> signature_names(
    const std::vector<std::pair<std::string, StaticType>>& params, size_t positional_count,
    size_t posonly_count, size_t kwonly_count, bool has_varargs, bool has_kwargs);
bool check_nested_param_annotation(CompilerContext& ctx, std::string_view function, const ast::AstArg& param);
// LOAD_FUNC with its parameter names and defaults attached through __defaults__, __kwdefaults__
// and __closure__.
std::optional<LoweredExpr> build_function_object(CompilerContext& ctx, uint16_t function,
                                                 const std::vector<std::string>* param_names,
                                                 std::vector<LoweredExpr> positional_defaults,
                                                 std::vector<std::pair<std::string, LoweredExpr>> kwonly_defaults,
                                                 const std::vector<std::string>& free_names, SourceSpan span);
// A module function as a value (1-based number as `function_index` holds it).
std::optional<LoweredExpr> function_value(CompilerContext& ctx, uint16_t function, std::string_view name,
                                          SourceSpan span);
// The stores of a module function's evaluated defaults into their hidden globals.
void emit_def_defaults(CompilerContext& ctx, const std::string& function, std::vector<LoweredStmt>& out);
// The same with each default expression seen through `view` (a class body's rewrite).
void emit_def_defaults(CompilerContext& ctx, const std::string& function, std::vector<LoweredStmt>& out,
                       const std::function<const ast::AstExpr&(const ast::AstExpr&)>& view);

// ---- declarations ----

void compile_import(CompilerContext& ctx, const ast::AstStmt& stmt, std::vector<LoweredStmt>& out);
void compile_from_import(CompilerContext& ctx, const ast::AstStmt& stmt, std::vector<LoweredStmt>& out);
void compile_global(CompilerContext& ctx, const ast::AstStmt& stmt);
// `name: T = value` and the declaration `name: T`.
void compile_annotated_assign(CompilerContext& ctx, const ast::AstStmt& stmt, std::vector<LoweredStmt>& out);
// A def at module level: its defaults, and its value (decorators applied) where a global holds it.
void compile_module_def(CompilerContext& ctx, const ast::AstStmt& stmt, std::vector<LoweredStmt>& out);
// The field initialisers (`name = value`, `name: T = value`) of the script's form class, set on
// the form object; nothing for any other class.
void compile_form_fields(CompilerContext& ctx, const ast::AstStmt& stmt, std::vector<LoweredStmt>& out);
// Before the module body (object mode): one object global for every def name that is decorated
// or defined more than once, so that decorators apply and the last definition wins.
void declare_def_globals(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts);

// ---- decorators and parameters ----

struct DecoratorKind {
  enum : uint8_t { None = 0, StaticMethod = 1, ClassMethod = 2, Property = 3, Setter = 4, Deleter = 5, Other = 6 };
  uint8_t kind = None;
  std::string property;  // Setter and Deleter
};
DecoratorKind decorator_kind(const std::vector<ast::AstDecorator>& decorators);
// `@event("port")` with one string literal: the port name.
std::optional<std::string> event_decorator_port(const ast::AstDecorator& d);
bool is_ai_tool_decorator(const ast::AstDecorator& d);
// A `*args` or `**kwargs` parameter appended to the function's parameters as an object.
void declare_star_param(CompilerContext& ctx, const ast::AstArg& param,
                        std::vector<std::pair<std::string, StaticType>>& params,
                        std::vector<std::optional<LoweredExpr>>& defaults);

}  // namespace vorara
