// The call compiler: argument unpacking through `__apply__`, zero-argument `super()`, method
// calls, calls of builtins and of dynamic values. Calls bound at compile time (module
// functions, port commands, typed builtins, form members, dialogs) are refused here until
// their binders exist.
#include "vorara/compiler/form.h"

#include "form/call_binding.h"
#include "formscripts/member_calls.h"
#include "funcs/funcs.h"
#include "passes.h"
#include "vesk-pal/text.h"
#include "vorara-parser/ast.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/host_objects.h"
#include "vorara/compiler/typed_builtins.h"
#include "vorara/compiler/names.h"
#include "vorara/isa.h"

namespace vorara {

namespace ast = vorara_parser;
using vesk_pal::cat;

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }
constexpr size_t kMaxPositional = 127;

std::nullopt_t not_yet(CompilerContext& ctx, SourceSpan span) {
  push_error(ctx, "VP_UNSUPPORTED_001", span, "编译器还不能翻译这种调用");
  return std::nullopt;
}

std::optional<LoweredExpr> text_constant(CompilerContext& ctx, std::string_view text, SourceSpan span) {
  ConstantEntry entry;
  entry.kind = ConstantEntry::Text;
  entry.bytes = std::string(text);
  const auto index = add_constant(ctx, std::move(entry), span);
  if (!index) return std::nullopt;
  return make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), *index, StaticType::Object, span);
}

// CALL_OBJ over `callee` (already an object) and the boxed arguments.
LoweredExpr call_object(LoweredExpr callee, std::vector<LoweredExpr> args, std::optional<LoweredExpr> kwargs,
                        SourceSpan span) {
  const auto count = static_cast<uint32_t>(args.size()) | (kwargs ? 0x80u : 0u);
  std::vector<LoweredExpr> operands;
  operands.reserve(args.size() + 2);
  operands.push_back(std::move(callee));
  for (LoweredExpr& a : args) operands.push_back(std::move(a));
  if (kwargs) operands.push_back(std::move(*kwargs));
  return make_ext(std::move(operands), ext(ExtOp::CALL_OBJ), count, StaticType::Object, span);
}

std::optional<LoweredExpr> call_builtin(CompilerContext& ctx, std::string_view name, std::vector<LoweredExpr> args,
                                        SourceSpan span) {
  auto callee = load_builtin(ctx, name, span);
  if (!callee) return std::nullopt;
  return call_object(std::move(*callee), std::move(args), std::nullopt, span);
}

// A name that holds a value where the call is: a comprehension or match binding, a local or
// captured variable, a global or a const() constant. Such a name is called as that value, never
// as a module function or a builtin of the same name.
bool is_variable(const CompilerContext& ctx, const std::string& name) {
  if (is_scoped_name(ctx, name)) return true;
  const FunctionBuilder& b = ctx.builder;
  return (!b.module_level && !b.declared_globals.count(name) && (b.local_names.count(name) || b.local_slots.count(name))) ||
         ctx.global_index.count(name) || ctx.const_definitions.count(name);
}

std::optional<LoweredExpr> boxed(CompilerContext& ctx, const ast::AstExpr& e) {
  auto v = compile_expr(ctx, e);
  if (!v) return std::nullopt;
  return box_to_object(ctx, std::move(*v));
}

// f(*xs, **m): __apply__(f, positional list, keyword dict).
std::optional<LoweredExpr> compile_apply(CompilerContext& ctx, const ast::expr::Call& call, SourceSpan span) {
  std::optional<LoweredExpr> callee;
  const auto* name = call.func->as<ast::expr::Name>();
  if (name && !is_variable(ctx, name->id) && !ctx.function_index.count(name->id) && is_builtin_name(name->id))
    callee = load_builtin(ctx, name->id, call.func->span);
  else callee = boxed(ctx, *call.func);
  bool failed = !callee;

  std::optional<LoweredExpr> list;
  std::vector<LoweredExpr> run;
  auto join = [&](LoweredExpr piece) {
    if (!list) {
      list = std::move(piece);
      return;
    }
    std::vector<LoweredExpr> operands;
    operands.push_back(std::move(*list));
    operands.push_back(std::move(piece));
    list = make_ext(std::move(operands), ext(ExtOp::BINARY), 0, StaticType::Object, span);
  };
  auto close_run = [&] {
    if (run.empty()) return;
    const auto n = static_cast<uint32_t>(run.size());
    join(make_ext(std::move(run), ext(ExtOp::BUILD_LIST), n, StaticType::Object, span));
    run.clear();
  };
  for (const ast::AstExpr& a : call.args) {
    if (const auto* star = a.as<ast::expr::Starred>()) {
      auto v = star->value ? boxed(ctx, *star->value) : std::nullopt;
      std::optional<LoweredExpr> piece;
      if (v) {
        std::vector<LoweredExpr> args;
        args.push_back(std::move(*v));
        piece = call_builtin(ctx, "list", std::move(args), a.span);
      }
      if (!piece) {
        failed = true;
        continue;
      }
      close_run();
      join(std::move(*piece));
      continue;
    }
    auto v = boxed(ctx, a);
    if (!v) {
      failed = true;
      continue;
    }
    run.push_back(std::move(*v));
  }
  close_run();
  if (!list) list = make_ext({}, ext(ExtOp::BUILD_LIST), 0, StaticType::Object, span);

  LoweredExpr dict = make_ext({}, ext(ExtOp::BUILD_DICT), 0, StaticType::Object, span);
  std::vector<LoweredExpr> pairs;
  auto merge = [&](LoweredExpr other) -> bool {
    std::vector<LoweredExpr> args;
    args.push_back(std::move(dict));
    args.push_back(std::move(other));
    auto merged = call_builtin(ctx, "__merge__", std::move(args), span);
    if (!merged) return false;
    dict = std::move(*merged);
    return true;
  };
  auto close_pairs = [&]() -> bool {
    if (pairs.empty()) return true;
    const auto n = static_cast<uint32_t>(pairs.size() / 2);
    LoweredExpr run_dict = make_ext(std::move(pairs), ext(ExtOp::BUILD_DICT), n, StaticType::Object, span);
    pairs.clear();
    return merge(std::move(run_dict));
  };
  for (const ast::AstKeyword& k : call.keywords) {
    std::optional<LoweredExpr> key;
    if (k.arg) key = text_constant(ctx, k.arg->name, k.span);
    auto v = k.value ? boxed(ctx, *k.value) : std::nullopt;
    if (!v) {
      failed = true;
      continue;
    }
    if (!k.arg) {
      if (!close_pairs() || !merge(std::move(*v))) failed = true;
      continue;
    }
    if (!key) {
      failed = true;
      continue;
    }
    pairs.push_back(std::move(*key));
    pairs.push_back(std::move(*v));
  }
  if (!close_pairs()) failed = true;
  if (failed) return std::nullopt;
  std::vector<LoweredExpr> args;
  args.push_back(std::move(*callee));
  args.push_back(std::move(*list));
  args.push_back(std::move(dict));
  return call_builtin(ctx, "__apply__", std::move(args), span);
}

std::optional<LoweredExpr> compile_super(CompilerContext& ctx, SourceSpan span) {
  const FunctionBuilder& b = ctx.builder;
  // A function defined inside a method ("A.m.<locals>.inner") is not a method: its first
  // parameter is no instance. A method of a class defined in a function keeps a "." after it.
  const size_t locals = b.name.rfind("<locals>.");
  const bool nested = locals != std::string::npos && b.name.find('.', locals + 9) == std::string::npos;
  if (!b.class_prefix || b.form_method || b.module_level || nested) {
    push_error(ctx, "VP_FLOW_005", span, "不带参数的 super() 只能写在类的方法里");
    return std::nullopt;
  }
  if (b.slots.empty() || b.parameter_names.empty()) {
    push_error(ctx, "VP_FLOW_005", span, "super()：方法要有第一个参数（self）");
    return std::nullopt;
  }
  auto cls = compile_name(ctx, *b.class_prefix, span);
  auto self = compile_name(ctx, b.slots[0].name, span);
  if (cls) cls = box_to_object(ctx, std::move(*cls));
  if (self) self = box_to_object(ctx, std::move(*self));
  if (!cls || !self) return std::nullopt;
  std::vector<LoweredExpr> args;
  args.push_back(std::move(*cls));
  args.push_back(std::move(*self));
  return call_builtin(ctx, "super", std::move(args), span);
}

// CALL_OBJ (no method) or CALL_METHOD `method` over an object value.
std::optional<LoweredExpr> compile_value_call(CompilerContext& ctx, std::optional<LoweredExpr> callee,
                                              std::optional<std::string_view> method, const ast::expr::Call& call,
                                              SourceSpan span) {
  if (callee) callee = box_to_object(ctx, std::move(*callee));
  auto args = compile_call_args(ctx, call.args);
  auto kwargs = compile_call_kwargs(ctx, call.keywords, span);
  if (!callee || !args || !kwargs) return std::nullopt;
  if (!method) return call_object(std::move(*callee), std::move(*args), std::move(*kwargs), span);
  const auto name = intern_name(ctx, *method, span);
  if (!name) return std::nullopt;
  const auto count = static_cast<uint32_t>(args->size()) | (*kwargs ? 0x80u : 0u);
  std::vector<LoweredExpr> operands;
  operands.push_back(std::move(*callee));
  for (LoweredExpr& a : *args) operands.push_back(std::move(a));
  if (*kwargs) operands.push_back(std::move(**kwargs));
  return make_ext(std::move(operands), ext(ExtOp::CALL_METHOD), *name | count << 16, StaticType::Object, span);
}

}  // namespace

// Every argument is compiled, in order, so that each reports its own errors; the limit counts
// the arguments that compiled, since the call instructions keep the count in 7 bits.
std::optional<std::vector<LoweredExpr>> compile_call_args(CompilerContext& ctx, const std::vector<ast::AstExpr>& args) {
  std::vector<LoweredExpr> out;
  bool failed = false;
  for (const ast::AstExpr& a : args) {
    if (a.as<ast::expr::Starred>()) {
      push_error(ctx, "VP_UNSUPPORTED_005", a.span, "*args 实参还不支持");
      return std::nullopt;
    }
    auto v = compile_expr(ctx, a);
    if (v) v = box_to_object(ctx, std::move(*v));
    if (v) out.push_back(std::move(*v));
    else failed = true;
  }
  if (out.size() > kMaxPositional) {
    push_error(ctx, "VP_LIMIT_001", args[0].span, "实参超过 127 个");
    return std::nullopt;
  }
  if (failed) return std::nullopt;
  return out;
}

std::optional<std::optional<LoweredExpr>> compile_call_kwargs(CompilerContext& ctx,
                                                              const std::vector<ast::AstKeyword>& keywords,
                                                              SourceSpan span) {
  if (keywords.empty()) return std::optional<LoweredExpr>{};
  std::vector<LoweredExpr> pairs;
  bool failed = false;
  for (const ast::AstKeyword& k : keywords) {
    if (!k.arg) {
      push_error(ctx, "VP_UNSUPPORTED_005", k.span, "**kwargs 实参还不支持");
      return std::nullopt;
    }
    auto key = text_constant(ctx, k.arg->name, k.span);
    auto v = k.value ? boxed(ctx, *k.value) : std::nullopt;
    if (!key || !v) {
      failed = true;
      continue;
    }
    pairs.push_back(std::move(*key));
    pairs.push_back(std::move(*v));
  }
  if (failed) return std::nullopt;
  const auto n = static_cast<uint32_t>(pairs.size() / 2);
  return std::optional<LoweredExpr>(make_ext(std::move(pairs), ext(ExtOp::BUILD_DICT), n, StaticType::Object, span));
}

// Whether a call of module function `fe` (no star parameters) fills every parameter exactly:
// positional arguments only for positional parameters, each keyword naming a parameter that
// takes keywords and is not given twice, and a default for every parameter left out.
static bool binds_exactly(const FunctionEntry& fe, const ast::expr::Call& call) {
  const size_t n = fe.params.size();
  const size_t positional = n - fe.kwonly_count;
  if (call.args.size() > positional) return false;
  std::vector<bool> given(n, false);
  for (size_t i = 0; i < call.args.size(); ++i) {
    if (call.args[i].as<ast::expr::Starred>()) return false;
    given[i] = true;
  }
  for (const ast::AstKeyword& k : call.keywords) {
    if (!k.arg) return false;
    size_t p = 0;
    while (p < n && fe.params[p].first != k.arg->name) ++p;
    if (p == n || p < fe.posonly_count || given[p]) return false;
    given[p] = true;
  }
  for (size_t p = 0; p < n; ++p)
    if (!given[p] && !(p < fe.defaults.size() && fe.defaults[p])) return false;
  return true;
}

std::optional<LoweredExpr> compile_call(CompilerContext& ctx, const ast::AstExpr& e, bool as_statement) {
  LoweringDepthGuard guard(ctx, e.span);
  if (!guard.ok()) return std::nullopt;
  (void)as_statement;  // every call compiled here yields a value
  const auto& call = *e.as<ast::expr::Call>();
  if (!call.func) return std::nullopt;
  const bool objects = ctx.object_mode();
  const ast::AstExpr& callee = *call.func;
  const auto* name = callee.as<ast::expr::Name>();

  if (objects) {
    bool unpacks = false;
    for (const ast::AstExpr& a : call.args) unpacks |= a.as<ast::expr::Starred>() != nullptr;
    for (const ast::AstKeyword& k : call.keywords) unpacks |= !k.arg.has_value();
    // The host's dialogs take their arguments bound here: an unpacked argument is refused by
    // the binder instead of sending the call to a name that no value carries.
    const uint32_t caps = ctx.profile ? ctx.profile->capabilities : 0;
    if (unpacks && name && (caps & 0x20) && is_dialog_name(name->id) && !is_variable(ctx, name->id) &&
        !ctx.function_index.count(name->id))
      return compile_dialog_call(ctx, name->id, call, e.span);
    if (unpacks) return compile_apply(ctx, call, e.span);
    if (name && name->id == "super" && call.args.empty() && call.keywords.empty() && !is_variable(ctx, "super"))
      return compile_super(ctx, e.span);
  }

  if (const auto* attr = callee.as<ast::expr::Attribute>()) {
    // Methods of the form and its members have their own binder.
    if (attr->value)
      if (auto member = resolve_control_ref(ctx, *attr->value)) return compile_member_call(ctx, *member, call, e.span);
    if (!objects || is_port_reference(ctx, callee)) return compile_port_call(ctx, e);
    if (!attr->value) return std::nullopt;
    auto object = compile_expr(ctx, *attr->value);
    return compile_value_call(ctx, std::move(object), attr->attr.name, call, e.span);
  }
  if (!name) {
    if (!objects) {
      push_error(ctx, "VP_UNSUPPORTED_002", callee.span, "只能调用函数、内建函数或端口命令");
      return std::nullopt;
    }
    return compile_value_call(ctx, compile_expr(ctx, callee), std::nullopt, call, e.span);
  }

  const std::string& id = name->id;
  if (is_variable(ctx, id)) {
    if (!objects) {
      push_error(ctx, "VP_TYPE_004", callee.span, cat(id, " 是数值，不能调用"));
      return std::nullopt;
    }
    auto value = compile_name(ctx, id, callee.span);
    if (!value) return std::nullopt;
    if (value->type != StaticType::Object) {
      push_error(ctx, "VP_TYPE_004", callee.span, cat(id, " 是数值，不能调用"));
      return std::nullopt;
    }
    return compile_value_call(ctx, std::move(value), std::nullopt, call, e.span);
  }
  // Module functions bind their arguments at compile time; one with *args or **kwargs, one
  // given keywords while it has positional-only parameters, and one with keyword-only
  // parameters that the call does not fill exactly (whose TypeError comes at run time) are
  // called through the function object.
  if (auto fn = ctx.function_index.find(id); fn != ctx.function_index.end()) {
    const FunctionEntry& fe = ctx.function_table[fn->second - 1];
    const bool posonly_keywords = fe.posonly_count > 0 && !call.keywords.empty();
    const bool kwonly_bound = fe.kwonly_count > 0 && !fe.has_varargs && !fe.has_kwargs && !posonly_keywords &&
                              binds_exactly(fe, call);
    if (objects && !kwonly_bound && (fe.kwonly_count > 0 || fe.has_varargs || fe.has_kwargs || posonly_keywords))
      return compile_value_call(ctx, function_value(ctx, fn->second, id, callee.span), std::nullopt, call, e.span);
    return compile_function_call(ctx, fn->second, call, e.span, id);
  }
  const std::string_view builtin = (id == "show_message" || id == "显示消息") ? std::string_view("msg") : std::string_view(id);
  if (objects) {
    const uint32_t caps = ctx.profile ? ctx.profile->capabilities : 0;
    if ((caps & 0x20) && is_dialog_name(id)) return compile_dialog_call(ctx, id, call, e.span);
    if (id == "globals" && call.args.empty() && call.keywords.empty()) return compile_globals_call(ctx, e.span);
    if (is_builtin_name(builtin) && !ctx.imported_names.count(id)) {
      auto loaded = load_builtin(ctx, builtin, callee.span);
      if (!loaded) return std::nullopt;
      return compile_value_call(ctx, std::move(loaded), std::nullopt, call, e.span);
    }
  }
  if (auto kind = builtin_kind_of(ctx, builtin)) return compile_typed_builtin_call(ctx, *kind, id, e);
  auto value = compile_name(ctx, id, callee.span);
  if (!value) return std::nullopt;
  if (!objects || value->type != StaticType::Object) return not_yet(ctx, e.span);
  return compile_value_call(ctx, std::move(value), std::nullopt, call, e.span);
}

}  // namespace vorara
