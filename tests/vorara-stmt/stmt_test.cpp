// Assignments, loops, try and with: sources against ordered fragments of their listing, and
// against the diagnostics they must produce, in the max and the typed profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "vorara/compiler/names.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/program.h"

namespace {

using namespace vorara;

// After a failed compile the text holds diagnostics alone, since there is no program to list.
// After a successful one the listing comes first and the warnings follow it, so a case can ask for
// instructions and then for a warning.
struct Listing {
  bool ok = false;
  std::string text;  // the listing, then the diagnostics one a line
};

// Compiles the source under the file name t.py, which is why expected positions read like
// t.py:2:5, with line before column. The port contract is default-constructed and shared by all
// calls, so no case depends on declared ports.
Listing compile(std::string_view source, const CompileProfile& profile) {
  static const PortContract contract;
  auto r = compile_program(source, "t.py", contract, profile);
  Listing out;
  out.ok = r.has_value();
  if (r) out.text = program_listing(*r);
  // Success and failure keep their diagnostics in different places: warnings belong to the
  // compiled program, errors to the failed result. Both are rendered the same way, one after
  // another, so the fragments of a case need not tell them apart.
  for (const auto& d : r ? r->warnings : r.error()) out.text += diagnostic_render(d) + "\n";
  return out;
}

// Counts matches that do not overlap, because the search resumes behind the text it has just
// found: "aa" occurs twice in "aaaa". The text to look for must not be empty, as an empty match
// would not move the position forward and the loop would not end.
size_t count(const std::string& text, std::string_view what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// One row of the table. The profile is held by reference, so it has to live as long as the table
// does. ok says whether compilation succeeds; a source that only earns a warning still has ok set
// to true, as in range_zero_step.
struct Case {
  const char* name;
  const CompileProfile& profile;
  const char* source;
  bool ok;
  // The order is that of the text, not of execution. A fragment listed twice needs two separate
  // occurrences: the two LOAD_LOCAL 0 entries of aug_attribute_once stand for the object being
  // loaded once for the store and once for the read.
  std::vector<const char*> in_order;  // fragments that appear, each after the one before
  // Looked for in the whole text, diagnostics included, wherever the ordered fragments were found.
  // The default lets a row leave it out.
  std::vector<const char*> absent = {};
};

// googletest finds this overload through the argument's type and prints the case by name in
// failure messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Instruction operands are slots, so a changed order of globals, locals or temporaries changes the
// expected text. For starred targets, __unpack_ex__ takes the value, the number of targets before
// the star and the number of all targets: a, *b, c passes 1 and 3, and the result is taken apart
// by UNPACK 3; b, *c passes 1 and 2 for UNPACK 2. In const_folds_into_loads, LIMIT + 1 is folded
// to 11, so the listing has CONST_I32 11 and must not have CONST_I32 10. Max rows expect boxed
// objects where mini rows expect typed values: x += 2 becomes ADD_INT under mini, x -= 2 becomes
// BINARY under max.
const Case kCases[] = {
    // Chained assignment: the boxed value stored into both objects; an i32 value keeps its type.
    {"chain_boxes_once", max_profile(), "a = b = 1", true,
     {"BOX_INT", "DUP", "STORE_GLOBAL 0", "STORE_GLOBAL 1"}, {"locals: 0"}},
    {"chain_keeps_i32", max_profile(), "from vorara import i32\ndef f(n: i32):\n    a = b = n\n", true,
     {"locals: 0=n:i32 1=a:i32 2=b:i32", "LOAD_LOCAL 0", "DUP", "STORE_LOCAL 1", "STORE_LOCAL 2"}, {"BOX_I32"}},
    // A typed target beside an object value gets its own unboxing from a temporary.
    {"chain_into_typed_variable", max_profile(), "from vorara import i32\ndef f(n: i32, p):\n    q = n = p\n", true,
     {"LOAD_LOCAL 1", "STORE_LOCAL 3", "LOAD_LOCAL 3", "STORE_LOCAL 2", "LOAD_LOCAL 3", "UNBOX_I32", "STORE_LOCAL 0"}},
    {"chain_mixed_targets_left_to_right", max_profile(), "a = print\na.x = b = 5", true,
     {"BOX_INT", "STORE_LOCAL 0", "LOAD_GLOBAL 0", "LOAD_LOCAL 0", "SETATTR 1  ; x", "POP", "LOAD_LOCAL 0",
      "STORE_GLOBAL 1"}},
    // Augmented assignment evaluates the object and the index once.
    {"aug_attribute_once", max_profile(), "o = print\no.n += 1", true,
     {"LOAD_GLOBAL 0", "STORE_LOCAL 0", "LOAD_LOCAL 0", "LOAD_LOCAL 0", "GETATTR 1  ; n", "BINARY 128",
      "SETATTR 1  ; n", "POP"}},
    {"aug_item_once", max_profile(), "d = {}\nd[print()] += 1", true,
     {"STORE_LOCAL 0", "CALL_OBJ 0", "STORE_LOCAL 1", "LOAD_LOCAL 0", "LOAD_LOCAL 1", "LOAD_LOCAL 0",
      "LOAD_LOCAL 1", "GETITEM", "BINARY 128", "SETITEM", "POP"}},
    {"aug_name_object", max_profile(), "x = 1\nx -= 2", true, {"LOAD_GLOBAL 0", "BINARY 129", "STORE_GLOBAL 0"}},
    {"aug_name_typed", mini_profile(), "x = 1\nx += 2", true, {"LOAD_GLOBAL 0", "CONST_I32 2", "ADD_INT",
                                                              "STORE_GLOBAL 0"}},
    {"aug_widening_refused", mini_profile(), "total = 1\ntotal += 0.5", false,
     {"error[VP_TYPE_002]: 不能把 float 赋给 int 类型的变量 total", "期望 int，实际 float"}},
    {"aug_item_in_v0", mini_profile(), "a = 1\na[0] += 1", false,
     {"t.py:2:1: error[VP_UNSUPPORTED_006]: 增量赋值的目标只能是变量或端口"}},
    // Variables take their type from the first store; under max they are objects.
    {"v0_first_store_fixes_type", mini_profile(), "y = 1\ny = 2.5", false,
     {"t.py:2:5: error[VP_TYPE_002]: 不能把 float 赋给 int 类型的变量 y", "期望 int，实际 float"}},
    {"max_variable_is_object", max_profile(), "y = 1\ny = 2.5", true, {"BOX_INT", "BOX_F64"}},
    {"v0_reserved_names", mini_profile(), "int = 2\nabs = 1\nx = 1", false,
     {"t.py:1:1: error[VP_NAME_003]: int 已经是函数或内建名字，不能当变量",
      "t.py:2:1: error[VP_NAME_003]: abs 已经是函数或内建名字，不能当变量"}},
    {"max_rebinds_builtins", max_profile(), "print = 1\nint = 2", true, {"STORE_GLOBAL 0", "STORE_GLOBAL 1"}},
    {"v0_no_unpacking", mini_profile(), "a, b = 1", false, {"error[VP_UNSUPPORTED_006]: v0 不支持解包赋值"}},
    {"v0_item_target", mini_profile(), "x = 1\nx[0] = 2", false, {"error[VP_UNSUPPORTED_006]: 只能给变量或端口赋值"}},
    // A call without a value is no value to store; the variable is not created.
    {"call_without_value", mini_profile(), "def f():\n    pass\nx = f()\ny = x", false,
     {"t.py:3:5: error[VP_TYPE_009]: 这个调用没有返回值，不能赋给变量"}, {"名字 x", "VP_TYPE_009]: 这个调用没有返回值，不能当作值使用"}},
    // A failed value silences its targets: no follow-up error for their reads.
    {"failed_value_silences", max_profile(), "x = nope\ny = x", false,
     {"error[VP_NAME_001]: 名字 nope 没有定义"}, {"名字 x"}},
    // Unpacking.
    {"starred_unpack", max_profile(), "xs = [1, 2, 3, 4]\na, *b, c = xs", true,
     {"LOAD_BUILTIN 0  ; __unpack_ex__", "LOAD_GLOBAL 0", "int 1", "int 3", "CALL_OBJ 3", "UNPACK 3", "STORE_GLOBAL 1",
      "STORE_GLOBAL 2", "STORE_GLOBAL 3"}},
    {"two_starred", max_profile(), "xs = []\n*a, *b = xs", false,
     {"t.py:2:5: error[VP_SYNTAX_001]: multiple starred expressions in assignment"}},
    {"complex_elements_through_temporaries", max_profile(), "p = x = print\nz = [0]\nx.y, z[0] = p", true,
     {"locals: 0=$0:object 1=$1:object", "UNPACK 2", "STORE_LOCAL 0", "STORE_LOCAL 1", "LOAD_LOCAL 0",
      "SETATTR", "LOAD_LOCAL 1", "SETITEM"}},
    {"nested_unpack", max_profile(), "a, (b, *c) = print", true,
     {"UNPACK 2", "STORE_GLOBAL 0", "STORE_LOCAL 0", "__unpack_ex__", "LOAD_LOCAL 0", "int 1", "int 2", "UNPACK 2"}},
    {"slice_store", max_profile(), "a = [1]\na[1:] = a", true,
     {"LOAD_GLOBAL 0", "CONST_I32 1", "BOX_INT", "LOAD_NONE", "LOAD_NONE", "BUILD_SLICE", "LOAD_GLOBAL 0",
      "SETITEM"}},
    // UNPACK pushes objects: a typed variable is unboxed on its way in.
    {"unpack_into_typed", max_profile(), "from vorara import i32\ndef f(n: i32, p):\n    n, m = p\n", true,
     {"UNPACK 2", "STORE_LOCAL 2", "STORE_LOCAL 3", "LOAD_LOCAL 2", "UNBOX_I32", "STORE_LOCAL 0"}},
    // const() definitions.
    {"const_folds_into_loads", mini_profile(), "from vorara import const\nLIMIT = const(10)\nx = LIMIT + 1", true,
     {"CONST_I32 11", "STORE_GLOBAL 0"}, {"CONST_I32 10"}},
    {"const_errors", mini_profile(),
     "from vorara import const\nLIMIT = const(10)\nif LIMIT:\n    L2 = const(1)\nL3 = const(1, 2)\nLIMIT = const(3)\n"
     "LIMIT = 4\n",
     false,
     {"t.py:4:10: error[VP_CONST_002]: const() 只能在模块级的顶层定义",
      "t.py:5:6: error[VP_CONST_002]: const() 需要正好一个参数",
      "t.py:6:1: error[VP_CONST_003]: LIMIT 已经定义过，常量不能重新赋值",
      "t.py:7:1: error[VP_CONST_003]: LIMIT 是常量，不能赋值"}},
    {"const_needs_a_constant", max_profile(), "from vorara import const\nS = const('a')", false,
     {"t.py:2:11: error[VP_CONST_002]: const() 的参数必须能在编译期算出"}},
    {"const_in_function", max_profile(), "from vorara import const\ndef f():\n    K = const(1)\n", false,
     {"error[VP_CONST_002]: const() 只能在模块级的顶层定义"}},
    // Counted loops.
    {"range_constant_step", mini_profile(), "for i in range(0, 10, 2):\n    pass", true,
     {"locals: 0=$0:int 1=$1:int 2=$2:int", "STORE_LOCAL 2", "FOR_NEXT 0", "STORE_GLOBAL 0"}, {"FOR_PREP", "BOX"}},
    {"range_variable_step", mini_profile(), "a = 1\nb = 5\ns = 2\nfor i in range(a, b, s):\n    pass", true,
     {"LOAD_GLOBAL 0", "STORE_LOCAL 0", "LOAD_GLOBAL 1", "STORE_LOCAL 1", "LOAD_GLOBAL 2", "STORE_LOCAL 2",
      "FOR_PREP 0", "FOR_NEXT 0"}},
    {"range_zero_step", max_profile(), "for i in range(0, 10, 0):\n    pass", true,
     {"FOR_PREP 0", "FOR_NEXT 0", "BOX_INT", "STORE_GLOBAL 0",
      "t.py:1:10: warning[VP_CONST_001]: range() 的步长为 0", "提示：执行到这里一定会引发 ValueError"}},
    {"range_argument_must_be_int", mini_profile(), "for i in range(2.5):\n    pass", false,
     {"error[VP_TYPE_002]: range() 的参数需要 int，实际是 float"}},
    {"loop_variable_not_assigned_after", mini_profile(), "for i in range(3):\n    pass\ny = i", false,
     {"t.py:3:5: error[VP_NAME_005]: 全局变量 i 在这里可能还没有赋值"}},
    {"v0_iterable", mini_profile(), "for x in 5:\n    pass", false,
     {"t.py:1:10: error[VP_UNSUPPORTED_002]: v0 的 for 只支持 range(...)", "提示：例如 `for i in range(10):`"}},
    {"v0_keyword_range", mini_profile(), "for i in range(3, step=1):\n    pass", false,
     {"error[VP_UNSUPPORTED_002]: v0 的 for 只支持 range(...)"}},
    {"v0_tuple_target", mini_profile(), "for a, b in range(3):\n    pass", false,
     {"t.py:1:5: error[VP_UNSUPPORTED_006]: for 的循环变量只能是一个名字"}},
    // A refused loop header still reports what its body gets wrong, silent about the target.
    {"refused_header_checks_body", mini_profile(), "for x in 5:\n    y = x + nope\n", false,
     {"t.py:1:10: error[VP_UNSUPPORTED_002]", "t.py:2:13: error[VP_NAME_001]: 名字 nope 没有定义"}, {"名字 x"}},
    {"max_keyword_range_iterates", max_profile(), "for i in range(3, step=1):\n    pass", true,
     {"LOAD_BUILTIN 0  ; range", "GET_ITER", "FOR_ITER"}, {"FOR_NEXT"}},
    {"own_range_iterates", max_profile(), "range = print\nfor i in range(3):\n    pass", true,
     {"GET_ITER", "FOR_ITER"}, {"FOR_NEXT"}},
    {"break_only_body_continues", max_profile(), "for i in range(3):\n    break\nx = 1", true,
     {"FOR_NEXT", "STORE_GLOBAL 1"}, {"VP_FLOW_004"}},
    {"float_loop_variable", max_profile(), "from vorara import f32\ndef f(x: f32):\n    for x in range(3):\n        pass\n",
     true, {"FOR_NEXT 1", "STORE_LOCAL 4", "LOAD_LOCAL 4", "INT_TO_F32", "STORE_LOCAL 0"}},
    // Iterator loops.
    {"iterator_unpacks_pairs", max_profile(), "for k, v in print.items():\n    pass", true,
     {"CALL_METHOD 1, 0  ; items", "GET_ITER", "STORE_LOCAL 0", "FOR_ITER 0", "UNPACK 2", "STORE_GLOBAL 0",
      "STORE_GLOBAL 1"}},
    {"iterator_starred_target", max_profile(), "for a, *b in print:\n    pass", true,
     {"FOR_ITER 0", "STORE_LOCAL 1", "__unpack_ex__", "LOAD_LOCAL 1", "CALL_OBJ 3", "UNPACK 2"}},
    {"iterator_attribute_target", max_profile(), "o = print\nfor o.x in print:\n    pass", true,
     {"FOR_ITER 0", "STORE_LOCAL 1", "LOAD_GLOBAL 0", "LOAD_LOCAL 1", "SETATTR"}},
    // The loop variable of an iterator loop is not assigned after it (the loop may not run).
    {"iterator_target_not_assigned_after", max_profile(), "def f():\n    for x in print:\n        pass\n    return x\n",
     true, {"LOAD_LOCAL_CHECKED"}},
    // try and with.
    {"bare_except_not_last", max_profile(), "try:\n    pass\nexcept:\n    pass\nexcept ValueError:\n    pass", false,
     {"t.py:3:1: error[VP_FLOW_005]: 不带类型的 except 必须是最后一个"}},
    {"v0_try", tiny_profile(), "try:\n    pass\nexcept:\n    pass", false,
     {"t.py:1:1: error[VP_UNSUPPORTED_001]: v0 不支持 try", "提示：换用 max 档（VoraRa Dez）"}},
    {"unmatched_reraises", max_profile(), "try:\n    pass\nexcept ValueError as e:\n    print(e)", true,
     {"TRY_BEGIN", "TRY_END", "STORE_LOCAL 0", "LOAD_LOCAL 0", "EXC_MATCH", "UNBOX_TRUTH", "JUMP_IF_FALSE",
      "LOAD_LOCAL 0", "STORE_GLOBAL 0", "LOAD_LOCAL 0", "RAISE"}},
    {"bare_raise_in_clause", max_profile(), "try:\n    pass\nexcept:\n    raise", true,
     {"STORE_LOCAL 0", "LOAD_LOCAL 0", "RAISE"}},
    {"definite_assignment_across_try", max_profile(),
     "def f():\n    try:\n        y = 1\n    except ValueError:\n        print(y)\n    try:\n        pass\n"
     "    finally:\n        z = 1\n    return z\n",
     true, {"LOAD_LOCAL_CHECKED 2, 1  ; y", "STORE_LOCAL 4", "LOAD_LOCAL 4", "RET"}},
    {"exception_variable_must_be_object", max_profile(),
     "from vorara import i32\ndef f(e: i32):\n    try:\n        pass\n    except ValueError as e:\n        pass\n",
     false, {"error[VP_TYPE_002]: 变量 e 是 i32，不能用来接异常"}},
    {"with_enter_and_exit", max_profile(), "with open('p') as f:\n    print(f)", true,
     {"CALL_OBJ 1", "STORE_LOCAL 0", "LOAD_LOCAL 0", "CALL_METHOD 1, 0  ; __enter__", "STORE_GLOBAL 0", "LOAD_FALSE",
      "STORE_LOCAL 5", "TRY_BEGIN", "TRY_BEGIN", "TRY_END", "LOAD_TRUE", "STORE_LOCAL 5", "LOAD_BUILTIN 3  ; type",
      "CALL_METHOD 4, 3  ; __exit__", "UNBOX_TRUTH", "RAISE", "TRY_END", "LOAD_LOCAL 5", "UNBOX_TRUTH",
      "LOAD_NONE", "LOAD_NONE", "LOAD_NONE", "CALL_METHOD 4, 3  ; __exit__"}},
    {"with_items_nest", max_profile(), "with open('a'), open('b'):\n    pass", true,
     {"text \"a\"", "__enter__", "TRY_BEGIN", "TRY_BEGIN", "text \"b\"", "__enter__", "TRY_BEGIN", "TRY_BEGIN"}},
    {"v0_with", mini_profile(), "with 1:\n    pass", false,
     {"error[VP_UNSUPPORTED_001]: v0 不支持 with", "提示：换用 max 档（VoraRa Dez）"}},
};

class StatementListing : public ::testing::TestWithParam<Case> {};

// Checks a case in three steps: whether it compiled, the ordered fragments, and the forbidden
// ones. Messages carry the complete text, because a missing fragment says little without the
// listing around it.
TEST_P(StatementListing, Fragments) {
  const Case& c = GetParam();
  const Listing l = compile(c.source, c.profile);
  // A wrong result here does not end the test, so the fragment checks still run and show which
  // diagnostics or instructions came out instead.
  EXPECT_EQ(l.ok, c.ok) << l.text;
  // Marks where the next search may begin.
  size_t at = 0;
  for (const char* f : c.in_order) {
    // Plain substring search, without word boundaries: LOAD_LOCAL 1 also matches the start of
    // LOAD_LOCAL 10, and SETATTR matches with or without its operand. A row that depends on the
    // exact operand has to include enough of what follows it, as SETATTR 1  ; x does.
    const size_t found = l.text.find(f, at);
    // Has to stop the test: with nothing found there is no position from which the remaining
    // fragments could be searched.
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << f << "\n" << l.text;
    // Moves behind the match, so one piece of text cannot satisfy two fragments. A match of
    // BOX_INT at 40 lets the next search start at 47.
    at = found + std::string_view(f).size();
  }
  // The same substring rule makes a short entry broad: BOX in range_constant_step rules out
  // BOX_INT and BOX_I32 as well as UNBOX_I32.
  for (const char* f : c.absent) EXPECT_EQ(l.text.find(f), std::string::npos) << f << "\n" << l.text;
}

// The case name becomes part of the test name, so it must be unique within the table and made of
// letters, digits and underscores; googletest rejects other names when it registers the tests.
INSTANTIATE_TEST_SUITE_P(Statements, StatementListing, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every way out of a with body runs __exit__(None, None, None) once: the normal end, and a
// return through the inline copy of the finally block.
TEST(StatementCompiler, WithExitOnReturn) {
  // The return leaves from inside the body, so the compiler has to emit the exit call ahead of
  // that return as well as at the end of the block.
  const Listing l = compile("def f(m):\n    with m:\n        return 1\n", max_profile());
  ASSERT_TRUE(l.ok) << l.text;
  // Cuts off what is listed before f, which is function 1, so that the counts cover its code. If
  // the listing had no such heading, find would return npos and substr would throw, which also
  // fails the test.
  const std::string body = l.text.substr(l.text.find("func 1"));
  // With the exception's class, the return's inline finally, and the finally block on the
  // normal and the exception path.
  EXPECT_EQ(count(body, "; __exit__"), 4u) << body;
  // The counts are of call sites in the listing, not of calls made during a run. Entering has a
  // single site, while leaving has one for each of the four paths named above, of which a given
  // run takes one.
  EXPECT_EQ(count(body, "__enter__"), 1u) << body;
}

}  // namespace

namespace {

// Starred unpacking calls a helper that LOAD_BUILTIN must know, but no source name reaches it.
TEST(StatementCompiler, UnpackHelperIsAnInternalBuiltin) {
  // Two views of the builtins are compared. builtin_names() has to contain the helper, because
  // LOAD_BUILTIN refers to it in the code for starred targets. is_builtin_name() has to deny it,
  // so that a program that writes this name does not reach the helper.
  const auto names = builtin_names();
  EXPECT_NE(std::find(names.begin(), names.end(), "__unpack_ex__"), names.end());
  EXPECT_FALSE(is_builtin_name("__unpack_ex__"));
}

// Each with item nests the rest: thousands of items stop at the nesting bound, not the stack.
TEST(StatementCompiler, ManyWithItemsStopAtTheNestingBound) {
  // The first item is written here and the loop starts at 1, so it adds 2999 more and the
  // statement has 3000 items.
  std::string source = "with open(0)";
  for (int i = 1; i < 3000; ++i) source += ", open(0)";
  source += ":\n    pass\n";
  // Reaching the next line is part of the check: if the nesting were followed without a bound, the
  // recursion could exhaust the stack and end the whole test process instead of returning a failed
  // result.
  const Listing l = compile(source, max_profile());
  EXPECT_FALSE(l.ok);
  // The limit is reported as an ordinary diagnostic, with the wording used for expressions nested
  // too deeply. The message is cut to 400 characters because the text may be very long for a
  // source of this size.
  EXPECT_NE(l.text.find("error[VP_LIMIT_001]: 表达式嵌套太深"), std::string::npos) << l.text.substr(0, 400);
}

}  // namespace
