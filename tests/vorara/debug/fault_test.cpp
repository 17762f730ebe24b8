// Device error texts, FaultInfo and the debug forms of VbcLoadError.
#include <gtest/gtest.h>

#include "vorara/debug/fault.h"
#include "vorara/vbc.h"

namespace {

using namespace vorara::debug;
using vorara::DebugStyle;
using vorara::VbcLoadError;

TEST(fault, DeviceErrorTexts) {
  // Codes without a text of their own fall back to "设备错误" and two lower-case hex digits, as 10
  // gives 0x0a. Code 0x2A takes this fallback as well, although public requests treat the same
  // status as busy.
  const std::vector<std::pair<uint8_t, std::string>> cases = {
      {1, "VBC 不是合法文件（BAD_MAGIC）"},
      {8, "代码验证失败（BAD_CODE）"},
      {9, "设备内存不够（NO_MEMORY）"},
      {0x0A, "设备错误 0x0a"},
      {0x20, "下载的数据校验不符"},
      {0x21, "程序太大，超过设备的下载缓冲"},
      {0x28, "板子不让主机用这个引脚（USB、SWD、JTAG 等保留引脚，或者没有这个引脚）"},
      {0x29, "这个引脚是 VoraRa 程序的输入（按键、EXTI、ADC），不能改成输出"},
      {0x2A, "设备错误 0x2a"},
      {0xFF, "设备错误 0xff"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(device_error_text(code), text) << int(code);
}

TEST(fault, PayloadAndDebugForms) {
  // Eleven bytes, low byte first: kind 1, function 3, pc 17, import 0xFFFF, then a four-byte host
  // code. The import value 0xFFFF stands for no import and decodes to None.
  const std::vector<uint8_t> none = {1, 3, 0, 17, 0, 0xFF, 0xFF, 0, 0, 0, 0};
  const auto f = decode_fault_payload(none);
  ASSERT_TRUE(f);
  EXPECT_EQ(debug_text(*f), "FaultInfo { fault: Overflow, func: 3, pc: 17, import: None, host_code: 0 }");
  EXPECT_EQ(debug_text(std::optional<FaultInfo>{}), "None");
  FaultInfo g = *f;
  g.fault = FaultKind::Port;
  g.import = 5;
  g.host_code = 255;
  // The first style flag selects hex, so 17 prints as 11 and 255 as ff, without a prefix. The
  // second flag selects the multi-line form.
  EXPECT_EQ(debug_text(g, DebugStyle{true, false}),
            "FaultInfo { fault: Port, func: 3, pc: 11, import: Some(5), host_code: ff }");
  EXPECT_EQ(debug_text(std::optional<FaultInfo>(g), DebugStyle{false, true}),
            "Some(\n    FaultInfo {\n        fault: Port,\n        func: 3,\n        pc: 17,\n        import: Some(\n"
            "            5,\n        ),\n        host_code: 255,\n    },\n)");
  // Ten bytes are one too few. The next two payloads have the right length and fail on their kind,
  // 8 and 0.
  EXPECT_FALSE(decode_fault_payload(std::vector<uint8_t>(10, 1)));
  EXPECT_FALSE(decode_fault_payload(std::vector<uint8_t>{8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(decode_fault_payload(std::vector<uint8_t>(11, 0)));
}

TEST(fault, LoadErrorDebugForms) {
  EXPECT_EQ(VbcLoadError::bad_magic().debug_text(), "BadMagic");
  EXPECT_EQ(VbcLoadError::capability(0x10).debug_text(), "Capability(16)");
  // With both flags set, the hex number gains its 0x prefix.
  EXPECT_EQ(VbcLoadError::capability(0x10).debug_text(DebugStyle{true, true}), "Capability(\n    0x10,\n)");
  EXPECT_EQ(VbcLoadError::unbound_port(7).debug_text(), "UnboundPort { port_id: 7 }");
  EXPECT_EQ(VbcLoadError::port_mismatch(7, "签名不同").debug_text(), "PortMismatch { port_id: 7, why: \"签名不同\" }");
  EXPECT_EQ(VbcLoadError::malformed("a \"b\"\n").debug_text(), "Malformed { why: \"a \\\"b\\\"\\n\" }");
  const VbcLoadError code = VbcLoadError::bad_code(1, 10, "最后一条指令不是 JUMP 或 RET");
  // The display text gives the offset as four hex digits, 10 as 000a, whatever the style; the
  // debug form prints decimal unless hex is asked for.
  EXPECT_EQ(code.display(), "BAD_CODE：函数 1 偏移 000a：最后一条指令不是 JUMP 或 RET");
  EXPECT_EQ(code.debug_text(), "BadCode { func: 1, pc: 10, why: \"最后一条指令不是 JUMP 或 RET\" }");
  EXPECT_EQ(code.debug_text(DebugStyle{true, false}), "BadCode { func: 1, pc: a, why: \"最后一条指令不是 JUMP 或 RET\" }");
}

}  // namespace
