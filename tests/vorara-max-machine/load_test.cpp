// Loading images into a machine: refusals, constants, globals, function objects with their
// defaults, module runs and where a failing body reports its error.
#include <bit>

#include "machine_fixture.h"
#include "vorara-max/exceptions.h"

namespace vm_machine_test {
namespace {

constexpr std::string_view kEmptyBody = "func max_stack=0\n RET\nend\n";

TEST(VmLoad, RefusesPortsAndMissingFeaturesAndAppendsNothing) {
  Machine m;
  EXPECT_EQ(load_error(
                m, std::string("port id=5 kind=value mode=r type=int\n") + std::string(kEmptyBody)),
            "UNBOUND_PORT：端口 5 没有绑定");
  EXPECT_EQ(load_error(m, "caps WAIT\nfunc max_stack=1\n CONST_I32 10\n DELAY\n RET\nend\n"),
            "CAPABILITY：程序需要本 VM 没有的能力 0x80（WAIT）");
  EXPECT_EQ(
      load_error(m, "caps CSTR\nstring \"a\"\nfunc max_stack=1\n CONST_STR 0\n POP\n RET\nend\n"),
      "CAPABILITY：程序需要本 VM 没有的能力 0x10（CSTR）");
  EXPECT_EQ(load_error(m, "caps 0x200\nfunc max_stack=0\n RET\nend\n"),
            "CAPABILITY：程序需要本 VM 没有的能力 0x200（STR）");
  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  auto r = load_program(m, junk, "main", {}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "BAD_MAGIC：不是 VBC 文件");
  EXPECT_TRUE(m.code_objects.empty());
  EXPECT_EQ(m.heap.live_count(), 0u);
}

TEST(VmLoad, IntegerConstantTexts) {
  struct Case {
    const char* text;
    int64_t value;
  };
  for (const Case& c :
       {Case{"0", 0}, Case{"-12", -12}, Case{"140737488355327", (int64_t{1} << 47) - 1},
        Case{"-140737488355328", -(int64_t{1} << 47)}}) {
    Machine m;
    const uint16_t mod =
        load(m, std::string("caps OBJ\nconst int ") + c.text + "\n" + std::string(kEmptyBody));
    ASSERT_EQ(mod, 0);
    const Value v = m.code_objects[0]->constants[0];
    ASSERT_TRUE(v.is_small_int()) << c.text;
    EXPECT_EQ(v.as_small_int(), c.value) << c.text;
  }
  // The image reader already refuses integer texts other than plain decimal digits.
  for (const char* bad : {"1__0", "_1", "1_", "+_1", "1a"}) {
    Machine m;
    const std::string error =
        load_error(m, std::string("caps OBJ\nconst text \"kept?\"\nconst int ") + bad + "\n" +
                          std::string(kEmptyBody));
    EXPECT_EQ(error.rfind(std::string("MALFORMED：整数常量 ") + bad, 0), 0u) << error;
    EXPECT_TRUE(m.code_objects.empty());
    EXPECT_EQ(m.heap.live_count(), 0u) << bad;
  }
  Machine m;
  load(m, std::string(
              "caps OBJ\nconst int 140737488355328\nconst int -123456789012345678901234567890\n") +
              std::string(kEmptyBody));
  const BigIntObject* big = heap_get<BigIntObject>(m.heap, m.code_objects[0]->constants[0]);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->value.to_decimal(), "140737488355328");
  big = heap_get<BigIntObject>(m.heap, m.code_objects[0]->constants[1]);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->value.to_decimal(), "-123456789012345678901234567890");
}

TEST(VmLoad, IntegerLiteralRules) {
  struct Case {
    const char* text;
    const char* value;  // null: refused
  };
  for (const Case& c :
       {Case{"1_000", "1000"}, Case{"-1_2_3", "-123"}, Case{"+7", "7"}, Case{"007", "7"},
        Case{"1__0", nullptr}, Case{"_1", nullptr}, Case{"1_", nullptr}, Case{"+_1", nullptr},
        Case{"", nullptr}, Case{"-", nullptr}, Case{"1 ", nullptr}, Case{"--1", nullptr}}) {
    std::optional<BigInt> n = parse_int_literal(c.text);
    if (!c.value) {
      EXPECT_FALSE(n.has_value()) << c.text;
    } else {
      ASSERT_TRUE(n.has_value()) << c.text;
      EXPECT_EQ(n->to_decimal(), c.value);
    }
  }
}

TEST(VmLoad, ConstantsGlobalsAndNames) {
  vorara::VbcImage image = *vorara::assemble_vbc(
      "caps OBJ F64\nglobal int obj f64\nname print\nname IOError\nname nothing_builtin\n"
      "const text \"abc\"\nconst bytes 00ff\nconst float 1.5\nconst float 2.0\n" +
      std::string(kEmptyBody));
  image.constants[3].number =
      std::bit_cast<double>(uint64_t{0xFFF0000000001234});  // a NaN with payload
  Machine m;
  auto loaded = load_program(m, vorara::write_vbc(image), "demo", {"n", "obj_global", "x"}, {});
  ASSERT_TRUE(loaded) << loaded.error().display();
  const CodeObject& code = *m.code_objects[0];
  EXPECT_EQ(code.module_name, "demo");
  EXPECT_EQ(str_of(m, code.constants[0]), "abc");
  ASSERT_NE(heap_get<BytesObject>(m.heap, code.constants[1]), nullptr);
  EXPECT_EQ(heap_get<BytesObject>(m.heap, code.constants[1])->data,
            (std::vector<uint8_t>{0x00, 0xFF}));
  EXPECT_EQ(code.constants[2].as_double(), 1.5);
  EXPECT_EQ(code.constants[3].bits, Value::kCanonicalNan);
  EXPECT_EQ(code.globals[0].bits, 0u);
  EXPECT_TRUE(code.globals[1].is_unbound());
  EXPECT_EQ(code.globals[2].bits, 0u);
  ASSERT_EQ(code.names.size(), 3u);
  EXPECT_EQ(*code.names[0], "print");
  ASSERT_TRUE(code.builtin_fallbacks[0].has_value());
  EXPECT_EQ(heap_get<BuiltinObject>(m.heap, *code.builtin_fallbacks[0])->id,
            BuiltinId::of(Builtin::Print));
  ASSERT_TRUE(code.builtin_fallbacks[1].has_value());
  EXPECT_EQ(heap_get<BuiltinObject>(m.heap, *code.builtin_fallbacks[1])->id,
            BuiltinId::exc(*builtin_exception_index("OSError")));
  EXPECT_FALSE(code.builtin_fallbacks[2].has_value());
}

TEST(VmLoad, BuiltinLookup) {
  EXPECT_EQ(builtin_lookup("print"), BuiltinId::of(Builtin::Print));
  EXPECT_EQ(builtin_lookup("Equipment"), BuiltinId::of(Builtin::Object));
  EXPECT_EQ(builtin_lookup("_call"), BuiltinId::of(Builtin::TvCall));
  EXPECT_EQ(builtin_lookup("EnvironmentError"),
            BuiltinId::exc(*builtin_exception_index("OSError")));
  EXPECT_EQ(builtin_lookup("KeyError"), BuiltinId::exc(*builtin_exception_index("KeyError")));
  EXPECT_FALSE(builtin_lookup("Print").has_value());
}

FunctionMetadata meta(std::string name, uint16_t function, std::vector<std::string> params,
                      std::vector<std::optional<HostValue>> defaults) {
  return FunctionMetadata{std::move(name), function, std::move(params), std::move(defaults)};
}
HostValue hint(int64_t v) {
  return HostValue{BigInt(v)};
}
HostValue late(std::string global) {
  return HostValue{
      HostDict{HostDictEntry{HostValue{std::string("$late")}, HostValue{std::move(global)}}}};
}

const FunctionRecord& function_named(Machine& m, const std::string& name) {
  for (const auto& [n, v] : m.code_objects.back()->functions_by_name)
    if (n == name) return *heap_get<FunctionObject>(m.heap, v)->record;
  ADD_FAILURE() << "no function " << name;
  static FunctionRecord none;
  return none;
}

TEST(VmLoad, FunctionDefaultsByPhase) {
  Machine m;
  const std::string text = std::string(kEmptyBody) + "func max_stack=0\n RET\nend\n";
  std::vector<FunctionMetadata> md;
  md.push_back(meta("f", 1, {"a", "b", "*rest", "c", "d", "**kw"},
                    {std::nullopt, hint(1), std::nullopt, hint(2), std::nullopt, std::nullopt}));
  md.push_back(meta("g", 1, {"a", "b", "c"}, {hint(1), std::nullopt, hint(2)}));
  md.push_back(meta(
      "h", 1, {"x", "y", "*", "k"},
      {late("<default h.x>"), HostValue{std::string("s")}, std::nullopt, late("<default h.k>")}));
  md.push_back(meta("missing", 9, {"a"}, {hint(1)}));
  load(m, text, {}, md);
  ASSERT_EQ(m.code_objects[0]->functions_by_name.size(), 3u);

  const FunctionRecord& f = function_named(m, "f");
  ASSERT_EQ(f.defaults.size(), 1u);
  EXPECT_EQ(f.defaults[0].as_small_int(), 1);
  ASSERT_EQ(f.kw_defaults.size(), 1u);
  EXPECT_EQ(f.kw_defaults[0].first, "c");
  EXPECT_EQ(f.kw_defaults[0].second.as_small_int(), 2);
  EXPECT_TRUE(f.has_star);
  EXPECT_EQ(f.param_names, (std::vector<std::string>{"a", "b", "*rest", "c", "d", "**kw"}));
  EXPECT_EQ(f.function_index, 1);

  const FunctionRecord& g = function_named(m, "g");
  ASSERT_EQ(g.defaults.size(), 1u);
  EXPECT_EQ(g.defaults[0].as_small_int(), 2);
  EXPECT_FALSE(g.has_star);

  const FunctionRecord& h = function_named(m, "h");
  ASSERT_EQ(h.defaults.size(), 2u);
  EXPECT_TRUE(h.defaults[0].is_none());
  EXPECT_EQ(str_of(m, h.defaults[1]), "s");
  ASSERT_EQ(h.kw_defaults.size(), 1u);
  EXPECT_TRUE(h.kw_defaults[0].second.is_none());
  const auto& pending = m.code_objects[0]->late_defaults;
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].position, std::optional<size_t>(0));
  EXPECT_EQ(pending[0].global, "<default h.x>");
  EXPECT_FALSE(pending[1].position.has_value());
  EXPECT_EQ(pending[1].keyword, "k");
  EXPECT_EQ(pending[1].global, "<default h.k>");
}

TEST(VmLoad, ModuleRunsOnceAndModuleObjectIsShared) {
  Machine m;
  const uint16_t mod = load(m,
                            "global int\nfunc max_stack=2\n LOAD_GLOBAL 0\n CONST_I32 1\n "
                            "ADD_INT\n STORE_GLOBAL 0\n RET\nend\n");
  EXPECT_EQ(run_text(m, mod), "ok");
  EXPECT_EQ(run_text(m, mod), "ok");
  EXPECT_EQ(global(m, mod, 0).bits, 1u);
  const Value a = module_object(m, mod);
  const Value b = module_object(m, mod);
  EXPECT_EQ(a, b);
  const ScriptModuleObject* obj = heap_get<ScriptModuleObject>(m.heap, a);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->record->name, "main");
  EXPECT_EQ(obj->record->module_index, mod);
  EXPECT_EQ(m.top, 0u);
  EXPECT_TRUE(m.frames.empty());
}

TEST(VmLoad, FailingBodyPointsAtTheRaise) {
  Machine m;
  // Function 1 divides by zero at offset 10; the body calls it after two NOPs.
  const uint16_t mod =
      load(m,
           "func max_stack=1\n NOP\n NOP\n CALL 1\n RET\nend\n"
           "func max_stack=2\n CONST_I32 1\n CONST_I32 0\n FLOORDIV_INT\n POP\n RET\nend\n");
  auto r = run_module(m, mod);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, "ZeroDivisionError");
  EXPECT_EQ(r.error().message, "division by zero");
  EXPECT_EQ(r.error().module, mod);
  EXPECT_EQ(r.error().function, 1);
  EXPECT_EQ(r.error().pc, 10u);
  EXPECT_EQ(m.top, 0u);
  EXPECT_TRUE(m.frames.empty());
  EXPECT_FALSE(m.has_pending_exception);
  // A failed body leaves the module initialised.
  EXPECT_EQ(run_text(m, mod), "ok");
}

TEST(VmLoad, RunModuleBodyTakesArgumentsAndReturnsTheResult) {
  Machine m;
  const uint16_t mod = load(m,
                            "caps OBJ\nfunc max_stack=0\n RET\nend\n"
                            "func params=2 result=obj max_stack=2 locals=obj,obj\n LOAD_LOCAL 0\n "
                            "LOAD_LOCAL 1\n BINARY 0\n RET\nend\n");
  auto r = run_module_body(m, mod, 1, {Value::small_int(40), Value::small_int(2)});
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->as_small_int(), 42);
  EXPECT_FALSE(m.final_result.has_value());

  // Text arguments pass their references in; the sum is a new text the caller owns.
  const size_t live = m.heap.live_count();
  auto s = run_module_body(m, mod, 1, {heap_new_str(m.heap, "ab"), heap_new_str(m.heap, "cd")});
  ASSERT_TRUE(s);
  EXPECT_EQ(str_of(m, **s), "abcd");
  value_decref(m.heap, **s);
  EXPECT_EQ(m.heap.live_count(), live);
  EXPECT_EQ(m.top, 0u);
}

}  // namespace
}  // namespace vm_machine_test

namespace vm_machine_test {
namespace {

TEST(VmLoad, NestedModuleBodyRunsAboveTheCallersFrames) {
  Machine m;
  const uint16_t mod =
      load(m,
           "caps OBJ EXC\nname KeyError\nfunc max_stack=1\n NOP\n RET\nend\n"
           "func params=1 result=obj max_stack=2 locals=obj\n LOAD_LOCAL 0\n LOAD_LOCAL 0\n BINARY "
           "2\n RET\nend\n"
           "func result=obj max_stack=1\n NOP\n LOAD_BUILTIN 0\n RAISE\n LOAD_NONE\n RET\nend\n");
  // A native caller runs inside the body's frame.
  ASSERT_TRUE(enter_frame(m, mod, 0));
  m.location = CodeLocation{mod, 0, 0};
  const uint64_t top = m.top;
  auto r = run_module_body(m, mod, 1, {Value::small_int(12)});
  ASSERT_TRUE(r);
  EXPECT_EQ(**r, Value::small_int(144));
  EXPECT_EQ(m.top, top);
  EXPECT_EQ(m.frames.size(), 1u);
  EXPECT_EQ(m.nested_depth, 0u);

  auto failed = run_module_body(m, mod, 2, {});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, "KeyError");
  EXPECT_EQ(failed.error().function, 2);
  EXPECT_EQ(failed.error().pc, 6u);  // the RAISE after NOP and LOAD_BUILTIN
  EXPECT_FALSE(m.has_pending_exception);
  EXPECT_EQ(m.location.function, 0);  // restored for the caller
  EXPECT_EQ(m.top, top);
  EXPECT_EQ(m.frames.size(), 1u);
  EXPECT_EQ(m.heap.live_count(), 1u);  // the cached KeyError class; the exception was released
}

}  // namespace
}  // namespace vm_machine_test
