// The flat slot store: an address range reserved once, committed a block at a time.
#include <sys/mman.h>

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

}  // namespace

SlotStore::SlotStore(SlotStore&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      committed_(std::exchange(other.committed_, 0)),
      reserved_(std::exchange(other.reserved_, 0)) {}

SlotStore& SlotStore::operator=(SlotStore&& other) noexcept {
  if (this != &other) {
    release();
    base_ = std::exchange(other.base_, nullptr);
    size_ = std::exchange(other.size_, 0);
    committed_ = std::exchange(other.committed_, 0);
    reserved_ = std::exchange(other.reserved_, 0);
  }
  return *this;
}

SlotStore::~SlotStore() { release(); }

void SlotStore::release() {
  if (!base_) return;
  for (size_t i = 0; i < size_; ++i) base_[i].~HeapSlot();
  withdraw_root(base_, reserved_ * sizeof(HeapSlot));
  munmap(base_, reserved_ * sizeof(HeapSlot));
  base_ = nullptr;
  size_ = committed_ = reserved_ = 0;
}

void SlotStore::grow() {
  if (!base_) {
    // Address space only: nothing is backed until a block is committed. Where the process
    // may not reserve that much, a smaller range is tried.
    for (size_t slots = kMaxSlots; slots >= kBlockSlots; slots /= 4) {
      void* p = mmap(nullptr, slots * sizeof(HeapSlot), PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p != MAP_FAILED) {
        base_ = static_cast<HeapSlot*>(p);
        reserved_ = slots;
        declare_root(p, slots * sizeof(HeapSlot));
        break;
      }
    }
    if (!base_) throw std::bad_alloc();
  }
  if (committed_ + kBlockSlots > reserved_) throw std::bad_alloc();
  if (mprotect(reinterpret_cast<char*>(base_) + committed_ * sizeof(HeapSlot), kBlockBytes,
               PROT_READ | PROT_WRITE) != 0)
    throw std::bad_alloc();
  committed_ += kBlockSlots;
}

HeapSlot& SlotStore::push_back(HeapSlot&& slot) {
  if (size_ == committed_) grow();
  HeapSlot* s = new (base_ + size_) HeapSlot(std::move(slot));
  ++size_;
  return *s;
}

}  // namespace vorara_max
