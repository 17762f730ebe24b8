#include "vesk-pal/allocator.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vesk_pal {

void keep_freed_blocks(size_t largest, size_t kept_top) {
#if defined(__GLIBC__)
  // Blocks up to `largest` come from the heap (by default glibc's own ceiling for its moving
  // threshold, 32 MiB), and up to `kept_top` of free heap top is kept before it is returned.
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(largest));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kept_top));
#else
  (void)largest;
  (void)kept_top;
#endif
}

}  // namespace vesk_pal
