// Loading a project module into the session's machine, its debug record and breakpoints, and
// the report of a script error.
#include "vorara-max/host/module_loading.h"

#include <algorithm>

#include "vesk-pal/text.h"
#include "vorara-max/host/form_modules.h"
#include "vorara-max/host/project_message.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/debugger.h"
#include "vorara-max/machine/modules.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/diag.h"

namespace vorara_max {

namespace {

// Names the compiler is told the host supplies, so load_module can pass them to compile_module:
// "tv", the form instances and the project's objects. Forms keyed by an empty instance name are
// left out, since a script could not refer to them.
std::unordered_set<std::string> module_host_names(const HostSession& s) {
  std::unordered_set<std::string> names{"tv"};
  for (const auto& [instance, declaration] : s.form_declarations)
    if (!instance.empty()) names.insert(instance);
  for (const auto& [name, descriptor] : s.object_descriptors) names.insert(name);
  return names;
}

}  // namespace

// Fills two tables under the same code_id: the machine's line table and the session's debug
// record. Both keep the order of `debug`, because report_script_error uses error.function as an
// index into info.functions; dropping or reordering a record here would attach errors to the wrong
// function.
void register_module_debug_info(HostSession& session, Machine& m, uint16_t code_id,
                                const std::string& source_path,
                                const std::vector<vorara::FunctionDebugRecord>& debug) {
  ModuleDebugInfo info;
  info.source_path = source_path;
  auto& line_table = m.line_tables[code_id];
  // Cleared first so that registering the same code_id again replaces its rows instead of adding
  // to them.
  line_table.clear();
  for (const vorara::FunctionDebugRecord& f : debug) {
    FunctionLines lines;
    lines.name = f.name;
    lines.locals = f.slot_names;
    for (const vorara::LineEntry& e : f.lines) lines.lines.emplace_back(e.pc, e.line);
    // report_script_error stops at the first offset past the failing pc, so the entries must
    // ascend by pc. The stable sort keeps entries with an equal pc in their given order, and the
    // last of them decides the line.
    std::stable_sort(lines.lines.begin(), lines.lines.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Copied here before `lines` is moved into info.functions on the next step; the other way
    // round the machine's table would receive a moved-from list.
    line_table.push_back(lines.lines);
    info.functions.push_back(std::move(lines));
  }
  session.debug_table[code_id] = std::move(info);

  // A breakpoint on a line stops at the start of every code range of that line.
  if (auto it = session.breakpoints.find(normalize_path_key(source_path)); it != session.breakpoints.end())
    set_module_breakpoints(m, code_id, std::vector<uint32_t>(it->second.begin(), it->second.end()));
}

// Reads, compiles, loads, registers and runs one module, and gives back its code_id. Diagnostics
// go to stderr in full, while the returned failure is a short text that points to them.
vesk_pal::Result<uint16_t> load_module(HostSession& session, Machine& m, const std::string& name,
                                       const std::string& path) {
  std::string text = VESK_TRY(read_source(session.overlay, path));
  vorara::CompileResult compiled = vorara::compile_module(text, path, module_host_names(session), vorara::max_profile());
  if (!compiled) {
    std::vector<std::string> rendered;
    for (const vorara::CompileDiagnostic& d : compiled.error()) rendered.push_back(vorara::diagnostic_render(d));
    send_stderr(*session.link, vesk_pal::cat("VoraRa Dez 编译 ", path, " 失败：\n", vesk_pal::join(rendered, "\n")));
    return vesk_pal::fail(vesk_pal::cat("模块 ", name, " 有编译错误（见上面）"));
  }
  vorara::CompiledProgram& program = *compiled;
  for (const vorara::CompileDiagnostic& d : program.warnings) send_stderr(*session.link, vorara::diagnostic_render(d));

  auto loaded = load_program(m, program.image, name, program.global_names, function_metadata_list(program));
  if (!loaded) return vesk_pal::fail(vesk_pal::cat("模块 ", name, " 加载失败：", loaded.error().display()));
  const uint16_t code_id = *loaded;
  // Has to precede run_module: an error in the top-level code is located through this record, and
  // breakpoints set after the run would miss that code.
  register_module_debug_info(session, m, code_id, path, program.program.debug);
  // Registered before its top-level code runs: a module importing itself finds itself.
  session.modules[name] = code_id;

  auto ran = run_module(m, code_id);
  if (!ran) {
    const std::string text_of_error = report_script_error(session, ran.error(), "模块初始化", &m);
    // Takes back the entry made before the run, so a module whose top-level code failed does not
    // count as loaded. Its debug record stays in debug_table.
    session.modules.erase(name);
    return vesk_pal::fail(vesk_pal::cat("导入模块 ", name, " 时出错：", text_of_error));
  }
  return code_id;
}

// Sends the located report over the link and returns just "kind: message", which load_module
// builds into its own failure text.
std::string report_script_error(HostSession& session, const RunError& error, const std::string& handler,
                                const Machine* machine) {
  // Code unwinding from a session that is ending (terminated from the debugger) is no error.
  if (session.link->closed && error.kind == "SystemExit" && error.message == "host cancelled")
    return vesk_pal::cat(error.kind, ": ", error.message);
  std::string file;
  std::string function;
  std::optional<uint32_t> line;
  if (auto it = session.debug_table.find(error.module); it != session.debug_table.end()) {
    file = it->second.source_path;
    if (error.function < it->second.functions.size()) {
      const FunctionLines& f = it->second.functions[error.function];
      function = f.name;
      for (const auto& [offset, l] : f.lines) {
        if (offset > error.pc) break;
        line = l;
      }
    }
  } else if (machine) {
    // Reached when the session holds no debug record for the module and the caller passed a
    // machine. If this finds nothing either, file and function stay empty and the report is still
    // sent.
    if (std::optional<LibrarySourceLine> lib = library_source_line(*machine, error.module, error.function, error.pc)) {
      file = lib->file;
      function = lib->function;
      line = lib->line;
    }
  }
  const std::string summary = vesk_pal::cat(error.kind, ": ", error.message);
  const std::string line_part = line ? vesk_pal::cat("第 ", std::to_string(*line), " 行，") : std::string();
  // The handler is named when it differs from the failing function, so an error directly inside
  // the handler does not mention it twice.
  const std::string handler_part = handler != function ? vesk_pal::cat("，在执行 ", handler, " 时") : std::string();
  send_script_error(*session.link, vesk_pal::cat(summary, "（", file, "：", line_part, function, "）", handler_part));
  return summary;
}

}  // namespace vorara_max
