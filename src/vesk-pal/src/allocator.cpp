#include "vesk-pal/allocator.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vesk_pal {

void keep_freed_blocks() {
#if defined(__GLIBC__)
  // Blocks below 32 MiB come from the heap (glibc's own ceiling for its moving threshold),
  // and up to 64 MiB of free heap top is kept before it is returned.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

}  // namespace vesk_pal
