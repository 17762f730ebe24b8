// The pub table of a board program: `pub = {"speed": "rw", "reset": "call"}` collected before
// anything is compiled (the name `pub` is reserved everywhere else), and resolved after code
// generation into the public points the image carries.
#include <algorithm>

#include "passes.h"
#include "vesk-pal/text.h"
#include "vorara/suggest.h"

namespace vorara {

namespace {

using vesk_pal::cat;

// Compared as an exact string wherever the name matters: by the walker below, by the table test,
// and again in resolve_public_points, which refuses an entry that is itself called `pub`.
constexpr std::string_view kPub = "pub";

// Reports every use of the name `pub` inside one statement: names in expressions, def and class
// names, names an import binds, and global and nonlocal declarations.
class PubUses {
 public:
  // The walker keeps no state besides ctx, so one instance serves every statement. It doesn't stop
  // at the first hit: each use gets its own VP_PUB_001 at its own span.
  explicit PubUses(CompilerContext& ctx) : ctx_(ctx) {}

  void stmts(const std::vector<ast::AstStmt>& list) {
    for (const ast::AstStmt& s : list) stmt(s);
  }

  // Dispatches on the statement kind, hands expressions to expr() and recurses into nested blocks,
  // so a use deep inside a def or loop is found too. Kinds that match no branch are passed over. A
  // new statement kind that holds names or blocks needs a branch here, or uses inside it go
  // unreported.
  void stmt(const ast::AstStmt& s) {
    using namespace ast::stmt;
    if (const auto* f = s.as<FunctionDef>()) {
      ident(f->name);
      for (const ast::AstDecorator& d : f->decorators) expr(d.expr);
      arguments(f->args.get());
      opt(f->returns.get());
      stmts(f->body);
    } else if (const auto* c = s.as<ClassDef>()) {
      ident(c->name);
      for (const ast::AstDecorator& d : c->decorators) expr(d.expr);
      if (c->arguments) call_args(c->arguments->args, c->arguments->keywords);
      stmts(c->body);
    } else if (const auto* r = s.as<Return>()) {
      opt(r->value.get());
    } else if (const auto* d = s.as<Delete>()) {
      exprs(d->targets);
    } else if (const auto* a = s.as<Assign>()) {
      exprs(a->targets);
      opt(a->value.get());
    } else if (const auto* a = s.as<AugAssign>()) {
      opt(a->target.get());
      opt(a->value.get());
    } else if (const auto* a = s.as<AnnAssign>()) {
      opt(a->target.get());
      opt(a->annotation.get());
      opt(a->value.get());
    } else if (const auto* f = s.as<For>()) {
      opt(f->target.get());
      opt(f->iter.get());
      stmts(f->body);
      stmts(f->orelse);
    } else if (const auto* w = s.as<While>()) {
      opt(w->test.get());
      stmts(w->body);
      stmts(w->orelse);
    } else if (const auto* i = s.as<If>()) {
      opt(i->test.get());
      stmts(i->body);
      // A clause without a test, such as `else`, hands null to opt(), which skips it, so both
      // clause forms share this loop.
      for (const ast::AstElseClause& c : i->clauses) {
        opt(c.test.get());
        stmts(c.body);
      }
    } else if (const auto* w = s.as<With>()) {
      for (const ast::AstWithItem& item : w->items) {
        expr(item.context_expr);
        opt(item.optional_vars.get());
      }
      stmts(w->body);
    } else if (const auto* m = s.as<Match>()) {
      opt(m->subject.get());
      for (const ast::AstMatchCase& c : m->cases) {
        pattern(c.pattern);
        opt(c.guard.get());
        stmts(c.body);
      }
    } else if (const auto* r = s.as<Raise>()) {
      opt(r->exc.get());
      opt(r->cause.get());
    } else if (const auto* t = s.as<Try>()) {
      stmts(t->body);
      for (const ast::AstExceptHandler& h : t->handlers) {
        opt(h.type.get());
        stmts(h.body);
      }
      stmts(t->orelse);
      stmts(t->finalbody);
    } else if (const auto* a = s.as<Assert>()) {
      opt(a->test.get());
      opt(a->msg.get());
    } else if (const auto* i = s.as<Import>()) {
      for (const ast::AstAlias& alias : i->names) {
        // `import a.b` binds `a`.
        if (alias.asname) ident(*alias.asname);
        else if (std::string_view(alias.name.name).substr(0, alias.name.name.find('.')) == kPub) report(alias.name.span);
      }
    } else if (const auto* i = s.as<ImportFrom>()) {
      // Just the name that gets bound counts: `from m import pub as p` passes, while `from m
      // import x as pub` is reported. The module name isn't looked at.
      for (const ast::AstAlias& alias : i->names) ident(alias.asname ? *alias.asname : alias.name);
    } else if (const auto* g = s.as<Global>()) {
      for (const ast::AstIdent& n : g->names) ident(n);
    } else if (const auto* n = s.as<Nonlocal>()) {
      for (const ast::AstIdent& name : n->names) ident(name);
    } else if (const auto* e = s.as<Expr>()) {
      opt(e->value.get());
    }
  }

 private:
  void report(SourceSpan span) {
    push_error(ctx_, "VP_PUB_001", span, "pub is reserved for a module-level point table");
  }
  void ident(const ast::AstIdent& n) {
    if (n.name == kPub) report(n.span);
  }
  // Absent parts of the tree are null, for example the value of a bare `return` or a missing slice
  // bound. Going through here spares the callers a test of their own.
  void opt(const ast::AstExpr* e) {
    if (e) expr(*e);
  }
  void exprs(const std::vector<ast::AstExpr>& list) {
    for (const ast::AstExpr& e : list) expr(e);
  }
  // Keyword names are not checked, since `f(pub=1)` names a parameter of the callee and not a
  // variable here. The value is walked, so `f(x=pub)` is reported.
  void call_args(const std::vector<ast::AstExpr>& args, const std::vector<ast::AstKeyword>& keywords) {
    exprs(args);
    for (const ast::AstKeyword& k : keywords) opt(k.value.get());
  }
  void arguments(const ast::AstArguments* a) {
    if (!a) return;
    for (const auto* list : {&a->posonlyargs, &a->args, &a->kwonlyargs})
      for (const ast::AstArg& arg : *list) {
        opt(arg.annotation.get());
        opt(arg.default_value.get());
      }
    // The star parameters are single pointers that may be null and carry no default, so their
    // annotation is all there is to walk.
    for (const ast::AstArg* star : {a->vararg.get(), a->kwarg.get()})
      if (star) opt(star->annotation.get());
  }
  void comprehensions(const std::vector<ast::AstComprehension>& list) {
    for (const ast::AstComprehension& c : list) {
      opt(c.target.get());
      opt(c.iter.get());
      exprs(c.ifs);
    }
  }
  // Literal text parts are skipped. A format spec is itself a list of parts that may contain
  // fields, hence the recursion: in `f"{x:{pub}}"` the inner field is reached through format_spec.
  void fstring(const std::vector<ast::FStringPart>& parts) {
    for (const ast::FStringPart& p : parts) {
      if (const auto* f = std::get_if<ast::FStringField>(&p.part)) {
        opt(f->value.get());
        if (f->format_spec) fstring(*f->format_spec);
      }
    }
  }
  // Patterns reach ordinary expressions through literal values, mapping keys and class references;
  // the other branches here recurse until they meet one of those.
  void pattern(const ast::AstPattern& p) {
    using namespace ast::pattern;
    if (const auto* v = p.as<MatchValue>()) opt(v->value.get());
    else if (const auto* s = p.as<MatchSequence>()) patterns(s->patterns);
    else if (const auto* m = p.as<MatchMapping>()) {
      exprs(m->keys);
      patterns(m->patterns);
    } else if (const auto* c = p.as<MatchClass>()) {
      opt(c->cls.get());
      patterns(c->patterns);
      patterns(c->kwd_patterns);
    } else if (const auto* a = p.as<MatchAs>()) {
      if (a->pattern) pattern(*a->pattern);
    } else if (const auto* o = p.as<MatchOr>()) {
      patterns(o->patterns);
    }
  }
  void patterns(const std::vector<ast::AstPattern>& list) {
    for (const ast::AstPattern& p : list) pattern(p);
  }
  // Name is the one branch that reports directly; the others descend into subexpressions, and
  // literals fall through. No scoping is applied, so a comprehension target or a walrus target
  // called `pub` is reported like any other name.
  void expr(const ast::AstExpr& e) {
    using namespace ast::expr;
    if (const auto* n = e.as<Name>()) {
      if (n->id == kPub) report(e.span);
    } else if (const auto* b = e.as<BoolOp>()) {
      exprs(b->values);
    } else if (const auto* n = e.as<NamedExpr>()) {
      opt(n->target.get());
      opt(n->value.get());
    } else if (const auto* b = e.as<BinOp>()) {
      opt(b->left.get());
      opt(b->right.get());
    } else if (const auto* u = e.as<UnaryOp>()) {
      opt(u->operand.get());
    } else if (const auto* l = e.as<Lambda>()) {
      arguments(l->args.get());
      opt(l->body.get());
    } else if (const auto* i = e.as<IfExp>()) {
      opt(i->test.get());
      opt(i->body.get());
      opt(i->orelse.get());
    } else if (const auto* d = e.as<Dict>()) {
      for (const ast::AstDictItem& item : d->items) {
        opt(item.key.get());
        opt(item.value.get());
      }
    } else if (const auto* s = e.as<Set>()) {
      exprs(s->elts);
    } else if (const auto* c = e.as<ListComp>()) {
      opt(c->elt.get());
      comprehensions(c->generators);
    } else if (const auto* c = e.as<SetComp>()) {
      opt(c->elt.get());
      comprehensions(c->generators);
    } else if (const auto* c = e.as<DictComp>()) {
      opt(c->key.get());
      opt(c->value.get());
      comprehensions(c->generators);
    } else if (const auto* c = e.as<GeneratorExp>()) {
      opt(c->elt.get());
      comprehensions(c->generators);
    } else if (const auto* a = e.as<Await>()) {
      opt(a->value.get());
    } else if (const auto* y = e.as<Yield>()) {
      opt(y->value.get());
    } else if (const auto* y = e.as<YieldFrom>()) {
      opt(y->value.get());
    } else if (const auto* c = e.as<Compare>()) {
      opt(c->left.get());
      exprs(c->comparators);
    } else if (const auto* c = e.as<Call>()) {
      opt(c->func.get());
      call_args(c->args, c->keywords);
    } else if (const auto* j = e.as<JoinedStr>()) {
      fstring(j->parts);
    } else if (const auto* a = e.as<Attribute>()) {
      // The attribute's own name is left out: `motor.pub` passes, while `pub.x` is reported
      // because its value is the name `pub`.
      opt(a->value.get());
    } else if (const auto* s = e.as<Subscript>()) {
      opt(s->value.get());
      opt(s->slice.get());
    } else if (const auto* s = e.as<Starred>()) {
      opt(s->value.get());
    } else if (const auto* l = e.as<List>()) {
      exprs(l->elts);
    } else if (const auto* t = e.as<Tuple>()) {
      exprs(t->elts);
    } else if (const auto* s = e.as<Slice>()) {
      opt(s->lower.get());
      opt(s->upper.get());
      opt(s->step.get());
    }
  }

  CompilerContext& ctx_;
};

// Accepts a plain assignment to the single name `pub`, whatever its value. `pub = x = {}` has two
// targets and `pub: dict = {}` is an AnnAssign, so both fail here and reach PubUses, which reports
// them.
bool is_pub_table(const ast::AstStmt& s) {
  const auto* a = s.as<ast::stmt::Assign>();
  if (!a || a->targets.size() != 1) return false;
  const auto* n = a->targets[0].as<ast::expr::Name>();
  return n && n->id == kPub;
}

// Requires that is_pub_table(s) holds, because the Assign is dereferenced without a test. A
// repeated table is reported, yet its entries are still collected, so mistakes in them show up in
// the same run.
void collect_table(CompilerContext& ctx, const ast::AstStmt& s, bool repeated) {
  if (repeated) push_error(ctx, "VP_PUB_001", s.span, "pub may only be declared once");
  const auto& a = *s.as<ast::stmt::Assign>();
  const auto* dict = a.value ? a.value->as<ast::expr::Dict>() : nullptr;
  if (!dict) {
    push_error(ctx, "VP_PUB_001", s.span, "pub must be a literal dictionary");
    return;
  }
  for (const ast::AstDictItem& item : dict->items) {
    const auto* key = item.key ? item.key->as<ast::expr::Str>() : nullptr;
    const auto* value = item.value ? item.value->as<ast::expr::Str>() : nullptr;
    // Also true for an item that has no key. As the key may be null, the error takes the span of
    // the whole statement; the remaining items are still read.
    if (!key || !value) {
      push_error(ctx, "VP_PUB_001", s.span, "pub keys and permissions must be string literals");
      continue;
    }
    const SourceSpan at = item.key->span;
    // Searches all entries gathered so far, so a name repeated in a second table is caught as
    // well. The duplicate is appended anyway and counts toward the profile limit.
    const bool duplicate = std::any_of(ctx.pub_entries.begin(), ctx.pub_entries.end(),
                                       [&](const PubEntry& e) { return e.name == key->value; });
    if (duplicate) push_error(ctx, "VP_PUB_001", at, "duplicate pub name");
    // The key's offsets are stored because the table's statement is dropped from the tree, and
    // resolve_public_points needs a position for its errors.
    ctx.pub_entries.push_back({key->value, value->value, at.start, at.end});
  }
}

enum class Permission { Read, ReadWrite, Call };

// Matches whole strings exactly, with no trimming or case folding: "RW" gives nullopt, which the
// caller turns into VP_PUB_003.
std::optional<Permission> parse_permission(std::string_view text) {
  if (text == "r" || text == "只读") return Permission::Read;
  if (text == "rw" || text == "读写") return Permission::ReadWrite;
  if (text == "call" || text == "调用") return Permission::Call;
  return std::nullopt;
}

// Looks at direct module statements and not into classes or `if` blocks. With several defs of one
// name the first is returned. The pointer refers into `stmts` and is valid as long as that vector
// is left unchanged.
const ast::stmt::FunctionDef* top_level_def(const std::vector<ast::AstStmt>& stmts, std::string_view name) {
  for (const ast::AstStmt& s : stmts)
    if (const auto* f = s.as<ast::stmt::FunctionDef>(); f && f->name.name == name) return f;
  return nullptr;
}

// Declared return type, at most 4 parameters, each annotated, without default and with a name
// shorter than 64 bytes, and no `/`-only, `*args`, keyword-only or `**kwargs` parameters.
bool plain_public_signature(const ast::stmt::FunctionDef& f) {
  if (!f.returns) return false;
  if (!f.args) return true;
  const ast::AstArguments& a = *f.args;
  if (!a.posonlyargs.empty() || !a.kwonlyargs.empty() || a.vararg || a.kwarg || a.args.size() > 4) return false;
  // The length counts bytes, not characters: a name of 21 Chinese characters at 3 bytes each is 63
  // and passes, 22 make 66 and fail.
  return std::all_of(a.args.begin(), a.args.end(), [](const ast::AstArg& arg) {
    return arg.annotation && !arg.default_value && arg.name.name.size() < 64;
  });
}

}  // namespace

// Takes the tables out of `stmts`, so later passes never see them, and checks every other
// statement for the reserved name. In object mode it returns at once, which leaves `pub` an
// ordinary name and the statements untouched.
void collect_public_points(CompilerContext& ctx, std::vector<ast::AstStmt>& stmts) {
  if (ctx.object_mode()) return;
  bool seen = false;
  PubUses uses(ctx);
  std::vector<ast::AstStmt> kept;
  kept.reserve(stmts.size());
  for (ast::AstStmt& s : stmts) {
    // Tests module-level statements alone. A `pub = {...}` inside an `if` or a def goes to PubUses
    // as part of its enclosing statement and is reported.
    if (is_pub_table(s)) {
      collect_table(ctx, s, seen);
      seen = true;
      continue;
    }
    // Must come before the move on the next line, which leaves `s` without its contents.
    uses.stmt(s);
    kept.push_back(std::move(s));
  }
  // Replaces the vector's elements, so pointers taken into the old statements don't survive this
  // call.
  stmts = std::move(kept);
  // Without a profile the larger limit applies. Under `tiny`, 16 entries pass and a 17th gives one
  // error, placed at offset 0 because no single entry is to blame.
  const size_t limit = ctx.profile && ctx.profile->name == "tiny" ? 16 : 64;
  if (ctx.pub_entries.size() > limit)
    push_diagnostic(ctx, "VP_PROFILE_002", kSeverityError, 0, 0, cat("public symbol limit is ", limit));
}

// Needs the function and global tables filled. Each entry ends in exactly one public point or one
// error, and the points keep the order of the table.
void resolve_public_points(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts) {
  for (const PubEntry& entry : ctx.pub_entries) {
    const SourceSpan at{entry.key_start, entry.key_end};
    const auto permission = parse_permission(entry.permission);
    if (!permission) {
      push_error(ctx, "VP_PUB_003", at, "permission must be r, rw or call");
      continue;
    }
    if (entry.name.size() >= 64 || entry.name == kPub) {
      push_error(ctx, "VP_PUB_002", at, "invalid or overlong public name");
      continue;
    }
    // Functions are looked up before globals, so a name present in both indexes is treated as a
    // function.
    if (auto f = ctx.function_index.find(entry.name); f != ctx.function_index.end()) {
      const ast::stmt::FunctionDef* def = top_level_def(stmts, entry.name);
      // function_index also holds methods, as compile_class_def looks them up there, so a hit
      // doesn't prove a module-level def.
      if (!def) {
        push_error(ctx, "VP_PUB_002", at, "only module functions may be public");
        continue;
      }
      if (*permission != Permission::Call || !plain_public_signature(*def)) {
        push_error(ctx, "VP_PUB_003", at, "public functions need call permission, explicit signature and at most 4 plain parameters");
        continue;
      }
      // Function numbers start at 1: number 1 is function_table[0]. The point keeps the number
      // itself, not the table position, whereas global indexes below are used as they are.
      const FunctionEntry& fe = ctx.function_table[f->second - 1];
      PublicPoint p;
      p.name = entry.name;
      p.is_function = true;
      p.index = f->second;
      p.type = fe.return_type;
      p.params = fe.params;
      ctx.public_points.push_back(std::move(p));
      continue;
    }
    if (auto g = ctx.global_index.find(entry.name); g != ctx.global_index.end()) {
      // Applies when this capability bit is set. It runs before the permission test, so an entry
      // failing both gets the initialization error alone.
      if ((ctx.capabilities & 0x80) && !ctx.module_defs.init_assigned_globals.count(entry.name)) {
        push_error(ctx, "VP_NAME_005", at, "公开变量必须在模块首次调用或等待点前确定初始化");
        continue;
      }
      if (*permission == Permission::Call) {
        push_error(ctx, "VP_PUB_003", at, "variables require r or rw permission");
        continue;
      }
      PublicPoint p;
      p.name = entry.name;
      p.index = g->second;
      // "r" sets this to true and "rw" to false; "call" was turned away just above.
      p.read_only = *permission == Permission::Read;
      p.type = ctx.globals[g->second].type;
      ctx.public_points.push_back(std::move(p));
      continue;
    }
    std::vector<std::string> names;
    for (const GlobalRecord& g : ctx.globals) names.push_back(g.name);
    for (const auto& [name, index] : ctx.function_index) names.push_back(name);
    // Sorting makes the candidate order independent of how the indexes are iterated. The views
    // built next point into `names`, which must stay unchanged while they are in use.
    std::sort(names.begin(), names.end());
    const std::vector<std::string_view> candidates(names.begin(), names.end());
    CompileDiagnostic& d = push_error(ctx, "VP_PUB_002", at, cat("unknown public name ", entry.name));
    // The error stands without a hint when no candidate is close enough.
    if (auto best = suggest_closest_name(entry.name, candidates)) set_hint(d, cat("did you mean ", *best, "?"));
  }
}

}  // namespace vorara
