// compile(): code objects for valid sources, SyntaxError with its attributes for the first
// syntax error.
#include <gtest/gtest.h>

#include "builtins_fixture.h"
#include "vorara-max/machine/code_object.h"

namespace vorara_max::testing {
namespace {

// Returns the raw result where call() would give a text, because these tests look inside the code
// object and the exception record. Nothing clears a pending exception here, so a test that
// provokes an error must do that itself.
class CompileTest : public BuiltinsTest {
 protected:
  VmResult<Value> compile(std::vector<Value> args) {
    return call_builtin(m_, BuiltinId::of(Builtin::Compile), args, {});
  }
  // Takes the first attribute of that name and gives its repr, so expected strings carry quotes
  // ('f.py') while numbers stand bare (3).
  std::string attr(const ExceptionRecord& rec, const std::string& name) {
    for (const auto& [n, v] : rec.attrs)
      if (n == name) return repr(v);
    return "<missing>";
  }
};

TEST_F(CompileTest, ValidSourcesGiveACodeObject) {
  // The second source has a Chinese keyword heading a block, and the empty source counts as valid
  // too.
  for (const char* source : {"x = 1", "如果 x:\n    pass\n", ""}) {
    VmResult<Value> r = compile({s(source), s("f.py"), s("exec")});
    ASSERT_TRUE(r) << source << ": " << r.error().message;
    keep(*r);
    // The code object is reached in two steps, heap value to native wrapper and wrapper to Code.
    // Each may give null, hence an ASSERT before each dereference.
    const NativeHeapObject* obj = heap_get<NativeHeapObject>(heap(), *r);
    ASSERT_TRUE(obj);
    const Code* code = native_cast<Code>(obj->object.get());
    ASSERT_TRUE(code);
    EXPECT_EQ(code->filename(), "f.py");
    EXPECT_EQ(std::get<std::string>(code->get_attr("co_filename")->v), "f.py");
    EXPECT_EQ(std::get<std::string>(code->get_attr("co_name")->v), "<module>");
    EXPECT_FALSE(code->get_attr("co_code"));
    EXPECT_FALSE(code->get_attr("co_varnames"));
    EXPECT_EQ(code->type_name(), "code");
  }
  EXPECT_EQ(show(compile({s("x = 1"), s("<string>"), s("exec")})),
            "<code object <module>, file \"<string>\", line 1>");
}

TEST_F(CompileTest, WrongArgumentsAreRefused) {
  const char* const refused = "TypeError: compile() 的源与文件名要是 str（VoraRa Dez 不收 bytes 与 AST）";
  EXPECT_EQ(show(compile({bytes("x = 1"), s("f.py"), s("exec")})), refused);
  // A missing file name gets the same message as one of the wrong type, not a message counting the
  // arguments.
  EXPECT_EQ(show(compile({s("x = 1")})), refused);
  EXPECT_EQ(show(compile({s("x = 1"), i(1)})), refused);
}

TEST_F(CompileTest, TheFirstSyntaxErrorIsRaisedWithItsPosition) {
  VmResult<Value> r = compile({s("a = 1\nb = 2\n名字 = )\n"), s("f.py"), s("exec")});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, "SyntaxError");
  ASSERT_TRUE(m_.has_pending_exception);
  // Compares addresses, not characters: the error's kind must point at the very text
  // pending_marker points at. An equal "SyntaxError" stored elsewhere would not pass.
  EXPECT_EQ(r.error().kind.data(), m_.pending_marker.data());
  const ExceptionRecord& rec = *heap_get<ExceptionObject>(heap(), m_.pending_exception)->record;
  EXPECT_EQ(attr(rec, "filename"), "'f.py'");
  EXPECT_EQ(attr(rec, "lineno"), "3");
  // The whole offending line, without its line break.
  EXPECT_EQ(attr(rec, "text"), "'名字 = )'");
  // Counted from 1: the name takes columns 1 and 2, then come a space, the equals sign and a
  // space, which puts the bracket at 6.
  EXPECT_EQ(attr(rec, "offset"), "6");
  EXPECT_EQ(attr(rec, "msg"), repr(rec.args.at(0)));
  // rec refers into this exception, so it is handed to keep only after the last read. The flag is
  // then cleared by hand so that the next compile starts clean of this error.
  keep(m_.pending_exception);
  m_.has_pending_exception = false;

  r = compile({s("x = "), s("f.py"), s("exec")});
  ASSERT_FALSE(r);
  const ExceptionRecord& first = *heap_get<ExceptionObject>(heap(), m_.pending_exception)->record;
  EXPECT_EQ(attr(first, "lineno"), "1");
  EXPECT_EQ(attr(first, "text"), "'x = '");
  keep(m_.pending_exception);
  m_.has_pending_exception = false;

  // The column counts characters, not bytes.
  r = compile({s("名字 = = 1"), s("f.py"), s("exec")});
  ASSERT_FALSE(r);
  const ExceptionRecord& cjk = *heap_get<ExceptionObject>(heap(), m_.pending_exception)->record;
  // The second equals sign is the sixth character. In UTF-8 the two leading characters take three
  // bytes each, so a byte count would give 10.
  EXPECT_EQ(attr(cjk, "offset"), "6");
  keep(m_.pending_exception);
  m_.has_pending_exception = false;
}

}  // namespace
}  // namespace vorara_max::testing
