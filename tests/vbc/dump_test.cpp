// vbcdump and the disassembler on hand-assembled images.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "run_program.h"
#include "vbc_test_util.h"
#include "vorara/vbc_dump.h"

namespace {

using namespace vbc_test;
using testing::HasSubstr;

std::string temp_file(const std::string& name, const Bytes& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("vbc_dump_test_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
  return path.string();
}

TEST(vbc_dump, DisassemblesEachInstruction) {
  const auto image = assemble(R"(
caps CSTR OBJ
string "温度"
name append
func max_stack=2 locals=int
  CONST_I32 -7
  STORE_LOCAL 0
top:
  CONST_STR 0
  POP
  LOAD_NONE
  CALL_METHOD 0, 0
  POP
  JUMP top
end
)");
  EXPECT_EQ(vorara::disassemble_function(image, 0),
            "  0000  CONST_I32 -7\n"
            "  0005  STORE_LOCAL 0  ; local 0 int\n"
            "  0007  CONST_STR 0  ; \"温度\"\n"
            "  000a  POP\n"
            "  000b  LOAD_NONE\n"
            "  000e  CALL_METHOD 0, 0  ; append\n"
            "  0014  POP\n"
            "  0015  JUMP -17  ; -> 0007\n");
  auto broken = image;
  broken.functions[0].code = {28, 0xFF, 0x99};
  EXPECT_EQ(vorara::disassemble_function(broken, 0), "  0000  RET\n  0001  .bytes ff 99\n");
}

TEST(vbc_dump, ToolPrintsHeaderCodeAndVerdict) {
  const std::string path = temp_file("ok.vbc", write("debug_id 0x2a\nglobal int\nfunc max_stack=1\n CONST_I32 5\n STORE_GLOBAL 0\n RET\nend\n"));
  const auto r = tolva_test::run_program("vbcdump", {path});
  std::filesystem::remove(path);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("magic: \"VBC\\x00\"\n"));
  EXPECT_THAT(r.out, HasSubstr("version: 0.1  layout: 1"));
  EXPECT_THAT(r.out, HasSubstr("debug_id: 0x0000002a\n"));
  EXPECT_THAT(r.out, HasSubstr("max_frames: 1  max_slots: 1\n"));
  EXPECT_THAT(r.out, HasSubstr("crc32: 0x"));
  EXPECT_THAT(r.out, HasSubstr(" kind 3 FUNCTIONS flags 0 reserved 0 length "));
  EXPECT_THAT(r.out, HasSubstr("  0000  CONST_I32 5\n  0005  STORE_GLOBAL 0  ; global int\n  0008  RET\n"));
  EXPECT_THAT(r.out, HasSubstr("verify: ok\n"));
}

TEST(vbc_dump, ToolReportsRefusals) {
  const std::string bad_code = temp_file("bad.vbc", write("func\n POP\n RET\nend\n"));
  auto r = tolva_test::run_program("vbcdump", {bad_code});
  std::filesystem::remove(bad_code);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, HasSubstr("verify: BAD_CODE：函数 0 偏移 0000：POP：栈为空\n"));

  Bytes b = write(kMinimal);
  b[40] ^= 1;
  const std::string bad_crc = temp_file("crc.vbc", b);
  r = tolva_test::run_program("vbcdump", {bad_crc});
  std::filesystem::remove(bad_crc);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.out, HasSubstr("(computed 0x"));
  EXPECT_THAT(r.out, HasSubstr("read: BAD_CRC：校验和不符，文件损坏\n"));

  EXPECT_EQ(tolva_test::run_program("vbcdump", {}).exit_code, 2);
  EXPECT_EQ(tolva_test::run_program("vbcdump", {"/nonexistent/x.vbc"}).exit_code, 2);
}

}  // namespace
