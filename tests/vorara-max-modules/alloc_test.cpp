// Resuming a generator allocates nothing once its saved-slot buffer has grown to the frame's
// size: the slots move between the value stack and that buffer. Every operator new of this
// binary is counted.
#include <atomic>
#include <cstdlib>
#include <new>

#include "machine_fixture.h"
#include "vorara-max/machine/gen.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}

namespace vm_modules_test {
namespace {

using namespace vm_machine_test;

// g = counter(): i = 0; while True: yield i; i += 1   (small ints only)
constexpr std::string_view kCounter =
    "caps OBJ GEN\nglobal obj\nconst int 0\nconst int 1\n"
    "func max_stack=1\n LOAD_FUNC 1\n CALL_OBJ 0\n STORE_GLOBAL 0\n RET\nend\n"
    "func result=obj max_stack=2 locals=obj\n GEN_START\n LOAD_CONST_OBJ 0\n STORE_LOCAL 0\n"
    "loop:\n LOAD_LOCAL 0\n YIELD\n POP\n LOAD_LOCAL 0\n LOAD_CONST_OBJ 1\n BINARY 0\n STORE_LOCAL "
    "0\n"
    " JUMP loop\n LOAD_NONE\n RET\nend\n";

TEST(VmGenAlloc, ResumesAllocateNothing) {
  Machine m;
  const uint16_t mod = load(m, kCounter);
  ASSERT_EQ(run_text(m, mod), "ok");
  const Value g = global(m, mod, 0);
  // The first resumes grow the buffers (saved slots, frames, the run stack) to their size.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(resume_generator(m, g, Value::none(), ResumeMode::Send));
  const uint64_t before = g_allocations.load();
  const uint64_t heap_before = m.heap.allocations_total;
  Value last = Value::none();
  for (int i = 0; i < 1000; ++i) {
    VmResult<ResumeResult> r = resume_generator(m, g, Value::none(), ResumeMode::Send);
    ASSERT_TRUE(r && r->yielded);
    last = r->value;
  }
  EXPECT_EQ(g_allocations.load() - before, 0u);
  EXPECT_EQ(m.heap.allocations_total - heap_before, 0u);
  EXPECT_EQ(last, Value::small_int(1002));
}

}  // namespace
}  // namespace vm_modules_test
