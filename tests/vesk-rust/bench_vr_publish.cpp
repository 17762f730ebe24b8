// Publishing figures: the release module build of the one-form fixture, cold (no rlib, no crate)
// and warm (the rlib and the crate in place: the module alone is compiled), and the import audit
// of a 20 MB PE image beside the reference, `x86_64-w64-mingw32-objdump -p` of the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_vr_support.h"
#include "platform-process/captured_run.h"
#include "vesk-project/project.h"
#include "vesk-rust/release.h"
#include "vesk-rust/toolchain.h"

namespace {

namespace fs = std::filesystem;

using vr_bench::kProject;
using vr_bench::kSdk;
using vr_bench::project;
using vr_bench::scratch;

void BM_ReleaseModuleCold(benchmark::State& state) {
  // Looked up ahead of the loop, so the discovery is not part of the build figure.
  auto toolchain = vesk_rust::find_toolchain();
  if (!toolchain) {
    state.SkipWithError("no toolchain");
    return;
  }
  const fs::path work = scratch() / "cold";
  for (auto _ : state) {
    // The previous iteration's output is deleted with the clock stopped. Without the deletion the
    // second iteration would find the rlib and the crate in place and measure a warm build.
    state.PauseTiming();
    fs::remove_all(work);
    state.ResumeTiming();
    auto built = vesk_rust::build_release_module(*toolchain, project(), work, kSdk);
    if (!built) state.SkipWithError(built.error().c_str());
  }
}
BENCHMARK(BM_ReleaseModuleCold)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReleaseModuleWarm(benchmark::State& state) {
  auto toolchain = vesk_rust::find_toolchain();
  const fs::path work = scratch() / "warm";
  // The untimed first build leaves the rlib and the crate in work. The folder is separate from the
  // cold benchmark's, which deletes its own.
  if (!toolchain || !vesk_rust::build_release_module(*toolchain, project(), work, kSdk)) {
    state.SkipWithError("the first release build failed");
    return;
  }
  for (auto _ : state) {
    auto built = vesk_rust::build_release_module(*toolchain, project(), work, kSdk);
    if (!built) state.SkipWithError(built.error().c_str());
  }
}
BENCHMARK(BM_ReleaseModuleWarm)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 20 MB DLL (a 20 MB initialised array beside its imports), made once with the MinGW compiler.
const fs::path* big_pe() {
  // Built on the first call and shared by the audit and the objdump reference, so both read the
  // same file. A failure is stored as nullopt and the tools are not tried again.
  static const std::optional<fs::path> made = []() -> std::optional<fs::path> {
    const fs::path src = scratch() / "big.c";
    const fs::path def = scratch() / "vcruntime140.def";
    const fs::path lib = scratch() / "libvcruntime140.a";
    const fs::path dll = scratch() / "big.dll";
    // The definition file names one export, from which dlltool makes an import library. The DLL
    // can then be linked without a real VCRUNTIME140.dll at hand.
    std::ofstream(def) << "LIBRARY VCRUNTIME140.dll\nEXPORTS\n__std_type_info_destroy_list\n";
    // The nonzero first element puts the 20 << 20 = 20971520 bytes into the file; an all-zero
    // array would go to .bss and take no room there. DllMain refers to both imported functions so
    // that the linker keeps them.
    std::ofstream(src) << "__declspec(dllimport) void __std_type_info_destroy_list(void*);\n"
                          "__declspec(dllimport) unsigned long __stdcall GetTickCount(void);\n"
                          "char big[20 << 20] = {1};\n"
                          "int __stdcall DllMain(void* h, unsigned r, void* p) {\n"
                          "  (void)h; (void)p; if (r == 99) __std_type_info_destroy_list(big);\n"
                          "  return (int)GetTickCount();\n}\n";
    auto tool = platform_process::run_captured("x86_64-w64-mingw32-dlltool", {"-d", def.string(), "-l", lib.string()});
    if (!tool || tool->status != 0) return std::nullopt;
    // With -nostdlib the compiler adds no runtime libraries, so the imports are just those the
    // source asks for. The libraries stand after the source because the linker resolves archives
    // from left to right.
    auto cc = platform_process::run_captured(
        "x86_64-w64-mingw32-gcc", {"-shared", "-nostdlib", "-Wl,--entry,DllMain", "-o", dll.string(), src.string(),
                                   lib.string(), "-lkernel32"});
    if (!cc || cc->status != 0) return std::nullopt;
    return dll;
  }();
  // Points into the static, so it stays valid until the process ends.
  return made ? &*made : nullptr;
}

void BM_AuditPe20MB(benchmark::State& state) {
  const fs::path* dll = big_pe();
  if (!dll) {
    state.SkipWithError("no MinGW cross tools");
    return;
  }
  for (auto _ : state) {
    auto report = vesk_rust::audit_pe_imports(*dll);
    // The image takes one function from each of two DLLs, so any other count means the import
    // table was misread.
    if (!report || report->imports.size() != 2) state.SkipWithError("audit failed");
    benchmark::DoNotOptimize(report);
  }
  state.counters["MB"] = double(fs::file_size(*dll)) / 1048576.0;
}
BENCHMARK(BM_AuditPe20MB)->Unit(benchmark::kMillisecond);

void BM_ReferenceObjdump20MB(benchmark::State& state) {
  const fs::path* dll = big_pe();
  if (!dll) {
    state.SkipWithError("no MinGW cross tools");
    return;
  }
  for (auto _ : state) {
    // This figure includes starting objdump and capturing its text, whereas the audit runs inside
    // this process.
    auto r = platform_process::run_captured("x86_64-w64-mingw32-objdump", {"-p", dll->string()});
    if (!r || r->status != 0) state.SkipWithError("objdump failed");
  }
}
BENCHMARK(BM_ReferenceObjdump20MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
