// Compiling and loading modules for vorara-run, and turning run errors into tracebacks.
#include "session.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "vesk-pal/text.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/debug_hook.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/modules.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/diag.h"

// Compiles source text, loads the image into the machine, and later maps code positions back to
// files, lines and function names. compile_and_load records each module's file and debug records
// in the Session under the id the machine gave it; the lookups, tracebacks and breakpoints all
// read that record. Modules absent from the Session are looked up among the machine's library
// modules, which needs Session::machine to be set.
void write_stderr(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

bool read_text_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  // Only a read error on the file counts as failure. Streaming an empty file sets the fail bit on
  // ss, not the bad bit on in, so an empty file gives empty text and true.
  return !in.bad();
}

// Nothing is recorded in the session or the line tables until both the compile and the load have
// succeeded, so a failure leaves them as they were.
vesk_pal::Result<uint16_t, std::string> compile_and_load(Session& s, vorara_max::Machine& m,
                                                         const std::string& source,
                                                         const std::string& file,
                                                         const std::string& module_name) {
  const vorara::PortContract contract;
  vorara::CompileResult compiled =
      vorara::compile_program(source, file, contract, *s.profile, module_name);
  if (!compiled) {
    std::string all;
    for (const auto& d : compiled.error()) all += vorara::diagnostic_render(d) + "\n";
    write_stderr(all);
    const auto& list = compiled.error();
    // The caller gets one message even if the error list is empty; the full list has been written
    // above.
    return vesk_pal::fail(list.empty() ? std::string("编译失败") : vorara::diagnostic_render(list.front()));
  }
  vorara::CompiledProgram& program = *compiled;
  if (!program.warnings.empty()) {
    std::string all;
    for (const auto& d : program.warnings) all += vorara::diagnostic_render(d) + "\n";
    write_stderr(all);
  }

  // Every named function of the image with its parameter names and defaults, as the library
  // loader builds it, so that another module calling a function binds its defaults.
  const std::vector<vorara_max::FunctionMetadata> metadata = vorara_max::function_metadata_list(program);
  auto loaded = vorara_max::load_program(m, program.image, module_name, program.global_names, metadata);
  // main searches the error for the words 无法装入程序 to tell a load error, which it still has to
  // print, from compile errors already on stderr. Changing this wording means changing that search
  // too.
  if (!loaded) return vesk_pal::fail(vesk_pal::cat(file, ": 无法装入程序：", loaded.error().display()));
  LoadedModule info;
  info.file = file;
  // Moves the debug records out of the program, so from here on they must be read from info.
  info.debug = std::move(program.program.debug);
  // The debugger's line tables: per function, the pc at which each source line starts.
  auto& table_of_module = m.line_tables[*loaded];
  table_of_module.clear();
  for (const vorara::FunctionDebugRecord& d : info.debug) {
    // One entry is added per function, even one without lines, so that the position in the table
    // equals the function index.
    auto& pairs = table_of_module.emplace_back();
    for (const vorara::LineEntry& e : d.lines) pairs.emplace_back(e.pc, e.line);
    // Sorted by pc; a stable sort leaves entries with the same pc in their recorded order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  s.modules[*loaded] = std::move(info);
  s.by_name[module_name] = *loaded;
  return *loaded;
}

namespace {

std::optional<vorara_max::LibrarySourceLine> library_line(const Session& s, uint16_t module, uint16_t function,
                                                          uint64_t pc) {
  // A module the session loaded itself has its own records, so the library lookup is skipped for
  // it.
  if (!s.machine || s.modules.count(module)) return std::nullopt;
  return vorara_max::library_source_line(*s.machine, module, function, pc);
}

}  // namespace

uint32_t line_of(const Session& s, uint16_t module, uint16_t function, uint64_t pc) {
  if (auto lib = library_line(s, module, function, pc)) return lib->line;
  auto it = s.modules.find(module);
  if (it == s.modules.end() || function >= it->second.debug.size()) return 0;
  const vorara::FunctionDebugRecord& d = it->second.debug[function];
  uint32_t line = d.first_line > 0 ? static_cast<uint32_t>(d.first_line) : 0;
  for (const vorara::LineEntry& e : d.lines) {
    if (e.pc > pc) break;
    line = e.line;
  }
  return line;
}

std::string function_name(const Session& s, uint16_t module, uint16_t function) {
  // Only the name is wanted, so pc 0 stands for any place in the function.
  if (auto lib = library_line(s, module, function, 0)) return lib->function;
  auto it = s.modules.find(module);
  // An unknown module or a function index past the records falls back to the name used for
  // module-level code.
  if (it == s.modules.end() || function >= it->second.debug.size()) return "<module>";
  const std::string& n = it->second.debug[function].name;
  return n.empty() ? std::string("<module>") : n;
}

std::string file_of(const Session& s, uint16_t module) {
  if (auto lib = library_line(s, module, 0, 0)) return lib->file;
  auto it = s.modules.find(module);
  return it == s.modules.end() ? std::string("<unknown>") : it->second.file;
}

std::string traceback_text(const Session& s, const vorara_max::RunError& e) {
  std::string out = "Traceback (most recent call last):\n";
  // Only the place of the raise is listed, so the traceback has a single frame.
  out += vesk_pal::cat("  File \"", file_of(s, e.module), "\", line ",
                       std::to_string(line_of(s, e.module, e.function, e.pc)), ", in ",
                       function_name(s, e.module, e.function), "\n");
  out += e.message.empty() ? e.kind : vesk_pal::cat(e.kind, ": ", e.message);
  out += "\n";
  return out;
}

std::string task_failure_text(const Session& s, const vorara_max::TaskFailure& f) {
  const vorara_max::CodeLocation& at = f.location;
  // The kind stands alone when there is no message, as in traceback_text.
  std::string error = f.message.empty() ? f.kind : vesk_pal::cat(f.kind, ": ", f.message);
  return vesk_pal::cat("后台线程 ", f.task_name, " (File \"", file_of(s, at.module), "\", line ",
                       std::to_string(line_of(s, at.module, at.function, at.pc)), ", in ",
                       function_name(s, at.module, at.function), "): ", error, "\n");
}

// Matches the line number exactly, so a line with no entry gets no breakpoint and the result is 0,
// as for an unknown module. A line that starts at several pcs, or in several functions, gets a
// breakpoint at each.
size_t add_line_breakpoints(const Session& s, vorara_max::Machine& m, uint16_t module, uint32_t line) {
  auto it = s.modules.find(module);
  if (it == s.modules.end()) return 0;
  size_t added = 0;
  for (size_t f = 0; f < it->second.debug.size(); ++f)
    for (const vorara::LineEntry& e : it->second.debug[f].lines)
      if (e.line == line) {
        vorara_max::add_breakpoint(m, {module, static_cast<uint16_t>(f), e.pc});
        ++added;
      }
  return added;
}
