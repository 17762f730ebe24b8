// Positions (characters, not bytes; column 1 inside a character) and the text of diagnostics.
#include <gtest/gtest.h>

#include "vorara/compiler/context.h"
#include "vorara/diag.h"

namespace {

using namespace vorara;

TEST(SourceLineCol, Table) {
  const std::string source = "ab\n中文x = 1\r\nlast";  // no final newline
  const auto starts = build_line_starts(source);
  ASSERT_EQ(starts, (std::vector<uint32_t>{0, 3, 16}));
  struct Row { uint32_t offset; uint32_t line, column; };
  const Row rows[] = {
      {0, 1, 1}, {2, 1, 3},            // the "\n" itself is on line 1
      {3, 2, 1}, {9, 2, 3},            // after two Chinese characters: column 3, six bytes in
      {4, 2, 1}, {5, 2, 1},            // inside a character: column 1
      {14, 2, 8},                      // the "\r" belongs to its line
      {21, 3, 5}, {1000, 3, 5},        // the end of a file without a final newline, and past it
  };
  for (const Row& r : rows) {
    const LineColumn lc = source_line_col(starts, source, r.offset);
    EXPECT_EQ(lc.line, r.line) << r.offset;
    EXPECT_EQ(lc.column, r.column) << r.offset;
  }
}

TEST(DiagnosticRender, Forms) {
  CompileDiagnostic d;
  d.file = "a.py";
  d.code = "VP_TYPE_002";
  d.start_line = 3;
  d.start_column = 7;
  d.message = "参数 x 的默认值类型不符";
  EXPECT_EQ(diagnostic_render(d), "a.py:3:7: error[VP_TYPE_002]: 参数 x 的默认值类型不符");
  d.expected = "int";  // only one of the pair: no second line
  EXPECT_EQ(diagnostic_render(d), "a.py:3:7: error[VP_TYPE_002]: 参数 x 的默认值类型不符");
  set_hint(d, "h1");
  set_hint(d, "h2");  // replaces
  EXPECT_EQ(diagnostic_render(d), "a.py:3:7: error[VP_TYPE_002]: 参数 x 的默认值类型不符\n    提示：h2");
  set_expected_actual(d, "int", "float");
  d.severity = kSeverityWarning;
  EXPECT_EQ(diagnostic_render(d),
            "a.py:3:7: warning[VP_TYPE_002]: 参数 x 的默认值类型不符\n    期望 int，实际 float\n    提示：h2");
}

TEST(PushDiagnostic, PositionsAndOrder) {
  CompilerContext ctx;
  ctx.file = "m.py";
  const std::string source = "x\n  中y\n";
  ctx.source = source;
  ctx.line_starts = build_line_starts(source);
  push_diagnostic(ctx, "VP_NAME_001", kSeverityWarning, 7, 8, "b");
  CompileDiagnostic& first = push_diagnostic(ctx, "VP_NAME_001", kSeverityError, 2, 100, "a");
  EXPECT_EQ(first.file, "m.py");
  EXPECT_EQ(first.end_line, 3u);  // clamped to the end of the source
  EXPECT_EQ(ctx.diagnostics[0].start_line, 2u);
  EXPECT_EQ(ctx.diagnostics[0].start_column, 4u);
  EXPECT_EQ(ctx.diagnostics[1].message, "a");
  EXPECT_TRUE(ctx.has_errors());
}

}  // namespace
