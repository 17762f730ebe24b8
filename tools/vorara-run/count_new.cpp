// A counting global operator new for --stats: every form of new counts once and allocates
// with malloc; the matching deletes free with free.
#include <atomic>
#include <cstdlib>
#include <new>

#include "count_new.h"

namespace {

// Replaces the program's global operator new and delete so that a running total of C++ heap
// requests can be read at any time. The throwing and nothrow forms of new meet in two helpers, one
// for default and one for explicit alignment, which add to the shared counter and then obtain the
// memory. The helpers report failure as null, and the throwing forms turn that into
// std::bad_alloc. Frees leave the counter alone, so it counts requests made, not blocks alive.
std::atomic<uint64_t> g_allocations{0};

void* allocate(std::size_t size) {
  // Counted ahead of the loop, so a request adds one however many times malloc is retried, and
  // also when it fails in the end.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which the loop would take for exhausted memory, while new must give
  // a non-null pointer even for size 0.
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    // A new-handler may release memory or install another handler, so it is fetched afresh on each
    // turn before malloc is tried again.
    std::new_handler handler = std::get_new_handler();
    if (!handler) return nullptr;
    handler();
  }
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  std::size_t a = static_cast<std::size_t>(align);
  // Raises small alignments to pointer size; with 8-byte pointers, a request aligned to 4 is
  // served at 8.
  if (a < sizeof(void*)) a = sizeof(void*);
  // Rounds the size up to a multiple of the alignment for aligned_alloc: size 40 at alignment 32
  // gives 71 / 32 * 32 = 64. Size 0 stays 0 here and becomes one full alignment unit on the next
  // line.
  std::size_t rounded = (size + a - 1) / a * a;
  if (rounded == 0) rounded = a;
  for (;;) {
    if (void* p = std::aligned_alloc(a, rounded)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) return nullptr;
    handler();
  }
}

}  // namespace

// Relaxed order is enough, as the number is a plain total and no other data is published through
// it.
uint64_t cxx_allocation_count() { return g_allocations.load(std::memory_order_relaxed); }

void* operator new(std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  if (void* p = allocate_aligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) {
  if (void* p = allocate_aligned(size, align)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, align);
}

// Memory from malloc and from aligned_alloc is released by the same free, so the size, alignment
// and nothrow arguments below go unused.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
