// User messages and debug forms of VbcLoadError.
#include <cstdio>

#include "debug/debug_form.h"
#include "vesk-pal/text.h"
#include "vorara/vbc.h"

namespace vorara {

// The kind decides which other fields are read: why, bits, port_id, func and pc each count only in
// the cases that use them.
std::string VbcLoadError::display() const {
  using vesk_pal::cat;
  // Holds the eight digits of a 32-bit value and the terminator.
  char hex[16];
  switch (kind) {
    case Kind::BadMagic: return "BAD_MAGIC：不是 VBC 文件";
    case Kind::BadVersion: return "BAD_VERSION：VBC 版本不受支持";
    case Kind::BadCrc: return "BAD_CRC：校验和不符，文件损坏";
    case Kind::Malformed: return cat("MALFORMED：", why);
    case Kind::Capability:
      std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(bits));
      // The raw mask is printed beside the names, so the exact bits can be read even where
      // capability_names has to fall back on a position.
      return cat("CAPABILITY：程序需要本 VM 没有的能力 0x", hex, "（", capability_names(bits), "）");
    case Kind::UnboundPort: return cat("UNBOUND_PORT：端口 ", unsigned{port_id}, " 没有绑定");
    case Kind::PortMismatch: return cat("PORT_MISMATCH：端口 ", unsigned{port_id}, " ", why);
    case Kind::BadCode:
      // Four is a minimum width: offset 26 prints as 001a, and an offset of five digits is printed
      // whole.
      std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(pc));
      return cat("BAD_CODE：函数 ", unsigned{func}, " 偏移 ", hex, "：", why);
    case Kind::NoMemory: return "NO_MEMORY：内存不足以容纳程序的静态需求";
  }
  return "MALFORMED：";
}

// Kinds without data return the bare name and ignore style. The others pass it down to the
// helpers, and text from why is quoted on the way.
std::string VbcLoadError::debug_text(DebugStyle style) const {
  using detail::debug_number;
  using detail::debug_quoted;
  using detail::debug_struct;
  switch (kind) {
    case Kind::BadMagic: return "BadMagic";
    case Kind::BadVersion: return "BadVersion";
    case Kind::BadCrc: return "BadCrc";
    case Kind::Malformed: return debug_struct("Malformed", {{"why", debug_quoted(why)}}, style);
    case Kind::Capability: return detail::debug_tuple("Capability", debug_number(bits, style), style);
    case Kind::UnboundPort:
      return debug_struct("UnboundPort", {{"port_id", debug_number(port_id, style)}}, style);
    case Kind::PortMismatch:
      return debug_struct("PortMismatch", {{"port_id", debug_number(port_id, style)}, {"why", debug_quoted(why)}},
                          style);
    case Kind::BadCode:
      return debug_struct("BadCode",
                          {{"func", debug_number(func, style)}, {"pc", debug_number(pc, style)}, {"why", debug_quoted(why)}},
                          style);
    case Kind::NoMemory: return "NoMemory";
  }
  return "Malformed";
}

}  // namespace vorara
