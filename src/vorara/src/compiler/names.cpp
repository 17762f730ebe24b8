// Name resolution of names read in expressions, and the LOAD_BUILTIN name table.
#include "vorara/compiler/names.h"

#include <algorithm>
#include <array>

#include "vesk-pal/text.h"
#include "funcs/funcs.h"
#include "passes.h"
#include "vorara/compiler/host_objects.h"
#include "vorara/isa.h"

namespace vorara {

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

// Source-visible builtins first (searched in this order), then the lowering's own helpers.
constexpr std::array<std::string_view, 133> kSourceBuiltins = {
    "print", "len", "str", "int", "float", "bool", "abs", "min", "max", "round", "isinstance", "msg", "list",
    "tuple", "dict", "set", "range", "sorted", "sum", "enumerate", "zip", "any", "all", "reversed", "repr",
    "format", "BaseException", "Exception", "ArithmeticError", "ZeroDivisionError", "OverflowError",
    "LookupError", "IndexError", "KeyError", "ValueError", "UnicodeError", "UnicodeEncodeError",
    "UnicodeDecodeError", "TypeError", "AttributeError", "NameError", "UnboundLocalError", "RuntimeError",
    "RecursionError", "NotImplementedError", "StopIteration", "OSError", "IOError", "EnvironmentError",
    "ConnectionError", "TimeoutError", "FileNotFoundError", "PermissionError", "AssertionError", "ImportError",
    "ModuleNotFoundError", "MemoryError", "SystemError", "KeyboardInterrupt", "SystemExit", "FileExistsError",
    "IsADirectoryError", "NotADirectoryError", "InterruptedError", "BlockingIOError", "BrokenPipeError",
    "ConnectionResetError", "ConnectionRefusedError", "ConnectionAbortedError", "SyntaxError",
    "IndentationError", "EOFError", "BufferError", "FloatingPointError", "GeneratorExit", "StopAsyncIteration",
    "Warning", "UserWarning", "DeprecationWarning", "PendingDeprecationWarning", "SyntaxWarning",
    "RuntimeWarning", "FutureWarning", "ImportWarning", "UnicodeWarning", "BytesWarning", "ResourceWarning",
    "EncodingWarning", "TabError", "ProcessLookupError", "ChildProcessError", "ReferenceError",
    "UnicodeTranslateError", "map", "filter", "next", "iter", "getattr", "setattr", "hasattr", "type", "divmod",
    "chr", "ord", "hex", "bin", "oct", "callable", "NotImplemented", "Ellipsis", "slice", "pow", "object", "open",
    "id", "hash", "__typename__", "delattr", "vars", "dir", "ascii", "__import__", "Equipment", "compile",
    "globals", "staticmethod", "classmethod", "property", "super", "issubclass", "bytes", "bytearray", "_call"};

constexpr std::array<std::string_view, 10> kInternalBuiltins = {
    "__apply__", "__merge__",        "__raise_from__", "__form__",    "__defaults__",
    "__kwdefaults__", "__closure__", "__unpack_ex__",  "__unbound__", "__class__"};

const std::array<std::string_view, kSourceBuiltins.size() + kInternalBuiltins.size()> kAllBuiltins = [] {
  std::array<std::string_view, kSourceBuiltins.size() + kInternalBuiltins.size()> all{};
  std::copy(kSourceBuiltins.begin(), kSourceBuiltins.end(), all.begin());
  std::copy(kInternalBuiltins.begin(), kInternalBuiltins.end(), all.begin() + kSourceBuiltins.size());
  return all;
}();

LoweredExpr typed_leaf(LoweredExpr::Node node, StaticType type, SourceSpan span) {
  LoweredExpr e;
  e.node = std::move(node);
  e.type = type;
  e.span = span;
  return e;
}

std::optional<LoweredExpr> text_constant(CompilerContext& ctx, std::string text, SourceSpan span) {
  ConstantEntry entry;
  entry.kind = ConstantEntry::Text;
  entry.bytes = std::move(text);
  const auto index = add_constant(ctx, std::move(entry), span);
  if (!index) return std::nullopt;
  return make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), *index, StaticType::Object, span);
}

// A function's read of a name nothing defines: a late-bound global, NameError if still unbound
// when the read runs. A form class (the script's own, Application, or one named after a form
// the host provides) is bound when the runtime loads the forms, not by this module: no warning.
void warn_undefined_name(CompilerContext& ctx, std::string_view name, SourceSpan span) {
  if (ctx.host && is_form_class_name(name, *ctx.host)) return;
  push_diagnostic(ctx, "VP_NAME_001", kSeverityWarning, span.start, span.end,
                  vesk_pal::cat("名字 ", name, " 没有定义（执行到这里时是 NameError）"));
}

}  // namespace

std::optional<LoweredExpr> compile_builtins_member(CompilerContext& ctx, std::string_view name, SourceSpan span) {
  // __import__("_vp_builtins").<name>
  auto import = load_builtin(ctx, "__import__", span);
  auto module = text_constant(ctx, "_vp_builtins", span);
  const auto attr = intern_name(ctx, name, span);
  if (!import || !module || !attr) return std::nullopt;
  std::vector<LoweredExpr> call;
  call.push_back(std::move(*import));
  call.push_back(std::move(*module));
  std::vector<LoweredExpr> get;
  get.push_back(make_ext(std::move(call), ext(ExtOp::CALL_OBJ), 1, StaticType::Object, span));
  return make_ext(std::move(get), ext(ExtOp::GETATTR), *attr, StaticType::Object, span);
}

std::span<const std::string_view> builtin_names() { return kAllBuiltins; }

bool is_builtin_name(std::string_view name) {
  return std::find(kSourceBuiltins.begin(), kSourceBuiltins.end(), name) != kSourceBuiltins.end();
}

std::optional<LoweredExpr> load_builtin(CompilerContext& ctx, std::string_view name, SourceSpan span) {
  const auto index = intern_name(ctx, name, span);
  if (!index) return std::nullopt;
  return make_ext({}, ext(ExtOp::LOAD_BUILTIN), *index, StaticType::Object, span);
}

std::optional<LoweredExpr> compile_name(CompilerContext& ctx, std::string_view name, SourceSpan span) {
  FunctionBuilder& b = ctx.builder;
  const bool objects = ctx.object_mode();
  const std::string key(name);

  // Comprehension variables and match subjects, innermost first.
  for (auto it = b.scoped_bindings.rbegin(); it != b.scoped_bindings.rend(); ++it)
    if (it->first == name) return typed_leaf(lowered::LoadLocal{it->second}, StaticType::Object, span);
  // Cells and the variables captured from enclosing functions, read through their cells. A
  // captured variable counts as assigned from the start; an own one must be assigned here.
  if (!b.module_level && !b.declared_globals.count(key)) {
    if (auto c = b.cell_slots.find(key); c != b.cell_slots.end()) {
      if (b.silenced_names.count(key)) return std::nullopt;
      if (b.free_names.count(key) || b.assigned_names.count(key)) {
        const auto n = intern_name(ctx, name, span);
        if (!n) return std::nullopt;
        return typed_leaf(lowered::LoadDeref{*n, c->second}, StaticType::Object, span);
      }
      CompileDiagnostic& d = push_error(ctx, "VP_NAME_004", span, vesk_pal::cat("局部变量 ", name, " 在这里可能还没有赋值"));
      set_hint(d, "Python 在这里会引发 UnboundLocalError；请在所有分支上先给它赋值");
      b.silenced_names.insert(key);
      return std::nullopt;
    }
  }
  // The module's own name and file, until the module assigns them (a function's own variable
  // of that name is its own).
  if (objects && (name == "__name__" || name == "__file__") && !ctx.global_index.count(key) &&
      (b.module_level || !b.local_names.count(key)))
    return text_constant(ctx, name == "__file__" ? ctx.file : ctx.module_name, span);
  // A form script's controls, its form object and the host's globals.
  if (auto host_object = resolve_host_name(ctx, name, span)) return host_object;

  // Locals of a function body.
  if (!b.module_level && b.local_names.count(key) && !b.declared_globals.count(key)) {
    if (b.silenced_names.count(key)) return std::nullopt;
    const auto slot = b.local_slots.find(key);
    if (slot != b.local_slots.end()) {
      const StaticType type = b.slots[slot->second].type;
      if (b.assigned_names.count(key))  // parameters start assigned; a del unassigns them
        return typed_leaf(lowered::LoadLocal{slot->second}, type, span);
      if (objects && type == StaticType::Object) {
        const auto n = intern_name(ctx, name, span);
        if (!n) return std::nullopt;
        return make_ext({}, ext(ExtOp::LOAD_LOCAL_CHECKED), static_cast<uint32_t>(slot->second) << 16 | *n,
                        StaticType::Object, span);
      }
    }
    CompileDiagnostic& d = push_error(ctx, "VP_NAME_004", span, vesk_pal::cat("局部变量 ", name, " 在这里可能还没有赋值"));
    set_hint(d, "Python 在这里会引发 UnboundLocalError；请在所有分支上先给它赋值");
    b.silenced_names.insert(key);
    return std::nullopt;
  }

  // `NAME = const(expr)`: the constant itself, converting like a literal.
  if (auto c = ctx.const_definitions.find(key); c != ctx.const_definitions.end())
    return make_const(c->second.word, c->second.type, span, true);

  // Globals.
  if (auto g = ctx.global_index.find(key); g != ctx.global_index.end()) {
    const GlobalRecord& rec = ctx.globals[g->second];
    const std::set<std::string>& assigned = b.module_level ? b.assigned_names : ctx.module_defs.init_assigned_globals;
    if (objects && rec.undefined && !b.module_level) warn_undefined_name(ctx, name, span);
    if ((objects && rec.type == StaticType::Object) || assigned.count(key))
      return typed_leaf(lowered::LoadGlobal{g->second}, rec.type, span);
    if (b.module_level) {
      set_hint(push_error(ctx, "VP_NAME_005", span, vesk_pal::cat("全局变量 ", name, " 在这里可能还没有赋值")), "先给它赋值");
    } else if (const auto call = ctx.module_defs.first_module_call) {
      const uint32_t line = source_line_col(ctx.line_starts, ctx.source, *call).line;
      set_hint(push_error(ctx, "VP_NAME_005", span,
                          vesk_pal::cat("全局变量 ", name, " 在模块第 ", line, " 行调用函数时可能还没有赋值")),
               "函数可能在模块初始化时被调用；把它的定义移到第一次调用之前");
    } else {
      set_hint(push_error(ctx, "VP_NAME_005", span, vesk_pal::cat("全局变量 ", name, " 在模块初始化结束时可能还没有赋值")),
               "在模块级的顶层给它赋初值");
    }
    return std::nullopt;
  }
  if (b.silenced_names.count(key)) return std::nullopt;

  // Ports are read through their members, never bare.
  if (ctx.contract) {
    for (const PortEntry& p : ctx.contract->ports) {
      if (p.kind == 1) continue;
      const std::string_view whole = p.name;
      if (whole == name || whole.substr(0, whole.find('.')) == name) {
        CompileDiagnostic& d = push_error(ctx, "VP_PORT_002", span, vesk_pal::cat("端口 ", name, " 不能单独作为值使用"));
        set_hint(d, "State 写 `名字.属性`，Command 写 `名字.方法(...)`");
        return std::nullopt;
      }
    }
  }

  // A module function shadows the builtin of its name, as a def does in Python.
  if (auto f = ctx.function_index.find(key); objects && f != ctx.function_index.end())
    return function_value(ctx, f->second, name, span);
  if (objects && is_builtin_name(name)) return load_builtin(ctx, name, span);
  // These live in the embedded builtins module, which resolves them by the ordinary rules itself.
  const bool in_builtins_module = ctx.file.size() >= 15 && std::string_view(ctx.file).ends_with("_vp_builtins.py");
  if (objects && !in_builtins_module &&
      (name == "complex" || name == "frozenset" || name == "ExceptionGroup" || name == "BaseExceptionGroup"))
    return compile_builtins_member(ctx, name, span);

  // Without objects a module function, and in every profile a builtin the compiler only calls
  // (delay, i32 and the like once imported), cannot be a value.
  if (ctx.function_index.count(key) || builtin_kind_of(ctx, name)) {
    push_error(ctx, "VP_TYPE_004", span, vesk_pal::cat(name, " 是函数，只能调用"));
    return std::nullopt;
  }

  // A global that a function stores, read by module code before the module's own first store:
  // NameError at run time only when no call stored it yet.
  if (objects && b.module_level && ctx.module_defs.function_stored_globals.count(key))
    return typed_leaf(lowered::LoadGlobal{declare_late_global(ctx, key, StaticType::Object, true)},
                      StaticType::Object, span);
  if (objects && !b.module_level) {
    warn_undefined_name(ctx, name, span);
    const uint16_t g = declare_late_global(ctx, key, StaticType::Object, true);
    ctx.globals[g].undefined = true;
    return typed_leaf(lowered::LoadGlobal{g}, StaticType::Object, span);
  }
  CompileDiagnostic& d = push_error(ctx, "VP_NAME_001", span, vesk_pal::cat("名字 ", name, " 没有定义"));
  if (name == "i32" || name == "f32" || name == "event" || name == "const")
    set_hint(d, vesk_pal::cat("先 `from vorara import ", name, "`"));
  return std::nullopt;
}

}  // namespace vorara
