// Which instruction path the kernels take, the two primitive kernels, and how a product is
// split over worker threads.
#include "veskai-core/kernels.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "kernels_impl.h"

namespace veskai_core {

namespace {

int detected_lanes() {
  // The processor is probed once, on the first call; later calls reuse the static.
  static const int lanes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? 8 : 4;
  }();
  return lanes;
}

// The test hook's choice; 0 leaves it to the processor.
std::atomic<int> forced_lanes{0};

}  // namespace

int kernel_lanes() {
  int forced = forced_lanes.load(std::memory_order_relaxed);
  return forced != 0 ? forced : detected_lanes();
}

bool force_kernel_lanes(int lanes) {
  if (lanes != 0 && lanes != 4 && lanes != 8) return false;
  // Forcing 8 lanes on a processor without AVX2 and FMA would run instructions it lacks. A refused
  // call leaves the earlier choice in place.
  if (lanes == 8 && detected_lanes() != 8) return false;
  forced_lanes.store(lanes, std::memory_order_relaxed);
  return true;
}

float dot_kernel(std::span<const float> x, std::span<const float> y) {
  // Spans of unequal length are cut to the shorter one, so neither is read or written past its
  // end.
  size_t len = std::min(x.size(), y.size());
  return kernel_lanes() == 8 ? detail::dot_avx2(x.data(), y.data(), len)
                             : detail::dot_sse(x.data(), y.data(), len);
}

void axpy_kernel(std::span<float> y, float a, std::span<const float> x) {
  size_t len = std::min(x.size(), y.size());
  if (kernel_lanes() == 8) {
    detail::axpy_avx2(y.data(), a, x.data(), len);
  } else {
    detail::axpy_sse(y.data(), a, x.data(), len);
  }
}

unsigned available_threads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts the processors this thread may run on, which can be fewer than the
  // machine has.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  unsigned reported = std::thread::hardware_concurrency();
  return reported > 0 ? reported : 1;
}

unsigned matmul_worker_count(uint64_t m, uint64_t work, unsigned threads) {
  // Small products stay on one thread. Larger ones get at least 4 rows per worker and at most 8
  // workers: 20 rows with 16 threads give 5.
  if (m < 16 || work < (uint64_t{1} << 18)) return 1;
  uint64_t workers = std::min<uint64_t>(threads, m / 4);
  return static_cast<unsigned>(std::clamp<uint64_t>(workers, 1, 8));
}

std::vector<uint64_t> matmul_row_chunks(uint64_t m, uint64_t n, uint64_t k, unsigned threads) {
  uint64_t work = 0;
  if (__builtin_mul_overflow(m, n, &work) || __builtin_mul_overflow(work, k, &work))
    work = UINT64_MAX;
  unsigned workers = matmul_worker_count(m, work, threads);
  std::vector<uint64_t> chunks;
  if (m == 0) return chunks;
  // Rounded up, so every chunk but the last has the same size; run_rows computes each start row
  // from that. Rounding can leave fewer chunks than workers: 33 rows over 8 workers give six
  // chunks of 5 and one of 3.
  uint64_t per = m / workers + (m % workers != 0);
  for (uint64_t left = m; left > 0; left -= chunks.back()) chunks.push_back(std::min(per, left));
  return chunks;
}

}  // namespace veskai_core
