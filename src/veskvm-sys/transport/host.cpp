// Host-side helpers over a core: its fault as FaultInfo, run statuses in the runtime's order,
// the VbcLoadError of a refused load, a board's verdict on an image, and public symbols.
#include <cstdlib>
#include <vector>

#include "vesk-pal/text.h"
#include "veskvm-sys/transport.h"

namespace veskvm_sys {

// Only codes 1 to 7 count as a fault. A null core, code 0 and anything from 8 up give nullopt, so
// the cast to FaultKind never sees a number outside that range.
std::optional<vorara::debug::FaultInfo> fault_info(const VvmCore* core) {
  if (!core || core->fault.fault == 0 || core->fault.fault >= 8) return std::nullopt;
  vorara::debug::FaultInfo f;
  f.fault = static_cast<vorara::debug::FaultKind>(core->fault.fault);
  f.func = core->fault.func;
  f.pc = core->fault.pc;
  // -1 marks a fault without a port and leaves import unset; port 0 is a real value and is stored
  // as 0.
  if (core->fault.port != -1) f.import = static_cast<uint16_t>(core->fault.port);
  f.host_code = core->fault.host_code;
  return f;
}

// Statuses are mapped by name, not cast, so renumbering vvm_status cannot shift the results:
// delayed is 2, paused is 4. An unknown status reports 3, the same as a fault.
int run_status(VvmCore* core, uint32_t budget) {
  switch (vvm_run(core, budget)) {
    case vvm_status::kIdle: return 0;
    case vvm_status::kBudget: return 1;
    case vvm_status::kFaulted: return 3;
    case vvm_status::kPaused: return 4;
    case vvm_status::kDelayed: return 2;
    default: return 3;
  }
}

// Call it only with a failed result: every code without its own case, kOk included, becomes
// no_memory. A null core gives an empty detail, so the code alone picks the error.
vorara::VbcLoadError load_error(const VvmCore* core, int result) {
  using E = vorara::VbcLoadError;
  const VvmLoadDetail d = core ? core->load_detail : VvmLoadDetail{};
  // A std::string must not be built from a null pointer, so a missing reason becomes empty text.
  const std::string why = d.why ? d.why : "";
  switch (result) {
    case vvm_load_result::kBadMagic: return E::bad_magic();
    case vvm_load_result::kBadVersion: return E::bad_version();
    case vvm_load_result::kBadCrc: return E::bad_crc();
    case vvm_load_result::kMalformed: return E::malformed(why);
    case vvm_load_result::kCapability: return E::capability(d.bits);
    case vvm_load_result::kUnboundPort: return E::unbound_port(d.port_id);
    case vvm_load_result::kPortMismatch: return E::port_mismatch(d.port_id, why);
    case vvm_load_result::kBadCode: return E::bad_code(d.func, d.pc, why);
    default: return E::no_memory();
  }
}

namespace {

uint32_t refuse_access(void*, uint8_t, const uint64_t*, uint8_t, uint64_t*) { return 1; }

}  // namespace

std::optional<vorara::VbcLoadError> board_load_check(std::span<const uint8_t> image,
                                                     std::span<const BoardPort> ports, VvmProfile profile) {
  // HELLO names no port kinds: every port gets a callback, which no load check refuses.
  std::vector<VvmHostPort> host;
  host.reserve(ports.size());
  for (const BoardPort& p : ports) host.push_back(VvmHostPort{p.id, p.signature, refuse_access, nullptr});
  const size_t need = vvm_memory_required(image.data(), image.size(), profile);
  // Rounds up to whole 8-byte words: 20 bytes give 3 words, and 16 also give 3. Using uint64_t
  // keeps the arena 8-byte aligned and never empty.
  std::vector<uint64_t> arena(need / 8 + 1);
  VvmCore core;
  const int r = vvm_load(&core, image.data(), image.size(), host.data(), static_cast<uint16_t>(host.size()),
                         arena.data(), arena.size() * 8, profile);
  if (r == vvm_load_result::kOk) return std::nullopt;
  return load_error(&core, r);
}

// The first symbol with the name wins and is returned as a copy, since the parsed image ends with
// this call.
vesk_pal::Result<vorara::PublicSymbol> find_public_symbol(std::span<const uint8_t> image, std::string_view name) {
  auto read = vorara::read_vbc(image);
  if (!read) return vesk_pal::fail(read.error().display());
  for (const vorara::PublicSymbol& s : read->symbols)
    if (s.name == name) return s;
  return vesk_pal::fail(vesk_pal::cat("没有公开符号 ", name));
}

}  // namespace veskvm_sys
