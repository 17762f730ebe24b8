// Argument binding and function entry: positional and name-based binding with defaults, star
// parameters and their errors, closure cells on entry, and CALL_OBJ entering script callees
// in place (keywords, more than 8 cells, bound methods, plain classes) without nested loops.
#include "calls_fixture.h"

namespace vm_calls_test {
namespace {

// Functions 1 to 7 return their parameters (or cells) as a tuple; 8 and 9 call global 0 and
// global 1 through CALL_OBJ.
constexpr const char* kImage =
    "caps OBJ CONT GEN EXC NATIVE\n"
    "global obj obj\n"
    "const text \"b\"\nconst text \"c\"\nconst text \"a\"\n"
    "native probe\n"
    "name v\nname ValueError\n"
    "func max_stack=0\n RET\nend\n"
    // 1: (a, b, c)
    "func params=3 result=obj max_stack=3 locals=obj,obj,obj\n"
    " LOAD_LOCAL 0\n LOAD_LOCAL 1\n LOAD_LOCAL 2\n BUILD_TUPLE 3\n RET\nend\n"
    // 2: (a, *args, b, **kw)
    "func params=4 result=obj max_stack=4 locals=obj,obj,obj,obj\n"
    " LOAD_LOCAL 0\n LOAD_LOCAL 1\n LOAD_LOCAL 2\n LOAD_LOCAL 3\n BUILD_TUPLE 4\n RET\nend\n"
    // 3: (a, b)
    "func params=2 result=obj max_stack=2 locals=obj,obj\n"
    " LOAD_LOCAL 0\n LOAD_LOCAL 1\n BUILD_TUPLE 2\n RET\nend\n"
    // 4: (k,) or (*args,)
    "func params=1 result=obj max_stack=1 locals=obj\n LOAD_LOCAL 0\n BUILD_TUPLE 1\n RET\nend\n"
    // 5: two parameters and four locals
    "func params=2 result=obj max_stack=1 locals=obj,obj,obj,obj\n LOAD_NONE\n RET\nend\n"
    // 6: two parameters and five locals: the cells in locals 2 to 4
    "func params=2 result=obj max_stack=3 locals=obj,obj,obj,obj,obj\n"
    " LOAD_DEREF 0, 2\n LOAD_DEREF 0, 3\n LOAD_DEREF 0, 4\n BUILD_TUPLE 3\n RET\nend\n"
    // 7: nine cells
    "func result=obj max_stack=9 locals=obj,obj,obj,obj,obj,obj,obj,obj,obj\n"
    " LOAD_DEREF 0, 0\n LOAD_DEREF 0, 1\n LOAD_DEREF 0, 2\n LOAD_DEREF 0, 3\n LOAD_DEREF 0, 4\n"
    " LOAD_DEREF 0, 5\n LOAD_DEREF 0, 6\n LOAD_DEREF 0, 7\n LOAD_DEREF 0, 8\n BUILD_TUPLE 9\n"
    " RET\nend\n"
    // 8: global0(1, 2, 3, b=4, c=5)
    "func result=obj max_stack=10\n LOAD_GLOBAL 0\n"
    " CONST_I32 1\n BOX_INT\n CONST_I32 2\n BOX_INT\n CONST_I32 3\n BOX_INT\n"
    " LOAD_CONST_OBJ 0\n CONST_I32 4\n BOX_INT\n LOAD_CONST_OBJ 1\n CONST_I32 5\n BOX_INT\n"
    " BUILD_DICT 2\n CALL_OBJ 0x83\n RET\nend\n"
    // 9: global1()
    "func result=obj max_stack=2\n LOAD_GLOBAL 1\n CALL_OBJ 0\n RET\nend\n"
    // 10: global0(7, a=8)
    "func result=obj max_stack=4\n LOAD_GLOBAL 0\n CONST_I32 7\n BOX_INT\n"
    " LOAD_CONST_OBJ 2\n CONST_I32 8\n BOX_INT\n BUILD_DICT 1\n CALL_OBJ 0x81\n RET\nend\n"
    // 11: raise ValueError
    "func params=1 result=obj max_stack=1 locals=obj\n LOAD_BUILTIN 1\n RAISE\n LOAD_NONE\n"
    " RET\nend\n"
    // 12: a frame that calls the host's "probe" inside a try block
    "func result=obj max_stack=3 locals=obj\n CONST_I32 7\n BOX_INT\n STORE_LOCAL 0\n"
    " TRY_BEGIN h\n NATIVE_CALL 0\n TRY_END\n LOAD_LOCAL 0\n RET\n"
    "h:\n RET\nend\n"
    // 13: global0(**{key: 4}), the name being the parameter `key`
    "func params=1 result=obj max_stack=4 locals=obj\n LOAD_GLOBAL 0\n LOAD_LOCAL 0\n"
    " CONST_I32 4\n BOX_INT\n BUILD_DICT 1\n CALL_OBJ 0x80\n RET\nend\n";

struct Bench {
  Machine m;
  uint16_t mod = 0;
  Bench() { mod = load(m, kImage); }
  Value i(int64_t v) { return Value::small_int(v); }
  Value fn(uint16_t f, std::vector<std::string> params = {}, std::vector<Value> defaults = {},
           std::vector<std::pair<std::string, Value>> kw = {}, std::vector<Value> cells = {}) {
    return make_function(m, mod, f, std::move(params), std::move(defaults), std::move(kw),
                         std::move(cells));
  }
  Value cell(Value v) { return heap_alloc(m.heap, CellObject{true, v}); }
  void set_global(size_t g, Value v) {
    CodeObject& code = *m.code_objects[mod];
    if (code.global_owned[g]) value_decref(m.heap, code.globals[g]);
    code.globals[g] = v;
    code.global_owned[g] = v.is_handle();
  }
  std::string run(uint16_t f) {
    auto r = run_module_body(m, mod, f, {});
    if (!r) return r.error().kind + ": " + r.error().message;
    std::string out = value_repr(m.heap, **r);
    value_decref(m.heap, **r);
    return out;
  }
  std::string call(Value f, std::vector<Value> args, std::vector<KeywordArg> kwargs = {}) {
    std::string out = text_of(m, call_object(m, f, args, kwargs));
    EXPECT_TRUE(m.frames.empty());
    EXPECT_EQ(m.top, 0u);
    return out;
  }
};

TEST(VmBind, BindingTable) {
  struct Case {
    uint16_t function;
    std::vector<std::string> params;
    int defaults;  // trailing positional defaults 5, 6, ...
    std::vector<int> args;
    std::vector<std::pair<std::string, int>> kwargs;
    bool kw_only_default;  // keyword-only "k" defaults to 9
    const char* expected;
  };
  const Case cases[] = {
      {1, {"a", "b", "c"}, 2, {1, 2}, {}, false, "(1, 2, 6)"},
      {1, {"a", "b", "c"}, 2, {}, {}, false,
       "TypeError: function takes 3 positional arguments but 0 were given"},
      {1, {"a", "b", "c"}, 2, {1, 2, 3, 4}, {}, false,
       "TypeError: function takes 3 positional arguments but 4 were given"},
      {4, {"a"}, 0, {1, 2}, {}, false,
       "TypeError: function takes 1 positional argument but 2 were given"},
      {1, {"a", "b", "c"}, 2, {1}, {{"c", 3}}, false, "(1, 5, 3)"},
      {2, {"a", "*args", "b", "**kw"}, 0, {1, 2, 3}, {{"b", 4}, {"c", 5}}, false,
       "(1, (2, 3), 4, {'c': 5})"},
      {2, {"a", "*args", "b", "**kw"}, 0, {1}, {{"kw", 4}, {"b", 2}}, false,
       "(1, (), 2, {'kw': 4})"},
      {3, {"a", "b"}, 0, {}, {{"b", 1}}, false, "TypeError: missing required argument: 'a'"},
      {3, {"a", "b"}, 0, {1}, {{"a", 2}}, false,
       "TypeError: got multiple values for argument 'a'"},
      {3, {"a", "b"}, 0, {1, 2}, {{"x", 3}}, false,
       "TypeError: got an unexpected keyword argument 'x'"},
      {3, {"a", "b"}, 0, {1, 2, 3}, {{"a", 1}}, false,
       "TypeError: function takes 2 positional arguments but 3 were given"},
      {4, {"*", "k"}, 0, {}, {}, false,
       "TypeError: missing 1 required keyword-only argument: 'k'"},
      {4, {"*", "k"}, 0, {}, {}, true, "(9,)"},
      {4, {"*", "k"}, 0, {}, {{"k", 1}}, true, "(1,)"},
      {4, {"*args"}, 0, {}, {{"args", 1}}, false,
       "TypeError: got an unexpected keyword argument 'args'"},
      {4, {"*args"}, 0, {1, 2}, {}, false, "((1, 2),)"},
      {4, {"a", "b"}, 0, {1}, {{"a", 1}}, false,
       "SystemError: 函数对象的参数名与参数个数不符（VBC 有错）"},
      {3, {}, 0, {1}, {{"b", 1}}, false,
       "TypeError: 这个函数对象不知道参数名，不能用关键字实参调用"},
  };
  for (const Case& c : cases) {
    Bench b;
    std::vector<Value> defaults;
    for (int i = 0; i < c.defaults; ++i) defaults.push_back(b.i(5 + i));
    std::vector<std::pair<std::string, Value>> kw;
    if (c.kw_only_default) kw.emplace_back("k", b.i(9));
    const Value f = b.fn(c.function, c.params, defaults, kw);
    std::vector<Value> args;
    for (int a : c.args) args.push_back(b.i(a));
    std::vector<KeywordArg> kwargs;
    for (const auto& [n, v] : c.kwargs) kwargs.push_back({n, b.i(v)});
    EXPECT_EQ(b.call(f, args, kwargs), c.expected) << c.expected;
    value_decref(b.m.heap, f);
  }
}

TEST(VmBind, TypedParametersCannotBeCalledAsValues) {
  Bench b;
  const uint16_t typed = load(b.m, "func max_stack=0\n RET\nend\n"
                                   "func params=1 max_stack=0 locals=i32\n RET\nend\n");
  const Value f = make_function(b.m, typed, 1);
  EXPECT_EQ(b.call(f, {b.i(1)}), "TypeError: 写了 i32/f32 类型的函数不能当值调用");
  value_decref(b.m.heap, f);
}

TEST(VmBind, CallObjBindsKeywordsAndStarsInPlace) {
  Bench b;
  b.set_global(0, b.fn(2, {"a", "*args", "b", "**kw"}));
  EXPECT_EQ(b.run(8), "(1, (2, 3), 4, {'c': 5})");
  b.set_global(0, b.fn(3, {"a", "b"}));
  EXPECT_EQ(b.run(10), "TypeError: got multiple values for argument 'a'");
  EXPECT_EQ(b.m.nested_runs, 0u);
  EXPECT_TRUE(b.m.frames.empty());
  EXPECT_EQ(b.m.top, 0u);
}

// One keyword call site binding again and again while its callee changes under it, each
// callee made and freed in turn (so a new one may take the old one's place in memory), with the
// errors of the ones that do not fit; then a site whose keyword names are made for each call.
TEST(VmBind, KeywordSitesFollowTheirCalleesAndNames) {
  Bench b;
  const struct {
    std::vector<std::string> params;
    const char* expected;
  } callees[] = {
      {{"a", "*args", "b", "**kw"}, "(1, (2, 3), 4, {'c': 5})"},
      {{"a", "*args", "c", "**kw"}, "(1, (2, 3), 5, {'b': 4})"},
      {{"c", "*args", "b", "**kw"}, "TypeError: got multiple values for argument 'c'"},
      {{"a", "*args", "b", "d"}, "TypeError: got an unexpected keyword argument 'c'"},
      {{"a", "*args", "d", "**kw"}, "TypeError: missing 1 required keyword-only argument: 'd'"},
      {{"a", "*args", "b", "**kw"}, "(1, (2, 3), 4, {'c': 5})"},
  };
  for (int round = 0; round < 2; ++round)
    for (const auto& c : callees) {
      b.set_global(0, b.fn(2, c.params));
      EXPECT_EQ(b.run(8), c.expected);
      EXPECT_EQ(b.run(8), c.expected);
    }
  b.set_global(0, b.fn(1, {"a", "b", "c"}, {b.i(5), b.i(6), b.i(7)}));
  const Value site = b.fn(13, {"key"});
  const std::pair<const char*, const char*> names[] = {
      {"b", "(5, 4, 7)"}, {"c", "(5, 6, 4)"}, {"a", "(4, 6, 7)"}, {"c", "(5, 6, 4)"},
      {"x", "TypeError: got an unexpected keyword argument 'x'"}, {"b", "(5, 4, 7)"}};
  for (const auto& [name, expected] : names) {
    const Value key = str(b.m, name);
    EXPECT_EQ(b.call(site, {key}), expected) << name;
    value_decref(b.m.heap, key);
  }
  value_decref(b.m.heap, site);
}

TEST(VmBind, ClosureCellsOnEntry) {
  Bench b;
  const Value a = b.cell(b.i(10)), c2 = b.cell(b.i(20)), c3 = b.cell(b.i(30));
  for (Value c : {a, c2, c3}) incref(b.m.heap, c);
  const Value too_few = b.fn(5, {}, {}, {}, {a, c2, c3});
  EXPECT_EQ(b.call(too_few, {b.i(1), b.i(2)}), "SystemError: 闭包单元比函数的局部多（VBC 有错）");
  const Value enough = b.fn(6, {}, {}, {}, {a, c2, c3});
  EXPECT_EQ(b.call(enough, {b.i(1), b.i(2)}), "(10, 20, 30)");
  value_decref(b.m.heap, too_few);
  value_decref(b.m.heap, enough);

  // More than 8 cells: CALL_OBJ takes the general path and enters the function in place.
  std::vector<Value> cells;
  for (int i = 0; i < 9; ++i) cells.push_back(b.cell(b.i(i)));
  b.set_global(1, b.fn(7, {}, {}, {}, cells));
  const uint64_t nested = b.m.nested_runs;
  EXPECT_EQ(b.run(9), "(0, 1, 2, 3, 4, 5, 6, 7, 8)");
  EXPECT_EQ(b.m.nested_runs, nested);
}

TEST(VmBind, CallObjectOfOtherCallables) {
  Bench b;
  const Value f = b.fn(3, {"a", "b"});
  const Value self = str(b.m, "me");
  const Value bound = heap_alloc(b.m.heap, BoundMethodObject{f, self});
  EXPECT_EQ(b.call(bound, {b.i(2)}), "('me', 2)");
  incref(b.m.heap, f);
  const Value wrapped = heap_alloc(b.m.heap, DescriptorObject{f, Value{0}, DescriptorSort::StaticMethod});
  EXPECT_EQ(b.call(wrapped, {b.i(1), b.i(2)}), "(1, 2)");
  incref(b.m.heap, f);
  const Value cm = heap_alloc(b.m.heap, DescriptorObject{f, Value{0}, DescriptorSort::ClassMethod});
  EXPECT_EQ(b.call(cm, {}), "TypeError: 'classmethod' object is not callable");
  EXPECT_EQ(b.call(Value::small_int(3), {}), "TypeError: 'int' object is not callable");
  const Value host = intern_host_object(b.m, HostPath{"a"});
  EXPECT_EQ(b.call(host, {}), "TypeError: 'object' object is not callable");
  const Value control = intern_host_object(b.m, HostPath{"a", "b"});
  EXPECT_EQ(b.call(control, {}, {{"k", b.i(1)}}), "TypeError: a.b() 的关键字实参还不支持");
  EXPECT_EQ(b.call(control, {}), "RuntimeError: 没有宿主");
  for (Value v : {bound, wrapped, cm, host, control}) value_decref(b.m.heap, v);
  EXPECT_EQ(b.m.nested_runs, 2u);  // the bound method and the staticmethod ran nested
}

// Native code that calls script functions while a frame runs: the nested run leaves the
// location, the stack top and the frame count exactly as it found them, and an exception the
// callee raised comes back as the pending exception, which the script then catches.
TEST(VmBind, NestedRunsRestoreTheMachine) {
  Bench b;
  auto host = std::make_shared<vm_machine_test::ScriptedHost>();
  b.m.host = host;
  const Value ok = b.fn(3, {"a", "b"});
  const Value raising = b.fn(11);
  std::vector<std::string> seen;
  host->on_call = [&](const std::string&, std::vector<HostValue>&) -> HostResult<HostValue> {
    Machine& m = b.m;
    const CodeLocation at = m.location;
    const uint64_t top = m.top;
    const size_t frames = m.frames.size();
    const auto same = [&] {
      return m.location.module == at.module && m.location.function == at.function &&
             m.location.pc == at.pc && m.top == top && m.frames.size() == frames;
    };
    const Value args[2] = {Value::small_int(1), Value::small_int(2)};
    VmResult<Value> r = call_object(m, ok, args);
    seen.push_back(r ? value_repr(m.heap, *r) : std::string("error"));
    if (r) value_decref(m.heap, *r);
    seen.push_back(same() ? "restored" : "moved");
    VmResult<Value> bad = call_object(m, raising, {args, 1});
    seen.push_back(bad ? std::string("no error") : std::string(bad.error().kind));
    seen.push_back(m.has_pending_exception ? "pending" : "not pending");
    // A native caller that handles the error drops the exception behind it.
    if (m.has_pending_exception) {
      m.has_pending_exception = false;
      value_decref(m.heap, m.pending_exception);
      m.pending_exception = Value::none();
    }
    seen.push_back(same() ? "restored" : "moved");
    return HostResult<HostValue>(vesk_pal::fail(std::string("ValueError: from the host")));
  };
  EXPECT_EQ(b.run(12), "ValueError('from the host')");
  EXPECT_EQ(vesk_pal::join(seen, " "), "(1, 2) restored ValueError pending restored");
  EXPECT_EQ(b.m.nested_runs, 2u);
  value_decref(b.m.heap, ok);
  value_decref(b.m.heap, raising);
}

}  // namespace
}  // namespace vm_calls_test
