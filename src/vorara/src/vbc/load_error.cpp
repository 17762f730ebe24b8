// Display texts of VbcLoadError.
#include <cstdio>

#include "vesk-pal/text.h"
#include "vorara/vbc.h"

namespace vorara {

std::string VbcLoadError::display() const {
  using vesk_pal::cat;
  char hex[16];
  switch (kind) {
    case Kind::BadMagic: return "BAD_MAGIC：不是 VBC 文件";
    case Kind::BadVersion: return "BAD_VERSION：VBC 版本不受支持";
    case Kind::BadCrc: return "BAD_CRC：校验和不符，文件损坏";
    case Kind::Malformed: return cat("MALFORMED：", why);
    case Kind::Capability:
      std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(bits));
      return cat("CAPABILITY：程序需要本 VM 没有的能力 0x", hex, "（", capability_names(bits), "）");
    case Kind::UnboundPort: return cat("UNBOUND_PORT：端口 ", unsigned{port_id}, " 没有绑定");
    case Kind::PortMismatch: return cat("PORT_MISMATCH：端口 ", unsigned{port_id}, " ", why);
    case Kind::BadCode:
      std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(pc));
      return cat("BAD_CODE：函数 ", unsigned{func}, " 偏移 ", hex, "：", why);
    case Kind::NoMemory: return "NO_MEMORY：内存不足以容纳程序的静态需求";
  }
  return "MALFORMED：";
}

}  // namespace vorara
