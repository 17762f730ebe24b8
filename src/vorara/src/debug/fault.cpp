// Device error texts and the fault of a device program.
#include "vorara/debug/fault.h"

#include <cstdio>

#include "debug/debug_form.h"

namespace vorara::debug {

// Turns what a device reports into values and text: a fault payload becomes a FaultInfo, a fault
// becomes its structural debug form, and a status byte becomes a message for the user. The link
// reader calls decode_fault_payload for fault frames, and the command exchange and the download
// use device_error_text for nonzero status bytes. The functions keep no state. An unlisted fault
// kind yields "?".
const char* fault_kind_name(FaultKind kind) {
  switch (kind) {
    case FaultKind::Overflow: return "Overflow";
    case FaultKind::ZeroDiv: return "ZeroDiv";
    case FaultKind::Value: return "Value";
    case FaultKind::Port: return "Port";
    case FaultKind::Stack: return "Stack";
    case FaultKind::BadCode: return "BadCode";
    case FaultKind::Memory: return "Memory";
  }
  return "?";
}

std::optional<FaultInfo> decode_fault_payload(std::span<const uint8_t> p) {
  // The exact size makes the fixed offsets below valid, and the range check must come before the
  // cast to FaultKind. A payload that fails either gives no fault at all.
  if (p.size() != kFaultPayloadSize || p[0] < 1 || p[0] > 7) return std::nullopt;
  const auto u16 = [&](size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); };
  FaultInfo f;
  f.fault = static_cast<FaultKind>(p[0]);
  f.func = u16(1);
  f.pc = u16(3);
  // 0xFFFF in this slot means that no import is involved, so the field stays empty.
  if (u16(5) != 0xFFFF) f.import = u16(5);
  // The bytes are widened before shifting, since a promoted int shifted by 24 could reach the sign
  // bit.
  f.host_code = static_cast<uint32_t>(p[7]) | (static_cast<uint32_t>(p[8]) << 8) |
                (static_cast<uint32_t>(p[9]) << 16) | (static_cast<uint32_t>(p[10]) << 24);
  return f;
}

std::string debug_text(const FaultInfo& f, DebugStyle style) {
  using detail::debug_number;
  // Shown as an optional: import 3 prints as Some(3), a missing one as None.
  const std::string import =
      f.import ? detail::debug_tuple("Some", debug_number(*f.import, style), style) : std::string("None");
  // In compact decimal style a division fault may read FaultInfo { fault: ZeroDiv, func: 1, pc:
  // 18, import: None, host_code: 0 }; with hex set, pc reads 12.
  return detail::debug_struct("FaultInfo",
                              {{"fault", fault_kind_name(f.fault)},
                               {"func", debug_number(f.func, style)},
                               {"pc", debug_number(f.pc, style)},
                               {"import", import},
                               {"host_code", debug_number(f.host_code, style)}},
                              style);
}

std::string debug_text(const std::optional<FaultInfo>& f, DebugStyle style) {
  if (!f) return "None";
  return detail::debug_tuple("Some", debug_text(*f, style), style);
}

std::string device_error_text(uint8_t code) {
  switch (code) {
    case 1: return "VBC 不是合法文件（BAD_MAGIC）";
    case 2: return "设备的 VM 版本不支持这个 VBC（BAD_VERSION）";
    case 3: return "VBC 校验和不符（BAD_CRC）";
    case 4: return "VBC 结构不合法（MALFORMED）";
    case 5: return "设备的 VM 不支持程序用到的能力（CAPABILITY，例如 float）";
    case 6: return "程序用到的端口在固件里没有绑定（UNBOUND_PORT）";
    case 7: return "固件绑定的端口签名与程序不符（PORT_MISMATCH）";
    case 8: return "代码验证失败（BAD_CODE）";
    case 9: return "设备内存不够（NO_MEMORY）";
    case 0x20: return "下载的数据校验不符";
    case 0x21: return "程序太大，超过设备的下载缓冲";
    case 0x22: return "下载偏移不对";
    case 0x23: return "固件不支持下载";
    case 0x24: return "设备上没有程序";
    case 0x25: return "断点太多";
    case 0x26: return "固件不认识这个命令（固件太旧）";
    case 0x27: return "命令的参数不对";
    case 0x28: return "板子不让主机用这个引脚（USB、SWD、JTAG 等保留引脚，或者没有这个引脚）";
    case 0x29: return "这个引脚是 VoraRa 程序的输入（按键、EXTI、ADC），不能改成输出";
    default: break;
  }
  char buf[32];
  // A code without a text of its own still shows its number, so 0x30 ends in 0x30, padded to two
  // digits.
  std::snprintf(buf, sizeof buf, "设备错误 0x%02x", code);
  return buf;
}

}  // namespace vorara::debug
