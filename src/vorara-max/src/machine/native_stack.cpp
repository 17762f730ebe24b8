// The native stack guard: the running thread's stack bounds, read once per thread, and the
// room left below the current frame.
//
// Every thread the machine runs on is measured, whatever made it: the main thread (as large as
// RLIMIT_STACK lets it grow), the in-process host thread, or a host's own thread of 1 MB. The
// reserve is what raising RecursionError, unwinding and printing it need, plus the deepest
// native recursion one script level can start (nested containers in repr, comparisons).
#include "machine/native_stack.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace vorara_max {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr uintptr_t kReserve = 1024 * 1024;  // the sanitizer's red zones make frames larger
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr uintptr_t kReserve = 1024 * 1024;
#else
constexpr uintptr_t kReserve = 256 * 1024;
#endif
#else
constexpr uintptr_t kReserve = 256 * 1024;
#endif

// The lowest address this thread's frames may reach before the guard trips; 0 until measured,
// 1 when the bounds could not be read (the guard then never trips).
thread_local uintptr_t stack_floor = 0;

uintptr_t measure_floor() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 1;
  void* low = nullptr;
  size_t size = 0;
  const int got = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (got != 0 || !low || size == 0) return 1;
  // A small stack keeps three quarters of itself for scripts.
  const uintptr_t reserve = std::min<uintptr_t>(kReserve, size / 4);
  return reinterpret_cast<uintptr_t>(low) + reserve;
}

}  // namespace

bool native_stack_low() {
  if (stack_floor == 0) stack_floor = measure_floor();
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < stack_floor;
}

VmResult<void> check_native_stack() {
  if (native_stack_low()) return vesk_pal::fail(pyerr_new("RecursionError", "maximum recursion depth exceeded"));
  return {};
}

}  // namespace vorara_max
