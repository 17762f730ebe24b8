// The run session of vorara-run: the compile profile, where imports are looked up, and per
// loaded module its file and line tables, so that a run error becomes a traceback.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara/compiler/context.h"
#include "vorara/compiler/profile.h"

namespace vorara_max {
struct Machine;
struct RunError;
struct TaskFailure;
}  // namespace vorara_max

struct LoadedModule {
  std::string file;
  std::vector<vorara::FunctionDebugRecord> debug;
};

struct Session {
  const vorara::CompileProfile* profile = nullptr;
  std::string base_dir;  // imports are NAME.py files under it
  std::unordered_map<uint16_t, LoadedModule> modules;
  std::unordered_map<std::string, uint16_t> by_name;
  // The machine that runs the modules: library modules it compiled itself are found there.
  const vorara_max::Machine* machine = nullptr;
};

// Writes text to stderr after flushing what the script printed, so both streams keep order.
void write_stderr(const std::string& text);

// Compiles `source` as `file` with the session's profile and loads it as `module_name`.
// Diagnostics (errors and warnings) are rendered on stderr; the error result is the first
// error's rendering, or the load error's text.
vesk_pal::Result<uint16_t, std::string> compile_and_load(Session& s, vorara_max::Machine& m,
                                                         const std::string& source,
                                                         const std::string& file,
                                                         const std::string& module_name);

// The source line of the instruction at `pc` of `function` in `module` (0 when unknown) and
// the function's name.
uint32_t line_of(const Session& s, uint16_t module, uint16_t function, uint64_t pc);
std::string function_name(const Session& s, uint16_t module, uint16_t function);
std::string file_of(const Session& s, uint16_t module);

// "Traceback (most recent call last):", the raise location and "Type: message" ("Type" alone
// when the message is empty), each line ending in a newline.
std::string traceback_text(const Session& s, const vorara_max::RunError& e);

bool read_text_file(const std::string& path, std::string& out);

// "后台线程 NAME (File ..., line N, in F): Type: message" and a newline.
std::string task_failure_text(const Session& s, const vorara_max::TaskFailure& f);

// A breakpoint at every start of `line` in the functions of `module`; how many were set.
size_t add_line_breakpoints(const Session& s, vorara_max::Machine& m, uint16_t module, uint32_t line);
