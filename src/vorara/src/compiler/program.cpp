// The program pass: module-level rules, code generation of the module body and every function,
// the profile limits, and the image that is written, read back and verified.
#include "vorara/compiler/program.h"

#include <algorithm>

#include "passes.h"
#include "program_pass.h"
#include "vesk-pal/text.h"
#include "vorara/compiler/emit.h"
#include "vorara/vbc_dump.h"
#include "vorara/verify.h"

namespace vorara {

using vesk_pal::cat;

uint32_t source_hash(std::string_view source) {
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
    h ^= static_cast<uint8_t>(source[i]);
    h *= 0x01000193u;
  }
  return h;
}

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
    k.kind = static_cast<VbcConstant::Kind>(c.kind + 1);
    k.bytes = c.bytes;
    k.number = c.number;
    im.constants.push_back(std::move(k));
  }
  im.names = r.names;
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
      if (l.size() > 8 && l.compare(0, 2, "  ") == 0 && l.compare(6, 2, "  ") == 0) l.erase(6, 1);
      out.append(l).append("\n");
    }
  }
  return out;
}

namespace {

bool contract_has_port_named(const CompilerContext& ctx, std::string_view name) {
  if (!ctx.contract) return false;
  for (const PortEntry& p : ctx.contract->ports)
    if (p.name == name) return true;
  return false;
}

void register_functions(CompilerContext& ctx, const std::vector<ModuleFunctionEntry>& entries,
                        std::vector<const ModuleFunctionEntry*>& registered) {
  for (const ModuleFunctionEntry& entry : entries) {
    const auto& def = *entry.def->as<ast::stmt::FunctionDef>();
    if (def.is_async) {
      push_error(ctx, "VP_UNSUPPORTED_001", entry.def->span, "不支持 async 函数");
      continue;
    }
    if (ctx.function_index.count(entry.name)) {
      push_error(ctx, "VP_NAME_002", def.name.span, cat("函数 ", entry.name, " 重复定义"));
      continue;
    }
    if (contract_has_port_named(ctx, entry.name))
      push_error(ctx, "VP_PORT_004", def.name.span, cat("函数名 ", entry.name, " 与端口名冲突"));
    FunctionEntry fe;
    fe.name = entry.name;
    fe.def_line = source_line_col(ctx.line_starts, ctx.source, entry.def->span.start).line;
    fe.form_method = entry.host_callable && entry.name.find('.') != std::string::npos;
    fe.member_alias = entry.sender;
    const ast::AstArguments* args = def.args.get();
    if (args) {
      fe.variadic = args->vararg || args->kwarg || !args->kwonlyargs.empty();
      for (const ast::AstArg& a : args->args) {
        auto type = annotation_type(ctx, a.annotation.get());
        fe.params.emplace_back(a.name.name, type.value_or(StaticType::Object));
      }
    }
    auto ret = annotation_type(ctx, def.returns.get());
    fe.return_type = ret ? *ret : (ctx.object_mode() ? StaticType::Object : StaticType::None);
    ctx.function_table.push_back(std::move(fe));
    ctx.function_index.emplace(entry.name, static_cast<uint16_t>(ctx.function_table.size()));
    registered.push_back(&entry);
  }
}

void build_port_records(CompilerContext& ctx, ProgramRecord& record, std::vector<UsedPort>& used) {
  if (!ctx.contract) return;
  for (uint16_t position : ctx.used_ports) {
    if (position >= ctx.contract->ports.size()) continue;
    const PortEntry& p = ctx.contract->ports[position];
    PortRecord r;
    r.payload_types = p.payload_types;
    r.signature_hash = p.signature_hash;
    r.port_id = p.id;
    r.kind = p.kind;
    r.value_type = p.value_type;
    r.access = p.access;
    used.push_back({static_cast<uint16_t>(record.ports.size()), p.id, p.name});
    record.ports.push_back(std::move(r));
    for (StaticType t : p.payload_types) ctx.capabilities |= type_feature_bit(t);
    ctx.capabilities |= type_feature_bit(p.value_type);
  }
}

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
  r.capabilities = ctx.capabilities;
  return r;
}

}  // namespace

uint32_t type_feature_bit(StaticType t) {
  switch (t) {
    case StaticType::F32: return 0x01;
    case StaticType::Float: return 0x02;
    case StaticType::Str: return 0x10;
    case StaticType::Object: return 0x100;
    default: return 0;
  }
}

void check_profile_features(CompilerContext& ctx) {
  const CompileProfile& profile = *ctx.profile;
  struct Feature { uint32_t bit; const char* word; const char* hint; };
  static constexpr Feature kFeatures[] = {
      {0x01, "f32", "换用支持 f32 的档位"},
      {0x02, "float（binary64）", "改用 f32，或换用 mini/max 档"},
  };
  for (const Feature& f : kFeatures) {
    if (!(ctx.capabilities & f.bit) || (profile.capabilities & f.bit)) continue;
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

void check_profile_frames(CompilerContext& ctx, const FrameFigures& figures) {
  const CompileProfile& profile = *ctx.profile;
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

void program_pass(CompilerContext& ctx, std::vector<ast::AstStmt>& stmts, CompileResult& result) {
  auto fail_now = [&] { result = vesk_pal::fail(std::move(ctx.diagnostics)); };

  // 1–2. Public points and module-level imports.
  if (!ctx.object_mode()) collect_public_points(ctx, stmts);
  for (const ast::AstStmt& s : stmts) {
    if (!ctx.object_mode() && s.as<ast::stmt::Import>()) {
      push_error(ctx, "VP_UNSUPPORTED_003", s.span, "v0 只能 `from vorara import ...`，不支持导入其他模块");
    } else if (const auto* from = s.as<ast::stmt::ImportFrom>()) {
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
    std::erase_if(ctx.form_attribute_names, [&](const std::string& name) {
      return host.members.count(name) ||
             (form_member && (form_member->properties.count(name) || form_member->methods.count(name)));
    });
  }

  // 5. Module functions.
  std::vector<const ModuleFunctionEntry*> registered;
  register_functions(ctx, entries, registered);

  // 7–8. Closure scopes, then the module body as function 0.
  collect_function_scopes(ctx, stmts);
  ctx.builder = FunctionBuilder::named("<module>");
  std::vector<LoweredStmt> body = compile_module_body(ctx, stmts);
  emit_stmts(ctx, body);
  finish_function(ctx, 0, 1);

  // 9. Functions in registration order.
  for (size_t i = 0; i < registered.size(); ++i) {
    const auto number = static_cast<uint16_t>(i + 1);
    std::vector<LoweredStmt> lowered = compile_function_body(ctx, *registered[i], number);
    emit_stmts(ctx, lowered);
    const FunctionEntry& fe = ctx.function_table[i];
    finish_function(ctx, static_cast<uint8_t>(fe.params.size()), static_cast<int32_t>(fe.def_line));
  }

  // Value types of slots, results and globals need their capability bits in the header too,
  // also where no instruction of that type was emitted (an unused f32 parameter).
  for (const FunctionRecord& f : ctx.functions) {
    ctx.capabilities |= capability_of(static_cast<ValueType>(f.return_type));
    for (StaticType t : f.slot_types) ctx.capabilities |= capability_of(static_cast<ValueType>(t));
  }
  for (const GlobalRecord& g : ctx.globals) ctx.capabilities |= capability_of(static_cast<ValueType>(g.type));

  // 10–11. Public points, then the first gate.
  resolve_public_points(ctx);
  if (ctx.has_errors()) return fail_now();

  // 12–14. Ports, source hash, profile limits.
  CompiledProgram program;
  ProgramRecord scratch;
  build_port_records(ctx, scratch, program.ports);
  check_profile_features(ctx);
  program.program = take_record(ctx);
  program.program.ports = std::move(scratch.ports);
  program.program.source_hash = source_hash(ctx.source);
  VbcImage image = program_record_to_image(program.program);
  check_profile_frames(ctx, frame_analysis(image));

  // 15. Second gate.
  if (ctx.has_errors()) return fail_now();

  // 16. The image, read back and verified.
  program.image = write_vbc(image);
  auto back = read_vbc(program.image);
  std::optional<std::string> problem;
  if (!back) {
    problem = back.error().display();
  } else if (auto verified = verify_vbc(*back); !verified) {
    problem = verified.error().display();
  }
  if (problem) {
    push_diagnostic(ctx, "VP_INTERNAL_001", kSeverityError, 0, 0,
                    cat("编译器生成了验证不通过的 VBC（这是编译器的错误）：", *problem));
    return fail_now();
  }

  // 17. Success.
  program.file = ctx.file;
  for (const GlobalRecord& g : program.program.globals) program.global_names.push_back(g.name);
  program.source_hash = program.program.source_hash;
  program.warnings = std::move(ctx.diagnostics);
  result = std::move(program);
}

}  // namespace vorara
