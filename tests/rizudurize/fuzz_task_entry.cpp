// libFuzzer target: any bytes as a .task bundle; looking up and listing entries ends in bytes
// or an error text, never a read outside the file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "rizudurize/tflite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> zip(data, size);
  auto entry = rizudurize::read_task_entry(zip, "hand_detector.tflite", "fuzz.task");
  if (entry && entry->size() > size) __builtin_trap();
  auto names = rizudurize::list_task_entries(zip);
  if (names)
    for (const auto& n : *names) (void)rizudurize::read_task_entry(zip, n, "fuzz.task");
  return 0;
}
