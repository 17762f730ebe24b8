// Module loading for a host session: read, compile with the host's names, report
// diagnostics on the link, load, register and run the top-level code; and the report of a
// script error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara-max/machine/load.h"

namespace vorara {
struct CompiledProgram;
struct FunctionDebugRecord;
}  // namespace vorara

namespace vorara_max {

struct HostSession;

// Compiles, loads and initialises the file as module `name`; the module counts as imported
// (in the session's registry) from the moment its top-level code starts and is removed when
// that code fails. Errors: the read_source text, "模块 {} 有编译错误（见上面）" (the
// diagnostics went to stderr as one message), "模块 {} 加载失败：…", "导入模块 {} 时出错：…".
vesk_pal::Result<uint16_t> load_module(HostSession& session, Machine& m, const std::string& name,
                                       const std::string& path);

// Keeps the module's debug record in the session and applies the session's breakpoints of its
// source path to the machine.
void register_module_debug_info(HostSession& session, Machine& m, uint16_t code_id,
                                const std::string& source_path,
                                const std::vector<vorara::FunctionDebugRecord>& debug);


// Sends "{type}: {message}（{file}：第 {line} 行，{function}），在执行 {handler} 时" on the
// stderr stream (the line part when known, the handler part when it differs from the
// function) and returns "{type}: {message}". An error raised in a library module that
// `machine` compiled is placed in that module's source.
std::string report_script_error(HostSession& session, const RunError& error,
                                const std::string& handler, const Machine* machine = nullptr);

}  // namespace vorara_max
