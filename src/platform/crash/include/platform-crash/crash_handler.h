// The last-chance handler for fatal faults: a callback that runs once when the process crashes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform_crash {

// What is known of a fatal fault. Everything here lives on the handler's stack; the callback
// must only read it and must itself be async-signal-safe (no allocation, no locks, no stdio).
struct CrashInfo {
  uint32_t code = 0;           // the signal number
  uintptr_t address = 0;       // the faulting instruction (the fault address when unknown)
  const char* module_path = "";  // the file mapped at the address; empty when none
  uintptr_t module_base = 0;   // where that file's image starts; 0 when none
};

using CrashCallback = void (*)(const CrashInfo& info);

// Installs the callback for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, running on an
// alternate signal stack so that a stack overflow of the calling thread is caught too. After the
// callback the previous disposition of the signal takes over (default crash, core dump, a
// sanitizer's report or a debugger), so the outcome of the crash is never changed. A later call
// replaces the callback; the signal handlers are installed once.
void install_crash_handler(CrashCallback callback);

// Finds the file-backed mapping that holds `address` in a /proc/<pid>/maps text. On success
// copies its path (NUL-terminated, cut to `path_cap` - 1 bytes) and sets `*base` to the start
// of the file's image; returns false for an address outside every file mapping. Async-signal-safe.
bool find_module_in_maps(const char* maps, size_t maps_len, uintptr_t address, char* path,
                         size_t path_cap, uintptr_t* base);

// The same lookup over this process's live mappings, reading /proc/self/maps with plain system
// calls only. Async-signal-safe.
bool find_module(uintptr_t address, char* path, size_t path_cap, uintptr_t* base);

}  // namespace platform_crash
