// Host-bound calls of form scripts: member methods as natives whose name encodes the argument
// types only (so calls with the same types share one native entry), form methods, dialogs and
// globals().
#include "member_calls.h"

#include <algorithm>

#include "../form/call_binding.h"
#include "../funcs/funcs.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/expr.h"
#include "vorara/compiler/form.h"
#include "vorara/compiler/host_objects.h"
#include "vorara/compiler/names.h"
#include "vorara/diag.h"
#include "vorara/hostinfo.h"
#include "vorara/isa.h"
#include "vorara/suggest.h"

namespace vorara {

using vesk_pal::cat;

namespace {

constexpr uint16_t ext(ExtOp o) { return static_cast<uint16_t>(o); }

void error(CompilerContext& ctx, const char* code, SourceSpan span, std::string message, std::string_view hint = {}) {
  CompileDiagnostic& d = push_error(ctx, code, span, std::move(message));
  if (!hint.empty()) set_hint(d, hint);
}

// Yields nothing when the constant cannot be added; callers must pass that failure on rather than
// build a call with an operand short.
std::optional<LoweredExpr> object_text(CompilerContext& ctx, std::string_view text, SourceSpan span) {
  const auto index = add_constant(ctx, {ConstantEntry::Text, std::string(text), 0.0}, span);
  if (!index) return std::nullopt;
  return make_ext({}, ext(ExtOp::LOAD_CONST_OBJ), *index, StaticType::Object, span);
}

// The form, member and method names a host native receives first.
std::optional<std::vector<LoweredExpr>> member_name_args(CompilerContext& ctx, std::string_view form,
                                                         std::string_view member, std::string_view method,
                                                         SourceSpan span) {
  std::vector<LoweredExpr> out;
  // This order is the layout of the native's first three parameters, and compile_member_call
  // declares three matching types before those of the call's own arguments.
  for (std::string_view text : {form, member, method}) {
    // The operands must have the types the native is declared with: Object in object mode, Str
    // otherwise.
    if (ctx.object_mode()) {
      auto v = object_text(ctx, text, span);
      if (!v) return std::nullopt;
      out.push_back(std::move(*v));
      continue;
    }
    const auto index = intern_const_string(ctx, text, span);
    if (!index) return std::nullopt;
    LoweredExpr s;
    s.node = lowered::ConstStr{*index};
    s.type = StaticType::Str;
    s.constant = 1;
    s.span = span;
    out.push_back(std::move(s));
  }
  return out;
}

// Indexed by the enum's numeric value, so the letters must stay in the order of StaticType's
// members; inserting a member without a letter here would shift the encoding of those after it.
// Values past the table become 'o'.
char type_letter(StaticType t) {
  static constexpr char kLetters[] = {'s', 'b', 'i', 'j', 'g', 'f', 's', 'o'};
  const auto i = static_cast<size_t>(t);
  return i < sizeof kLetters ? kLetters[i] : 'o';
}

// Does not compare the arguments with the native's declaration, so the caller must pass them in
// the order and with the types given to intern_native.
LoweredExpr native(uint16_t index, std::vector<LoweredExpr> args, StaticType result, SourceSpan span) {
  lowered::Call call;
  call.kind = lowered::CallKind::Native;
  call.index = index;
  call.args = std::move(args);
  LoweredExpr e;
  e.node = std::move(call);
  e.type = result;
  e.span = span;
  return e;
}

// CALL_METHOD `method` over an object, with boxed arguments and an optional keyword dict.
std::optional<LoweredExpr> dynamic_method_call(CompilerContext& ctx, std::optional<LoweredExpr> object,
                                               std::string_view method, const ast::expr::Call& call, SourceSpan span) {
  // The receiver, arguments, keywords and name are all compiled before the joint test below, so an
  // error in one does not hide errors in the others.
  if (object) object = box_to_object(ctx, std::move(*object));
  auto args = compile_call_args(ctx, call.args);
  auto kwargs = compile_call_kwargs(ctx, call.keywords, span);
  const auto name = intern_name(ctx, method, span);
  if (!object || !args || !kwargs || !name) return std::nullopt;
  // The low seven bits hold the number of positional arguments and 0x80 flags a keyword dict. With
  // two arguments, a dict and name index 5, count is 0x82 and the instruction operand is 0x820005.
  const auto count = static_cast<uint32_t>(args->size()) | (*kwargs ? 0x80u : 0u);
  std::vector<LoweredExpr> operands;
  // CALL_METHOD takes its operands in this order: the object, the positional arguments, then the
  // keyword dict if the flag is set.
  operands.push_back(std::move(*object));
  for (LoweredExpr& a : *args) operands.push_back(std::move(a));
  if (*kwargs) operands.push_back(std::move(**kwargs));
  return make_ext(std::move(operands), ext(ExtOp::CALL_METHOD), *name | count << 16, StaticType::Object, span);
}

// In object mode, a method missing from the host's table is not an error for these types; it is
// looked up at run time.
bool is_dynamic_type(std::string_view t) {
  return t == "Part" || t == "Device" || t == "VoraRa" || t == "Device3D" || t == "CustomControl" ||
         t == "VoraRaController";
}

// Returns an empty string when nothing is close enough, which callers use as the cue to list the
// available names instead.
std::string suggestion_hint(std::string_view wrong, const std::vector<std::string>& names) {
  std::vector<std::string_view> views(names.begin(), names.end());
  if (auto s = suggest_closest_name(wrong, views)) return cat("是不是 ", *s, "？");
  return {};
}

}  // namespace

// Requires a host and a callee that is an attribute access, since both are dereferenced unchecked.
// A call that fits the method table becomes a native; in object mode, others may become a
// CALL_METHOD.
std::optional<LoweredExpr> compile_member_call(CompilerContext& ctx, const std::string& member, const ast::expr::Call& call,
                                               SourceSpan span) {
  const auto& attr = *call.func->as<ast::expr::Attribute>();
  const std::string& method = attr.attr.name;
  const SourceSpan callee_span = call.func->span;
  const HostInfo& host = *ctx.host;
  const bool objects = ctx.object_mode();
  // Tested before the member lookup, so the form's name wins over a control with the same name.
  if (member == host.form_name) {
    if (objects) return compile_form_method_call(ctx, *attr.value, method, call, span, callee_span);
    error(ctx, "VP_UNSUPPORTED_002", callee_span, cat("VoraRa Dez 还不支持调用窗体的方法 ", method, "()"),
          "现在可以调用控件的方法，例如 memo1.add(\"…\")");
    return std::nullopt;
  }
  auto it = host.members.find(member);
  if (it == host.members.end()) return std::nullopt;
  const MemberInfo& info = it->second;
  const std::string& type = info.type_name;
  auto m = info.methods.find(method);
  // Kept in a lambda so that the control and arguments are compiled only when this route is taken.
  // Each use returns at once, so the arguments are not compiled a second time below.
  auto dynamic = [&]() { return dynamic_method_call(ctx, load_control(ctx, member, callee_span), method, call, span); };
  if (objects && m == info.methods.end() && (is_dynamic_type(type) || (type == "Video" && method == "show")))
    return dynamic();
  if (m == info.methods.end()) {
    std::vector<std::string> own;
    for (const auto& [key, d] : info.methods) own.push_back(d.name);
    // Several keys may carry the same declared name, and std::unique drops only adjacent
    // duplicates, so the sort must come first.
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    std::string hint = suggestion_hint(method, own);
    if (hint.empty()) hint = own.empty() ? cat(type, " 没有方法") : cat(type, " 的方法：", vesk_pal::join(own, "、"));
    error(ctx, "VP_NAME_001", callee_span, cat(type, " ", member, " 没有方法 ", method), hint);
    return std::nullopt;
  }
  const MethodInfo& d = m->second;
  const size_t n = d.params.size();
  const size_t k = call.args.size();
  // The native route carries at most five arguments. For a method with seven parameters, a call
  // with six goes through CALL_METHOD in object mode and is an error otherwise.
  const size_t limit = std::min<size_t>(n, 5);
  if (objects && (!call.keywords.empty() || k > limit)) return dynamic();
  if (!objects && !call.keywords.empty()) {
    error(ctx, "VP_UNSUPPORTED_005", span, "调用控件的方法还不支持关键字参数");
    return std::nullopt;
  }
  if (k > limit) {
    error(ctx, "VP_TYPE_006", span, cat(member, ".", d.name, "() 最多 ", limit, " 个参数"),
          cat("参数：", vesk_pal::join(d.params, "、")));
    return std::nullopt;
  }
  std::vector<LoweredExpr> values;
  bool failed = false;
  // A failed argument does not end the loop, so the errors of all arguments are reported in one
  // run.
  for (const ast::AstExpr& a : call.args) {
    auto v = compile_expr(ctx, a);
    // Has to precede boxing, while the static type still shows that the call yields no value.
    if (v && v->type == StaticType::None) {
      error(ctx, "VP_TYPE_009", a.span, "这个调用没有返回值，不能当参数");
      v.reset();
    }
    if (v && objects) v = box_to_object(ctx, std::move(*v));
    if (!v) {
      failed = true;
      continue;
    }
    values.push_back(std::move(*v));
  }
  if (failed) return std::nullopt;
  // Neither control nor method goes into the name; they travel as arguments. Two boxed arguments
  // give `method:oo` with 3 + 2 = 5 parameters, and every such call shares that entry.
  std::string name = "method:";
  std::vector<StaticType> params(3, objects ? StaticType::Object : StaticType::Str);
  for (const LoweredExpr& v : values) {
    name += type_letter(v.type);
    params.push_back(v.type);
  }
  // Passes the declared name from the table, not the spelling used in the script, which was only
  // the lookup key.
  auto args = member_name_args(ctx, host.form_name, member, d.name, span);
  if (!args) return std::nullopt;
  for (LoweredExpr& v : values) args->push_back(std::move(v));
  // Outside object mode the call has type None, so using it as an argument of another member call
  // triggers the error above.
  const StaticType result = objects ? StaticType::Object : StaticType::None;
  return native(intern_native(ctx, name, std::move(params), result), std::move(*args), result, span);
}

// Names are resolved in a fixed order: methods of the form class, attributes assigned on the form,
// then built-in form methods. A script that defines its own `show` therefore calls that one.
std::optional<LoweredExpr> compile_form_method_call(CompilerContext& ctx, const ast::AstExpr& object,
                                                    std::string_view method, const ast::expr::Call& call,
                                                    SourceSpan span, SourceSpan callee_span) {
  const HostInfo& host = *ctx.host;
  const std::string& form = host.form_name;
  const std::string& cls = host.form_class_name;
  // Function numbers start at 1, hence the subtraction when indexing the table: number 1 is
  // function_table[0].
  if (auto fn = ctx.function_index.find(cat(cls, ".", method)); fn != ctx.function_index.end()) {
    // A method whose first parameter is self receives the form as that argument.
    const FunctionEntry& fe = ctx.function_table[fn->second - 1];
    if (fe.params.empty() || vesk_pal::ascii_lower(fe.params[0].first) != "self")
      return compile_function_call(ctx, fn->second, call, span, method);
    // self is dropped from the parameters and the defaults alike to keep the two aligned. For
    // `(self, a, b=1)` the binder sees a without a default and b with 1, and its diagnostics do
    // not count self.
    const std::vector<std::pair<std::string, StaticType>> rest(fe.params.begin() + 1, fe.params.end());
    std::vector<std::optional<LoweredExpr>> defaults;
    for (size_t i = 1; i < fe.defaults.size(); ++i) defaults.push_back(fe.defaults[i]);
    auto bound = bind_typed_call_args(ctx, call.args, call.keywords, span, rest, defaults, cat("函数 ", method),
                                      lowered::CallKind::Function, fn->second);
    if (!bound) return std::nullopt;
    // When the binder returns a plan, the receiver is not simply put in front of its arguments;
    // the whole call is compiled again as a CALL_METHOD.
    if (bound->plan) return dynamic_method_call(ctx, compile_expr(ctx, object), method, call, span);
    auto receiver = compile_expr(ctx, object);
    if (receiver) receiver = box_to_object(ctx, std::move(*receiver));
    if (!receiver) return std::nullopt;
    // Puts the form back in the first position, which the binder never saw; without it every
    // argument would land one parameter too early.
    bound->args.insert(bound->args.begin(), std::move(*receiver));
    LoweredExpr e;
    e.node = std::move(*bound);
    e.span = span;
    e.type = fe.return_type;
    return e;
  }
  // An attribute may hold any callable at run time, so its signature is unknown here and the call
  // stays dynamic. Coming before the built-in names, this lets `self.show = f` take effect.
  const auto& attrs = ctx.form_attribute_names;
  if (std::find(attrs.begin(), attrs.end(), method) != attrs.end())
    return dynamic_method_call(ctx, compile_expr(ctx, object), method, call, span);

  // Only `close(result=...)` gets through. A `**d` argument has no name and is refused too, so the
  // later loop over keywords meets nothing but result.
  for (const ast::AstKeyword& kw : call.keywords)
    if (!(method == "close" && kw.arg && kw.arg->name == "result")) {
      error(ctx, "VP_UNSUPPORTED_005", span, cat(method, "() 不要关键字实参"));
      return std::nullopt;
    }
  // The form's own methods the runtime answers: its source, a document, full screen.
  const bool runtime_method = method == "form_source" || method == "open_document" || method == "toggle_fullscreen";
  const bool known = method == "show" || method == "close" || method == "show_layer" || method == "hide_layer" ||
                     runtime_method;
  if (!known) {
    // The class's own methods join the candidates, so a misspelt script method gets a suggestion
    // as well.
    std::vector<std::string> candidates = class_method_names(ctx, cls);
    for (const char* m : {"close", "show", "hide_layer", "show_layer", "form_source", "open_document",
                          "toggle_fullscreen"})
      candidates.emplace_back(m);
    std::string hint = suggestion_hint(method, candidates);
    if (hint.empty()) hint = cat("能调用：", vesk_pal::join(candidates, "、"));
    error(ctx, "VP_NAME_001", callee_span, cat("窗体 ", form, " 没有方法 ", method), hint);
    return std::nullopt;
  }
  std::vector<LoweredExpr> values;
  bool failed = false;
  auto add = [&](const ast::AstExpr& a) {
    auto v = compile_expr(ctx, a);
    if (v) v = box_to_object(ctx, std::move(*v));
    if (v) values.push_back(std::move(*v));
    else failed = true;
  };
  for (const ast::AstExpr& a : call.args) add(a);
  // The keyword value is counted like a positional one: `close(1, result=2)` makes k equal to 2
  // and fails the count check below.
  for (const ast::AstKeyword& kw : call.keywords)
    if (kw.value) add(*kw.value);
  if (failed) return std::nullopt;
  const size_t k = values.size();
  // The last alternative serves show_layer and hide_layer, the only known names left at that
  // point.
  const char* hint = method == "show" || method == "toggle_fullscreen" ? "不要参数"
                     : method == "close"                              ? "close() 或 close(结果)"
                     : method == "form_source"                        ? "要一个参数：窗体的名字"
                     : method == "open_document"                      ? "要一个参数：文档的路径"
                                                                      : "要一个参数：图层的名字";
  const bool count_ok = method == "show" || method == "toggle_fullscreen" ? k == 0 : method == "close" ? k <= 1 : k == 1;
  if (!count_ok) {
    error(ctx, "VP_TYPE_006", span, cat(form, ".", method, "() 的参数个数不对"), hint);
    return std::nullopt;
  }
  std::vector<LoweredExpr> args;
  if (method == "show_layer" || method == "hide_layer" || runtime_method) {
    // The form's name fills both the form and the member slot, so the call has the same layout as
    // a method call on a control.
    auto names = member_name_args(ctx, form, form, method, span);
    if (!names) return std::nullopt;
    args = std::move(*names);
    // Only toggle_fullscreen arrives with no value, as the other methods on this route have been
    // held to exactly one. The entries `method:` and `method:o` are the ones compile_member_call
    // uses in object mode for zero and one argument.
    if (k == 0)
      return native(intern_native(ctx, "method:", object_param_types(3), StaticType::Object), std::move(args),
                    StaticType::Object, span);
    args.push_back(std::move(values[0]));
    return native(intern_native(ctx, "method:o", object_param_types(4), StaticType::Object), std::move(args),
                  StaticType::Object, span);
  }
  // show and close have natives of their own, which take the form's name without the member and
  // method names.
  auto form_text = object_text(ctx, form, span);
  if (!form_text) return std::nullopt;
  args.push_back(std::move(*form_text));
  if (method == "show")
    return native(intern_native(ctx, "show_form", object_param_types(1), StaticType::None), std::move(args),
                  StaticType::None, span);
  // The native is declared with two parameters, so a bare `close()` passes None explicitly to keep
  // the operand count fixed.
  args.push_back(k ? std::move(values[0]) : make_ext({}, ext(ExtOp::LOAD_NONE), 0, StaticType::Object, span));
  return native(intern_native(ctx, "close_form", object_param_types(2), StaticType::None), std::move(args),
                StaticType::None, span);
}

// Keep in step with the input test in compile_dialog_call: a new input name added only here would
// be compiled as a message dialog.
bool is_dialog_name(std::string_view name) {
  return name == "input_box" || name == "输入框" || name == "message_dialog" || name == "消息对话框";
}

std::optional<LoweredExpr> compile_dialog_call(CompilerContext& ctx, std::string_view name, const ast::expr::Call& call,
                                               SourceSpan span) {
  const bool input = name == "input_box" || name == "输入框";
  // Runs parallel to params, and a slot left empty has no default. An input dialog thus has
  // defaults for neither caption nor prompt, a message dialog none for message.
  std::vector<std::optional<LoweredExpr>> defaults(3);
  std::vector<std::pair<std::string, StaticType>> params;
  if (input) {
    params = {{"caption", StaticType::Object}, {"prompt", StaticType::Object}, {"default", StaticType::Object}};
    defaults[2] = object_text(ctx, "", span);
    if (!defaults[2]) return std::nullopt;
  } else {
    params = {{"message", StaticType::Object}, {"type", StaticType::Object}, {"buttons", StaticType::Object}};
    defaults[1] = object_text(ctx, "information", span);
    auto ok = object_text(ctx, "ok", span);
    if (!defaults[1] || !ok) return std::nullopt;
    std::vector<LoweredExpr> items;
    items.push_back(std::move(*ok));
    // The default for buttons is a one-element tuple holding "ok", not the bare text.
    defaults[2] = make_ext(std::move(items), ext(ExtOp::BUILD_TUPLE), 1, StaticType::Object, span);
  }
  // Interned before binding because the binder stores the index in the call it builds. Both
  // dialogs take three boxed values, so one declaration shape fits either.
  const uint16_t index =
      intern_native(ctx, input ? "dialog_input" : "dialog_message", object_param_types(3), StaticType::Object);
  auto bound = bind_typed_call_args(ctx, call.args, call.keywords, span, params, defaults, cat(name, "()"),
                                    lowered::CallKind::Native, index);
  if (!bound) return std::nullopt;
  LoweredExpr e;
  e.node = std::move(*bound);
  e.type = StaticType::Object;
  e.span = span;
  return e;
}

// Builds a flat list of alternating keys and values, then hands it to the `globals` builtin in one
// or more calls. Failing to load a listed function or control abandons the whole expression.
std::optional<LoweredExpr> compile_globals_call(CompilerContext& ctx, SourceSpan span) {
  std::vector<LoweredExpr> items;
  // Pushes both halves or neither, so the list always has an even length.
  auto add = [&](std::string_view key, std::optional<LoweredExpr> value) {
    auto k = object_text(ctx, key, span);
    if (!k || !value) return false;
    items.push_back(std::move(*k));
    items.push_back(std::move(*value));
    return true;
  };
  if (!add("__name__", object_text(ctx, ctx.module_name, span))) return std::nullopt;
  std::vector<std::pair<std::string, uint16_t>> functions = globals_functions(ctx);
  // Sorting by name makes the emitted order independent of the order in which the functions were
  // gathered.
  std::sort(functions.begin(), functions.end());
  for (const auto& [name, index] : functions)
    if (!add(name, function_value(ctx, index, name, span))) return std::nullopt;
  if (ctx.host) {
    for (const std::string& member : globals_controls(ctx)) {
      // Controls are loaded only inside form scope; elsewhere the loop ends before load_control is
      // reached.
      if (!in_form_scope(ctx)) break;
      if (!add(member, load_control(ctx, member, span))) return std::nullopt;
    }
    const std::string& form = ctx.host->form_name;
    // A script global with the form's name takes precedence, so the form is not added over it. If
    // the form object cannot be loaded the entry is just left out, unlike a control, which fails
    // the call.
    if (!form.empty() && !ctx.global_index.count(form))
      if (auto self = load_form_object(ctx, form, span))
        if (!add(form, std::move(self))) return std::nullopt;
  }
  std::optional<LoweredExpr> result;
  // Emits chunks of at most 64 items, each call after the first receiving the previous result as
  // its first argument. With 150 items the calls get 64, 65 and 23 arguments. The chunk size must
  // stay even, or a key would be parted from its value.
  for (size_t start = 0; start < items.size() || !result; start += 64) {
    auto callee = load_builtin(ctx, "globals", span);
    if (!callee) return std::nullopt;
    std::vector<LoweredExpr> operands;
    operands.push_back(std::move(*callee));
    if (result) operands.push_back(std::move(*result));
    const size_t end = std::min(items.size(), start + 64);
    for (size_t i = start; i < end; ++i) operands.push_back(std::move(items[i]));
    // The callee is an operand but not an argument, hence the minus one.
    const auto count = static_cast<uint32_t>(operands.size() - 1);
    result = make_ext(std::move(operands), ext(ExtOp::CALL_OBJ), count, StaticType::Object, span);
  }
  return result;
}

}  // namespace vorara
