// libFuzzer target: any bytes through read_vbc, and what reads through verify_vbc, the frame
// analysis, the dump and a write/read round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vorara/vbc.h"
#include "vorara/vbc_dump.h"
#include "vorara/verify.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  auto image = vorara::read_vbc(bytes);
  if (!image) return 0;
  (void)vorara::verify_vbc(*image);
  (void)vorara::dump_vbc(bytes);
  // The writer's form of an accepted image must read again and be a fixed point.
  const auto again = vorara::write_vbc(*image);
  auto reread = vorara::read_vbc(again);
  if (!reread || vorara::write_vbc(*reread) != again) std::abort();
  return 0;
}
