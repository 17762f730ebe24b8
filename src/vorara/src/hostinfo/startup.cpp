// The startup-script reader: the one four-statement pattern that names the main form.
#include "vorara/startup.h"

#include <map>

#include "vesk-pal/text.h"
#include "vorara-parser/parser.h"
#include "vorara/diag.h"

namespace vorara {

namespace ast = vorara_parser;
using vesk_pal::cat;

namespace {

// Reads a startup script without running it and finds the module and class of its main form.
// find_main_form parses the source and walks the top-level statements once, in order, recording
// imports, the application variable and the form variables until the run call picks one form. A
// name must therefore be recorded before a later statement uses it. Statements outside the pattern
// are refused with their line number. bare_call recognises a plain name called without arguments
// and sets the callee only on success.
const ast::expr::Call* bare_call(const ast::AstExpr* e, std::string* callee) {
  const auto* call = e ? e->as<ast::expr::Call>() : nullptr;
  if (!call || !call->args.empty() || !call->keywords.empty() || !call->func) return nullptr;
  const auto* n = call->func->as<ast::expr::Name>();
  if (!n) return nullptr;
  *callee = n->id;
  return call;
}

}  // namespace

std::optional<std::pair<std::string, uint32_t>> first_syntax_error(std::string_view source) {
  // Only the first error is reported, with its start offset in the source.
  const ast::ParsedModule module = ast::parse_module(source);
  if (module.errors.empty()) return std::nullopt;
  return std::make_pair(module.errors[0].message, module.errors[0].span.start);
}

vesk_pal::Result<MainForm> find_main_form(std::string_view source) {
  while (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
  // Built after the byte order mark is removed, so the table and the parser's offsets refer to the
  // same text.
  const std::vector<uint32_t> lines = build_line_starts(source);
  auto line_of = [&](uint32_t offset) { return source_line_col(lines, source, offset).line; };
  const ast::ParsedModule module = ast::parse_module(source);
  if (!module.errors.empty())
    return vesk_pal::fail(cat("第 ", line_of(module.errors[0].span.start), " 行语法错误：", module.errors[0].message));

  // Keyed by the local name. After "from main_form import MainForm as M" the entry M holds
  // main_form and MainForm, and "f = M()" then stores M under f in forms.
  std::map<std::string, std::pair<std::string, std::string>> imports;
  std::optional<std::string> app;
  std::map<std::string, std::string> forms;
  std::optional<std::string> run;
  for (size_t i = 0; i < module.statements.size(); ++i) {
    const ast::AstStmt& s = module.statements[i];
    auto refuse = [&] {
      return vesk_pal::fail(cat("第 ", line_of(s.span.start),
                                " 行：VoraRa Dez 目前只认识标准的 startup.py（from main_form import MainForm、app = "
                                "Application()、main_form = MainForm()、app.run(main_form)）"));
    };
    // The one statement still accepted after the run call.
    if (s.as<ast::stmt::Pass>()) continue;
    if (const auto* from = s.as<ast::stmt::ImportFrom>()) {
      // Relative imports are refused, as is an import that follows the run call.
      if (run || from->level != 0 || !from->module) return refuse();
      for (const ast::AstAlias& a : from->names) {
        const std::string local = a.asname ? a.asname->name : a.name.name;
        imports[local] = {from->module->name, a.name.name};
      }
      continue;
    }
    if (const auto* assign = s.as<ast::stmt::Assign>()) {
      std::string callee;
      const auto* target = assign->targets.size() == 1 ? assign->targets[0].as<ast::expr::Name>() : nullptr;
      if (run || !target || !bare_call(assign->value.get(), &callee)) return refuse();
      // The first Application() call sets the application variable, with or without an import of
      // that name. A second one passes only if Application was imported, and then counts as a
      // form.
      if (callee == "Application" && !app) {
        app = target->id;
      } else if (imports.count(callee)) {
        // A variable assigned twice keeps the later class.
        forms[target->id] = callee;
      } else {
        return refuse();
      }
      continue;
    }
    if (const auto* expr = s.as<ast::stmt::Expr>()) {
      // A string is accepted only as the very first statement, where it is the docstring.
      if (i == 0 && expr->value && expr->value->as<ast::expr::Str>()) continue;
      const auto* call = expr->value ? expr->value->as<ast::expr::Call>() : nullptr;
      if (run || !call || call->args.size() != 1 || !call->keywords.empty() || !call->func) return refuse();
      const auto* attr = call->func->as<ast::expr::Attribute>();
      const auto* object = attr && attr->value ? attr->value->as<ast::expr::Name>() : nullptr;
      const auto* arg = call->args[0].as<ast::expr::Name>();
      // The call must be made on the recorded application variable, under either method name, and
      // its argument must be a variable already known as a form.
      if (!object || !app || object->id != *app || (attr->attr.name != "run" && attr->attr.name != "运行") || !arg ||
          !forms.count(arg->id))
        return refuse();
      run = arg->id;
      continue;
    }
    return refuse();
  }
  if (!run) return vesk_pal::fail("没有 app.run(主窗体)");
  // Neither lookup can fail: run is set only to a key of forms, a form is stored only when its
  // callee is in imports, and no entry is removed.
  const auto& [module_name, class_name] = imports.at(forms.at(*run));
  return MainForm{module_name, class_name};
}

}  // namespace vorara
