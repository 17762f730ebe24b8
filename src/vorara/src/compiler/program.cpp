// The program pass: module-level rules, code generation of the module body and every function,
// the profile limits, and the image that is written, read back and verified.
#include "vorara/compiler/program.h"

#include <algorithm>

#include "form/form_pass.h"
#include "funcs/funcs.h"
#include "passes.h"
#include "scope/scope.h"
#include "program_pass.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/coerce.h"
#include "vorara/compiler/emit.h"
#include "vorara/compiler/expr.h"
#include "vorara/vbc_dump.h"
#include "vorara/verify.h"

namespace vorara {

using vesk_pal::cat;

// Turns a parsed module into a verified binary image. program_pass registers the functions,
// compiles the module body as function 0 and then the numbered functions, and collects errors in
// ctx.diagnostics up to two gates, so that one run reports many problems. After the first gate the
// tables move from the context into a ProgramRecord, which program_record_to_image converts for
// writing, frame analysis and listings. Function numbers start at 1 for table entry 0, and port
// numbers in code follow the order of ctx.used_ports; both orders must hold through all steps.
uint32_t source_hash(std::string_view source) {
  // 32-bit FNV-1a; an empty source gives this start value unchanged.
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i < source.size(); ++i) {
    // Skips the carriage return of a CRLF pair, so "a\r\nb" and "a\nb" hash alike whatever line
    // ends an editor saves. A lone carriage return still counts.
    if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
    // The cast keeps bytes from 0x80 up, as in UTF-8 text, from being sign-extended where char is
    // signed, which would change the hash between platforms.
    h ^= static_cast<uint8_t>(source[i]);
    h *= 0x01000193u;
  }
  return h;
}

// Copies a finished record into the form that the writer, the verifier and the disassembler take.
// The record is left intact, so program_listing can call this again on a compiled program. Lists
// keep their order, because code refers to their entries by index.
VbcImage program_record_to_image(const ProgramRecord& r) {
  VbcImage im;
  im.capabilities = r.capabilities;
  im.debug_id = r.source_hash;
  for (const PortRecord& p : r.ports) {
    VbcPort port;
    port.id = p.port_id;
    port.kind = p.kind;
    port.mode = p.access;
    port.type = static_cast<ValueType>(p.value_type);
    for (StaticType t : p.payload_types) port.params.push_back(static_cast<ValueType>(t));
    port.signature_hash = p.signature_hash;
    im.ports.push_back(std::move(port));
  }
  for (const GlobalRecord& g : r.globals) im.global_types.push_back(static_cast<ValueType>(g.type));
  for (const FunctionRecord& f : r.functions) {
    VbcFunction fn;
    fn.param_count = f.param_count;
    fn.result = static_cast<ValueType>(f.return_type);
    fn.max_stack = f.highest_depth;
    for (StaticType t : f.slot_types) fn.local_types.push_back(static_cast<ValueType>(t));
    fn.code = f.code;
    im.functions.push_back(std::move(fn));
  }
  // Events link a port index to a function number. The table has no entry for the module body, so
  // entry i is function i + 1: a handler at table entry 0 on the third port gives the pair (2, 1).
  for (size_t i = 0; i < r.function_table.size(); ++i) {
    const FunctionEntry& e = r.function_table[i];
    if (!e.event_port_id) continue;
    for (size_t p = 0; p < r.ports.size(); ++p)
      if (r.ports[p].port_id == *e.event_port_id)
        im.events.push_back({static_cast<uint16_t>(p), static_cast<uint16_t>(i + 1)});
  }
  im.strings = r.strings;
  for (const ConstantEntry& c : r.constants) {
    VbcConstant k;
    // The record numbers its constant kinds one lower than the image does, hence the shift.
    k.kind = static_cast<VbcConstant::Kind>(c.kind + 1);
    k.bytes = c.bytes;
    k.number = c.number;
    im.constants.push_back(std::move(k));
  }
  im.names = r.names;
  for (const NativeImport& n : r.natives) {
    VbcNative native;
    native.name = n.name;
    native.result = static_cast<ValueType>(n.result);
    for (StaticType t : n.params) native.params.push_back(static_cast<ValueType>(t));
    im.natives.push_back(std::move(native));
  }
  for (const PublicPoint& p : r.public_points) {
    PublicSymbol s;
    s.name = p.name;
    s.index = p.index;
    s.is_function = p.is_function;
    s.read_only = p.read_only;
    s.type = static_cast<ValueType>(p.type);
    for (const auto& [name, type] : p.params) s.params.push_back({name, static_cast<ValueType>(type)});
    im.symbols.push_back(std::move(s));
  }
  return im;
}

// Writes a text listing of all functions, module body included. Names come from the debug records
// where present; without them a function gets a name made from its number and a slot shows "?".
std::string program_listing(const CompiledProgram& program) {
  const ProgramRecord& r = program.program;
  const VbcImage im = program_record_to_image(r);
  std::string out;
  for (size_t i = 0; i < im.functions.size(); ++i) {
    const FunctionRecord& f = r.functions[i];
    const std::string name = i < r.debug.size() ? r.debug[i].name : cat("function", i);
    out.append(cat("func ", i, " ", name, " params=", unsigned{f.param_count}, " result=", type_name(f.return_type),
                   " max_stack=", unsigned{f.highest_depth}, "\n"));
    out.append("  locals:");
    for (size_t s = 0; s < f.slot_types.size(); ++s) {
      const std::string slot_name = i < r.debug.size() && s < r.debug[i].slot_names.size() ? r.debug[i].slot_names[s] : "?";
      out.append(cat(" ", s, "=", slot_name, ":", type_name(f.slot_types[s])));
    }
    out.append("\n");
    // The disassembler writes "  PPPP  MNEMONIC"; the listing keeps one space after the offset.
    const std::string text = disassemble_function(im, i);
    for (std::string_view line : vesk_pal::split(text, '\n')) {
      if (line.empty()) continue;
      std::string l(line);
      // The length and both gaps are tested first, so lines of another shape pass through
      // unchanged. Offset 6 is the first of the two spaces after the four-character position.
      if (l.size() > 8 && l.compare(0, 2, "  ") == 0 && l.compare(6, 2, "  ") == 0) l.erase(6, 1);
      out.append(l).append("\n");
    }
  }
  return out;
}

namespace {

const char* port_kind_word(uint8_t kind) { return kind == 3 ? "command" : kind == 2 ? "state" : "event"; }

// The function number already bound to a contract port as its event handler, if any.
std::optional<size_t> event_handler_of(const CompilerContext& ctx, uint16_t port_id) {
  // An empty event_port_id never equals a port id, so plain functions do not match. The result is
  // a function number, one above the table index.
  for (size_t i = 0; i < ctx.function_table.size(); ++i)
    if (ctx.function_table[i].event_port_id == port_id) return i + 1;
  return std::nullopt;
}

// Says whether a literal default may stand for a parameter without object mode. Widening is
// one-way: True fits int and the float types, 1 fits the float types but not bool, and 1.5 fits
// only float and f32.
bool default_fits(StaticType literal, StaticType param) {
  switch (literal) {
    case StaticType::Bool:
      return param == StaticType::Bool || param == StaticType::Int || param == StaticType::I32 ||
             param == StaticType::F32 || param == StaticType::Float;
    case StaticType::Int:
      return param == StaticType::Int || param == StaticType::I32 || param == StaticType::F32 || param == StaticType::Float;
    case StaticType::Float: return param == StaticType::Float || param == StaticType::F32;
    default: return false;
  }
}

// Literal defaults of object mode: a number, True/False, a negated integer or a string.
bool object_literal_default(const ast::AstExpr& e) {
  return literal_constant(e).has_value() || e.as<ast::expr::Str>() != nullptr;
}

bool fixed_width(StaticType t) { return t == StaticType::I32 || t == StaticType::F32; }

// Binds `fe` to the event port at `position`, or reports why it cannot be bound.
void bind_event(CompilerContext& ctx, FunctionEntry& fe, uint16_t position, SourceSpan at) {
  const PortEntry& port = ctx.contract->ports[position];
  // The two tests cover different cases: `fe` is not in the function table yet, so its own field
  // catches a second event on the same function, and the table search catches an earlier handler
  // of this port.
  if (fe.event_port_id || event_handler_of(ctx, port.id)) {
    push_error(ctx, "VP_PORT_006", at, cat("事件 ", port.name, " 已经有处理函数"));
    return;
  }
  fe.event_port_id = port.id;
  // The port is recorded even if no statement reads it, because the image's event list can name
  // only ports that have a record.
  mark_port_used(ctx, position);
}

// Finds the contract entry of a function's event again by port id; null when the function is no
// event handler or there is no contract.
const PortEntry* bound_port(const CompilerContext& ctx, const FunctionEntry& fe) {
  if (!fe.event_port_id || !ctx.contract) return nullptr;
  for (const PortEntry& p : ctx.contract->ports)
    if (p.id == *fe.event_port_id && p.kind == 1) return &p;
  return nullptr;
}

// Builds one FunctionEntry per definition, with its event, parameters, defaults and result type,
// before any body is compiled, so that bodies can call functions defined further down. A skipped
// definition joins neither the table nor `registered`, which keeps registered[i] and
// function_table[i] about the same function. The pointers in `registered` point into `entries`,
// which must outlive them.
void register_functions(CompilerContext& ctx, const std::vector<ModuleFunctionEntry>& entries,
                        std::vector<const ModuleFunctionEntry*>& registered) {
  static constexpr std::pair<const char*, const char*> kNamedEvents[] = {
      {"on_start", "plc.start"},         {"on_scan", "plc.scan"},   {"on_timer", "plc.timer"},
      {"on_fault", "plc.fault"},         {"on_comm_error", "plc.comm_error"},
      {"on_input_change", "plc.input_change"}};
  const bool objects = ctx.object_mode();
  for (const ModuleFunctionEntry& entry : entries) {
    const auto& def = *entry.def->as<ast::stmt::FunctionDef>();
    const SourceSpan name_span = def.name.span;
    if (def.is_async) {
      push_error(ctx, "VP_UNSUPPORTED_001", entry.def->span, "不支持 async 函数");
      continue;
    }
    // The first definition keeps the name. The repeated one is dropped here, so its parameters and
    // body give no further errors.
    if (ctx.function_index.count(entry.name)) {
      push_error(ctx, "VP_NAME_002", name_span, cat("函数 ", entry.name, " 重复定义"));
      continue;
    }
    // Reports but goes on, so the function still gets its number and calls to it do not fail as
    // unknown.
    if (port_name_clash(ctx, entry.name))
      push_error(ctx, "VP_PORT_004", name_span, cat("函数名 ", entry.name, " 与端口名冲突"));

    FunctionEntry fe;
    fe.name = entry.name;
    fe.def_line = source_line_col(ctx.line_starts, ctx.source, entry.def->span.start).line;
    // The dot test picks names qualified by a class; a host-callable function without one is not a
    // form method.
    fe.form_method = entry.host_callable && entry.name.find('.') != std::string::npos;
    fe.member_alias = entry.sender;
    fe.implicit_params = entry.implicit_params;

    // Event binding by name, then the decorators.
    if (!objects && !fe.form_method && def.decorators.empty()) {
      for (const auto& [function_name, event_name] : kNamedEvents) {
        if (entry.name != function_name) continue;
        if (auto position = find_port_index(ctx, event_name); position && ctx.contract->ports[*position].kind == 1)
          bind_event(ctx, fe, *position, name_span);
      }
    }
    bool other_decorator = false;
    // An @event decorator binds or reports and is then done with; only the others reach the checks
    // below it.
    for (const ast::AstDecorator& d : def.decorators) {
      if (auto port_name = event_decorator_port(d)) {
        auto position = find_port_index(ctx, *port_name);
        if (!position) {
          push_error(ctx, "VP_PORT_001", d.span, cat("契约中没有端口 ", *port_name));
        } else if (const PortEntry& port = ctx.contract->ports[*position]; port.kind != 1) {
          push_error(ctx, "VP_PORT_002", d.span, cat(port.name, " 是 ", port_kind_word(port.kind), "，不是 event"));
        } else {
          bind_event(ctx, fe, *position, d.span);
        }
        continue;
      }
      if (!objects) {
        push_error(ctx, "VP_UNSUPPORTED_004", d.span, "v0 只支持 @event(\"端口名\") 装饰器");
      } else if (!is_ai_tool_decorator(d)) {
        other_decorator = true;
      }
    }
    if (objects && fe.event_port_id && other_decorator)
      push_error(ctx, "VP_UNSUPPORTED_004", name_span, "@event 的处理函数不能再有别的装饰器");

    // Parameter kinds.
    static const ast::AstArguments kNoArguments;
    const ast::AstArguments& args = def.args ? *def.args : kNoArguments;
    // The parser can also mark positional-only parameters by a count while leaving them in
    // args.args, so both forms are tested.
    const bool posonly = !args.posonlyargs.empty() || args.merged_posonly > 0;
    fe.variadic = args.vararg || args.kwarg || !args.kwonlyargs.empty();
    if (!objects && !fe.form_method && (posonly || fe.variadic)) {
      push_error(ctx, "VP_UNSUPPORTED_005", entry.def->span,
                 "v0 只支持普通的位置参数（没有 /、*args、仅关键字参数、**kwargs）");
    } else if (objects && fe.form_method && (posonly || fe.variadic)) {
      push_error(ctx, "VP_UNSUPPORTED_005", entry.def->span,
                 "窗体类里的函数只能有普通的位置参数（没有 /、*args、仅关键字参数、**kwargs）");
    }

    // Event payload: one plain parameter per value.
    const PortEntry* event = bound_port(ctx, fe);
    const std::vector<StaticType> payload_types = event ? param_type_codes(event->params) : std::vector<StaticType>{};
    // The count is compared against args.args alone. A mismatch does not stop the loop below,
    // which still gives a payload type to the parameters that have one.
    if (event && args.args.size() != payload_types.size())
      push_error(ctx, "VP_PORT_005", name_span,
                 cat("事件 ", event->name, " 带 ", payload_types.size(), " 个值，处理函数有 ", args.args.size(),
                     " 个参数"));

    // The value a call binds for a left-out argument: a literal converted to the parameter's
    // type, or (object mode) the hidden global that the def statement fills with the
    // evaluated default.
    auto default_for = [&](const ast::AstArg& a, StaticType type) -> std::optional<LoweredExpr> {
      const std::string& pname = a.name.name;
      const ast::AstExpr& value = *a.default_value;
      if (!objects) {
        auto literal = literal_constant(value);
        if (!literal) {
          push_error(ctx, "VP_UNSUPPORTED_005", value.span, "参数默认值只能是数字或 True/False 字面量");
          return std::nullopt;
        }
        if (!default_fits(literal->type, type)) {
          CompileDiagnostic& d = push_error(ctx, "VP_TYPE_002", value.span, cat("参数 ", pname, " 的默认值类型不符"));
          set_expected_actual(d, type_name(type), type_name(literal->type));
          return std::nullopt;
        }
        // The literal takes the parameter's type at compile time, so an int literal 1 for an f32
        // parameter is bound as an f32.
        return convert_expr(ctx, make_const(literal->word, literal->type, value.span, true), type);
      }
      if (object_literal_default(value)) {
        auto v = compile_expr(ctx, value);
        if (v) v = coerce_expr(ctx, std::move(*v), type, true, cat("参数 ", pname, " 的默认值"));
        return v;
      }
      // An evaluated default travels through a global of type object, so a parameter of fixed
      // width cannot take one.
      if (type != StaticType::Object) {
        push_error(ctx, "VP_UNSUPPORTED_005", value.span, "定型参数（i32/f32）的默认值只能是字面量");
        return std::nullopt;
      }
      // The name carries function and parameter, for example "<default f.x>"; the angle brackets
      // keep it apart from names a script can write.
      const uint16_t global =
          declare_late_global(ctx, cat("<default ", entry.name, ".", pname, ">"), StaticType::Object, true);
      // Keeps a pointer into the syntax tree for the def statement to evaluate later, so the tree
      // must stay in place until the bodies are compiled.
      ctx.module_defs.default_globals[entry.name].emplace_back(global, &value);
      LoweredExpr load;
      load.node = lowered::LoadGlobal{global};
      load.type = StaticType::Object;
      load.span = value.span;
      return load;
    };

    // Positional-only parameters come first, as in the source, so that k is the position at which
    // a call binds its argument.
    std::vector<const ast::AstArg*> params;
    for (const ast::AstArg& a : args.posonlyargs) params.push_back(&a);
    for (const ast::AstArg& a : args.args) params.push_back(&a);
    for (size_t k = 0; k < params.size(); ++k) {
      const ast::AstArg& a = *params[k];
      const std::string& pname = a.name.name;
      // Payload values start after the positional-only parameters: with one of those, k = 1 takes
      // payload value 0. For a smaller k the unsigned difference wraps, and the test of k below
      // keeps it from being used.
      const size_t payload_at = k - args.posonlyargs.size();
      std::optional<StaticType> payload;
      if (event && k >= args.posonlyargs.size() && payload_at < payload_types.size())
        payload = payload_types[payload_at];
      StaticType type = StaticType::Object;
      // Without objects a parameter whose type could not be settled (reported) gets no default
      // check: "object" would name a type the typed profiles do not have.
      bool settled = true;
      if (a.annotation) {
        auto annotated = annotation_type(ctx, *a.annotation, false);
        settled = annotated.has_value();
        type = annotated.value_or(StaticType::Object);
        if (payload && annotated) {
          // An annotation that only says object gives way to the payload's type under object mode;
          // any other difference from the payload is an error.
          if (objects && type == StaticType::Object) {
            type = *payload;
          } else if (type != *payload) {
            CompileDiagnostic& d =
                push_error(ctx, "VP_PORT_005", a.span, cat("参数 ", pname, " 的类型与事件载荷不符"));
            set_expected_actual(d, type_name(*payload), type_name(type));
          }
        }
      } else if (payload) {
        // A handler's parameter may leave out its annotation, since the contract already fixes the
        // type.
        type = *payload;
      } else if (!objects) {
        CompileDiagnostic& d = push_error(ctx, "VP_TYPE_008", a.span, cat("参数 ", pname, " 需要类型标注"));
        set_hint(d, cat("例如 `", pname, ": int`"));
        settled = false;
      }
      if (port_name_clash(ctx, pname))
        push_error(ctx, "VP_PORT_004", a.span, cat("参数名 ", pname, " 与端口名冲突"));
      // One entry is pushed for each parameter, empty or not, because fe.defaults and fe.params
      // are read side by side by index.
      fe.defaults.push_back(a.default_value && (objects || settled) ? default_for(a, type) : std::nullopt);
      note_type_feature(ctx, type, a.span);
      fe.params.emplace_back(pname, type);
    }
    // *args, the keyword-only parameters, **kwargs; the stars are objects (a tuple, a dict).
    if (args.vararg) declare_star_param(ctx, *args.vararg, fe.params, fe.defaults);
    for (const ast::AstArg& a : args.kwonlyargs) {
      StaticType type = StaticType::Object;
      if (a.annotation) type = annotation_type(ctx, *a.annotation, false).value_or(StaticType::Object);
      fe.defaults.push_back(a.default_value ? default_for(a, type) : std::nullopt);
      fe.params.emplace_back(a.name.name, type);
    }
    if (args.kwarg) declare_star_param(ctx, *args.kwarg, fe.params, fe.defaults);
    // Clamped before the cast, so a count of 256 becomes 255 and does not wrap to 0.
    fe.kwonly_count = static_cast<uint8_t>(std::min<size_t>(args.kwonlyargs.size(), 255));
    fe.has_varargs = static_cast<bool>(args.vararg);
    fe.has_kwargs = static_cast<bool>(args.kwarg);
    fe.posonly_count = args.merged_posonly;

    // Return type.
    if (def.returns) {
      fe.return_type = annotation_type(ctx, *def.returns, true).value_or(StaticType::Object);
      // In object mode `-> None` states what a function without a value returns anyway, the
      // None object: the function stays an object function, a value like any other (methods,
      // coroutines, functions passed on), not one that returns nothing. Event handlers keep
      // their no-result form.
      if (objects && !fe.event_port_id && fe.return_type == StaticType::None) fe.return_type = StaticType::Object;
    } else {
      // Without an annotation a function gives an object under object mode and nothing otherwise;
      // an event handler gives nothing in both.
      fe.return_type = objects && !fe.event_port_id ? StaticType::Object : StaticType::None;
    }
    if (fe.event_port_id && fe.return_type != StaticType::None)
      push_error(ctx, "VP_PORT_005", name_span, "事件处理函数不能有返回值");

    if (objects && fe.variadic) {
      // Looks at the result and at each parameter, the star parameters included, since a single
      // i32 or f32 is enough for the error.
      bool typed = fixed_width(fe.return_type);
      for (const auto& p : fe.params) typed = typed || fixed_width(p.second);
      if (typed)
        push_error(ctx, "VP_TYPE_004", name_span,
                   cat("函数 ", entry.name, " 有 *args、仅关键字参数或 **kwargs，参数和返回值不能标注 i32/f32"));
    }

    ctx.function_table.push_back(std::move(fe));
    // Taken after the push, so the first function gets number 1 and 0 stays with the module body.
    ctx.function_index.emplace(entry.name, static_cast<uint16_t>(ctx.function_table.size()));
    registered.push_back(&entry);
  }
  // Form methods are also found by their short name (the first one wins).
  for (const auto& [short_name, number] : host_callable_short_names(entries, ctx.function_index))
    ctx.function_index.emplace(short_name, number);
}

// Builds the statement that creates the form object and stores it in the global "<form>". Gives
// nothing when a name or constant could not be added to its table.
std::optional<LoweredStmt> form_prologue(CompilerContext& ctx) {
  const uint16_t global = declare_late_global(ctx, "<form>", StaticType::Object, true);
  const auto builtin = intern_name(ctx, "__form__");
  const auto class_name = add_constant(ctx, {ConstantEntry::Text, ctx.host->form_class_name, 0.0}, {});
  const auto form_name = add_constant(ctx, {ConstantEntry::Text, ctx.host->form_name, 0.0}, {});
  if (!builtin || !class_name || !form_name) return std::nullopt;
  // The callee comes first, then its arguments in call order; the 2 given to CALL_OBJ is the
  // number of arguments, without the callee.
  std::vector<LoweredExpr> operands;
  operands.push_back(make_ext({}, static_cast<uint16_t>(ExtOp::LOAD_BUILTIN), *builtin, StaticType::Object, {}));
  operands.push_back(make_ext({}, static_cast<uint16_t>(ExtOp::LOAD_CONST_OBJ), *class_name, StaticType::Object, {}));
  operands.push_back(make_ext({}, static_cast<uint16_t>(ExtOp::LOAD_CONST_OBJ), *form_name, StaticType::Object, {}));
  LoweredStmt s;
  s.node = lowered::Assign{make_ext(std::move(operands), static_cast<uint16_t>(ExtOp::CALL_OBJ), 2, StaticType::Object, {}),
                           StoreTarget::global(global)};
  return s;
}

// Writes a record for each used port in used_ports order, which is the numbering that the compiled
// port instructions already carry. Must run after all code is compiled, when no more ports can
// join, and before the capabilities are taken from the context.
void build_port_records(CompilerContext& ctx, ProgramRecord& record, std::vector<UsedPort>& used) {
  if (!ctx.contract) return;
  for (uint16_t position : ctx.used_ports) {
    if (position >= ctx.contract->ports.size()) continue;
    const PortEntry& p = ctx.contract->ports[position];
    PortRecord r;
    r.payload_types = param_type_codes(p.params);
    r.signature_hash = port_signature_hash(p);
    r.port_id = p.id;
    r.kind = p.kind;
    r.value_type = p.value_type;
    r.access = p.access;
    // The size before the push is the index that the record is about to get.
    used.push_back({static_cast<uint16_t>(record.ports.size()), p.id, p.name});
    record.ports.push_back(std::move(r));
    // Reads the payload types from the stored record, because `r` has just been moved from.
    for (StaticType t : record.ports.back().payload_types) ctx.capabilities |= type_feature_bit(t);
    ctx.capabilities |= type_feature_bit(p.value_type);
  }
}

// Moves the finished tables out of the context, which cannot compile further code afterwards.
// Ports and source hash are left for the caller to fill; capabilities are copied as they stand, so
// all bits must be set before this call.
ProgramRecord take_record(CompilerContext& ctx) {
  ProgramRecord r;
  r.functions = std::move(ctx.functions);
  r.debug = std::move(ctx.debug);
  r.function_table = std::move(ctx.function_table);
  r.constants = ctx.constants.take();
  r.strings = ctx.const_strings.take();
  r.names = ctx.names.take();
  r.globals = std::move(ctx.globals);
  r.public_points = std::move(ctx.public_points);
  r.natives = std::move(ctx.natives);
  r.capabilities = ctx.capabilities;
  return r;
}

}  // namespace

// Gives the capability bit that a value type needs, or 0 for a type that needs none. The bits
// share their layout with CompileProfile::capabilities, which check_profile_features tests them
// against.
uint32_t type_feature_bit(StaticType t) {
  switch (t) {
    case StaticType::F32: return 0x01;
    case StaticType::Float: return 0x02;
    case StaticType::Str: return 0x10;
    case StaticType::Object: return 0x100;
    default: return 0;
  }
}

// Reports each float type that the program uses and the profile lacks. A float in tiny is refused
// because 0x81 & 0x02 is 0, while f32 passes because 0x81 & 0x01 is 1; mini with 0x83 has both
// bits.
void check_profile_features(CompilerContext& ctx) {
  const CompileProfile& profile = *ctx.profile;
  struct Feature { uint32_t bit; const char* word; const char* hint; };
  static constexpr Feature kFeatures[] = {
      {0x01, "f32", "换用支持 f32 的档位"},
      {0x02, "float（binary64）", "改用 f32，或换用 mini/max 档"},
  };
  for (const Feature& f : kFeatures) {
    if (!(ctx.capabilities & f.bit) || (profile.capabilities & f.bit)) continue;
    // Without a recorded first use the error points at offset 0. A span's offsets are signed, so
    // negative ones are raised to 0 before the cast, which would make them huge.
    uint32_t start = 0, end = 0;
    if (auto it = ctx.feature_first_use.find(f.bit); it != ctx.feature_first_use.end()) {
      start = static_cast<uint32_t>(std::max(it->second.start, 0));
      end = static_cast<uint32_t>(std::max(it->second.end, 0));
    }
    CompileDiagnostic& d = push_diagnostic(ctx, "VP_PROFILE_001", kSeverityError, start, end,
                                           cat(profile.name, " 档不支持 ", f.word));
    set_hint(d, f.hint);
  }
}

// Compares the worst call depth and slot use with the profile's limits. Reaching a limit exactly
// is accepted; one above it in either figure gives a single error that names both.
void check_profile_frames(CompilerContext& ctx, const FrameFigures& figures) {
  const CompileProfile& profile = *ctx.profile;
  // Recursion has no fixed depth, so there are no figures to compare. A profile that allows it
  // accepts the program without a limit check here.
  if (figures.frames == kUnboundedFrames) {
    if (!profile.recursion_allowed) {
      CompileDiagnostic& d = push_diagnostic(ctx, "VP_PROFILE_003", kSeverityError, 0, 0,
                                             cat(profile.name, " 档不允许递归调用"));
      set_hint(d, "把递归改写成循环，栈用量才能在编译期确定");
    }
    return;
  }
  if (figures.frames > profile.max_call_depth || figures.slots > profile.max_value_slots) {
    CompileDiagnostic& d = push_diagnostic(ctx, "VP_PROFILE_002", kSeverityError, 0, 0,
                                           cat("超出 ", profile.name, " 档的资源上限"));
    set_expected_actual(d, cat("调用深度 ≤ ", profile.max_call_depth, "，值槽 ≤ ", profile.max_value_slots),
                        cat("调用深度 ", figures.frames, "，值槽 ", figures.slots));
  }
}

// Runs the passes in an order that later steps depend on and sets `result` on every way out.
// Errors do not stop it at once: the gates after code generation and after the limit checks turn
// them into a failure, and warnings survive into a successful result.
void program_pass(CompilerContext& ctx, std::vector<ast::AstStmt>& stmts, CompileResult& result) {
  // Moves the diagnostics away, so the pass has to return right after calling it.
  auto fail_now = [&] { result = vesk_pal::fail(std::move(ctx.diagnostics)); };

  // 1–2. Public points and module-level imports.
  if (!ctx.object_mode()) collect_public_points(ctx, stmts);
  for (const ast::AstStmt& s : stmts) {
    if (!ctx.object_mode() && s.as<ast::stmt::Import>()) {
      push_error(ctx, "VP_UNSUPPORTED_003", s.span, "v0 只能 `from vorara import ...`，不支持导入其他模块");
    } else if (const auto* from = s.as<ast::stmt::ImportFrom>()) {
      // Under object mode only an absolute import from vorara is checked here; a relative one has
      // a level above 0 and is passed over, as are other modules.
      const bool vorara_module = from->module && from->module->name == "vorara" && from->level == 0;
      if (!ctx.object_mode() || vorara_module) check_from_import(ctx, s);
    }
  }

  // 3–4. Form classes; the host's own members are not form fields.
  std::vector<ModuleFunctionEntry> entries = form_pass(ctx, stmts);
  if (ctx.host) {
    const HostInfo& host = *ctx.host;
    const HostMember* form_member = nullptr;
    if (auto it = host.members.find(host.form_name); it != host.members.end()) form_member = &it->second;
    // Drops a recorded form attribute when it is a control of the host or a property or method of
    // the form itself, so that such names keep their host meaning.
    std::erase_if(ctx.form_attribute_names, [&](const std::string& name) {
      return host.members.count(name) ||
             (form_member && (form_member->properties.count(name) || form_member->methods.count(name)));
    });
  }

  // 5. Module functions.
  std::vector<const ModuleFunctionEntry*> registered;
  register_functions(ctx, entries, registered);

  // 6. A form script first creates its form object: <form> = __form__("Class", "form").
  std::optional<LoweredStmt> prologue;
  if (ctx.object_mode() && ctx.host && !ctx.host->form_class_name.empty()) prologue = form_prologue(ctx);

  // 7–8. Closure scopes, then the module body as function 0; decorated and repeated defs are
  // bound to globals of their name first.
  collect_function_scopes(ctx, stmts);
  declare_def_globals(ctx, stmts);
  // Starts the module body with a fresh builder, since compiling default values during
  // registration may have worked on the earlier one.
  ctx.builder = FunctionBuilder::named("<module>");
  std::vector<LoweredStmt> body = compile_module_body(ctx, stmts);
  // If no call was noted in the module body, all names it assigns count as set during
  // initialisation. They are read here because the builder is replaced for the next function.
  if (!ctx.module_defs.first_module_call) ctx.module_defs.init_assigned_globals = ctx.builder.assigned_names;
  // Goes in front of all other statements, so that the first line of the script can already use
  // the form object.
  if (prologue) body.insert(body.begin(), std::move(*prologue));
  emit_stmts(ctx, body);
  finish_function(ctx, 0, 1);

  // 9. Functions in registration order.
  for (size_t i = 0; i < registered.size(); ++i) {
    const auto number = static_cast<uint16_t>(i + 1);
    std::vector<LoweredStmt> lowered = compile_function_body(ctx, *registered[i], number);
    emit_stmts(ctx, lowered);
    // Fetched only after the body is compiled: nested functions found there join function_table,
    // and its growth would leave an earlier reference dangling.
    const FunctionEntry& fe = ctx.function_table[i];
    finish_function(ctx, static_cast<uint8_t>(fe.params.size()), static_cast<int32_t>(fe.def_line));
  }
  // Nested defs and lambdas, in the order their sites registered them (more join while they compile).
  for (size_t i = 0; i < ctx.pending_functions.size(); ++i) {
    // A copy, not a reference, since the list may move in memory during the compile call.
    const PendingFunction pending = ctx.pending_functions[i];
    std::vector<LoweredStmt> lowered = compile_pending_function(ctx, pending);
    emit_stmts(ctx, lowered);
    const FunctionEntry& fe = ctx.function_table[pending.number - 1];
    finish_function(ctx, static_cast<uint8_t>(fe.params.size()), static_cast<int32_t>(fe.def_line));
  }

  // Value types of slots, results and globals need their capability bits in the header too,
  // also where no instruction of that type was emitted (an unused f32 parameter).
  for (const FunctionRecord& f : ctx.functions) {
    ctx.capabilities |= capability_of(static_cast<ValueType>(f.return_type));
    for (StaticType t : f.slot_types) ctx.capabilities |= capability_of(static_cast<ValueType>(t));
  }
  for (const GlobalRecord& g : ctx.globals) ctx.capabilities |= capability_of(static_cast<ValueType>(g.type));
  for (const NativeImport& n : ctx.natives) {
    ctx.capabilities |= capability_of(static_cast<ValueType>(n.result));
    for (StaticType t : n.params) ctx.capabilities |= capability_of(static_cast<ValueType>(t));
  }

  // 10–11. Public points, then the first gate.
  resolve_public_points(ctx, stmts);
  // Past this point the context's tables are moved away and the image is built, which makes sense
  // only for a program without errors.
  if (ctx.has_errors()) return fail_now();

  // 12–14. Ports, source hash, profile limits.
  CompiledProgram program;
  // Ports are collected apart because take_record returns a whole new record that replaces
  // program.program. They cannot wait until after it, as building them still adds capability bits
  // to the context.
  ProgramRecord scratch;
  build_port_records(ctx, scratch, program.ports);
  check_profile_features(ctx);
  program.program = take_record(ctx);
  program.program.ports = std::move(scratch.ports);
  program.program.source_hash = source_hash(ctx.source);
  VbcImage image = program_record_to_image(program.program);
  // Needs the image, so the limits are checked only now; the diagnostics are still in the context
  // and the gate below sees what this adds.
  check_profile_frames(ctx, frame_analysis(image));

  // 15. Second gate.
  if (ctx.has_errors()) return fail_now();

  // 16. The image, read back and verified.
  program.image = write_vbc(image);
  // Reads the written bytes back instead of checking `image` itself, so a mistake in the writer is
  // caught as well as one in the generated code.
  auto back = read_vbc(program.image);
  std::optional<std::string> problem;
  if (!back) {
    problem = back.error().display();
  } else if (auto verified = verify_vbc(*back); !verified) {
    problem = verified.error().display();
  }
  // A failure here rejects the program with an internal error and no source position, so an image
  // that the verifier refuses is not handed out.
  if (problem) {
    push_diagnostic(ctx, "VP_INTERNAL_001", kSeverityError, 0, 0,
                    cat("编译器生成了验证不通过的 VBC（这是编译器的错误）：", *problem));
    return fail_now();
  }

  // 17. Success.
  program.file = ctx.file;
  for (const GlobalRecord& g : program.program.globals) program.global_names.push_back(g.name);
  program.source_hash = program.program.source_hash;
  program.signatures = std::move(ctx.module_defs.call_signatures);
  program.ai_tools = std::move(ctx.module_defs.ai_tools);
  // No errors can be left after the second gate, so what remains in the list is handed over as
  // warnings.
  program.warnings = std::move(ctx.diagnostics);
  result = std::move(program);
}

}  // namespace vorara
