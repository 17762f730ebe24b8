// The test assembler: labels, raw bytes and the line numbers of its errors.
#include <gtest/gtest.h>

#include "vbc_test_util.h"

namespace {

using namespace vbc_test;

TEST(vbc_asm, LabelsResolveBothWays) {
  const auto image = assemble("func\nback:\n JUMP ahead\n NOP\nahead:\n JUMP back\n .bytes 1c\nend\n");
  ASSERT_EQ(image.functions.size(), 1u);
  EXPECT_EQ(image.functions[0].code, (Bytes{24, 1, 0, 0, 24, 0xF9, 0xFF, 28}));
}

TEST(vbc_asm, ErrorsNameTheLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"func\n FROB\nend\n", "line 2: unknown mnemonic 'FROB'"},
      {"func\n JUMP nowhere\nend\n", "line 3: unknown label 'nowhere' (line 2)"},
      {"func\n CONST_I32\nend\n", "line 2: CONST_I32 takes 1 operand(s)"},
      {"func\n LOAD_LOCAL 256\nend\n", "line 2: number 256 out of range"},
      {"global int\nglobal text\n", "line 2: unknown type 'text'"},
      {"func\n RET\n", "line 3: missing end"},
      {"string \"open\n", "line 1: unterminated string"},
      {"frob\n", "line 1: unknown directive 'frob'"},
  };
  for (const auto& [text, error] : cases) {
    auto r = vorara::assemble_vbc(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), error) << text;
  }
}

}  // namespace
