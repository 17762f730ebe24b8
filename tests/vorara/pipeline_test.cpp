// The compile entry and vorarac: byte-order marks, syntax errors and their cap, line endings,
// profiles, the empty module's image, module functions, and the tool's options and exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "run_program.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/verify.h"

namespace {

using namespace vorara;

// Takes source text through the compile entry and checks the image, program and diagnostics that
// come out, then repeats the main cases through the vorarac executable. A CompileResult holds
// either a program with warnings or a list of errors, and rendered() turns whichever is present
// into text so that two compiles can be compared. The profile decides which constructs are
// accepted, so several tests compile the same kind of source under max and tiny. The tool tests
// write temporary files and check exit codes, both output streams and the written image.
CompileResult compile(std::string_view source, const CompileProfile& profile = max_profile()) {
  return compile_program(source, "m.py", PortContract{}, profile);
}

std::vector<std::string> rendered(const CompileResult& r) {
  std::vector<std::string> out;
  // error() is read only when there is no result, and warnings only when there is one.
  for (const auto& d : r ? r->warnings : r.error()) out.push_back(diagnostic_render(d));
  return out;
}

TEST(CompileEntry, SyntaxErrorsAfterByteOrderMarks) {
  const auto plain = compile("x = )\n");
  const auto marked = compile("\xEF\xBB\xBF\xEF\xBB\xBFx = )\n");
  ASSERT_FALSE(plain);
  ASSERT_FALSE(marked);
  EXPECT_EQ(rendered(plain), rendered(marked));
  ASSERT_EQ(plain.error().size(), 1u);
  const CompileDiagnostic& d = plain.error()[0];
  EXPECT_STREQ(d.code, "VP_SYNTAX_001");
  EXPECT_EQ(d.message.rfind("语法错误：", 0), 0u);
  EXPECT_EQ(d.start_line, 1u);
  EXPECT_EQ(d.start_column, 5u);
  EXPECT_FALSE(d.hint);  // the parser's hint is dropped
  // A mark after the first character is text, and a syntax error there.
  EXPECT_FALSE(compile("x = 1\xEF\xBB\xBF\n"));
}

TEST(CompileEntry, AtMostTwentySyntaxErrorsAndCrlfCountsAsLf) {
  std::string lf, crlf;
  for (int i = 0; i < 25; ++i) {
    lf += "x = )\n";
    crlf += "x = )\r\n";
  }
  const auto a = compile(lf);
  const auto b = compile(crlf);
  ASSERT_FALSE(a);
  ASSERT_EQ(a.error().size(), 20u);
  for (const auto& d : a.error()) EXPECT_STREQ(d.code, "VP_SYNTAX_001");
  EXPECT_EQ(a.error()[19].start_line, 20u);
  // The rendered texts include positions, so equality shows that the extra carriage returns do not
  // move lines or columns.
  EXPECT_EQ(rendered(a), rendered(b));
}

TEST(CompileEntry, SyntaxErrorHidesSemanticErrors) {
  const auto r = compile("def f():\n    return undefined_name\nx = )\n");
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().size(), 1u);
  EXPECT_STREQ(r.error()[0].code, "VP_SYNTAX_001");
}

TEST(CompileEntry, EmptyModuleIsAVerifiedImage) {
  for (const CompileProfile* p : {&tiny_profile(), &mini_profile(), &max_profile()}) {
    const auto r = compile("", *p);
    ASSERT_TRUE(r) << p->name;
    // An empty module has the same size under each of the three profiles.
    EXPECT_EQ(r->image.size(), 85u);
    // The hash of empty source; it also appears in the image as debug_id, and in the tool's JSON
    // below as decimal 2166136261.
    EXPECT_EQ(r->source_hash, 0x811C9DC5u);
    EXPECT_TRUE(r->warnings.empty());
    ASSERT_EQ(r->program.functions.size(), 1u);
    EXPECT_EQ(r->program.debug[0].name, "<module>");
    // The image is read back from its bytes before it is verified, so writer and reader are tested
    // together.
    auto image = read_vbc(r->image);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->debug_id, 0x811C9DC5u);
    EXPECT_EQ(image->capabilities, 0u);
    EXPECT_TRUE(verify_vbc(*image));
  }
  // Comments and blank lines only: same code, a different source hash.
  const auto commented = compile("# 注释\r\n\r\n");
  ASSERT_TRUE(commented);
  // CRLF and LF versions hash alike, so line endings are normalized before the hash is taken.
  EXPECT_EQ(commented->source_hash, compile("# 注释\n\n")->source_hash);
  EXPECT_NE(commented->source_hash, 0x811C9DC5u);
}

TEST(CompileEntry, ModuleFunctions) {
  // Without objects a name defines one function only (under max the last definition wins).
  const auto twice = compile("def f():\n    pass\ndef f():\n    pass\n", tiny_profile());
  ASSERT_FALSE(twice);
  ASSERT_EQ(twice.error().size(), 1u);
  EXPECT_STREQ(twice.error()[0].code, "VP_NAME_002");
  EXPECT_EQ(twice.error()[0].message, "函数 f 重复定义");
  EXPECT_EQ(twice.error()[0].start_line, 3u);
  EXPECT_EQ(twice.error()[0].start_column, 5u);

  // Under max an async def is desugared into a generator and compiles.
  const auto async = compile("async def g():\n    pass\n", tiny_profile());
  ASSERT_FALSE(async);
  ASSERT_EQ(async.error().size(), 1u);
  EXPECT_EQ(async.error()[0].message, "不支持 async 函数");

  // Under max an unannotated def returns an object: its implicit return is None.
  const auto one = compile("def h(a, b):\n    pass\n");
  ASSERT_TRUE(one) << rendered(one)[0];
  ASSERT_EQ(one->program.functions.size(), 2u);
  // functions[0] is the module body, so h, the first function defined, is at index 1 in both
  // functions and debug.
  EXPECT_EQ(one->program.functions[1].param_count, 2);
  EXPECT_EQ(one->program.debug[1].name, "h");
  EXPECT_EQ(one->program.debug[1].first_line, 1);
  // Bit 0x100 is part of the max mask 0x1123 but not of tiny's 0x81 or mini's 0x83.
  EXPECT_TRUE(one->program.capabilities & 0x100);
}

TEST(CompileEntry, StatementsOutsideTheProfileAreRefused) {
  // match compiles under max and is refused where there are no objects.
  ASSERT_TRUE(compile("x = 1\nmatch x:\n    case 1:\n        pass\n"));
  const auto match = compile("x = 1\nmatch x:\n    case 1:\n        pass\n", tiny_profile());
  ASSERT_FALSE(match);
  EXPECT_EQ(match.error()[0].start_line, 2u);
  const auto import = compile("import os\n", tiny_profile());
  ASSERT_FALSE(import);
  EXPECT_STREQ(import.error()[0].code, "VP_UNSUPPORTED_003");
}

TEST(CompileEntry, WithGlobalsAndAdapters) {
  const std::unordered_set<std::string> names{"a", "b"};
  EXPECT_TRUE(compile_program_with_globals("", "m.py", PortContract{}, max_profile(), &names));
  // A null set of global names is accepted, just like a filled one.
  EXPECT_TRUE(compile_program_with_globals("", "m.py", PortContract{}, max_profile(), nullptr));
  EXPECT_TRUE(compile_source("", "m.py", PortContract{}, mini_profile()));
  EXPECT_TRUE(compile_module("", "m.py", names, max_profile()));
}

TEST(Profiles, FindByExactName) {
  struct Row { const char* name; const char* found; uint32_t mask; };
  // The misses cover wrong case, the empty name, a name with an extra letter ("maxi") and a bare
  // prefix ("tin"), so neither case folding nor prefix matching would pass.
  const Row rows[] = {{"tiny", "tiny", 0x81}, {"mini", "mini", 0x83}, {"max", "max", 0x1123},
                      {"Tiny", nullptr, 0},   {"MAX", nullptr, 0},     {"", nullptr, 0},
                      {"maxi", nullptr, 0},   {"tin", nullptr, 0}};
  for (const Row& r : rows) {
    const CompileProfile* p = find_compile_profile(r.name);
    if (!r.found) {
      EXPECT_EQ(p, nullptr) << r.name;
      // The remaining checks read through p, which is null for these rows.
      continue;
    }
    ASSERT_NE(p, nullptr) << r.name;
    EXPECT_EQ(p->name, r.found);
    EXPECT_EQ(p->capabilities, r.mask);
  }
  EXPECT_EQ(tiny_profile().max_call_depth, 8);
  EXPECT_EQ(tiny_profile().max_value_slots, 64);
  EXPECT_FALSE(tiny_profile().recursion_allowed);
  EXPECT_EQ(mini_profile().max_value_slots, 256);
  EXPECT_EQ(max_profile().max_call_depth, 64);
  EXPECT_EQ(max_profile().max_value_slots, 4096);
}

std::string temp_file(const std::string& name, const std::string& content) {
  const std::string path = testing::TempDir() + name;
  // Binary mode writes the content byte for byte. The temporary stream is destroyed at the end of
  // this statement, so the file is complete before its path is returned.
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(Vorarac, CompileOptionsAndExitCodes) {
  const std::string empty = temp_file("vorarac_empty.py", "");
  const std::string bad = temp_file("vorarac_bad.py", "x = )\n");
  const std::string out = testing::TempDir() + "vorarac_empty.vbc";

  auto ok = tolva_test::run_program("vorarac", {"-o", out, empty});
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  // Opening with ate places the position at the end, so tellg gives the file size; if the file
  // could not be opened it gives -1 and the check fails.
  std::ifstream in(out, std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<long>(in.tellg()), 85);

  auto dump = tolva_test::run_program("vorarac", {"--dump", "--profile", "tiny", empty});
  EXPECT_EQ(dump.exit_code, 0);
  // The empty module consists of a single RET, so it needs no stack and lists no locals.
  EXPECT_EQ(dump.out, "func 0 <module> params=0 result=none max_stack=0\n  locals:\n  0000 RET\n");

  auto json = tolva_test::run_program("vorarac", {"--json", "--globals", "a,b", empty});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_NE(json.out.find("\"ok\":true"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"source_hash\":2166136261"), std::string::npos) << json.out;

  // With --json a failed compile reports twice: as JSON on standard output and as a readable line
  // with file, line and column on standard error.
  auto failed = tolva_test::run_program("vorarac", {"--json", bad});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.out.find("\"code\":\"VP_SYNTAX_001\""), std::string::npos) << failed.out;
  EXPECT_NE(failed.err.find("vorarac_bad.py:1:5: error[VP_SYNTAX_001]: 语法错误："), std::string::npos) << failed.err;

  // Exit code 2 covers an unknown profile, an option without its value and an output path that
  // cannot be written, and so differs from 1, which means the source did not compile.
  EXPECT_EQ(tolva_test::run_program("vorarac", {"--profile", "Tiny", empty}).exit_code, 2);
  EXPECT_EQ(tolva_test::run_program("vorarac", {"--profile"}).exit_code, 2);
  EXPECT_EQ(tolva_test::run_program("vorarac", {"-o", "/nonexistent/dir/x.vbc", empty}).exit_code, 2);
}

}  // namespace
