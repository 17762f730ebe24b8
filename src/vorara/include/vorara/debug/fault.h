// The vocabularies of a board: device error codes that answer board commands, and the runtime
// fault of a device program (`FaultInfo`) with its debug form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vorara/vbc.h"

namespace vorara::debug {

// Fault kinds, one byte on the wire; the names are their debug form.
enum class FaultKind : uint8_t { Overflow = 1, ZeroDiv = 2, Value = 3, Port = 4, Stack = 5, BadCode = 6, Memory = 7 };
const char* fault_kind_name(FaultKind kind);

struct FaultInfo {
  FaultKind fault = FaultKind::Overflow;
  uint16_t func = 0;
  uint64_t pc = 0;
  std::optional<uint16_t> import;  // the host import involved
  uint32_t host_code = 0;
  bool operator==(const FaultInfo&) const = default;
};

inline constexpr size_t kFaultPayloadSize = 11;

// The 11-byte fault payload: kind (1..7), func, pc, import (0xFFFF none), host code, all LE.
// None for any other length or kind.
std::optional<FaultInfo> decode_fault_payload(std::span<const uint8_t> payload);

// "FaultInfo { fault: Overflow, func: 3, pc: 17, import: None, host_code: 0 }".
std::string debug_text(const FaultInfo& fault, DebugStyle style = {});
// "None", or "Some(" and the FaultInfo form ")".
std::string debug_text(const std::optional<FaultInfo>& fault, DebugStyle style = {});

// The text of a nonzero status byte of a board command; codes 1–9 are the load results.
std::string device_error_text(uint8_t code);

}  // namespace vorara::debug
