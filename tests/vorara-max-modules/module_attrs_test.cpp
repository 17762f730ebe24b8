// Module attributes: the constants and function table of the system modules, builtins,
// os.environ without secrets, script-module globals by type code with their late defaults and
// writes, and the class-level attributes and method names of the builtin types.
#include <cstdlib>

#include "modules_fixture.h"

namespace vm_modules_test {
namespace {

TEST(VmModuleAttrs, SystemModuleConstants) {
  Machine m;
  struct Case {
    std::string_view module, name, expected;
  };
  // Expected texts are reprs, or "Kind: message" where the lookup fails, so values and errors
  // share one column. A separator of one backslash has the repr '\\', which takes four backslashes
  // in the C++ literal. The 'nt' and 'win32' rows hold whatever platform the test is built for.
  // The os.sqrt row shows that a function is found only under its own module.
  const Case cases[] = {
      {"math", "pi", "3.141592653589793"},
      {"math", "e", "2.718281828459045"},
      {"math", "tau", "6.283185307179586"},
      {"math", "inf", "inf"},
      {"math", "nan", "nan"},
      {"os", "sep", "'\\\\'"},
      {"os.path", "sep", "'\\\\'"},
      {"os", "name", "'nt'"},
      {"os", "path", "<module 'os.path'>"},
      {"os", "__name__", "'os'"},
      {"sys", "platform", "'win32'"},
      {"sys", "argv", "[]"},
      {"sys", "path", "[]"},
      {"sys", "maxsize", "9223372036854775807"},
      {"sys", "version", "'3.12 (VoraRa Dez VoraRa Dez 0.2)'"},
      {"sys", "version_info", "(3, 12, 0, 'final', 0)"},
      {"sys", "implementation", "namespace(name='vorara', cache_tag=None)"},
      {"builtins", "len", "<built-in function len>"},
      {"builtins", "nope", "AttributeError: module 'builtins' has no attribute 'nope'"},
      {"math", "foo", "AttributeError: module 'math' has no attribute 'foo'"},
      {"gc", "foo", "AttributeError: module 'gc' has no attribute 'foo'"},
      {"os", "sqrt", "AttributeError: module 'os' has no attribute 'sqrt'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(attr(m, c.module, c.name), c.expected) << c.module << "." << c.name;
  // The NaN is the canonical one; maxsize is not a small int.
  VmResult<Value> math = import_module(m, "math");
  VmResult<Value> nan = module_getattr(m, *math, "nan");
  // The bits are compared because a NaN is unequal to itself as a float.
  EXPECT_EQ(nan->bits, Value::kCanonicalNan);
  VmResult<Value> sys = import_module(m, "sys");
  VmResult<Value> maxsize = module_getattr(m, *sys, "maxsize");
  // 2^63 - 1 is far above the largest small int, 140737488355327, so the value needs a heap object
  // and has to be released below.
  EXPECT_EQ(heap_kind(m.heap, *maxsize), HeapKind::BigInt);
  VmResult<Value> exe = module_getattr(m, *sys, "executable");
  // The path depends on where the test runs, so only its presence is checked.
  EXPECT_FALSE(str_of(m, *exe).empty());
  for (Value v : {*math, *sys, *maxsize, *exe}) value_decref(m.heap, v);
}

TEST(VmModuleAttrs, FunctionsAndBuiltinsAreShared) {
  Machine m;
  VmResult<Value> math = import_module(m, "math");
  VmResult<Value> a = module_getattr(m, *math, "sqrt");
  VmResult<Value> b = module_getattr(m, *math, "sqrt");
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(heap_get<BuiltinObject>(m.heap, *a)->id, BuiltinId::module_function(0));
  const auto table = system_functions();
  // The positions matter as well as the names: a row inserted into the table moves each row after
  // it, and these checks on one row near the end of the middle part and on the last row notice the
  // shift.
  ASSERT_EQ(table.size(), 64u);
  EXPECT_EQ(table[46].module, "os.path");
  EXPECT_EQ(table[46].name, "join");
  EXPECT_EQ(table[63].name, "isenabled");
  VmResult<Value> builtins = import_module(m, "builtins");
  VmResult<Value> len1 = module_getattr(m, *builtins, "len");
  VmResult<Value> len2 = module_getattr(m, *builtins, "len");
  EXPECT_EQ(*len1, *len2);
  // Every lookup hands out its own reference even when it returns a shared object, so both `a` and
  // `b`, and both `len1` and `len2`, are released.
  for (Value v : {*math, *a, *b, *builtins, *len1, *len2}) value_decref(m.heap, v);
  // Without "_vp_builtins" in the library, its names are missing like any other.
  m.imports.library = {};
  EXPECT_EQ(attr(m, "builtins", "frozenset"),
            "AttributeError: module 'builtins' has no attribute 'frozenset'");
}

TEST(VmModuleAttrs, EnvironLeavesSecretsOut) {
  ::setenv("TOLVA_AI_KEY", "secret", 1);
  ::setenv("TOLVA_TEST_VISIBLE", "seen", 1);
  ::setenv("PROJECT_KEY", "also secret", 1);
  // The variables are set before the first read of `environ`, because the dict is filled once and
  // then reused.
  Machine m;
  // PROJECT_KEY is hidden only because this machine lists it; TOLVA_AI_KEY is hidden without being
  // listed here.
  m.imports.secret_variables.push_back("PROJECT_KEY");
  VmResult<Value> os = import_module(m, "os");
  VmResult<Value> environ = module_getattr(m, *os, "environ");
  VmResult<Value> again = module_getattr(m, *os, "environ");
  EXPECT_EQ(*environ, *again);  // one dict, read from the environment the first time
  const std::string text = value_repr(m.heap, *environ);
  EXPECT_NE(text.find("'TOLVA_TEST_VISIBLE': 'seen'"), std::string::npos);
  EXPECT_EQ(text.find("TOLVA_AI_KEY"), std::string::npos);
  // Both hidden values contain the word "secret", so this one search covers the values, not just
  // the names.
  EXPECT_EQ(text.find("secret"), std::string::npos);
  // environ_pairs is a second way to the same variables and has to apply the same filter as the
  // dict.
  for (const auto& [name, value] : environ_pairs(m)) {
    EXPECT_NE(name, "TOLVA_AI_KEY");
    EXPECT_NE(name, "PROJECT_KEY");
  }
  EXPECT_TRUE(is_secret_variable(m, "TOLVA_AI_KEY"));
  for (Value v : {*os, *environ, *again}) value_decref(m.heap, v);
  ::unsetenv("TOLVA_AI_KEY");
  ::unsetenv("TOLVA_TEST_VISIBLE");
  ::unsetenv("PROJECT_KEY");
}

// A module "main" with globals count (int), title (obj) and later (obj), and function f(a)
// whose default comes late from `later`.
struct ScriptModule {
  Machine m;
  uint16_t mod = 0;
  ScriptModule() {
    FunctionMetadata f;
    f.name = "f";
    // Function 0 is the module body in the text below, so `f` is the second func block, number 1.
    f.function = 1;
    f.params = {"a"};
    HostDict late;
    // A late default is written as a dict with the single key "$late", whose value names the
    // global to read. `defaults` holds one entry here, for the one parameter `a`.
    late.push_back({HostValue{std::string("$late")}, HostValue{std::string("later")}});
    f.defaults = {HostValue{std::move(late)}};
    mod = load(
        m,
        "caps OBJ\nglobal int obj obj\nconst text \"hi\"\n"
        "func max_stack=1\n CONST_I32 -42\n STORE_GLOBAL 0\n LOAD_CONST_OBJ 0\n STORE_GLOBAL 1\n"
        " RET\nend\n"
        "func params=1 result=obj max_stack=1 locals=obj\n LOAD_LOCAL 0\n RET\nend\n",
        {"count", "title", "later"}, {f});
    // Running the body gives `count` and `title` their values; `later` is declared but stays
    // unset, which the tests depend on.
    EXPECT_EQ(run_text(m, mod), "ok");
  }
  std::string get(std::string_view name) { return outcome(m, script_module_getattr(m, mod, name)); }
  // Reads the default straight from the function record. Going through `get` would be an attribute
  // read, which itself resolves late defaults and would spoil the check for None. The result is
  // not a new reference, so callers do not release it.
  Value default_of_f() {
    return heap_get<FunctionObject>(m.heap, m.code_objects[mod]->functions_by_name[0].second)
        ->record->defaults[0];
  }
};

TEST(VmModuleAttrs, ScriptModuleGlobalsAndFunctions) {
  ScriptModule s;
  // `count` is an int global and `title` an obj global; the read goes by the type code to turn
  // either into a Value.
  EXPECT_EQ(s.get("count"), "-42");
  EXPECT_EQ(s.get("title"), "'hi'");
  EXPECT_EQ(s.get("__name__"), "'main'");
  EXPECT_EQ(s.get("f"), "<function 1>");
  // A declared global without a value gives the same error as a name that was never declared.
  EXPECT_EQ(s.get("later"), "AttributeError: module 'main' has no attribute 'later'");
  EXPECT_EQ(s.get("nothing"), "AttributeError: module 'main' has no attribute 'nothing'");

  EXPECT_TRUE(s.default_of_f().is_none());
  const Value v = heap_new_str(s.m.heap, "late value");
  ASSERT_TRUE(script_module_setattr(s.m, s.mod, "later", v));
  EXPECT_TRUE(s.default_of_f().is_none());  // resolved by the next attribute read
  // Any successful read will do: asking for `title` is what fills in the default that waits for
  // `later`.
  EXPECT_EQ(s.get("title"), "'hi'");
  EXPECT_EQ(s.default_of_f(), v);
  // A resolved default leaves the waiting list, so later reads have nothing left to look up for
  // it.
  EXPECT_TRUE(s.m.code_objects[s.mod]->late_defaults.empty());
  // The write did not take over the caller's reference, so the test still releases its own.
  value_decref(s.m.heap, v);

  const Value n = Value::small_int(1);
  // Only obj globals can be written from outside: `later` was accepted above, while the int global
  // `count` is refused even for a small int.
  auto typed = script_module_setattr(s.m, s.mod, "count", n);
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error().message, "模块 main.count 是定型的变量，不能从外面改");
  // A name without a global is refused, not created.
  auto missing = script_module_setattr(s.m, s.mod, "g", n);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, "AttributeError");
  EXPECT_EQ(missing.error().message, "模块 main 没有全局变量 g（还不能给模块加新的名字）");
}

TEST(VmModuleAttrs, ScriptModuleAsksTheHookForSubmodules) {
  ScriptModule s;
  auto host = std::make_shared<RecordingHost>();
  s.m.host = host;
  // The hook answers with the index of the same module, which is why the submodule prints as
  // 'main' in the next check.
  host->modules["main.sub"] = s.mod;
  EXPECT_EQ(s.get("sub"), "<module 'main'>");
  EXPECT_EQ(s.get("../x"), "AttributeError: module 'main' has no attribute '../x'");
  // Just one request was recorded: "../x" is no identifier and was turned down before the hook was
  // asked.
  EXPECT_EQ(host->imports, (std::vector<std::string>{"main.sub"}));
}

TEST(VmModuleAttrs, TheInstructionsReadAndWriteModuleAttributes) {
  ScriptModule s;
  // main2: import main; main.title = main.count; keep main.title in global 0.
  const uint16_t other =
      load(s.m,
           "caps OBJ\nglobal obj\nname title\nname count\n"
           "func max_stack=3\n LOAD_FUNC 1\n CALL_OBJ 0\n DUP\n DUP\n GETATTR 1\n"
           " SETATTR 0\n POP\n GETATTR 0\n STORE_GLOBAL 0\n RET\nend\n"
           "func result=obj max_stack=1\n LOAD_GLOBAL 0\n RET\nend\n",
           {"m"});
  // Function 1 returns global 0, which holds the module object of "main" put there first.
  s.m.code_objects[other]->globals[0] = module_object(s.m, s.mod);
  s.m.code_objects[other]->global_owned[0] = 1;
  // The stack runs: module, two more copies, then `count` replaces the top copy with -42. SETATTR
  // stores it as `title` and leaves one slot for POP to drop, and the last copy serves the final
  // GETATTR. That is why max_stack is 3.
  EXPECT_EQ(run_text(s.m, other), "ok");
  // Global 0 is used twice: it holds the module until function 1 has read it, then the final
  // STORE_GLOBAL overwrites it with the result.
  EXPECT_EQ(value_repr(s.m.heap, global(s.m, other, 0)), "-42");
  EXPECT_EQ(s.get("title"), "-42");
}

TEST(VmModuleAttrs, BuiltinTypeTables) {
  struct Case {
    Builtin type;
    std::string_view name;
    std::optional<BuiltinId> expected;
  };
  // nullopt marks a name the type does not offer. bytes and bytearray share FromHex and differ
  // only in the id's second field, 0 against 1, so the id itself tells which type to build.
  const Case cases[] = {
      {Builtin::Str, "maketrans", BuiltinId::of(Builtin::MakeTrans)},
      {Builtin::Int, "from_bytes", BuiltinId::of(Builtin::IntFromBytes)},
      {Builtin::Bytes, "fromhex", BuiltinId{Builtin::FromHex, 0, 0, 0}},
      {Builtin::ByteArray, "fromhex", BuiltinId{Builtin::FromHex, 1, 0, 0}},
      {Builtin::ByteArray, "__new__", std::nullopt},
      {Builtin::Object, "__new__", BuiltinId::of(Builtin::ObjectNew)},
      {Builtin::Object, "__getattribute__", BuiltinId::of(Builtin::ObjectGetattribute)},
      {Builtin::Dict, "__new__", BuiltinId::of(Builtin::BaseNew)},
      {Builtin::Float, "fromhex", std::nullopt},
      {Builtin::Range, "__new__", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<BuiltinId> got = builtin_type_attr(c.type, c.name);
    // Presence is compared first; the contents are looked at only when both sides have a value, so
    // a missing entry fails here without reading an empty optional.
    EXPECT_EQ(got.has_value(), c.expected.has_value()) << c.name;
    if (got && c.expected) {
      EXPECT_TRUE(*got == *c.expected) << c.name;
      EXPECT_EQ(got->byte, c.expected->byte) << c.name;
    }
  }
  // This table is narrower than Python's own types: bytearray.split, int.bit_length and
  // dict.fromkeys exist there, yet the names are answered with false here.
  EXPECT_TRUE(builtin_method_names("str", "removesuffix"));
  EXPECT_TRUE(builtin_method_names("frozenset", "isdisjoint"));
  EXPECT_TRUE(builtin_method_names("bytearray", "count"));
  EXPECT_FALSE(builtin_method_names("bytearray", "split"));
  EXPECT_FALSE(builtin_method_names("int", "bit_length"));
  EXPECT_FALSE(builtin_method_names("dict", "fromkeys"));
}

}  // namespace
}  // namespace vm_modules_test
