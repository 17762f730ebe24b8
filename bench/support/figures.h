// The console reporter of the benchmarks that print their own summary after the table: it
// keeps the nanoseconds per iteration of every run, by function name, for the ratios.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench_support {

class Figures : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.iterations > 0)
        ns[r.run_name.function_name] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
  }
  std::map<std::string, double> ns;
};

}  // namespace bench_support
