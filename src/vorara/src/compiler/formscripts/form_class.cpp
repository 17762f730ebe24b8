// The form pass over a form class: its body rules, handler checks and sender bindings, AI
// tools, and the attribute names its methods assign on the form.
#include "form_class.h"

#include "handlers.h"
#include "vesk-pal/text.h"
#include "vorara/hostinfo.h"

namespace vorara {

namespace {

// Appends only when the name is absent, so the list stays free of duplicates and in first-seen
// order. compile_form_method_call searches the same list to decide that a call must be resolved at
// run time.
void add_attribute(CompilerContext& ctx, const std::string& name) {
  auto& names = ctx.form_attribute_names;
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// Recurses through unpacking patterns, so `self.a, (self.b, *self.c) = v` records a, b and c.
// Plain names and subscripts match no branch and record nothing.
void collect_target(CompilerContext& ctx, const ast::AstExpr& target) {
  if (const auto* t = target.as<ast::expr::Tuple>()) {
    for (const ast::AstExpr& e : t->elts) collect_target(ctx, e);
  } else if (const auto* l = target.as<ast::expr::List>()) {
    for (const ast::AstExpr& e : l->elts) collect_target(ctx, e);
  } else if (const auto* s = target.as<ast::expr::Starred>()) {
    if (s->value) collect_target(ctx, *s->value);
  } else if (const auto* a = target.as<ast::expr::Attribute>()) {
    const auto* base = a->value ? a->value->as<ast::expr::Name>() : nullptr;
    // The base must be a bare name: `self.a.b = 1` records nothing, because the base of b is
    // itself an attribute. ctx.host is dereferenced here, so callers must have checked it.
    if (base && (base->id == "self" || base->id == ctx.host->form_name)) add_attribute(ctx, a->attr.name);
  }
}

// Ignores control flow: an assignment inside a branch, loop or except handler counts even if it
// never runs, because the attribute may exist by the time of a call.
void collect_assigned_attributes(CompilerContext& ctx, const std::vector<ast::AstStmt>& body) {
  for (const ast::AstStmt& s : body) {
    if (const auto* a = s.as<ast::stmt::Assign>()) {
      for (const ast::AstExpr& t : a->targets) collect_target(ctx, t);
    } else if (const auto* a = s.as<ast::stmt::AugAssign>()) {
      if (a->target) collect_target(ctx, *a->target);
    } else if (const auto* a = s.as<ast::stmt::AnnAssign>()) {
      if (a->target) collect_target(ctx, *a->target);
    } else if (const auto* f = s.as<ast::stmt::For>()) {
      if (f->target) collect_target(ctx, *f->target);
      collect_assigned_attributes(ctx, f->body);
      collect_assigned_attributes(ctx, f->orelse);
    } else if (const auto* w = s.as<ast::stmt::While>()) {
      collect_assigned_attributes(ctx, w->body);
      collect_assigned_attributes(ctx, w->orelse);
    } else if (const auto* i = s.as<ast::stmt::If>()) {
      collect_assigned_attributes(ctx, i->body);
      for (const ast::AstElseClause& c : i->clauses) collect_assigned_attributes(ctx, c.body);
    } else if (const auto* w = s.as<ast::stmt::With>()) {
      collect_assigned_attributes(ctx, w->body);
    } else if (const auto* t = s.as<ast::stmt::Try>()) {
      collect_assigned_attributes(ctx, t->body);
      for (const ast::AstExceptHandler& h : t->handlers) collect_assigned_attributes(ctx, h.body);
      collect_assigned_attributes(ctx, t->orelse);
      collect_assigned_attributes(ctx, t->finalbody);
    } else if (const auto* d = s.as<ast::stmt::FunctionDef>()) {
      // A nested def is searched as part of the method, and `self` in it is taken as the form
      // whatever its own parameters are.
      collect_assigned_attributes(ctx, d->body);
    }
  }
}

bool is_plain_name(const ast::AstExpr* e) { return e && e->as<ast::expr::Name>(); }

}  // namespace

// Accepts exactly one positional base spelled `Form`; `class A(Form, X)`, `class A(m.Form)` and
// `class A(Form, k=v)` all give false.
bool is_form_class_statement(const CompilerContext& ctx, const ast::stmt::ClassDef& c) {
  if (!ctx.profile || !(ctx.profile->capabilities & 0x20)) return false;
  if (!c.arguments || c.arguments->args.size() != 1 || !c.arguments->keywords.empty()) return false;
  const auto* n = c.arguments->args[0].as<ast::expr::Name>();
  return n && n->id == "Form";
}

// The statement must hold a ClassDef, since the cast is dereferenced unchecked. Errors are
// reported and the walk goes on, so one run shows the faults of all members.
void form_class_pass(CompilerContext& ctx, const ast::AstStmt& stmt, std::vector<ModuleFunctionEntry>& entries) {
  const auto& cls = *stmt.as<ast::stmt::ClassDef>();
  const std::string& class_name = cls.name.name;
  const bool objects = ctx.object_mode();
  // True only for the class the host names as its form. Other form classes still get their body
  // checked, but contribute no attributes or AI tools.
  const bool current = ctx.host && ctx.host->form_class_name == class_name;
  if (!cls.decorators.empty()) push_error(ctx, "VP_UNSUPPORTED_004", stmt.span, "窗体类不能有装饰器或类型参数");

  const char* body_error = objects ? "窗体类里只能写函数和类属性（名字 = 值）" : "窗体类里目前只能写处理函数（def 名字():）";
  for (size_t i = 0; i < cls.body.size(); ++i) {
    const ast::AstStmt& member = cls.body[i];
    const auto* def = member.as<ast::stmt::FunctionDef>();
    if (!def) {
      bool ok = false;
      if (const auto* a = member.as<ast::stmt::Assign>()) {
        ok = current && objects;
        // All targets are checked before any is recorded: `a = b = 1` adds both names, while `a, b
        // = 1, 2` is refused and adds none.
        for (const ast::AstExpr& t : a->targets) ok = ok && is_plain_name(&t);
        if (ok)
          for (const ast::AstExpr& t : a->targets) add_attribute(ctx, t.as<ast::expr::Name>()->id);
      } else if (const auto* a = member.as<ast::stmt::AnnAssign>()) {
        // An annotation without a value, such as `x: int`, is refused because it creates no
        // attribute.
        ok = current && objects && is_plain_name(a->target.get()) && a->value;
        if (ok) add_attribute(ctx, a->target->as<ast::expr::Name>()->id);
      } else if (const auto* e = member.as<ast::stmt::Expr>()) {
        // A bare string is accepted only as the first statement, where it is the docstring.
        ok = i == 0 && e->value && e->value->as<ast::expr::Str>();
      } else {
        ok = member.as<ast::stmt::Pass>() != nullptr;
      }
      if (!ok) push_error(ctx, "VP_UNSUPPORTED_001", member.span, body_error);
      continue;
    }

    ModuleFunctionEntry e;
    // Points into the syntax tree, which must therefore outlive the entries.
    e.def = &member;
    e.name = vesk_pal::cat(class_name, ".", def->name.name);
    e.host_callable = true;
    bool tool = false;
    if (current) {
      AiToolReading reading = read_ai_tool(ctx, class_name, member);
      // A rejected tool leaves no entry at all, and its handler check and attribute collection are
      // skipped too.
      if (std::holds_alternative<RejectedAiTool>(reading)) continue;
      if (auto* record = std::get_if<AiToolRecord>(&reading)) {
        ctx.module_defs.ai_tools.push_back(std::move(*record));
        tool = true;
        // Tools bypass choose_handler_rule, so self is counted here: `(self, x)` gives 1, `(x)`
        // gives 0.
        e.implicit_params = def->args && !def->args->args.empty() && def->args->args[0].name.name == "self" ? 1 : 0;
      }
    }
    if (!tool) {
      HandlerDecision d = choose_handler_rule(ctx, class_name, *def, current);
      if (d.sender) e.sender = std::make_pair(d.sender->parameter, d.sender->control);
      e.implicit_params = d.implicit_params;
    }
    if (!objects && def->returns) push_error(ctx, "VP_UNSUPPORTED_005", def->name.span, "窗体的处理函数不返回值");
    if (current && objects && ctx.host) collect_assigned_attributes(ctx, def->body);
    entries.push_back(std::move(e));
  }
}

}  // namespace vorara
