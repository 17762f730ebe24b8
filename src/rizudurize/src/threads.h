// Work cut into chunks, the first on the calling thread and the others on 2 MiB worker
// threads; a thread that cannot start leaves its chunk to the calling thread (the results are
// the same), so no failure to start a thread ends the process.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <vector>

namespace rizudurize::detail {

template <class Fn>
void run_chunks(uint32_t chunks, Fn&& fn) {
  struct Job {
    Fn* fn;
    uint32_t index;
  };
  std::vector<Job> jobs(chunks);
  std::vector<pthread_t> threads(chunks);
  std::vector<bool> started(chunks, false);
  pthread_attr_t attr;
  bool attr_ok = pthread_attr_init(&attr) == 0;
  if (attr_ok) pthread_attr_setstacksize(&attr, 2u << 20);
  for (uint32_t i = 1; i < chunks; ++i) {
    jobs[i] = Job{&fn, i};
    started[i] = attr_ok && pthread_create(&threads[i], &attr, [](void* p) -> void* {
                   auto* job = static_cast<Job*>(p);
                   (*job->fn)(job->index);
                   return nullptr;
                 }, &jobs[i]) == 0;
  }
  if (attr_ok) pthread_attr_destroy(&attr);
  if (chunks > 0) fn(0);
  for (uint32_t i = 1; i < chunks; ++i) {
    if (started[i]) pthread_join(threads[i], nullptr);
    else fn(i);
  }
}

}  // namespace rizudurize::detail
