// vorarac and vorara-tool on form scripts, startup scripts and wiring specs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "run_program.h"

namespace {

// Fixtures are read from the source tree, so these tests do not depend on the working directory.
// Scripts that a test generates go to the system's temporary directory instead.
std::string fixture(const char* path) { return std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/vorara/" + path; }

TEST(FormScriptTools, StartupAndWire) {
  auto r = tolva_test::run_program("vorara-tool", {"startup", fixture("startup/std.py")}, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "main_form MainForm\n");
  r = tolva_test::run_program("vorara-tool", {"startup", fixture("startup/alias.py")}, "");
  EXPECT_EQ(r.out, "forms.main Main\n");
  r = tolva_test::run_program("vorara-tool", {"startup", fixture("startup/syntax.py")}, "");
  EXPECT_EQ(r.exit_code, 1);
  // rfind with position 0 can match only at the start, so this pins the prefix with its line
  // number and leaves the parser's own wording after it free.
  EXPECT_EQ(r.out.rfind("第 3 行语法错误：", 0), 0u) << r.out;

  r = tolva_test::run_program("vorara-tool", {"wire", fixture("wire/dup.json")}, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "Form1：Form1.btn_click 和 Form1.Btn_Click 都处理 btn.click，只能保留一个\n");
  // Both btn and btn_ok prefix this method when case is ignored. The longer one must win, and the
  // method keeps its own spelling in the output.
  r = tolva_test::run_program("vorara-tool", {"wire", fixture("wire/longest.json")}, "");
  EXPECT_EQ(r.out, "btn_ok click -> Main.Btn_OK_Click\n");
  // The form's name and one method start with U+212A KELVIN SIGN, which lower-cases to one byte.
  r = tolva_test::run_program("vorara-tool", {"wire", fixture("wire/kelvin.json")}, "");
  EXPECT_EQ(r.exit_code, 0);
  // U+212A takes three bytes in UTF-8 and its lower-case k one, so a prefix length measured on the
  // folded name would cut the original in the wrong place. The command left after the underscore
  // must come out whole for either spelling of the prefix.
  EXPECT_EQ(r.out, "\u212ax command:保存 -> Main.kx_保存\n\u212ax command:保存x -> Main.\u212ax_保存x\n");
}

TEST(FormScriptTools, VorarcJsonListsToolsAndSignatures) {
  // The process id keeps test processes that run at the same time out of each other's files.
  const std::filesystem::path tmp = std::filesystem::temp_directory_path() / ("formscripts_" + std::to_string(::getpid()));
  std::filesystem::create_directories(tmp);
  const std::string dir = tmp.string();
  const std::string form = dir + "/formscripts_tool.py";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before vorarac opens it.
  std::ofstream(form) << "class Main(Form):\n    @AI工具(级别=\"建议\", 描述=\"查看温度\")\n    def look(self):\n        pass\n";
  auto r = tolva_test::run_program("vorarac", {"--json", "--form", "Main:form1", "--controls", "button1:Button", form}, "");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The fragment fixes key order and spacing as well as content. self is not listed, so look(self)
  // has empty params.
  EXPECT_NE(r.out.find(R"("ai_tools":[{"key":"Main.look","function":"look","params":[],"defaults":[],"description":{"function":"look","name":"","description":"查看温度")"),
            std::string::npos)
      << r.out;
  const std::string module = dir + "/formscripts_sig.py";
  std::ofstream(module) << "def f(a, b=2, *rest, k, **kw):\n    pass\n";
  r = tolva_test::run_program("vorarac", {"--json", "--host-names", "x", module}, "");
  // defaults runs parallel to params, with null where there is none: b is at index 1, and so is
  // its 2.
  EXPECT_NE(r.out.find(R"("call_signatures":{"f":{"params":["a","b","*rest","k","**kw"],"defaults":[null,2,null,null,null]}})"),
            std::string::npos)
      << r.out;
  const std::string board = dir + "/formscripts_board.py";
  std::ofstream(board) << "class Main(Form):\n    def ports1_pc_result(self, a):\n        pass\n";
  // The port spec separates entries with semicolons and a port's values with commas. pc.result
  // carries two values but the handler takes only a, so the message must spell out the full
  // signature.
  r = tolva_test::run_program("vorarac", {"--form", "Main:form1", "--controls", "ports1:VoraRaController", "--board-ports",
                                          "ports1=pc.result:total,mean;ports1=speed:value", board}, "");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("ports1 的 pc.result 有 2 个参数（total、mean），处理函数写成  def ports1_pc_result(self, total, mean):"),
            std::string::npos)
      << r.err;
  std::filesystem::remove_all(tmp);
}

}  // namespace
