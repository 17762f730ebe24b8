// libFuzzer target: bytes through read_vbc, and what reads through verify_vbc, the frame
// analysis, the dump and a write/read round trip.
//
// Each input is tried as it is and once more with body_len and the CRC made to agree with its
// bytes, so that mutations reach the section parser and the verifier instead of stopping at
// the checksum.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <zlib.h>

#include "vorara/vbc.h"
#include "vorara/vbc_dump.h"
#include "vorara/verify.h"

namespace {

void exercise(std::span<const uint8_t> bytes) {
  auto image = vorara::read_vbc(bytes);
  if (!image) return;
  (void)vorara::verify_vbc(*image);
  (void)vorara::dump_vbc(bytes);
  // The writer's form of an accepted image must read again and be a fixed point.
  const auto again = vorara::write_vbc(*image);
  auto reread = vorara::read_vbc(again);
  if (!reread || vorara::write_vbc(*reread) != again) std::abort();
}

void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  exercise({data, size});
  if (size < 36) return 0;
  std::vector<uint8_t> sealed(data, data + size);
  put_u32(&sealed[28], static_cast<uint32_t>(size - 36));
  put_u32(&sealed[size - 4], static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), sealed.data(), size - 4)));
  exercise(sealed);
  return 0;
}
