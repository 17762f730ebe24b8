// The statement compiler: the statement loop with fall-through and unreachable code, expression
// statements, if chains, while loops, return, raise, assert, break and continue.
#include "vorara/compiler/stmt.h"
#include "scope/scope.h"

#include <algorithm>
#include <iterator>

#include "funcs/funcs.h"
#include "vesk-pal/text.h"
#include "vorara-parser/ast.h"
#include "vorara/compiler/assign.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/exc.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/form.h"
#include "vorara/compiler/names.h"
#include "vorara/isa.h"

namespace vorara {

namespace ast = vorara_parser;
using vesk_pal::cat;

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

template <class T>
LoweredStmt stmt(T node) {
  LoweredStmt s;
  s.node = std::move(node);
  return s;
}

// Refuses a word in a typed profile and hints at switching profile. unsupported_word gives the
// same message without that hint.
void needs_max(CompilerContext& ctx, SourceSpan span, std::string_view word) {
  set_hint(push_error(ctx, "VP_UNSUPPORTED_001", span, cat("v0 不支持 ", word)), "换用 max 档（VoraRa Dez）");
}

void unsupported_word(CompilerContext& ctx, SourceSpan span, std::string_view word) {
  push_error(ctx, "VP_UNSUPPORTED_001", span, cat("v0 不支持 ", word));
}

// Statements whose lowering is not built yet: refused, so no program misses them.
void not_yet(CompilerContext& ctx, SourceSpan span) {
  push_error(ctx, "VP_UNSUPPORTED_001", span, "编译器还不能翻译这条语句");
}

// Used where control paths join: a name counts as assigned afterwards only if each joining path
// assigned it. set_intersection needs sorted input, which std::set provides.
std::set<std::string> intersect(const std::set<std::string>& a, const std::set<std::string>& b) {
  std::set<std::string> out;
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.begin()));
  return out;
}

// A call of a builtin with boxed arguments: LOAD_BUILTIN, the arguments, CALL_OBJ.
std::optional<LoweredExpr> call_builtin(CompilerContext& ctx, std::string_view name, std::vector<LoweredExpr> args,
                                        SourceSpan span) {
  auto callee = load_builtin(ctx, name, span);
  if (!callee) return std::nullopt;
  std::vector<LoweredExpr> operands;
  operands.push_back(std::move(*callee));
  // The operand of CALL_OBJ counts the arguments without the callee: `raise A from B` calls
  // `__raise_from__` with three operands and a count of 2.
  const auto count = static_cast<uint32_t>(args.size());
  for (LoweredExpr& a : args) operands.push_back(std::move(a));
  return make_ext(std::move(operands), ext(ExtOp::CALL_OBJ), count, StaticType::Object, span);
}

std::optional<LoweredExpr> boxed_value(CompilerContext& ctx, const ast::AstExpr& e) {
  auto v = compile_expr(ctx, e);
  if (!v) return std::nullopt;
  return box_to_object(ctx, std::move(*v));
}

// Returns false on each path, even after an error, because control never passes a return.
// compile_block then drops the rest of the block. The declared return type picks the rule: Object
// takes a value or a bare return, None takes no value, and a typed function must give one.
bool compile_return(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& r = *s.as<ast::stmt::Return>();
  FunctionBuilder& b = ctx.builder;
  if (b.module_level) {
    push_error(ctx, "VP_FLOW_002", s.span, "return 只能写在函数里");
    return false;
  }
  // An explicit `return None` is treated like a bare `return`: accepted in a function without a
  // return type, rejected in a typed one.
  const bool none_value = !r.value || r.value->as<ast::expr::None>();
  switch (b.return_type) {
    case StaticType::Object: {
      lowered::Return ret;
      if (r.value) {
        auto v = compile_expr(ctx, *r.value);
        if (v) v = coerce_expr(ctx, std::move(*v), StaticType::Object, false, "返回值");
        if (!v) return false;
        ret.value = std::move(*v);
      } else {
        ret.value = make_ext({}, ext(ExtOp::LOAD_NONE), 0, StaticType::Object, s.span);
      }
      out.push_back(stmt(std::move(ret)));
      return false;
    }
    case StaticType::None:
      if (!none_value) {
        CompileDiagnostic& d = push_error(ctx, "VP_TYPE_007", r.value->span,
                                          cat("函数 ", b.name, " 没有声明返回类型，不能返回值"));
        set_hint(d, "在 def 行加上 `-> 类型`");
        return false;
      }
      out.push_back(stmt(lowered::Return{}));
      return false;
    default: {
      if (none_value) {
        set_expected_actual(push_error(ctx, "VP_TYPE_007", s.span, "这里需要返回一个值"), type_name(b.return_type), "None");
        return false;
      }
      auto v = compile_expr(ctx, *r.value);
      if (v) v = coerce_expr(ctx, std::move(*v), b.return_type, false, "返回值");
      if (v) out.push_back(stmt(lowered::Return{std::move(*v)}));
      return false;
    }
  }
}

void compile_raise(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& r = *s.as<ast::stmt::Raise>();
  // A bare raise inside a handler raises the caught exception again. It is read from the local
  // slot on top of handler_slots, so the innermost handler wins when handlers are nested.
  if (!r.exc && !ctx.builder.handler_slots.empty()) {
    LoweredExpr caught;
    caught.node = lowered::LoadLocal{ctx.builder.handler_slots.back()};
    caught.type = StaticType::Object;
    caught.span = s.span;
    out.push_back(stmt(lowered::Raise{std::move(caught)}));
    return;
  }
  if (!r.exc) {
    CompileDiagnostic& d = push_error(ctx, "VP_FLOW_005", s.span, "不带参数的 raise 只能写在 except 里");
    set_hint(d, "写出要引发的异常，例如 raise ValueError(\"…\")");
    return;
  }
  auto value = boxed_value(ctx, *r.exc);
  std::optional<LoweredExpr> cause;
  // The cause is compiled even if the exception failed, so errors in both operands are reported
  // before the check below gives up.
  if (r.cause) cause = boxed_value(ctx, *r.cause);
  if (!value || (r.cause && !cause)) return;
  if (cause) {
    std::vector<LoweredExpr> args;
    args.push_back(std::move(*value));
    args.push_back(std::move(*cause));
    value = call_builtin(ctx, "__raise_from__", std::move(args), s.span);
    if (!value) return;
  }
  out.push_back(stmt(lowered::Raise{std::move(*value)}));
}

// Lowers to a two-branch If: the first branch has the test as condition and an empty body, the
// second raises AssertionError. The error, with its message, is built inside the second branch, so
// a message expression runs only when the test fails.
bool compile_assert(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& a = *s.as<ast::stmt::Assert>();
  if (!a.test) return true;
  auto cond = compile_condition(ctx, *a.test);
  std::vector<LoweredExpr> args;
  bool failed = !cond;
  // The message is compiled before a constant test is looked at, so a mistake in it is reported
  // even for `assert True, msg`, which emits no code.
  if (a.msg) {
    auto m = boxed_value(ctx, *a.msg);
    if (m) args.push_back(std::move(*m));
    else failed = true;
  }
  if (failed) return true;
  const auto* k = cond->as<lowered::BoolConst>();
  if (k && k->value) return true;
  auto error = call_builtin(ctx, "AssertionError", std::move(args), s.span);
  if (!error) return true;
  // A test known to be false needs no branch: the raise stands alone, and returning false marks
  // what follows as unreachable.
  if (k) {
    out.push_back(stmt(lowered::Raise{std::move(*error)}));
    return false;
  }
  lowered::If chain;
  IfBranch pass;
  pass.condition = std::move(*cond);
  pass.jump_to_end = true;
  pass.offset = s.span.start;
  IfBranch fail;
  fail.condition = LoweredCond{lowered::BoolConst{true}};
  fail.body.push_back(stmt(lowered::Raise{std::move(*error)}));
  fail.offset = s.span.start;
  chain.branches.push_back(std::move(pass));
  chain.branches.push_back(std::move(fail));
  out.push_back(stmt(std::move(chain)));
  return true;
}

using Clause = IfClause;

// Compiles an if/elif/else chain and returns whether control can get past it. Each body starts
// from the names assigned before the chain, and the results of the bodies that fall through are
// intersected. With `if a: x = 1; y = 1` and `else: x = 2`, the first body gives {x, y}, the
// second {x}, so only x counts as assigned afterwards.
bool compile_if(CompilerContext& ctx, const std::vector<Clause>& clauses, std::vector<LoweredStmt>& out) {
  FunctionBuilder& b = ctx.builder;
  const std::set<std::string> before = b.assigned_names;
  std::optional<std::set<std::string>> merged;
  lowered::If chain;
  bool falls = false;
  bool exhaustive = false;  // an `else`, or a condition that is always true
  bool failed = false;
  for (const Clause& c : clauses) {
    std::optional<LoweredCond> cond;
    if (c.test) {
      cond = compile_condition(ctx, *c.test);
      // The body is still compiled after a failed condition so that its own errors are reported;
      // the chain is just not emitted at the end.
      if (!cond) failed = true;
    }
    const auto* k = cond ? cond->as<lowered::BoolConst>() : nullptr;
    if (k && !k->value) continue;  // never taken: the body is not compiled at all
    // A cell the condition stores into (a capture of a match case, `:=`) counts as assigned in
    // the body: the body runs after the condition, and a read of a cell that is still empty
    // fails when it runs.
    std::set<std::string> from_condition;
    for (const std::string& name : b.assigned_names)
      if (!before.count(name) && b.cell_slots.count(name)) from_condition.insert(name);
    b.assigned_names = before;
    b.assigned_names.insert(from_condition.begin(), from_condition.end());
    IfBranch branch;
    const bool body_falls = compile_block(ctx, *c.body, branch.body);
    // A body that ends in return, raise, break or continue takes no part in the merge. After `if
    // a: return` with `else: x = 1`, x counts as assigned.
    if (body_falls) merged = merged ? intersect(*merged, b.assigned_names) : b.assigned_names;
    falls |= body_falls;
    branch.condition = std::move(cond);
    branch.jump_to_end = body_falls;
    branch.offset = c.span.start;
    chain.branches.push_back(std::move(branch));
    // Nothing after an else or an always-true test can run, so later clauses are dropped without
    // being compiled.
    if (!c.test || (k && k->value)) {
      exhaustive = true;
      break;
    }
  }
  // Without an else the chain can be skipped as a whole. That path assigns nothing, so it joins
  // the merge with the names from before.
  if (!exhaustive) {
    falls = true;
    merged = merged ? intersect(*merged, before) : before;
  }
  b.assigned_names = merged ? std::move(*merged) : before;
  // The last branch is followed directly by the end of the chain and needs no jump. The chain is
  // empty when each test was constant false; then nothing is emitted.
  if (!chain.branches.empty()) chain.branches.back().jump_to_end = false;
  if (!failed && !chain.branches.empty()) out.push_back(stmt(std::move(chain)));
  return falls;
}

// Returns whether control can reach the statement after the loop, and leaves in assigned_names
// what is certain at that point. The condition is compiled before the snapshot of names, so names
// it assigns are kept: the test runs at least once.
bool compile_while(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  const auto& w = *s.as<ast::stmt::While>();
  FunctionBuilder& b = ctx.builder;
  if (!w.test) return true;
  auto cond = compile_condition(ctx, *w.test);
  if (!cond) return true;
  const auto* k = cond->as<lowered::BoolConst>();
  // The body of a loop whose test is constant false is not compiled; only the else block remains.
  // No loop frame is pushed for it, so a break there belongs to the enclosing loop.
  if (k && !k->value) {
    lowered::BlockStmt block;
    const bool falls = compile_block(ctx, w.orelse, block.body);
    out.push_back(stmt(std::move(block)));
    return falls;
  }
  const std::set<std::string> before = b.assigned_names;
  const size_t deletions = b.deleted_names.size();
  b.loop_frames.push_back({});
  lowered::While loop;
  compile_block(ctx, w.body, loop.body);
  // The frame is popped before the else block is compiled, because a break in that block leaves
  // the outer loop and not this one.
  const LoopFrame frame = std::move(b.loop_frames.back());
  b.loop_frames.pop_back();
  // The body may run zero times, so its assignments are not certain afterwards and the earlier set
  // comes back. Deletions are treated separately, from the count taken before the body, since a
  // name the body deleted cannot be relied on either.
  b.assigned_names = before;
  b.forget_deleted(b.assigned_names, deletions);
  bool falls;
  if (k) {
    if (!frame.has_break && !w.orelse.empty()) {
      const SourceSpan first = w.orelse.front().span;
      push_diagnostic(ctx, "VP_FLOW_004", kSeverityWarning, first.start, first.end,
                      "while True 没有 break，else 不会执行，已省略");
    }
    falls = frame.has_break;
    // Control passes a `while True` only through break, so the names common to the breaks are
    // certain. In `while True: x = 1; if c: break`, x is assigned after the loop.
    if (frame.has_break && frame.break_snapshot) b.assigned_names = *frame.break_snapshot;
  } else {
    const bool else_falls = compile_block(ctx, w.orelse, loop.else_body);
    falls = else_falls || frame.has_break;
    // Here the loop is left by break or through the else block, so a name must be assigned on both
    // ways. `while c: x = 1; break` leaves x uncertain, but adding `else: x = 2` makes it certain.
    if (frame.has_break && frame.break_snapshot) b.assigned_names = intersect(*frame.break_snapshot, b.assigned_names);
  }
  loop.condition = std::move(*cond);
  out.push_back(stmt(std::move(loop)));
  return falls;
}

// A purely syntactic test: exactly one positional base, written as the plain name `Form`, and no
// keywords. `class A(Form, B)` and `class A(m.Form)` do not match.
bool is_form_class(const ast::AstStmt& s) {
  const auto* c = s.as<ast::stmt::ClassDef>();
  if (!c || !c->arguments || c->arguments->args.size() != 1 || !c->arguments->keywords.empty()) return false;
  const auto* n = c->arguments->args[0].as<ast::expr::Name>();
  return n && n->id == "Form";
}

// One statement; false when control cannot pass it.
bool compile_statement(CompilerContext& ctx, const ast::AstStmt& s, std::vector<LoweredStmt>& out) {
  FunctionBuilder& b = ctx.builder;
  const bool objects = ctx.object_mode();
  const bool module_level = b.module_level;
  switch (s.tag()) {
    case ast::StmtTag::Pass: return true;
    case ast::StmtTag::Expr: {
      const ast::AstExpr* e = s.as<ast::stmt::Expr>()->value.get();
      // A string on its own, such as a docstring, has no effect and emits nothing.
      if (!e || e->as<ast::expr::Str>()) return true;
      auto v = e->as<ast::expr::Call>() ? compile_call(ctx, *e, true) : compile_expr(ctx, *e);
      if (v) out.push_back(stmt(lowered::ExprStmt{std::move(*v)}));
      return true;
    }
    case ast::StmtTag::If: {
      const auto& i = *s.as<ast::stmt::If>();
      // The `if` itself becomes the first clause, and a null test marks the else. Clauses only
      // point into the syntax tree, so the tree must outlive the call.
      std::vector<Clause> clauses{{i.test.get(), &i.body, s.span}};
      for (const ast::AstElseClause& c : i.clauses) clauses.push_back({c.test.get(), &c.body, c.span});
      return compile_if(ctx, clauses, out);
    }
    case ast::StmtTag::While: return compile_while(ctx, s, out);
    case ast::StmtTag::Assign: {
      const auto& a = *s.as<ast::stmt::Assign>();
      if (a.value) compile_assign(ctx, a.targets, *a.value, out);
      return true;
    }
    case ast::StmtTag::AugAssign: {
      const auto& a = *s.as<ast::stmt::AugAssign>();
      if (a.target && a.value) compile_aug_assign(ctx, *a.target, static_cast<uint8_t>(a.op), *a.value, s.span, out);
      return true;
    }
    case ast::StmtTag::For: return compile_for(ctx, s, out);
    case ast::StmtTag::Try: return compile_try(ctx, s, out);
    case ast::StmtTag::Return: return compile_return(ctx, s, out);
    case ast::StmtTag::Raise:
      if (!objects) needs_max(ctx, s.span, "raise");
      else compile_raise(ctx, s, out);
      return false;
    case ast::StmtTag::Assert:
      if (!objects) {
        needs_max(ctx, s.span, "assert");
        return true;
      }
      return compile_assert(ctx, s, out);
    case ast::StmtTag::Break:
    case ast::StmtTag::Continue: {
      const bool is_break = s.tag() == ast::StmtTag::Break;
      if (b.loop_frames.empty()) {
        push_error(ctx, "VP_FLOW_001", s.span, is_break ? "break 不在循环里" : "continue 不在循环里");
        return false;
      }
      if (is_break) {
        LoopFrame& f = b.loop_frames.back();
        f.has_break = true;
        // Keeps the names common to the breaks seen so far: {a, b} at one break and {a} at another
        // leave {a}. compile_while reads this after the body. A continue records nothing, as it
        // does not leave the loop.
        f.break_snapshot = f.break_snapshot ? intersect(*f.break_snapshot, b.assigned_names) : b.assigned_names;
        out.push_back(stmt(lowered::Break{}));
      } else {
        out.push_back(stmt(lowered::Continue{}));
      }
      return false;
    }
    case ast::StmtTag::Import:
    case ast::StmtTag::ImportFrom: {
      const auto* from = s.as<ast::stmt::ImportFrom>();
      // Only the absolute `from vorara import ...` matches; a relative import has a level above 0.
      // It is confined to module level in each profile, while other imports are also allowed
      // inside functions in object mode.
      const bool vorara_import = from && from->module && from->module->name == "vorara" && from->level == 0;
      if (!module_level && (vorara_import || !objects)) {
        push_error(ctx, "VP_UNSUPPORTED_003", s.span, "import 只能写在模块级");
        return true;
      }
      if (module_level && (!objects || vorara_import)) return true;  // the program pass checked them
      if (from) compile_from_import(ctx, s, out);
      else compile_import(ctx, s, out);
      return true;
    }
    case ast::StmtTag::Global:
      if (!module_level) compile_global(ctx, s);
      return true;
    case ast::StmtTag::AnnAssign:
      compile_annotated_assign(ctx, s, out);
      return true;
    case ast::StmtTag::Nonlocal:
      if (!objects) unsupported_word(ctx, s.span, "nonlocal");
      else if (module_level) {
        CompileDiagnostic& d = push_error(ctx, "VP_NAME_006", s.span, "nonlocal 只能写在函数里的函数中");
        set_hint(d, "模块级的变量在函数里用 global");
      }
      return true;
    case ast::StmtTag::FunctionDef:
      if (module_level) {  // registered by the program pass; here only its name is bound
        compile_module_def(ctx, s, out);
        return true;
      }
      if (!objects) push_error(ctx, "VP_UNSUPPORTED_001", s.span, "v0 不支持嵌套函数");
      else compile_nested_def(ctx, s, out);
      return true;
    case ast::StmtTag::ClassDef:
      // A form class inside a function is refused even in object mode, while other classes may be
      // nested there.
      if (!objects || (!module_level && is_form_class(s))) unsupported_word(ctx, s.span, "class");
      else compile_class_def(ctx, s, out);
      return true;
    case ast::StmtTag::Delete:
      if (!objects) needs_max(ctx, s.span, "del");
      else
        for (const ast::AstExpr& t : s.as<ast::stmt::Delete>()->targets) compile_del_target(ctx, t, out);
      return true;
    case ast::StmtTag::Match:
      if (!objects) unsupported_word(ctx, s.span, "match");
      else return compile_match(ctx, s, out);
      return true;
    case ast::StmtTag::With:
      // Tested before the profile, so `async with` gets its own message in typed profiles too.
      if (s.as<ast::stmt::With>()->is_async) push_error(ctx, "VP_UNSUPPORTED_001", s.span, "不支持 async with");
      else if (!objects) needs_max(ctx, s.span, "with");
      else return compile_with(ctx, s, out);
      return true;
    default:  // annotated assignments: not lowered here yet
      not_yet(ctx, s.span);
      return true;
  }
}

}  // namespace

// Makes the file-local compile_if available to other translation units, with the same contract: a
// null test means else, and the result says whether control falls through.
bool compile_if_chain(CompilerContext& ctx, const std::vector<IfClause>& clauses, std::vector<LoweredStmt>& out) {
  return compile_if(ctx, clauses, out);
}

// Compiles statements in order, appending to `out`, until one cannot be passed. Returns false in
// that case and true when the end can be reached, which also holds for an empty block.
bool compile_block(CompilerContext& ctx, const std::vector<ast::AstStmt>& stmts, std::vector<LoweredStmt>& out) {
  // Counts block nesting and undoes it on each way out, including the early returns.
  // compile_const_def reads the depth to refuse a const() inside, say, the body of a module-level
  // `if`.
  struct Nesting {
    FunctionBuilder& b;
    explicit Nesting(FunctionBuilder& builder) : b(builder) { ++b.block_depth; }
    ~Nesting() { --b.block_depth; }
  } nesting(ctx.builder);
  for (size_t i = 0; i < stmts.size(); ++i) {
    const ast::AstStmt& s = stmts[i];
    const LoweringDepthGuard guard(ctx, s.span);
    // Reaching the depth limit abandons the rest of the block but reports fall-through, so no
    // unreachable-code warning is added on top.
    if (!guard.ok()) return true;
    const ast::StmtTag tag = s.tag();
    // Form classes are checked and registered by the form pass.
    if (ctx.builder.module_level && ctx.profile && (ctx.profile->capabilities & 0x20) && is_form_class(s)) {
      compile_form_fields(ctx, s, out);  // only the fields of the script's own form class
      continue;
    }
    if (tag != ast::StmtTag::FunctionDef && tag != ast::StmtTag::Import && tag != ast::StmtTag::ImportFrom)
      out.push_back(stmt(lowered::LineMark{s.span.start}));
    const bool falls = compile_statement(ctx, s, out);
    if (!falls) {
      // Only the first unreachable statement is marked, giving one warning per block. The
      // statements after it are not compiled, so errors in them go unreported.
      if (i + 1 < stmts.size()) {
        const SourceSpan next = stmts[i + 1].span;
        push_diagnostic(ctx, "VP_FLOW_004", kSeverityWarning, next.start, next.end, "这里的代码不会执行，已省略");
      }
      return false;
    }
  }
  return true;
}

}  // namespace vorara
