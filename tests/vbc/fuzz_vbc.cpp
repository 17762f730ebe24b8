// libFuzzer target: bytes through read_vbc, and what reads through verify_vbc, the frame
// analysis, the dump and a write/read round trip; an image the verifier accepts is then loaded
// into a fresh machine without a host and its module body run within a time budget.
//
// Each input is tried as it is and once more with body_len and the CRC made to agree with its
// bytes, so that mutations reach the section parser and the verifier instead of stopping at
// the checksum.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <zlib.h>

#include "outcome.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/machine/tasks.h"
#include "vorara/vbc.h"
#include "vorara/vbc_dump.h"
#include "vorara/verify.h"

namespace {

void run_verified(std::span<const uint8_t> bytes) {
  vorara_max::Machine m;
  m.cancel_flag = std::make_shared<std::atomic<bool>>(false);
  auto loaded = vorara_max::load_program(m, bytes, "__main__", {}, {});
  if (!loaded) return;
  {
    CancelTimer budget(m.cancel_flag, 200);
    (void)vorara_max::run_module(m, *loaded);
  }
  vorara_max::drop_background_work(m);
}

void exercise(std::span<const uint8_t> bytes) {
  auto image = vorara::read_vbc(bytes);
  if (!image) return;
  const bool verified = vorara::verify_vbc(*image).has_value();
  (void)vorara::dump_vbc(bytes);
  // The writer's form of an accepted image must read again and be a fixed point.
  const auto again = vorara::write_vbc(*image);
  auto reread = vorara::read_vbc(again);
  if (!reread || vorara::write_vbc(*reread) != again) std::abort();
  if (verified) run_verified(bytes);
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
