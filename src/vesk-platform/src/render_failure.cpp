// The process failure flag, the rendering-failure report and the first-frame statistic.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-platform/native.h"

namespace vesk_platform {

// A function-local static is initialised on first use, thread-safely, so the flag is ready even
// for a call made during static initialisation.
std::atomic<bool>& process_failure_flag() {
  static std::atomic<bool> flag{false};
  return flag;
}

void render_failure_report(std::string_view message) {
  // The flag and both log entries come before the message box, so they are in place however long
  // the box stays open.
  process_failure_flag().store(true);
  append_log_file("renderer.log", message);
  log_line(vesk_pal::cat("rendering failed: ", message));
  std::string line(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  // A scripted run has nobody to close the box, whatever the variable's value.
  if (std::getenv("TOLVA_SCRIPTED_INPUT") == nullptr)
    message_box_warning("Tolva 渲染失败（未启用 CPU 回退）", message);
}

namespace {

// A negative duration becomes 0, because the cast to unsigned would turn it into a huge count.
// Parts of a microsecond are dropped: 1999 ns gives 1.
uint64_t micros(std::chrono::nanoseconds d) {
  return d.count() > 0 ? static_cast<uint64_t>(d.count()) / 1000 : 0;
}

}  // namespace

void record_frame_presented(FrameStats& stats, std::chrono::steady_clock::time_point start,
                            std::chrono::nanoseconds work) {
  uint64_t latency_us = micros(std::chrono::steady_clock::now() - start);
  // Must come before the count goes up, as a count of 0 marks the first frame.
  if (stats.count == 0) log_line(vesk_pal::cat("first frame presented (", latency_us / 1000, " ms)"));
  stats.count += 1;
  stats.total_latency_us += latency_us;
  stats.total_work_us += micros(work);
  if (latency_us > stats.max_latency_us) stats.max_latency_us = latency_us;
}

}  // namespace vesk_platform
