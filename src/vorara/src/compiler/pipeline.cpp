// The compile entry: byte-order marks, line starts, parsing, syntax errors, desugaring under
// object mode, then the program pass.
#include "vorara/compiler/pipeline.h"

#include "program_pass.h"
#include "scope/scope.h"
#include "vorara-parser/parser.h"

namespace vorara {

namespace {

// Takes one source text from raw bytes to a CompileResult. compile_module strips leading marks,
// fills a CompilerContext that the later passes share, and stops at syntax errors before
// program_pass sees the tree. The other two entries differ only in the host information they hand
// to it. The context keeps pointers to the caller's contract, profile and host, so these must stay
// alive until the call returns.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The stem of a file name: its last path component without the part from its last "." on.
std::string module_stem(std::string_view file) {
  // The drive prefix goes first, since "C:main.txt" has no slash that would cut it off; the result
  // is "main".
  if (file.size() >= 2 && file[1] == ':') file.remove_prefix(2);
  const size_t slash = file.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? file : file.substr(slash + 1);
  if (last.empty() || last == "..") return {};
  const size_t dot = last.rfind('.');
  // "a.b.txt" gives "a.b"; a name whose only dot leads, such as ".conf", is kept whole instead of
  // becoming empty.
  if (dot == std::string_view::npos || dot == 0) return std::string(last);
  return std::string(last.substr(0, dot));
}

}  // namespace

CompileResult compile_module(std::string_view source, std::string_view file,
                             const PortContract& contract, const CompileProfile& profile,
                             const HostInfo* host, std::string_view module_name) {
  while (source.substr(0, kBom.size()) == kBom) source.remove_prefix(kBom.size());

  CompilerContext ctx;
  ctx.file = std::string(file);
  ctx.module_name = module_name.empty() ? module_stem(file) : std::string(module_name);
  ctx.source = source;
  ctx.line_starts = build_line_starts(source);
  ctx.contract = &contract;
  ctx.profile = &profile;
  ctx.host = host;
  ctx.builder = FunctionBuilder::named("<module>");

  static_assert(kMaxSyntaxDiagnostics <= vorara_parser::kMaxKeptErrors);
  vorara_parser::ParsedModule parsed = vorara_parser::parse_module(source);
  if (!parsed.errors.empty()) {
    const size_t n = std::min(parsed.errors.size(), kMaxSyntaxDiagnostics);
    for (size_t i = 0; i < n; ++i) {
      const auto& e = parsed.errors[i];
      push_diagnostic(ctx, "VP_SYNTAX_001", kSeverityError, e.span.start, e.span.end, "语法错误：" + e.message);
    }
    return vesk_pal::fail(std::move(ctx.diagnostics));
  }
  if (profile.object_mode()) {
    check_reserved_names(ctx, parsed.statements);  // before desugaring adds names of these shapes
    for (auto& stmt : parsed.statements) desugar_statement(ctx, stmt);
  }

  // Holds a failure without diagnostics until program_pass assigns the real outcome on its way
  // out.
  CompileResult result = vesk_pal::fail(std::vector<CompileDiagnostic>{});
  program_pass(ctx, parsed.statements, result);
  return result;
}

CompileResult compile_program(std::string_view source, std::string_view file,
                              const PortContract& contract, const CompileProfile& profile,
                              std::string_view module_name) {
  return compile_module(source, file, contract, profile, nullptr, module_name);
}

CompileResult compile_program_with_globals(std::string_view source, std::string_view file, const PortContract& contract,
                                           const CompileProfile& profile,
                                           const std::unordered_set<std::string>* known_globals) {
  HostInfo host;
  // A null set still leaves a HostInfo in place, so ctx.host is non-null on this route, unlike in
  // compile_program.
  if (known_globals) host.known_globals = *known_globals;
  return compile_module(source, file, contract, profile, &host);
}

}  // namespace vorara
