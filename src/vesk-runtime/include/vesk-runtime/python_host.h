// Starting the scripts in an external CPython: finding the interpreter, writing the embedded
// `tolva` package into the per-user cache and building the command that runs `tolva.host`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform-process/child_process.h"
#include "vesk-pal/result.h"

namespace vesk_runtime {

// One file of the embedded package.
struct PackageFile {
  std::string_view name;
  std::string_view content;
};

// The five files of the `tolva` package in their fixed order.
std::span<const PackageFile> embedded_python_package();

// 64-bit FNV-1a over each file's name bytes followed by its content bytes, in order.
uint64_t python_package_digest(std::span<const PackageFile> files);

// What the interpreter search looks at; `from_environment` fills it from this process.
struct PythonSearch {
  std::optional<std::string> run_interpreter;  // the run's own interpreter path
  std::optional<std::string> python_override;  // the --python value
  std::string executable_dir;                  // the folder of the running executable
  std::string path;                            // PATH
  std::string home;                            // HOME
  static PythonSearch from_environment(std::optional<std::string> run_interpreter);
};

// The interpreter to start, first success wins: the run's path (when given but missing the
// --python value is not consulted), --python, python/bin/python3 beside the executable, the
// first python3 on PATH, then the fallback list (python on PATH, /usr/local/bin/python3,
// /usr/bin/python3, conda roots under HOME and their envs).
std::optional<std::string> find_python_interpreter(const PythonSearch& search);

// The two-line message for no interpreter found.
std::string_view python_not_found_message();

// Writes the package under `data_dir`/python/<digest>/tolva (folders 0700; files whose bytes
// already match are left alone) and gives the command that starts the host. `inherited_path`
// is this process's PYTHONPATH (null when unset).
vesk_pal::Result<platform_process::SpawnSpec> prepare_python_host(const std::string& interpreter,
                                                                  const std::string& data_dir,
                                                                  const char* inherited_path);

}  // namespace vesk_runtime
