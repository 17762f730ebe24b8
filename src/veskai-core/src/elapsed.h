// Milliseconds on the monotonic clock, as the status records and frame results report them.
#pragma once

#include <chrono>

namespace veskai_core::detail {

// Whole seconds plus nanoseconds / 1e9, times 1000, since `start`.
inline double elapsed_ms(std::chrono::steady_clock::time_point start) {
  auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count();
  double seconds = static_cast<double>(ns / 1'000'000'000);
  return (seconds + static_cast<double>(ns % 1'000'000'000) / 1e9) * 1000.0;
}

}  // namespace veskai_core::detail
