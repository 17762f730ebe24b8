// Import: system and native modules by name, library modules compiled from their embedded
// sources on first import, project modules through the host's hook; the companion modules of
// builtin modules; the environment snapshot behind os.environ.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "machine/internal.h"
#include "machine/neighbours.h"
#include "vesk-pal/secrets.h"
#include "vesk-pal/text.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/type_name.h"
#include "vorara-parser/lexer.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/diag.h"
#include "vorara/isa.h"

extern char** environ;

namespace vorara_max {

namespace {

PyErr no_module(std::string_view name) {
  return pyerr_new("ModuleNotFoundError", "No module named '" + std::string(name) + "'");
}

const EmbeddedSource* find_source(const Machine& m, std::string_view name) {
  for (const EmbeddedSource& s : m.imports.library)
    if (s.name == name) return &s;
  return nullptr;
}

// Library modules are compiled once per process: a module's program follows from its name and
// source alone, and every machine (each host session, each script run) that imports it would
// otherwise compile the same text again. Kept under the source text itself, so a table that
// names the same module with another source compiles that one.
class CompiledLibrary {
 public:
  using Program = std::shared_ptr<const vorara::CompiledProgram>;

  Program find(std::string_view name, std::string_view source) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = programs_.find(std::string(name));
    if (it == programs_.end() || it->second.source != source) return nullptr;
    return it->second.program;
  }

  void keep(std::string_view name, std::string_view source, Program program) {
    std::lock_guard<std::mutex> lock(mutex_);
    programs_.insert_or_assign(std::string(name), Entry{std::string(source), std::move(program)});
  }

 private:
  struct Entry {
    std::string source;
    Program program;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> programs_;
};

CompiledLibrary& compiled_library() {
  // Never destroyed: a machine may still import while the process exits.
  static CompiledLibrary& library = *new CompiledLibrary;
  return library;
}

std::string library_error(std::string_view name, std::string_view what, std::string_view detail) {
  return vesk_pal::cat("内建模块 ", name, " ", what, detail);
}

// A str or float literal default, held in the program's constant table.
std::optional<HostValue> constant_default(const vorara::CompiledProgram& program, uint32_t index) {
  const auto& constants = program.program.constants;
  if (index >= constants.size()) return std::nullopt;
  const vorara::ConstantEntry& c = constants[index];
  switch (c.kind) {
    case vorara::ConstantEntry::Text: return HostValue{c.bytes};
    case vorara::ConstantEntry::Float: return HostValue{c.number};
    default: return std::nullopt;
  }
}

// A parameter default as the loader takes it: a literal as its value, a default the module
// body computes as {"$late": its hidden global}. Other forms are left out.
std::optional<HostValue> default_value(const vorara::CompiledProgram& program,
                                       const vorara::LoweredExpr& e) {
  using vorara::StaticType;
  if (const auto* g = e.as<vorara::lowered::LoadGlobal>()) {
    if (g->index >= program.global_names.size()) return std::nullopt;
    HostValue late;
    late.v = HostDict{HostDictEntry{HostValue{std::string("$late")},
                                    HostValue{program.global_names[g->index]}}};
    return late;
  }
  // A literal of an object parameter comes boxed, or as LOAD_NONE / LOAD_TRUE / LOAD_FALSE.
  const vorara::LoweredExpr* literal = &e;
  if (const auto* ext = e.as<vorara::lowered::Ext>()) {
    if (ext->operands.empty()) {
      switch (static_cast<vorara::ExtOp>(ext->opcode)) {
        case vorara::ExtOp::LOAD_NONE: return HostValue{HostValue::None{}};
        case vorara::ExtOp::LOAD_TRUE: return HostValue{true};
        case vorara::ExtOp::LOAD_FALSE: return HostValue{false};
        case vorara::ExtOp::LOAD_CONST_OBJ: return constant_default(program, ext->immediate);
        default: return std::nullopt;
      }
    }
    if (ext->operands.size() != 1) return std::nullopt;
    literal = &ext->operands[0];
  }
  const auto* c = literal->as<vorara::lowered::Const>();
  if (!c) return std::nullopt;
  switch (literal->type) {
    case StaticType::None: return HostValue{HostValue::None{}};
    case StaticType::Bool: return HostValue{c->word != 0};
    case StaticType::Int: return HostValue{BigInt(static_cast<int64_t>(c->word))};
    case StaticType::I32: return HostValue{BigInt(static_cast<int32_t>(c->word))};
    case StaticType::Float: return HostValue{std::bit_cast<double>(c->word)};
    case StaticType::F32:
      return HostValue{static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(c->word)))};
    default: return std::nullopt;
  }
}

bool is_identifier(std::string_view part) {
  if (part.empty()) return false;
  for (unsigned char c : part)
    if (c < 0x80 && c != '_' && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') &&
        !(c >= '0' && c <= '9'))
      return false;
  const vorara_parser::LexResult lexed = vorara_parser::lex(part);
  if (!lexed.errors.empty()) return false;
  size_t names = 0;
  for (const vorara_parser::LexToken& t : lexed.tokens) {
    if (t.kind == vorara_parser::TokenKind::Identifier)
      ++names;
    else if (t.kind != vorara_parser::TokenKind::Newline &&
             t.kind != vorara_parser::TokenKind::EndOfInput)
      return false;
  }
  return names == 1;
}

}  // namespace

// Every named function of the image with its parameter names, starred ones with their stars
// ("*args", a bare "*" before keyword-only parameters, "**kwargs") and a "/" after the
// positional-only ones. The table starts with function 1: function 0 is the module body.
std::vector<FunctionMetadata> function_metadata_list(const vorara::CompiledProgram& program) {
  std::vector<FunctionMetadata> out;
  const auto& table = program.program.function_table;
  for (size_t i = 0; i < table.size(); ++i) {
    const vorara::FunctionEntry& fe = table[i];
    FunctionMetadata md;
    md.name = fe.name;
    md.function = static_cast<uint16_t>(i + 1);
    const size_t positional =
        fe.params.size() - fe.kwonly_count - (fe.has_varargs ? 1 : 0) - (fe.has_kwargs ? 1 : 0);
    for (size_t k = 0; k < fe.params.size(); ++k) {
      const std::string& name = fe.params[k].first;
      if (k == positional && !fe.has_varargs && fe.kwonly_count > 0) md.params.push_back("*");
      if (k == positional && fe.has_varargs)
        md.params.push_back("*" + name);
      else if (k + 1 == fe.params.size() && fe.has_kwargs)
        md.params.push_back("**" + name);
      else
        md.params.push_back(name);
      // One default per name written so far: the bare "*" has none.
      while (md.defaults.size() + 1 < md.params.size()) md.defaults.emplace_back();
      md.defaults.push_back(k < fe.defaults.size() && fe.defaults[k]
                                ? default_value(program, *fe.defaults[k])
                                : std::nullopt);
      if (k + 1 == fe.posonly_count) {
        md.params.push_back("/");
        md.defaults.emplace_back();
      }
    }
    out.push_back(std::move(md));
  }
  return out;
}

bool is_dotted_identifier(std::string_view name) {
  if (name.empty() || !vesk_pal::is_valid_utf8(name)) return false;
  size_t start = 0;
  for (;;) {
    const size_t dot = name.find('.', start);
    if (!is_identifier(name.substr(start, dot == std::string_view::npos ? dot : dot - start)))
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

Value named_module_object(Machine& m, std::string_view name) {
  auto it = m.module_cache.find(std::string(name));
  if (it == m.module_cache.end())
    it = m.module_cache
             .emplace(std::string(name), heap_alloc(m.heap, ModuleObject{std::string(name)}))
             .first;
  incref(m.heap, it->second);
  return it->second;
}

VmResult<Value> import_module(Machine& m, std::string_view name) {
  for (std::string_view system : kSystemModules)
    if (system == name) return named_module_object(m, name);
  if (find_native_module(name)) return named_module_object(m, name);
  VmResult<std::optional<uint16_t>> embedded = import_embedded(m, name);
  if (!embedded) return vesk_pal::fail(std::move(embedded.error()));
  if (*embedded) return module_object(m, **embedded);
  // The hook turns names into file paths: only plain dotted names may reach it.
  if (!m.host || !is_dotted_identifier(name)) return vesk_pal::fail(no_module(name));
  VmResult<uint16_t> hooked = import_through_host(m, name);
  if (!hooked) return vesk_pal::fail(std::move(hooked.error()));
  if (*hooked >= m.code_objects.size()) return vesk_pal::fail(no_module(name));
  return module_object(m, *hooked);
}

VmResult<uint16_t> import_through_host(Machine& m, std::string_view name) {
  const auto forget = [&] {
    const Value old = m.last_run_exception;
    m.last_run_exception = Value::none();
    return old;
  };
  value_decref(m.heap, forget());
  ++m.host_imports;
  HostResult<uint16_t> hooked = m.host->import_host_module(m, std::string(name));
  --m.host_imports;
  const Value failed = forget();  // the exception of a module body that failed, if any
  if (hooked) {
    value_decref(m.heap, failed);
    return *hooked;
  }
  // A host text that is exactly that exception's rendering raises the exception itself, as
  // CPython lets an error inside an imported module reach the importer unchanged.
  if (heap_kind(m.heap, failed) == HeapKind::Exception) {
    const std::string kind(type_name(m.heap, failed));
    const std::string message = object_str(m, failed);
    if (hooked.error() == (message.empty() ? kind : vesk_pal::cat(kind, ": ", message)))
      return vesk_pal::fail(raise_prepared(m, failed, kind, message));
  }
  value_decref(m.heap, failed);
  return vesk_pal::fail(pyerr_new("ModuleNotFoundError", hooked.error()));
}

VmResult<Value> builtin_import(Machine& m, std::span<const Value> args) {
  if (args.size() != 1)
    return vesk_pal::fail(
        pyerr_new("TypeError", vesk_pal::cat("__import__() takes exactly 1 argument (",
                                             std::to_string(args.size()), " given)")));
  const StrObject* name = heap_get<StrObject>(m.heap, args[0]);
  if (!name)
    return vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat("module name must be str, not ", type_name(m.heap, args[0]))));
  const std::string text = name->text;
  return import_module(m, text);
}

VmResult<std::optional<uint16_t>> import_embedded(Machine& m, std::string_view name) {
  const EmbeddedSource* source = find_source(m, name);
  if (!source) return std::optional<uint16_t>();
  for (const LoadedLibraryModule& loaded : m.imports.registry)
    if (loaded.name == name) return std::optional<uint16_t>(loaded.module);

  CompiledLibrary::Program compiled = compiled_library().find(name, source->source);
  if (!compiled) {
    const std::string file = vesk_pal::cat("<vorara>/", name, ".py");
    vorara::CompileResult result = vorara::compile_program(
        source->source, file, vorara::PortContract{}, *vorara::find_compile_profile("max"), name);
    if (!result) {
      std::vector<std::string> rendered;
      for (const vorara::CompileDiagnostic& d : result.error())
        rendered.push_back(vorara::diagnostic_render(d));
      return vesk_pal::fail(pyerr_new(
          "ImportError",
          library_error(name, "编译失败（VoraRa 的问题）：\n", vesk_pal::join(rendered, "\n"))));
    }
    compiled = std::make_shared<const vorara::CompiledProgram>(std::move(*result));
    compiled_library().keep(name, source->source, compiled);
  }
  auto loaded = load_program(m, compiled->image, name, compiled->global_names,
                             function_metadata_list(*compiled));
  if (!loaded)
    return vesk_pal::fail(
        pyerr_new("ImportError", library_error(name, "加载失败：", loaded.error().display())));

  // Registered before the body runs, so that a module importing itself gets itself back.
  LoadedLibraryModule entry{std::string(name), *loaded, {}};
  for (const vorara::FunctionDebugRecord& d : compiled->program.debug) {
    LibraryFunctionLines& f = entry.functions.emplace_back();
    f.name = d.name;
    f.first_line = d.first_line > 0 ? static_cast<uint32_t>(d.first_line) : 0;
    for (const vorara::LineEntry& e : d.lines) f.lines.emplace_back(e.pc, e.line);
    std::stable_sort(f.lines.begin(), f.lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  m.imports.registry.push_back(std::move(entry));
  if (auto ran = run_module(m, *loaded); !ran) {
    std::erase_if(m.imports.registry, [&](const LoadedLibraryModule& e) { return e.name == name; });
    const RunError& e = ran.error();
    return vesk_pal::fail(
        pyerr_new("ImportError",
                  library_error(name, "初始化出错：", vesk_pal::cat(e.kind, ": ", e.message))));
  }
  return std::optional<uint16_t>(*loaded);
}

std::optional<LibrarySourceLine> library_source_line(const Machine& m, uint16_t module, uint16_t function,
                                                     uint64_t pc) {
  for (const LoadedLibraryModule& loaded : m.imports.registry) {
    if (loaded.module != module) continue;
    LibrarySourceLine out;
    out.file = vesk_pal::cat("<vorara>/", loaded.name, ".py");
    if (function < loaded.functions.size()) {
      const LibraryFunctionLines& f = loaded.functions[function];
      out.function = f.name;
      out.line = f.first_line;
      for (const auto& [at, line] : f.lines) {
        if (at > pc) break;
        out.line = line;
      }
    }
    if (out.function.empty()) out.function = "<module>";
    return out;
  }
  return std::nullopt;
}

VmResult<std::optional<Value>> companion_getattr(Machine& m, std::string_view module,
                                                 std::string_view name) {
  std::string companion = vesk_pal::cat("_vpx_", module);
  for (char& c : companion)
    if (c == '.') c = '_';
  if (!find_source(m, companion)) return std::optional<Value>();
  VmResult<std::optional<uint16_t>> loaded = import_embedded(m, companion);
  if (!loaded) return vesk_pal::fail(std::move(loaded.error()));
  if (!*loaded) return std::optional<Value>();
  const Value object = module_object(m, **loaded);
  VmResult<Value> r = attribute_of(m, object, name);
  value_decref(m.heap, object);
  if (r) return std::optional<Value>(*r);
  if (r.error().kind == "AttributeError") {
    // The pending object behind the error, if any, is not raised now.
    if (m.has_pending_exception && r.error().kind.data() == m.pending_marker.data()) {
      m.has_pending_exception = false;
      value_decref(m.heap, m.pending_exception);
      m.pending_exception = Value::none();
    }
    return std::optional<Value>();
  }
  return vesk_pal::fail(std::move(r.error()));
}

bool is_secret_variable(const Machine& m, std::string_view name) {
  // Windows names variables without regard to case, so "tolva_ai_key" is the key too.
  if (vesk_pal::is_secret_variable_name(name)) return true;
  const std::string folded = vesk_pal::ascii_upper(name);
  for (const std::string& secret : m.imports.secret_variables)
    if (vesk_pal::ascii_upper(secret) == folded) return true;
  return false;
}

std::vector<std::pair<std::string, std::string>> environ_pairs(const Machine& m) {
  std::vector<std::pair<std::string, std::string>> out;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const size_t eq = text.find('=', text.empty() ? 0 : 1);
    if (eq == std::string_view::npos) continue;
    std::string_view name = text.substr(0, eq);
    std::string_view value = text.substr(eq + 1);
    // Scripts hold texts; a variable that is not UTF-8 cannot be one.
    if (!vesk_pal::is_valid_utf8(name) || !vesk_pal::is_valid_utf8(value)) continue;
    if (is_secret_variable(m, name)) continue;
    out.emplace_back(std::string(name), std::string(value));
  }
  return out;
}

}  // namespace vorara_max
