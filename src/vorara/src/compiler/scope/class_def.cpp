// Class statements: the bases, keyword arguments and namespace of a class, its methods as
// functions, and the call of `__class__` that makes it at run time. A body of only methods and
// plain attributes builds its namespace in one dict; any other body runs as statements whose
// class-level names are rewritten into items of a hidden namespace dict.
#include <algorithm>
#include <map>
#include <memory>
#include <type_traits>
#include <variant>

#include "../form/form_pass.h"
#include "../funcs/ast_walk.h"
#include "scope.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/names.h"
#include "vorara/compiler/stmt.h"
#include "vorara/compiler/store.h"
#include "vorara/isa.h"

namespace vorara {

using vesk_pal::cat;

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }
constexpr const char* kNamespaceName = "__vpns__";

LoweredStmt stmt(LoweredStmt::Node node) { return LoweredStmt{std::move(node)}; }

// A dict built on the operand stack holds two words per entry; a class may have any number of
// members, so a longer one is built in a hidden local, its first entries at once and the rest
// one store each.
constexpr size_t kEntriesOnStack = 64;

LoweredExpr load_local(uint8_t slot, SourceSpan span) {
  LoweredExpr e;
  e.node = lowered::LoadLocal{slot};
  e.type = StaticType::Object;
  e.span = span;
  return e;
}

std::optional<LoweredExpr> boxed(CompilerContext& ctx, const ast::AstExpr& e) {
  auto v = compile_expr(ctx, e);
  if (v) v = box_to_object(ctx, std::move(*v));
  return v;
}

std::optional<LoweredExpr> text(CompilerContext& ctx, std::string_view value, SourceSpan span) {
  ConstantEntry entry;
  entry.kind = ConstantEntry::Text;
  entry.bytes = std::string(value);
  const auto index = add_object_constant(ctx, std::move(entry), span);
  if (!index) return std::nullopt;
  return make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), *index, StaticType::Object, span);
}

std::optional<LoweredExpr> call_builtin(CompilerContext& ctx, std::string_view name, std::vector<LoweredExpr> args,
                                        SourceSpan span, uint32_t operand) {
  auto callee = load_builtin(ctx, name, span);
  if (!callee) return std::nullopt;
  args.insert(args.begin(), std::move(*callee));
  return make_ext(std::move(args), ext(ExtOp::CALL_OBJ), operand, StaticType::Object, span);
}

std::string source_text(const CompilerContext& ctx, SourceSpan span) {
  if (span.start > span.end || span.end > ctx.source.size()) return {};
  auto boundary = [&](uint32_t at) {
    return at >= ctx.source.size() || (static_cast<unsigned char>(ctx.source[at]) & 0xC0) != 0x80;
  };
  if (!boundary(span.start) || !boundary(span.end)) return {};
  return std::string(ctx.source.substr(span.start, span.end - span.start));
}

// Whether `e` reads a name of `names`, lambda bodies left out.
bool refers_to_names(const ast::AstExpr& e, const std::set<std::string>& names) {
  if (const auto* n = e.as<ast::expr::Name>()) return names.count(n->id) > 0;
  if (const auto* l = e.as<ast::expr::Lambda>()) {
    bool found = false;
    if (l->args)
      for (const auto* list : {&l->args->posonlyargs, &l->args->args, &l->args->kwonlyargs})
        for (const ast::AstArg& a : *list) found = found || (a.default_value && refers_to_names(*a.default_value, names));
    return found;
  }
  bool found = false;
  scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { found = found || refers_to_names(sub, names); });
  return found;
}

// Rewrites every name of `names` in a copy of the tree into `__vpns__["name"]`; lambda bodies
// keep theirs (a class body's names are not visible there). The copy is owned by the caller,
// so the walks' const views of it may be written through.
void rewrite_names_in_expr(ast::AstExpr& e, const std::set<std::string>& names) {
  if (auto* n = std::get_if<ast::expr::Name>(&e.node)) {
    if (!names.count(n->id)) return;
    ast::expr::Subscript item;
    item.ctx = n->ctx;
    ast::AstExpr ns;
    ns.node = ast::expr::Name{kNamespaceName, ast::ExprContext::Load};
    ns.span = e.span;
    ast::AstExpr key;
    key.node = ast::expr::Str{n->id};
    key.span = e.span;
    item.value = ast::Box<ast::AstExpr>(std::move(ns));
    item.slice = ast::Box<ast::AstExpr>(std::move(key));
    e.node = std::move(item);
    return;
  }
  if (auto* l = std::get_if<ast::expr::Lambda>(&e.node)) {
    if (l->args)
      for (auto* list : {&l->args->posonlyargs, &l->args->args, &l->args->kwonlyargs})
        for (ast::AstArg& a : *list)
          if (a.default_value) rewrite_names_in_expr(*a.default_value, names);
    return;
  }
  // A comprehension has its own scope, which does not see the class body's names: only its
  // first iterable is evaluated in the body.
  std::vector<ast::AstComprehension>* generators = nullptr;
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ast::expr::ListComp> || std::is_same_v<T, ast::expr::SetComp> ||
                      std::is_same_v<T, ast::expr::DictComp> || std::is_same_v<T, ast::expr::GeneratorExp>)
          generators = &v.generators;
      },
      e.node);
  if (generators) {
    if (!generators->empty() && generators->front().iter) rewrite_names_in_expr(*generators->front().iter, names);
    return;
  }
  scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { rewrite_names_in_expr(const_cast<ast::AstExpr&>(sub), names); });
}

void rewrite_names_in_stmt(ast::AstStmt& s, const std::set<std::string>& names) {
  scope::for_each_stmt_expr(s, [&](const ast::AstExpr& e) { rewrite_names_in_expr(const_cast<ast::AstExpr&>(e), names); });
  scope::for_each_nested_block(s, [&](const std::vector<ast::AstStmt>& body) {
    for (const ast::AstStmt& inner : body) rewrite_names_in_stmt(const_cast<ast::AstStmt&>(inner), names);
  });
}

// A value kept in a fresh hidden local, read back from there.
LoweredExpr spill(CompilerContext& ctx, LoweredExpr value, std::vector<LoweredStmt>& out, SourceSpan span) {
  const uint8_t slot = declare_local(ctx, cat("$", ctx.builder.temporary_counter++), StaticType::Object, true);
  out.push_back(stmt(lowered::Assign{std::move(value), StoreTarget::local(slot)}));
  return load_local(slot, span);
}

// The dict of `items` (key, value, key, value…): one BUILD_DICT when it fits the operand stack,
// else built in a hidden local by statements appended to `out`. Keys and values are evaluated
// in order either way.
LoweredExpr dict_of(CompilerContext& ctx, std::vector<LoweredExpr> items, std::vector<LoweredStmt>& out,
                    SourceSpan span) {
  const size_t entries = items.size() / 2;
  if (entries <= kEntriesOnStack)
    return make_ext(std::move(items), ext(ExtOp::BUILD_DICT), static_cast<uint32_t>(entries), StaticType::Object,
                    span);
  std::vector<LoweredExpr> first(std::make_move_iterator(items.begin()),
                                 std::make_move_iterator(items.begin() + 2 * kEntriesOnStack));
  LoweredExpr dict = spill(ctx,
                           make_ext(std::move(first), ext(ExtOp::BUILD_DICT), static_cast<uint32_t>(kEntriesOnStack),
                                    StaticType::Object, span),
                           out, span);
  for (size_t i = 2 * kEntriesOnStack; i + 1 < items.size(); i += 2) {
    std::vector<LoweredExpr> ops;
    ops.push_back(dict);
    ops.push_back(std::move(items[i]));
    ops.push_back(std::move(items[i + 1]));
    out.push_back(stmt(lowered::ExprStmt{make_ext(std::move(ops), ext(ExtOp::SETITEM), 0, StaticType::Object, span)}));
  }
  return dict;
}

ast::AstExpr name_expr(std::string id, ast::ExprContext c, SourceSpan span) {
  ast::AstExpr e;
  e.node = ast::expr::Name{std::move(id), c};
  e.span = span;
  return e;
}

ast::AstStmt assign_stmt(std::string target, ast::AstExpr value, SourceSpan span) {
  ast::stmt::Assign a;
  a.targets.push_back(name_expr(std::move(target), ast::ExprContext::Store, span));
  a.value = ast::Box<ast::AstExpr>(std::move(value));
  return ast::AstStmt{std::move(a), span};
}

ast::AstExpr none_expr(SourceSpan span) {
  ast::AstExpr e;
  e.node = ast::expr::None{};
  e.span = span;
  return e;
}

// A fresh name for a value on its way into the class namespace; the parser accepts it
// (`except*` clauses are lowered through source text).
std::string hidden_name(CompilerContext& ctx) { return cat("__vpce", ctx.builder.temporary_counter++, "__"); }

// `bound = hidden; hidden = None`: the value moves into the class name and the hidden name
// keeps nothing alive.
void move_hidden_into(std::vector<ast::AstStmt>& out, const std::string& bound, const std::string& hidden,
                      SourceSpan span) {
  out.push_back(assign_stmt(bound, name_expr(hidden, ast::ExprContext::Load, span), span));
  out.push_back(assign_stmt(hidden, none_expr(span), span));
}

// The name an import alias binds, and whether the import can bind it through a hidden alias:
// all but `import a.b` without `as`, which binds the package `a` rather than what it loads.
std::string import_bound_name(const ast::AstAlias& alias, bool from) {
  if (alias.asname) return alias.asname->name;
  return from ? alias.name.name : alias.name.name.substr(0, alias.name.name.find('.'));
}

bool import_rebinds(const ast::AstAlias& alias, bool from) {
  if (from) return alias.name.name != "*";
  return alias.asname || alias.name.name.find('.') == std::string::npos;
}

// An import in the body binds identifiers too: it imports under hidden names and copies each
// into the class name, so that the enclosing scope's names are left alone.
//   import m as n   =>   import m as h; n = h; h = None
std::vector<ast::AstStmt> rebind_import_names(CompilerContext& ctx, ast::AstStmt& s, const std::set<std::string>& names) {
  std::vector<ast::AstStmt> after;
  auto rebind = [&](std::vector<ast::AstAlias>& aliases, bool from) {
    for (ast::AstAlias& alias : aliases) {
      const std::string bound = import_bound_name(alias, from);
      if (!import_rebinds(alias, from) || !names.count(bound)) continue;
      const std::string hidden = hidden_name(ctx);
      alias.asname = ast::AstIdent{hidden, alias.span};
      move_hidden_into(after, bound, hidden, alias.span);
    }
  };
  if (auto* im = s.as<ast::stmt::Import>()) rebind(im->names, false);
  if (auto* from = s.as<ast::stmt::ImportFrom>()) rebind(from->names, true);
  return after;
}

// The capture names of a pattern, hidden names for those the class body binds.
void rebind_captures(CompilerContext& ctx, ast::AstPattern& p, const std::set<std::string>& names,
                     std::map<std::string, std::string>& hidden) {
  auto rebind = [&](std::optional<ast::AstIdent>& name) {
    if (!name || !names.count(name->name)) return;
    auto [it, fresh] = hidden.try_emplace(name->name);
    if (fresh) it->second = hidden_name(ctx);
    name->name = it->second;
  };
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ast::pattern::MatchAs>) {
          if (v.pattern) rebind_captures(ctx, *v.pattern, names, hidden);
          rebind(v.name);
        } else if constexpr (std::is_same_v<T, ast::pattern::MatchStar>) {
          rebind(v.name);
        } else if constexpr (std::is_same_v<T, ast::pattern::MatchMapping>) {
          for (ast::AstPattern& sub : v.patterns) rebind_captures(ctx, sub, names, hidden);
          rebind(v.rest);
        } else if constexpr (std::is_same_v<T, ast::pattern::MatchClass>) {
          for (ast::AstPattern& sub : v.patterns) rebind_captures(ctx, sub, names, hidden);
          for (ast::AstPattern& sub : v.kwd_patterns) rebind_captures(ctx, sub, names, hidden);
        } else if constexpr (std::is_same_v<T, ast::pattern::MatchSequence> || std::is_same_v<T, ast::pattern::MatchOr>) {
          for (ast::AstPattern& sub : v.patterns) rebind_captures(ctx, sub, names, hidden);
        }
      },
      p.node);
}

// With a guard the captures are bound before it runs, whether it holds or not:
//   case P if g   =>   case P' if (__vpns__.__setitem__("n", h), ..., g')[-1]
// where g' reads the hidden names, which the namespace does not hold yet.
void rename_in_guard(ast::AstExpr& e, const std::map<std::string, std::string>& hidden) {
  if (auto* n = std::get_if<ast::expr::Name>(&e.node)) {
    if (auto it = hidden.find(n->id); it != hidden.end()) n->id = it->second;
    return;
  }
  if (e.as<ast::expr::Lambda>()) return;
  scope::for_each_subexpr(e, [&](const ast::AstExpr& sub) { rename_in_guard(const_cast<ast::AstExpr&>(sub), hidden); });
}

ast::AstExpr guard_binding_captures(ast::AstExpr guard, const std::map<std::string, std::string>& hidden) {
  const SourceSpan span = guard.span;
  auto node = [&](ast::AstExpr::Node n) {
    ast::AstExpr e;
    e.node = std::move(n);
    e.span = span;
    return e;
  };
  ast::expr::Tuple steps;
  for (const auto& [bound, name] : hidden) {
    ast::expr::Attribute method;
    method.value = ast::Box<ast::AstExpr>(name_expr(kNamespaceName, ast::ExprContext::Load, span));
    method.attr = ast::AstIdent{"__setitem__", span};
    ast::expr::Call call;
    call.func = ast::Box<ast::AstExpr>(node(std::move(method)));
    call.args.push_back(node(ast::expr::Str{bound}));
    call.args.push_back(name_expr(name, ast::ExprContext::Load, span));
    steps.elts.push_back(node(std::move(call)));
  }
  rename_in_guard(guard, hidden);
  steps.elts.push_back(std::move(guard));
  steps.parenthesized = true;
  ast::expr::Number last;
  last.value.int_value = static_cast<int64_t>(steps.elts.size()) - 1;
  ast::expr::Subscript pick;
  pick.value = ast::Box<ast::AstExpr>(node(std::move(steps)));
  pick.slice = ast::Box<ast::AstExpr>(node(std::move(last)));
  return node(std::move(pick));
}

// Capture names of a match are identifiers as well: the pattern captures into hidden names and
// the case body starts by copying them into the class names.
void rebind_match_names(CompilerContext& ctx, ast::stmt::Match& m, const std::set<std::string>& names) {
  for (ast::AstMatchCase& c : m.cases) {
    std::map<std::string, std::string> hidden;
    rebind_captures(ctx, c.pattern, names, hidden);
    if (hidden.empty()) continue;
    if (c.guard) c.guard = ast::Box<ast::AstExpr>(guard_binding_captures(std::move(*c.guard), hidden));
    std::vector<ast::AstStmt> copies;
    for (const auto& [bound, name] : hidden) move_hidden_into(copies, bound, name, c.pattern.span);
    c.body.insert(c.body.begin(), std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
  }
}

// The name after `as` in an except clause is an identifier, which the rewrite cannot turn
// into a namespace item: left alone it would bind (and clobber) the enclosing scope's name
// while the clause's reads look it up in the namespace. So the clause catches into a hidden
// name and copies it to the class name, which it unbinds when it ends, as a handler does:
//   except T as e: body   =>   except T as h: e = h; try: body finally: e = None; del e; h = None
void rebind_bound_identifiers(CompilerContext& ctx, std::vector<ast::AstStmt>& block, const std::set<std::string>& names) {
  for (size_t i = 0; i < block.size(); ++i) {
    if (auto after = rebind_import_names(ctx, block[i], names); !after.empty()) {
      block.insert(block.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::make_move_iterator(after.begin()),
                   std::make_move_iterator(after.end()));
      i += after.size();
      continue;
    }
    ast::AstStmt& s = block[i];
    if (auto* m = s.as<ast::stmt::Match>()) rebind_match_names(ctx, *m, names);
    if (auto* t = s.as<ast::stmt::Try>())
      for (ast::AstExceptHandler& h : t->handlers) {
        if (!h.name || !names.count(h.name->name)) continue;
        const std::string bound = h.name->name;
        const std::string hidden = hidden_name(ctx);
        const SourceSpan span = h.name->span;
        h.name->name = hidden;
        ast::stmt::Try guard;
        guard.body = std::move(h.body);
        guard.finalbody.push_back(assign_stmt(bound, none_expr(span), span));
        ast::stmt::Delete del;
        del.targets.push_back(name_expr(bound, ast::ExprContext::Del, span));
        guard.finalbody.push_back(ast::AstStmt{std::move(del), span});
        guard.finalbody.push_back(assign_stmt(hidden, none_expr(span), span));
        h.body.clear();
        h.body.push_back(assign_stmt(bound, name_expr(hidden, ast::ExprContext::Load, span), span));
        h.body.push_back(ast::AstStmt{std::move(guard), h.span});
      }
    scope::for_each_nested_block(s, [&](const std::vector<ast::AstStmt>& body) {
      rebind_bound_identifiers(ctx, const_cast<std::vector<ast::AstStmt>&>(body), names);
    });
  }
}

bool is_docstring(const ast::AstStmt& s) {
  const auto* e = s.as<ast::stmt::Expr>();
  return e && e->value && e->value->as<ast::expr::Str>();
}

const ast::expr::Name* plain_name(const ast::AstExpr* e) { return e ? e->as<ast::expr::Name>() : nullptr; }

bool needs_namespace(const ast::stmt::ClassDef& c, const std::set<std::string>& body_names) {
  for (size_t i = 0; i < c.body.size(); ++i) {
    const ast::AstStmt& s = c.body[i];
    if (const auto* d = s.as<ast::stmt::FunctionDef>()) {
      for (const ast::AstDecorator& dec : d->decorators)
        if (refers_to_names(dec.expr, body_names)) return true;
      if (d->args)
        for (const auto* list : {&d->args->posonlyargs, &d->args->args, &d->args->kwonlyargs})
          for (const ast::AstArg& a : *list)
            if (a.default_value && refers_to_names(*a.default_value, body_names)) return true;
    } else if (const auto* a = s.as<ast::stmt::Assign>()) {
      if (a->targets.size() != 1 || !plain_name(&a->targets[0])) return true;
      if (a->value && refers_to_names(*a->value, body_names)) return true;
    } else if (const auto* an = s.as<ast::stmt::AnnAssign>()) {
      if (!plain_name(an->target.get())) return true;
      if (an->value && refers_to_names(*an->value, body_names)) return true;
    } else if (!(i == 0 && is_docstring(s)) && s.tag() != ast::StmtTag::Pass) {
      return true;
    }
  }
  return false;
}

struct ClassLowering {
  CompilerContext& ctx;
  const ast::stmt::ClassDef& cls;
  std::vector<LoweredStmt>& out;
  std::optional<uint8_t> ns_slot;                   // namespace mode
  std::vector<LoweredExpr> pairs;                   // pair mode
  std::vector<std::pair<std::string, std::string>> annotations;
  struct Property {
    std::string name;
    LoweredExpr getter;
    std::optional<LoweredExpr> setter;
  };
  std::vector<Property> properties;
  const std::set<std::string>* body_names = nullptr;  // namespace mode: the names to rewrite

  // A decorator or default as the class body sees it: in namespace mode the body's names are
  // read from the namespace (a rewritten copy kept for the whole compilation).
  const ast::AstExpr& as_in_body(const ast::AstExpr& e) {
    if (!ns_slot || !body_names || !refers_to_names(e, *body_names)) return e;
    auto copy = std::make_shared<ast::AstExpr>(e);
    rewrite_names_in_expr(*copy, *body_names);
    ctx.kept_trees.push_back(copy);
    return *copy;
  }

  void store_entry(LoweredExpr key, LoweredExpr value, SourceSpan span) {
    if (!ns_slot) {
      pairs.push_back(std::move(key));
      pairs.push_back(std::move(value));
      return;
    }
    std::vector<LoweredExpr> ops;
    ops.push_back(load_local(*ns_slot, span));
    ops.push_back(std::move(key));
    ops.push_back(std::move(value));
    out.push_back(stmt(lowered::ExprStmt{make_ext(std::move(ops), ext(ExtOp::SETITEM), 0, StaticType::Object, span)}));
  }

  void store_named(std::string_view name, LoweredExpr value, SourceSpan span) {
    if (auto key = text(ctx, name, span)) store_entry(std::move(*key), std::move(value), span);
  }

  std::optional<LoweredExpr> method_value(const ast::AstStmt& s, const ast::stmt::FunctionDef& d, const std::string& key) {
    // Methods of top-level classes were registered by the program pass; those of a class inside
    // an `if` or another block at module level are registered here like nested ones.
    const bool module_level = ctx.builder.module_level;
    if (auto f = ctx.function_index.find(key); module_level && f != ctx.function_index.end()) {
      emit_def_defaults(ctx, key, out, [&](const ast::AstExpr& e) -> const ast::AstExpr& { return as_in_body(e); });
      return function_value(ctx, f->second, key, s.span);
    }
    if (d.is_async) {
      push_error(ctx, "VP_UNSUPPORTED_001", s.span, "不支持 async 函数");
      return std::nullopt;
    }
    const std::string shown = cat("方法 ", cls.name.name, ".", d.name.name);
    const auto* r = plain_name(d.returns.get());
    if (r && (r->id == "i32" || r->id == "f32")) {
      CompileDiagnostic& diag = push_error(ctx, "VP_TYPE_004", d.name.span, cat(shown, " 写在函数里，返回值不能标注 i32/f32"));
      set_hint(diag, "函数里的类的方法返回对象；去掉返回类型标注");
      return std::nullopt;
    }
    const ast::AstArguments* args = d.args.get();
    if (args && ns_slot && body_names) {
      // Defaults run in the class body: a copy with them rewritten.
      auto copy = std::make_shared<ast::AstArguments>(*args);
      for (auto* list : {&copy->posonlyargs, &copy->args, &copy->kwonlyargs})
        for (ast::AstArg& a : *list)
          if (a.default_value) rewrite_names_in_expr(*a.default_value, *body_names);
      ctx.kept_trees.push_back(copy);
      args = copy.get();
    }
    auto sig = compile_param_list(ctx, shown, args);
    if (!sig) return std::nullopt;
    PendingFunction pending;
    pending.def = &s;
    pending.class_prefix = cls.name.name;  // super() finds the class through its name
    const auto number = register_nested_function(
        ctx, module_level ? key : cat(ctx.builder.name, ".<locals>.", key), *sig, s.span.start, s.span, pending);
    if (!number) return std::nullopt;
    return closure_value(ctx, *number, std::move(*sig), s.span.start, s.span);
  }

  void method(const ast::AstStmt& s, const ast::stmt::FunctionDef& d) {
    const DecoratorKind kind = decorator_kind(d.decorators);
    std::vector<LoweredExpr> decorators;
    if (kind.kind == DecoratorKind::Other) {
      bool failed = false;
      for (const ast::AstDecorator& dec : d.decorators) {
        auto v = boxed(ctx, as_in_body(dec.expr));
        if (v) decorators.push_back(std::move(*v));
        else failed = true;
      }
      if (failed) return;
    }
    auto value = method_value(s, d, method_qualified_name(cls.name.name, d.name.name, d.decorators));
    if (!value) return;
    switch (kind.kind) {
      case DecoratorKind::StaticMethod:
      case DecoratorKind::ClassMethod: {
        std::vector<LoweredExpr> args;
        args.push_back(std::move(*value));
        value = call_builtin(ctx, kind.kind == DecoratorKind::StaticMethod ? "staticmethod" : "classmethod",
                             std::move(args), s.span, 1);
        if (!value) return;
        break;
      }
      case DecoratorKind::Property:
        properties.push_back({d.name.name, std::move(*value), std::nullopt});
        return;
      case DecoratorKind::Setter:
        for (Property& p : properties)
          if (p.name == kind.property) {
            p.setter = std::move(*value);
            return;
          }
        push_error(ctx, "VP_NAME_001", s.span, cat("@", kind.property, ".setter 前面要先有 @property 的 ", kind.property));
        return;
      case DecoratorKind::Deleter: return;  // properties have no deleter
      case DecoratorKind::Other:
        for (size_t i = decorators.size(); i-- > 0;) {
          std::vector<LoweredExpr> call;
          call.push_back(std::move(decorators[i]));
          call.push_back(std::move(*value));
          value = make_ext(std::move(call), ext(ExtOp::CALL_OBJ), 1, StaticType::Object, s.span);
        }
        break;
      default: break;
    }
    store_named(d.name.name, std::move(*value), s.span);
  }

  void annotation(const ast::stmt::AnnAssign& a) {
    const auto* n = plain_name(a.target.get());
    if (n && a.annotation) annotations.emplace_back(n->id, source_text(ctx, a.annotation->span));
  }

  void body(const std::set<std::string>& body_names) {
    for (size_t i = 0; i < cls.body.size(); ++i) {
      const ast::AstStmt& s = cls.body[i];
      if (const auto* d = s.as<ast::stmt::FunctionDef>()) {
        method(s, *d);
        continue;
      }
      if (s.tag() == ast::StmtTag::Pass || (i == 0 && is_docstring(s))) continue;
      const auto* an = s.as<ast::stmt::AnnAssign>();
      if (an) annotation(*an);
      if (!ns_slot) {
        const ast::AstExpr* target = an ? an->target.get() : nullptr;
        const ast::AstExpr* value = an ? an->value.get() : nullptr;
        if (const auto* a = s.as<ast::stmt::Assign>()) {
          target = a->targets.empty() ? nullptr : &a->targets[0];
          value = a->value.get();
        }
        const auto* n = plain_name(target);
        if (!n || !value) continue;
        auto key = text(ctx, n->id, target->span);
        auto v = boxed(ctx, *value);
        if (key && v) store_entry(std::move(*key), std::move(*v), s.span);
        continue;
      }
      if (an && !an->value) continue;
      if (const auto* n = an ? plain_name(an->target.get()) : nullptr) {
        // The value reads the body's names from the namespace, as every other statement does.
        if (auto v = boxed(ctx, as_in_body(*an->value))) store_named(n->id, std::move(*v), s.span);
        continue;
      }
      // The copy lives as long as the compilation: nested functions compiled later point into it.
      auto copy = std::make_shared<std::vector<ast::AstStmt>>(1, s);
      rebind_bound_identifiers(ctx, *copy, body_names);
      for (ast::AstStmt& copied : *copy) rewrite_names_in_stmt(copied, body_names);
      ctx.kept_trees.push_back(copy);
      // A def inside these blocks is a method of the class.
      std::optional<std::string> outer_class = std::move(ctx.builder.class_body);
      ctx.builder.class_body = cls.name.name;
      compile_block(ctx, *copy, out);
      ctx.builder.class_body = std::move(outer_class);
      copy_bound_names(s);
    }
  }

  // Names that an `import a.b` binds go into the namespace as well.
  void copy_bound_names(const ast::AstStmt& s) {
    std::vector<std::string> names;
    // Most imports were rebound into the namespace already; these bind the enclosing scope's name.
    if (const auto* im = s.as<ast::stmt::Import>())
      for (const auto& alias : im->names)
        if (!import_rebinds(alias, false)) names.push_back(import_bound_name(alias, false));
    if (const auto* from = s.as<ast::stmt::ImportFrom>())
      for (const auto& alias : from->names)
        if (!import_rebinds(alias, true)) names.push_back(import_bound_name(alias, true));
    for (const std::string& n : names) {
      auto v = compile_name(ctx, n, s.span);
      if (v) v = box_to_object(ctx, std::move(*v));
      if (v) store_named(n, std::move(*v), s.span);
    }
  }
};

}  // namespace

void compile_class_def(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& cls = *s.as<ast::stmt::ClassDef>();
  const std::string name = cls.name.name;
  // Keyword arguments (metaclass=…) as one dict, then the bases.
  std::optional<LoweredExpr> keywords;
  std::vector<LoweredExpr> bases;
  bool failed = false;
  if (cls.arguments && !cls.arguments->keywords.empty()) {
    std::vector<LoweredExpr> items;
    for (const ast::AstKeyword& k : cls.arguments->keywords) {
      if (!k.arg) {
        push_error(ctx, "VP_UNSUPPORTED_001", k.span, "class 的参数不支持 **");
        failed = true;
        continue;
      }
      auto key = text(ctx, k.arg->name, k.span);
      auto value = k.value ? boxed(ctx, *k.value) : std::nullopt;
      if (!key || !value) {
        failed = true;
        continue;
      }
      items.push_back(std::move(*key));
      items.push_back(std::move(*value));
    }
    const auto n = static_cast<uint32_t>(items.size() / 2);
    keywords = make_ext(std::move(items), ext(ExtOp::BUILD_DICT), n, StaticType::Object, cls.arguments->span);
  }
  if (cls.arguments)
    for (const ast::AstExpr& b : cls.arguments->args) {
      auto v = boxed(ctx, b);
      if (v) bases.push_back(std::move(*v));
      else failed = true;
    }
  if (failed) return;

  const std::set<std::string> body_names = analyze_scope(cls.body).bound_names;
  ClassLowering l{ctx, cls, out, std::nullopt, {}, {}, {}};
  if (needs_namespace(cls, body_names)) {
    l.ns_slot = declare_local(ctx, cat("$", ctx.builder.temporary_counter++), StaticType::Object, true);
    out.push_back(stmt(lowered::Assign{make_ext({}, ext(ExtOp::BUILD_DICT), 0, StaticType::Object, s.span),
                                       StoreTarget::local(*l.ns_slot)}));
    ctx.builder.scoped_bindings.emplace_back(kNamespaceName, *l.ns_slot);
  }
  l.body_names = &body_names;
  l.body(body_names);

  if (!l.annotations.empty()) {
    std::vector<LoweredExpr> items;
    for (const auto& [attr, annotation] : l.annotations) {
      auto k = text(ctx, attr, s.span);
      auto v = text(ctx, annotation, s.span);
      if (!k || !v) continue;
      items.push_back(std::move(*k));
      items.push_back(std::move(*v));
    }
    l.store_named("__annotations__", dict_of(ctx, std::move(items), out, s.span), s.span);
  }
  for (auto& p : l.properties) {
    std::vector<LoweredExpr> args;
    args.push_back(std::move(p.getter));
    if (p.setter) args.push_back(std::move(*p.setter));
    const auto count = static_cast<uint32_t>(args.size());
    if (auto v = call_builtin(ctx, "property", std::move(args), s.span, count)) l.store_named(p.name, std::move(*v), s.span);
  }
  out.push_back(stmt(lowered::LineMark{s.span.start}));

  const auto base_count = static_cast<uint32_t>(bases.size());
  LoweredExpr base_tuple = make_ext(std::move(bases), ext(ExtOp::BUILD_TUPLE), base_count, StaticType::Object, s.span);
  LoweredExpr ns;
  if (l.ns_slot) {
    auto& scoped = ctx.builder.scoped_bindings;
    for (auto it = scoped.rbegin(); it != scoped.rend(); ++it)
      if (it->first == kNamespaceName && it->second == *l.ns_slot) {
        scoped.erase(std::next(it).base());
        break;
      }
    ns = load_local(*l.ns_slot, s.span);
  } else {
    // The bases are evaluated before the members' values, as the call below would.
    if (l.pairs.size() / 2 > kEntriesOnStack) base_tuple = spill(ctx, std::move(base_tuple), out, s.span);
    ns = dict_of(ctx, std::move(l.pairs), out, s.span);
  }
  auto class_name = text(ctx, name, cls.name.span);
  if (!class_name) return;
  std::vector<LoweredExpr> args;
  args.push_back(std::move(*class_name));
  args.push_back(std::move(base_tuple));
  args.push_back(std::move(ns));
  if (keywords) args.push_back(std::move(*keywords));
  auto value = call_builtin(ctx, "__class__", std::move(args), s.span, keywords ? 0x83 : 3);
  if (!value) return;

  std::vector<LoweredExpr> decorators;
  for (const ast::AstDecorator& d : cls.decorators) {
    auto v = boxed(ctx, d.expr);
    if (!v) return;
    decorators.push_back(std::move(*v));
  }
  for (size_t i = decorators.size(); i-- > 0;) {
    std::vector<LoweredExpr> call;
    call.push_back(std::move(decorators[i]));
    call.push_back(std::move(*value));
    value = make_ext(std::move(call), ext(ExtOp::CALL_OBJ), 1, StaticType::Object, s.span);
  }
  // A class statement in a class body that runs statements binds its name in that body's
  // namespace, not in the scope around the outer class.
  const auto& scoped = ctx.builder.scoped_bindings;
  const bool in_namespace = ctx.builder.class_body && std::any_of(scoped.begin(), scoped.end(), [](const auto& b) {
                              return b.first == kNamespaceName;
                            });
  if (in_namespace) {
    auto key = text(ctx, name, cls.name.span);
    auto ns = compile_name(ctx, kNamespaceName, cls.name.span);
    if (!key || !ns) return;
    std::vector<LoweredExpr> ops;
    ops.push_back(std::move(*ns));
    ops.push_back(std::move(*key));
    ops.push_back(std::move(*value));
    out.push_back(stmt(lowered::ExprStmt{make_ext(std::move(ops), ext(ExtOp::SETITEM), 0, StaticType::Object, s.span)}));
    return;
  }
  auto target = bind_object_name(ctx, name, cls.name.span);
  if (!target) return;
  out.push_back(stmt(lowered::Assign{std::move(*value), *target}));
}

}  // namespace vorara
