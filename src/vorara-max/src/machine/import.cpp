// Import: system and native modules by name, library modules loaded on first import from the
// images the build compiled their embedded sources to (or compiled from the sources), project
// modules through the host's hook; the companion modules of builtin modules; the environment
// snapshot behind os.environ.
#include <unistd.h>

#include <algorithm>

#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "machine/library_image.h"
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

std::string library_error(std::string_view name, std::string_view what, std::string_view detail) {
  return vesk_pal::cat("内建模块 ", name, " ", what, detail);
}

// A default as the loader takes it: a literal as its value, a default the module body
// computes as {"$late": its hidden global}.
HostValue host_default(const LibraryDefault& d) {
  switch (d.kind) {
    case LibraryDefault::Kind::None: return HostValue{HostValue::None{}};
    case LibraryDefault::Kind::Bool: return HostValue{d.flag};
    case LibraryDefault::Kind::Int: return HostValue{BigInt(d.integer)};
    case LibraryDefault::Kind::Float: return HostValue{d.number};
    case LibraryDefault::Kind::Str: return HostValue{d.text};
    case LibraryDefault::Kind::Late: break;
  }
  HostValue late;
  late.v = HostDict{HostDictEntry{HostValue{std::string("$late")}, HostValue{d.text}}};
  return late;
}

std::vector<FunctionMetadata> host_metadata(std::vector<LibraryFunction> functions) {
  std::vector<FunctionMetadata> out;
  out.reserve(functions.size());
  for (LibraryFunction& f : functions) {
    FunctionMetadata& md = out.emplace_back();
    md.name = std::move(f.name);
    md.function = f.function;
    md.params = std::move(f.params);
    md.defaults.reserve(f.defaults.size());
    for (const std::optional<LibraryDefault>& d : f.defaults)
      md.defaults.push_back(d ? std::optional<HostValue>(host_default(*d)) : std::nullopt);
  }
  return out;
}

// The build's image of a library module, when it has one for exactly this source; anything
// else is compiled from the source.
std::optional<LibraryImage> compiled_image(const EmbeddedSource& source) {
  if (source.compiled.empty()) return std::nullopt;
  std::optional<LibraryImage> image = read_library_image(source.compiled);
  if (!image || image->source_hash != vorara::source_hash(source.source)) return std::nullopt;
  return image;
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
  return host_metadata(library_functions(program));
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

VmResult<std::optional<uint16_t>> import_embedded(Machine& m, std::string_view name) {
  const EmbeddedSource* source = find_source(m, name);
  if (!source) return std::optional<uint16_t>();
  for (const LoadedLibraryModule& loaded : m.imports.registry)
    if (loaded.name == name) return std::optional<uint16_t>(loaded.module);

  std::optional<LibraryImage> image = compiled_image(*source);
  if (!image) {
    const std::string file = vesk_pal::cat("<vorara>/", name, ".py");
    vorara::CompileResult compiled = vorara::compile_program(
        source->source, file, vorara::PortContract{}, *vorara::find_compile_profile("max"), name);
    if (!compiled) {
      std::vector<std::string> rendered;
      for (const vorara::CompileDiagnostic& d : compiled.error())
        rendered.push_back(vorara::diagnostic_render(d));
      return vesk_pal::fail(pyerr_new(
          "ImportError",
          library_error(name, "编译失败（VoraRa 的问题）：\n", vesk_pal::join(rendered, "\n"))));
    }
    image = library_image_of(*compiled);
  }
  auto loaded = load_program(m, image->image, name, std::move(image->global_names),
                             host_metadata(std::move(image->functions)));
  if (!loaded)
    return vesk_pal::fail(
        pyerr_new("ImportError", library_error(name, "加载失败：", loaded.error().display())));

  // Registered before the body runs, so that a module importing itself gets itself back.
  LoadedLibraryModule entry{std::string(name), *loaded, std::move(image->lines)};
  m.imports.registry.push_back(std::move(entry));
  if (auto ran = run_module(m, *loaded); !ran) {
    std::erase_if(m.imports.registry, [&](const LoadedLibraryModule& e) { return e.name == name; });
    const RunError& e = ran.error();
    return vesk_pal::fail(
        pyerr_new("ImportError",
                  library_error(name, "初始化出错：", vesk_pal::cat(e.kind, ": ", e.message))));
  }
  if (name == "_vp_builtins") {
    // The library frozenset's operators get their native steps once its class exists.
    const Value object = module_object(m, *loaded);
    if (VmResult<Value> cls = attribute_of(m, object, "frozenset")) {
      attach_frozenset_shortcuts(m, *cls);
      value_decref(m.heap, *cls);
    }
    value_decref(m.heap, object);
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
