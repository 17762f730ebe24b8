// scripts/bench studio_publish: the Studio cache's quick path for a 64 MiB library (one read and
// one SHA-256) beside `sha256sum` of the same file; extracting a zstd image of it against a
// 64 MiB runtime prefix beside `zstd -d --patch-from`; publishing a project with 50 MiB of
// assets beside `cat` of the same bytes, with the publisher's peak memory over the project size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "bench_ratio.h"
#include "launcher_test_files.h"
#include "publish_command.h"
#include "studio_image.h"

namespace fs = std::filesystem;
using namespace tolva_runtime;

namespace {

// The library is cut from the start of the runtime bytes, so kLibrary must not exceed kPrefix.
// kPrefix must also stay a multiple of 8, as the fill loop writes eight bytes at a time.
constexpr size_t kLibrary = 64u << 20;
constexpr size_t kPrefix = 64u << 20;
constexpr size_t kAssets = 50u << 20;

// Input files shared by the benchmarks, in a folder named after the process id so that parallel
// runs do not meet. LOCALAPPDATA points into that folder before the first module load, which keeps
// the module cache there too.
struct Fixture {
  fs::path dir = fs::temp_directory_path() / ("tolva-bench-studio-" + std::to_string(::getpid()));
  fs::path quick_exe, zstd_exe, prefix_file, payload_file, library_file, project;
  StudioImage quick, zstd;

  static void write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  Fixture() {
    fs::create_directories(dir);
    ::setenv("LOCALAPPDATA", (dir / "data").c_str(), 1);
    // The fixed seed gives the same bytes on each run, and random data leaves zstd nothing to gain
    // except matches against the prefix.
    std::mt19937_64 rng(7);
    // Library and runtime share most of their bytes, as a Studio built from the same sources does.
    std::vector<uint8_t> runtime(kPrefix);
    for (size_t i = 0; i < runtime.size(); i += 8) {
      const uint64_t v = rng();
      std::memcpy(runtime.data() + i, &v, 8);
    }
    std::vector<uint8_t> library(runtime.begin(), runtime.begin() + kLibrary);
    // Changes one byte in every 4096, which is 16384 bytes over 64 MiB, so the matches with the
    // runtime are long but broken up.
    for (size_t i = 0; i < library.size(); i += 4096) library[i] ^= 0x5a;
    const uint8_t elf[18] = {0x7f, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0};
    // Written after the flips, which would otherwise alter byte 0 of the header, and before the
    // digest, which has to cover the final bytes.
    std::memcpy(library.data(), elf, sizeof elf);
    const Sha256 digest = *sha256_digest(library);

    library_file = dir / "library.so";
    write(library_file, library);
    prefix_file = dir / "runtime";
    write(prefix_file, runtime);

    // An image is the runtime, then the payload, then the trailer. Here the payload is the library
    // as it is, under trailer version 1.
    std::vector<uint8_t> v1 = runtime;
    v1.insert(v1.end(), library.begin(), library.end());
    auto t1 = launcher_test::studio_trailer(1, library.size(), digest);
    v1.insert(v1.end(), t1.begin(), t1.end());
    quick_exe = dir / "quick";
    write(quick_exe, v1);
    quick = std::get<StudioImage>(find_studio_image(quick_exe));
    (void)load_studio_module(quick, quick_exe);  // fills the cache once

    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, 3);
    // A window log of 27 is 128 MiB, just enough to span the 64 MiB prefix and the 64 MiB library
    // together. A smaller window would put matches in the prefix out of reach.
    ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, 27);
    ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1);
    // zstd keeps a reference to the prefix, not a copy, and uses it for the next compression only,
    // so `runtime` must stay unchanged until ZSTD_compress2 returns.
    ZSTD_CCtx_refPrefix(c, runtime.data(), runtime.size());
    std::vector<uint8_t> payload(ZSTD_compressBound(library.size()));
    // The buffer starts at the worst-case size and is cut to the length actually written.
    payload.resize(ZSTD_compress2(c, payload.data(), payload.size(), library.data(), library.size()));
    ZSTD_freeCCtx(c);
    payload_file = dir / "library.zst";
    write(payload_file, payload);
    std::vector<uint8_t> v3 = runtime;
    v3.insert(v3.end(), payload.begin(), payload.end());
    // The length is that of the compressed payload, but the digest is still that of the
    // uncompressed library, the same one as in the version 1 image.
    auto t3 = launcher_test::studio_trailer(3, payload.size(), digest);
    v3.insert(v3.end(), t3.begin(), t3.end());
    zstd_exe = dir / "zstd";
    write(zstd_exe, v3);
    zstd = std::get<StudioImage>(find_studio_image(zstd_exe));

    project = dir / "project";
    // The path is relative, so the benchmark has to be started from the folder that holds tests/.
    fs::copy("tests/fixtures/run/hello", project, fs::copy_options::recursive);
    fs::create_directories(project / "assets");
    std::vector<uint8_t> asset(1u << 20);
    // Makes 50 files of 1 MiB, a0.bin to a49.bin, each with fresh random bytes.
    for (size_t n = 0; n < kAssets / asset.size(); ++n) {
      for (auto& b : asset) b = uint8_t(rng());
      write(project / "assets" / ("a" + std::to_string(n) + ".bin"), asset);
    }
  }
  ~Fixture() { fs::remove_all(dir); }
  // Where the extracted library is cached: the digest as lower-case hex, two digits a byte, names
  // the folder. BM_ExtractZstd deletes this file, so the path must match the one
  // load_studio_module uses.
  fs::path cache_file() const {
    std::string hex;
    char b[3];
    for (uint8_t x : zstd.digest) {
      std::snprintf(b, sizeof b, "%02x", x);
      hex += b;
    }
    return dir / "data/Tolva/StudioModules" / hex / "TolvaStudioModule.dll";
  }
};

// Built on first use, so the set-up cost falls outside the timed loops, and removed at normal
// process exit.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void shell(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(command.c_str());
}

// The Fixture constructor has already loaded this image once, so the loop measures loads with a
// filled cache.
void BM_QuickPath(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    auto loaded = load_studio_module(f.quick, f.quick_exe);
    if (!loaded) state.SkipWithError(loaded.error().c_str());
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(BM_QuickPath)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sumReference(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) shell(state, "sha256sum " + f.library_file.string() + " > /dev/null");
}
// Wall-clock time is needed because the work happens in a child process, whose CPU time is not
// counted as this one's.
BENCHMARK(BM_Sha256sumReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExtractZstd(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    // Without the cached file the load has to extract again; deleting it is kept off the clock.
    fs::remove(f.cache_file());
    state.ResumeTiming();
    auto loaded = load_studio_module(f.zstd, f.zstd_exe);
    if (!loaded) state.SkipWithError(loaded.error().c_str());
  }
}
BENCHMARK(BM_ExtractZstd)->Unit(benchmark::kMillisecond)->UseRealTime();

// --long=27 lets the decoder accept the 128 MiB window chosen in Fixture, and -f overwrites the
// result of the previous round.
void BM_ZstdPatchFromReference(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string out = (f.dir / "decoded").string();
  for (auto _ : state)
    shell(state, "zstd -q -f -d --long=27 --patch-from=" + f.prefix_file.string() + " " + f.payload_file.string() +
                     " -o " + out);
}
BENCHMARK(BM_ZstdPatchFromReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Publish50MiB(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path out = f.dir / "published";
  long peak_kb = 0;
  for (auto _ : state) {
    // In a child of its own, so its peak memory is the publish's alone.
    const pid_t pid = ::fork();
    // _exit keeps the child from running the destructor of the shared Fixture, which would delete
    // the folder while the parent still needs it.
    if (pid == 0) _exit(publish_project(f.project, out, false, std::nullopt) ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("publish failed");
    // Linux gives ru_maxrss in KiB, hence the factor 1024 below: a peak of 102400 KiB over 50 MiB
    // of assets is 2.0.
    peak_kb = std::max(peak_kb, usage.ru_maxrss);
  }
  state.counters["peak_over_project"] = double(peak_kb) * 1024.0 / double(kAssets);
  // The copied runtime image is held whole as well; without it, what the project itself costs.
  std::error_code ec;
  const double runtime = double(fs::file_size("/proc/self/exe", ec));
  state.counters["peak_less_runtime_over_project"] = (double(peak_kb) * 1024.0 - runtime) / double(kAssets);
}
BENCHMARK(BM_Publish50MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatReference(benchmark::State& state) {
  Fixture& f = fixture();
  // Names this process by its id, since /proc/self inside the shell command would mean cat itself.
  const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
  for (auto _ : state)
    shell(state, "cat " + self + " " + (f.project / "assets").string() + "/* > " + (f.dir / "catted").string());
}
BENCHMARK(BM_CatReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Prints a pair only when both times are above zero. `a + 3` drops the "BM_" prefix, and
  // dividing by 1e6 turns nanoseconds into milliseconds.
  auto ratio = [&](const char* a, const char* b) {
    const double x = reporter.at(a), y = reporter.at(b);
    if (x > 0 && y > 0) std::printf("%-12s %8.1f ms  reference %8.1f ms  ratio %.2f\n", a + 3, x / 1e6, y / 1e6, x / y);
  };
  ratio("BM_QuickPath", "BM_Sha256sumReference");
  ratio("BM_ExtractZstd", "BM_ZstdPatchFromReference");
  ratio("BM_Publish50MiB", "BM_CatReference");
  benchmark::Shutdown();
  return 0;
}
