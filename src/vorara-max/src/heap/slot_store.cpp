// The flat slot store: an address range reserved once, committed a block at a time.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "vorara-max/heap.h"

#if defined(__SANITIZE_ADDRESS__)
#define VORARA_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORARA_LEAK_CHECKED 1
#endif
#endif
#ifdef VORARA_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace vorara_max {
namespace {

// The leak checker scans the heap and the stacks, not mapped ranges: the slots are declared
// to it as a root, or every buffer a payload owns would look lost while its heap still lives.
void declare_root(void* base, size_t bytes) {
#ifdef VORARA_LEAK_CHECKED
  __lsan_register_root_region(base, bytes);
#else
  (void)base;
  (void)bytes;
#endif
}
void withdraw_root(void* base, size_t bytes) {
#ifdef VORARA_LEAK_CHECKED
  __lsan_unregister_root_region(base, bytes);
#else
  (void)base;
  (void)bytes;
#endif
}

// Blocks are whole pages: a block's byte size is a multiple of 4096 whatever the slot size.
constexpr size_t kBlockBytes = SlotStore::kBlockSlots * sizeof(HeapSlot);
static_assert(kBlockBytes % 4096 == 0);

// Past its first 2 MB the store commits 2 MB at a time. It does not ask for transparent huge
// pages: a fresh huge page is cleared whole inside the fault, and with millions of slots made
// in a burst (a split of a large text) that clearing cost several times the small-page faults
// it saved, in system time.
constexpr size_t kHugeBytes = size_t{2} << 20;

bool holds_outward_payload(const HeapSlot& slot) {
  const HeapKind kind = slot.kind();
  return kind == HeapKind::File || kind == HeapKind::Native;
}

}  // namespace

SlotStore::SlotStore(SlotStore&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      committed_(std::exchange(other.committed_, 0)),
      reserved_(std::exchange(other.reserved_, 0)),
      committed_bytes_(std::exchange(other.committed_bytes_, 0)),
      abandoned_(std::exchange(other.abandoned_, false)) {}

SlotStore& SlotStore::operator=(SlotStore&& other) noexcept {
  if (this != &other) {
    release();
    base_ = std::exchange(other.base_, nullptr);
    size_ = std::exchange(other.size_, 0);
    committed_ = std::exchange(other.committed_, 0);
    reserved_ = std::exchange(other.reserved_, 0);
    committed_bytes_ = std::exchange(other.committed_bytes_, 0);
    abandoned_ = std::exchange(other.abandoned_, false);
  }
  return *this;
}

SlotStore::~SlotStore() { release(); }

void SlotStore::release() {
  if (!base_) return;
  if (abandoned_) {
    // Only what the outside sees is destroyed (a file's buffered writes are flushed and its
    // handle closed); the rest stays mapped and reachable until the process is gone.
    for (size_t i = 0; i < size_; ++i)
      if (holds_outward_payload(base_[i])) base_[i].~HeapSlot();
    base_ = nullptr;
    size_ = committed_ = reserved_ = committed_bytes_ = 0;
    return;
  }
  for (size_t i = 0; i < size_; ++i) base_[i].~HeapSlot();
  withdraw_root(base_, reserved_ * sizeof(HeapSlot));
  munmap(base_, reserved_ * sizeof(HeapSlot));
  base_ = nullptr;
  size_ = committed_ = reserved_ = committed_bytes_ = 0;
}

void SlotStore::grow() {
  if (!base_) {
    // Address space only: nothing is backed until a block is committed. Where the process
    // may not reserve that much, a smaller range is tried. The range starts on a huge-page
    // boundary: the slack before it and after its end is given back at once.
    for (size_t slots = kMaxSlots; slots >= kBlockSlots; slots /= 4) {
      const size_t bytes = slots * sizeof(HeapSlot);
      void* p = mmap(nullptr, bytes + kHugeBytes, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p == MAP_FAILED) continue;
      const uintptr_t start = reinterpret_cast<uintptr_t>(p);
      const uintptr_t aligned = (start + kHugeBytes - 1) & ~(kHugeBytes - 1);
      if (aligned > start) munmap(p, aligned - start);
      if (const size_t tail = kHugeBytes - (aligned - start); tail > 0)
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
      base_ = reinterpret_cast<HeapSlot*>(aligned);
      reserved_ = slots;
      declare_root(base_, bytes);
      break;
    }
    if (!base_) throw std::bad_alloc();
  }
  const size_t reserved_bytes = reserved_ * sizeof(HeapSlot);
  const size_t spare = spare_open_ ? 0 : std::min(kBlockBytes, reserved_bytes / 2);
  if (committed_bytes_ + spare >= reserved_bytes) throw std::bad_alloc();
  size_t step = committed_bytes_ < kHugeBytes ? kBlockBytes : kHugeBytes;
  if (committed_bytes_ < kHugeBytes && committed_bytes_ + step > kHugeBytes)
    step = kHugeBytes - committed_bytes_;  // the small blocks end on the first huge page
  step = std::min(step, reserved_bytes - spare - committed_bytes_);
  if (step < sizeof(HeapSlot)) throw std::bad_alloc();
  char* const block = reinterpret_cast<char*>(base_) + committed_bytes_;
  if (mprotect(block, step, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
#ifdef MADV_POPULATE_WRITE
  // Slots are handed out in order, so a 2 MB block is about to be written whole: its pages
  // are made present in one call rather than one fault each (millions of strs made in a
  // burst, as by a split, otherwise spend a good part of their time in the fault path). A
  // kernel without the request refuses it and the pages come by faults as before.
  if (step == kHugeBytes) madvise(block, step, MADV_POPULATE_WRITE);
#endif
  committed_bytes_ += step;
  committed_ = committed_bytes_ / sizeof(HeapSlot);
}

HeapSlot& SlotStore::push_back(HeapSlot&& slot) {
  if (size_ == committed_) grow();
  HeapSlot* s = new (base_ + size_) HeapSlot(std::move(slot));
  ++size_;
  return *s;
}

}  // namespace vorara_max
