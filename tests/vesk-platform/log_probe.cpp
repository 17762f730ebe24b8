// A small program that drives the log the way the launcher and the desktop body do, one command
// per argument: "nostart" (first only: skip the log start-up), "line:TEXT", "twolines", "append:FILE:TEXT",
// "sleep:MS", "render:MESSAGE", "frames:N", "appdata", "crash", "overflow", "abort". Exits 1 when the failure flag is set.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vesk-platform/log.h"

// Recurses until the stack runs out; the volatile buffer keeps each frame from being optimised away.
// The limit is far beyond any stack, but lets the compiler see that the recursion can end.
int overflow_stack(long depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth > (1L << 40)) return frame[0];
  return overflow_stack(depth + 1) + frame[0];
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  size_t i = 1;
  if (args.size() > 1 && args[1] == "nostart") ++i;
  else vesk_platform::launcher_log_startup(args);
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("line:", 0) == 0) {
      vesk_platform::log_line(a.substr(5));
    } else if (a == "twolines") {
      vesk_platform::log_line("two\nlines");
    } else if (a.rfind("append:", 0) == 0) {
      size_t colon = a.find(':', 7);
      vesk_platform::append_log_file(a.substr(7, colon - 7), a.substr(colon + 1));
    } else if (a.rfind("sleep:", 0) == 0) {
      usleep(static_cast<useconds_t>(std::stoi(a.substr(6)) * 1000));
    } else if (a.rfind("render:", 0) == 0) {
      vesk_platform::render_failure_report(a.substr(7));
    } else if (a.rfind("frames:", 0) == 0) {
      vesk_platform::FrameStats stats;
      for (int n = std::stoi(a.substr(7)); n > 0; --n)
        vesk_platform::record_frame_presented(stats, std::chrono::steady_clock::now(),
                                              std::chrono::microseconds(250));
      std::printf("frames %llu work %llu\n", static_cast<unsigned long long>(stats.count),
                  static_cast<unsigned long long>(stats.total_work_us));
    } else if (a == "appdata") {
      std::printf("%s\n", vesk_platform::app_data_dir().c_str());
    } else if (a == "crash") {
      // An address the optimiser cannot see through, so that the store really faults.
      volatile uintptr_t address = 16;
      *reinterpret_cast<volatile int*>(address) = 1;
    } else if (a == "overflow") {
      std::printf("%d\n", overflow_stack(0));
    } else if (a == "abort") {
      std::abort();
    }
  }
  return vesk_platform::process_failure_flag().load() ? 1 : 0;
}
