// `try` with `except*` clauses, rewritten into a plain `try` with one clause for BaseException
// that splits the caught group clause by clause through the helpers of `_vp_builtins`, and
// raises again whatever no clause took.
#include "../scope/scope.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/exc.h"

namespace vorara {

using vesk_pal::cat;

std::optional<ast::AstStmt> lower_except_star(CompilerContext& ctx, const ast::AstStmt& s) {
  const auto& t = *s.as<ast::stmt::Try>();
  const std::string q = cat(s.span.start);
  const std::string eg = cat("__vpeg", q, "__");
  const std::string rest = cat("__vpr", q, "__");
  const std::string matched = cat("__vpxm", q, "__");
  const std::string lib = "__import__(\"_vp_builtins\")";

  std::vector<const ast::AstExpr*> classes;
  std::vector<const std::vector<ast::AstStmt>*> blocks{&t.body};
  std::string text = cat("try:\n    __VP_B0__\nexcept BaseException as ", eg, ":\n    ", rest, " = ", lib,
                         "._eg_wrap(", eg, ")\n");
  bool ok = true;
  for (const ast::AstExceptHandler& h : t.handlers) {
    if (!h.type) {
      push_error(ctx, "VP_SYNTAX_001", h.span, "except* 要写异常类型");
      ok = false;
      continue;
    }
    // The class expression is spliced in as written, keeping its own positions.
    text += cat("    ", matched, ", ", rest, " = ", lib, "._eg_split(", rest, ", (__VP_E", classes.size(), "__))\n    if ",
                matched, " is not None:\n");
    classes.push_back(h.type.get());
    if (h.name) text += cat("        ", h.name->name, " = ", matched, "\n");
    text += cat("        __VP_B", blocks.size(), "__\n");
    blocks.push_back(&h.body);
  }
  if (!ok) return std::nullopt;
  text += cat("    ", lib, "._eg_reraise(", rest, ", ", eg, ")\n");
  if (!t.orelse.empty()) {
    text += cat("else:\n    __VP_B", blocks.size(), "__\n");
    blocks.push_back(&t.orelse);
  }
  if (!t.finalbody.empty()) {
    text += cat("finally:\n    __VP_B", blocks.size(), "__\n");
    blocks.push_back(&t.finalbody);
  }
  // The generated statements carry the position of the `try` keyword; the spliced blocks and
  // class expressions keep their own.
  std::vector<ast::AstStmt> parsed = instantiate_template(text, classes, blocks, s.span.start);
  if (parsed.size() != 1 || !parsed.front().as<ast::stmt::Try>()) {
    push_error(ctx, "VP_UNSUPPORTED_001", s.span, "这个 except* VoraRa 还不会编译");
    return std::nullopt;
  }
  return std::move(parsed.front());
}

}  // namespace vorara
