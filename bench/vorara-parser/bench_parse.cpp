// Benchmark: lexing and parsing the 20 largest files of the machine's Python standard library
// (and a few MB of generated VoraRa), compared with CPython's own ast.parse on the same files
// in the same run. Target: our time / CPython's time <= 0.33.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "vorara-parser/lexer.h"
#include "vorara-parser/parser.h"

namespace {

namespace fs = std::filesystem;

// paths[i] and texts[i] belong to the same file: the texts feed our lexer and parser, while the
// paths are handed to python3. bytes is the sum of the text sizes and the base of the MB/s
// figures.
struct Corpus {
  std::vector<std::string> paths;
  std::vector<std::string> texts;
  size_t bytes = 0;
};

// Only standard output is captured; what the command writes to stderr still reaches the terminal.
// A pipe that cannot be opened gives the same empty string as a command that prints nothing, so
// callers need just one check.
std::string command_output(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Built on the first call and then shared by the benchmarks and main, so that all of them measure
// the same files. The corpus stays empty when python3 or its library directory is not found, and
// callers test texts.empty() for that.
const Corpus& stdlib_corpus() {
  static const Corpus corpus = [] {
    Corpus c;
    std::string dir = command_output("python3 -c 'import sysconfig; print(sysconfig.get_paths()[\"stdlib\"])'");
    while (!dir.empty() && (dir.back() == '\n' || dir.back() == '\r')) dir.pop_back();
    if (dir.empty() || !fs::is_directory(dir)) return c;
    std::vector<std::pair<uintmax_t, std::string>> files;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
      // Installed third-party packages can sit below the library directory. Cancelling the pending
      // descent keeps the walk out of them, which continue alone would not do.
      if (it->is_directory() && it->path().filename() == "site-packages") {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file() && it->path().extension() == ".py")
        files.emplace_back(it->file_size(), it->path().string());
    }
    // Largest first; equal sizes fall back to the path in descending order, so the choice does not
    // depend on the order of the directory walk.
    std::sort(files.begin(), files.end(), std::greater<>());
    for (size_t i = 0; i < files.size() && c.paths.size() < 20; ++i) {
      // Binary mode keeps the bytes as they are on disk, the same input that python_seconds reads
      // with 'rb'.
      std::ifstream in(files[i].second, std::ios::binary);
      std::ostringstream ss;
      ss << in.rdbuf();
      c.paths.push_back(files[i].second);
      c.texts.push_back(ss.str());
      c.bytes += c.texts.back().size();
    }
    return c;
  }();
  return corpus;
}

// A few MB of VoraRa in both keyword spellings: definitions, control flow, literals, f-strings.
const std::string& generated_source() {
  static const std::string text = [] {
    std::string s;
    // The size is tested before each block, so the text ends with a whole block and slightly above
    // 4 MiB (4 << 20 = 4,194,304 bytes). The counter i gives each function its own name.
    for (int i = 0; s.size() < (4u << 20); ++i) {
      std::string n = std::to_string(i);
      s += "@装饰(" + n + ")\n定义 函数_" + n + "(a, b=1, *c, d: int = 2, **e) -> int:\n";
      s += "    \"\"\"文档 " + n + "\"\"\"\n";
      s += "    如果 a > b 且 非 c:\n        返回 [x * 2 for x in range(a) if x % 3 == 0]\n";
      s += "    elif a == " + n + ":\n        data = {'k': (1, 2.5, 3j), **e}\n";
      s += "    else:\n        for i, v in enumerate(c):\n            total += v[i:i + 2] ** 2\n";
      s += "    try:\n        value = obj.attr.method(arg, key=f'{a!r:>10} {b=}')\n";
      s += "    except (ValueError, KeyError) as err:\n        raise RuntimeError('失败') from err\n";
      s += "    匹配 a:\n        情况 [1, *rest] | {'k': v}:\n            pass\n        case _:\n            pass\n";
      s += "    return lambda x, y=0: x if x else y  # 注释\n\n";
    }
    return s;
  }();
  return text;
}

void BM_LexStdlib(benchmark::State& state) {
  const Corpus& c = stdlib_corpus();
  if (c.texts.empty()) {
    state.SkipWithError("no Python standard library found");
    return;
  }
  // One iteration is a pass over the whole corpus, which is why the bytes processed are iterations
  // times c.bytes.
  for (auto _ : state)
    for (const std::string& t : c.texts) benchmark::DoNotOptimize(vorara_parser::lex(t));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}

void BM_ParseStdlib(benchmark::State& state) {
  const Corpus& c = stdlib_corpus();
  if (c.texts.empty()) {
    state.SkipWithError("no Python standard library found");
    return;
  }
  for (auto _ : state)
    for (const std::string& t : c.texts) benchmark::DoNotOptimize(vorara_parser::parse_module(t));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.bytes));
}

void BM_ParseGenerated(benchmark::State& state) {
  const std::string& s = generated_source();
  for (auto _ : state) benchmark::DoNotOptimize(vorara_parser::parse_module(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}

BENCHMARK(BM_LexStdlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseStdlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseGenerated)->Unit(benchmark::kMillisecond);

// Best of several passes over the corpus, in seconds.
double our_seconds(const Corpus& c) {
  double best = 1e9;
  for (int round = 0; round < 10; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    // Each result is a temporary destroyed at the end of its statement, so the time includes
    // freeing the tree.
    for (const std::string& t : c.texts) benchmark::DoNotOptimize(vorara_parser::parse_module(t));
    // The minimum is kept because interference from the rest of the machine can only lengthen a
    // pass.
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// CPython's ast.parse over the same files, best of as many passes, measured inside python3
// with its cycle collector off (the trees are dropped at once, as ours are).
double python_seconds(const Corpus& c) {
  std::string list = fs::temp_directory_path() / "vorara_bench_files.txt";
  {
    std::ofstream out(list);
    for (const std::string& p : c.paths) out << p << '\n';
  }
  // The script is passed to the shell inside double quotes, so it may hold only single quotes, and
  // no dollar sign or backtick. The sources are read before the clock starts, leaving file access
  // out of the measured time, as in our_seconds.
  std::string script =
      "import ast,gc,sys,time,warnings\nwarnings.simplefilter('ignore')\ngc.disable()\n"
      "srcs=[open(p,'rb').read() for p in open(sys.argv[1]).read().split()]\nbest=1e9\n"
      "for _ in range(10):\n  t=time.perf_counter()\n  for s in srcs: ast.parse(s)\n"
      "  best=min(best,time.perf_counter()-t)\nprint(best)\n";
  std::string out = command_output("python3 -c \"" + script + "\" " + list);
  fs::remove(list);
  // stod throws when the output is no number, for instance when python3 is absent or ast.parse
  // raised before the final print. The 0.0 returned then means "not measured", and main tests for
  // it before dividing.
  try {
    return std::stod(out);
  } catch (...) {
    return 0.0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Already built if a stdlib benchmark ran; otherwise, as with a filter that selects only the
  // generated source, it is built here.
  const Corpus& c = stdlib_corpus();
  if (c.texts.empty()) return 0;
  double ours = our_seconds(c);
  double python = python_seconds(c);
  // Decimal megabytes, so 10,000,000 bytes parsed in 0.1 s print as 100 MB/s.
  double mb = static_cast<double>(c.bytes) / 1e6;
  std::printf("\n20 largest standard-library files: %.2f MB\n", mb);
  std::printf("  vorara parse_module (tokens + tree): %.1f ms, %.1f MB/s\n", ours * 1e3, mb / ours);
  if (python > 0) {
    std::printf("  python3 ast.parse:                   %.1f ms, %.1f MB/s\n", python * 1e3, mb / python);
    // Below 1 means ours is faster: 0.1 s against 0.4 s gives 0.250, within the target.
    std::printf("  ratio ours / python: %.3f (target <= 0.33)\n", ours / python);
  } else {
    std::printf("  python3 ast.parse: not available\n");
  }
  return 0;
}
