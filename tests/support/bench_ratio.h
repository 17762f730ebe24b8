// Benchmarks that set VoraRa's times beside CPython's: the reference script's times and a
// reporter that keeps each benchmark's time per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace tolva_bench {

// Runs `command`, a python3 script that prints "name nanoseconds" lines, and reads them.
inline std::map<std::string, double> reference_ns(const std::string& command) {
  std::map<std::string, double> times;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return times;
  char name[64];
  double ns;
  while (std::fscanf(p, "%63s %lf", name, &ns) == 2) times[name] = ns;
  pclose(p);
  return times;
}

// Runs a script text with Debian's python3 (which has numpy), or the given interpreter (such
// as "python3", the CPython first on PATH), printing "name nanoseconds" lines as reference_ns
// reads them.
inline std::map<std::string, double> python_script_ns(const std::string& script,
                                                      const std::string& python = "/usr/bin/python3") {
  char path[] = "/tmp/tolva-bench-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "w");
  if (!f) return {};
  std::fputs(script.c_str(), f);
  std::fclose(f);
  auto times = reference_ns(python + " " + path);
  std::remove(path);
  return times;
}

// The console report, plus nanoseconds per iteration by benchmark name (CPU or wall time).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  explicit RatioReporter(bool cpu_time = false) : cpu_time_(cpu_time) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.iterations > 0) {
        double t = (cpu_time_ ? r.cpu_accumulated_time : r.real_accumulated_time) * 1e9 /
                   static_cast<double>(r.iterations);
        ns[r.run_name.function_name] = t;
        ns_by_name[r.benchmark_name()] = t;
      }
  }
  // The time per iteration of a benchmark function, 0 when it did not run.
  double at(const std::string& function_name) const {
    auto it = ns.find(function_name);
    return it == ns.end() ? 0.0 : it->second;
  }
  std::map<std::string, double> ns;          // by function name ("BM_parse")
  std::map<std::string, double> ns_by_name;  // by full name, arguments too ("BM_parse/8/real_time")

 private:
  bool cpu_time_;
};

}  // namespace tolva_bench
