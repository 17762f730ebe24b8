// Costs of the file-system layer: path resolution, and the native and memory mounts on the
// operations scripts use most (stat of a nested path, whole-file read and write).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "vesk-pal/fs/fs_ops.h"
#include "vesk-pal/fs/memory_fs.h"
#include "vesk-pal/fs/mount_table.h"
#include "vesk-pal/fs/native_fs.h"

using namespace vesk_pal;

namespace {

// A mount table with data on a fresh host folder and mem in memory, both holding a/b/c/d/f.txt
// of `size` bytes.
struct Mounts {
  std::filesystem::path folder;
  MountTable table;

  explicit Mounts(std::size_t size) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vfs-bench-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
    table.insert(VfsScheme::Data, native_fs_new(folder.string()).value());
    table.insert(VfsScheme::Mem, std::make_unique<MemoryFs>());
    std::string content(size, 'x');
    for (const char* scheme : {"data:/", "mem:/"}) {
      (void)fs_create_dir_all(table, std::string(scheme) + "a/b/c/d");
      (void)table.find(vfs_parse_path(scheme).value().scheme)->write("a/b/c/d/f.txt",
                                                                    as_bytes(content));
    }
  }
  ~Mounts() { std::filesystem::remove_all(folder); }
};

void BM_ParsePath(benchmark::State& state) {
  const std::string text = "data:/logs/2024/line-07/今天的记录.txt";
  for (auto _ : state) benchmark::DoNotOptimize(vfs_parse_path(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParsePath);

void BM_Stat(benchmark::State& state, const char* path) {
  Mounts mounts(16);
  for (auto _ : state) benchmark::DoNotOptimize(fs_stat(mounts.table, path));
}
BENCHMARK_CAPTURE(BM_Stat, native_depth5, "data:/a/b/c/d/f.txt");
BENCHMARK_CAPTURE(BM_Stat, native_root, "data:/");

// Reference: the host's own stat of the same file, with no resolution of ours.
void BM_HostStat(benchmark::State& state) {
  Mounts mounts(16);
  std::string path = (mounts.folder / "a/b/c/d/f.txt").string();
  struct stat st;
  for (auto _ : state) benchmark::DoNotOptimize(::stat(path.c_str(), &st));
}
BENCHMARK(BM_HostStat);
BENCHMARK_CAPTURE(BM_Stat, memory_depth5, "mem:/a/b/c/d/f.txt");

void BM_Read(benchmark::State& state, const char* path) {
  Mounts mounts(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(fs_read(mounts.table, path));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_Read, native, "data:/a/b/c/d/f.txt")->Arg(4096)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Read, memory, "mem:/a/b/c/d/f.txt")->Arg(4096)->Arg(1 << 20);

void BM_Write(benchmark::State& state, VfsScheme scheme) {
  Mounts mounts(0);
  std::string content(static_cast<std::size_t>(state.range(0)), 'y');
  VirtualFs& fs = *mounts.table.find(scheme);
  for (auto _ : state) benchmark::DoNotOptimize(fs.write("a/b/c/d/w.txt", as_bytes(content)));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK_CAPTURE(BM_Write, native, VfsScheme::Data)->Arg(4096)->Arg(1 << 20);
BENCHMARK_CAPTURE(BM_Write, memory, VfsScheme::Mem)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
