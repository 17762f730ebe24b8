// Raising and catching: the frame limit, native errors as exception objects (KeyError keys,
// class aliases), except-clause matching, re-raising, and the pending marker across a nested run.
#include "machine_fixture.h"
#include "vorara-max/exceptions.h"

namespace vm_machine_test {
namespace {

uint8_t exc_index(std::string_view name) {
  return *builtin_exception_index(name);
}

TEST(VmExc, RecursionLimitIsCaughtInALowerFrame) {
  Machine m;
  // Function 1 calls itself until the 1,001st frame is refused; the body catches it.
  const uint16_t mod = load(m,
                            "caps OBJ EXC\nglobal obj int\nfunc max_stack=1\n"
                            " TRY_BEGIN h\n CALL 1\n TRY_END\n RET\n"
                            "h:\n STORE_GLOBAL 0\n RET\nend\n"
                            "func max_stack=2\n LOAD_GLOBAL 1\n CONST_I32 1\n ADD_INT\n "
                            "STORE_GLOBAL 1\n CALL 1\n RET\nend\n");
  ASSERT_EQ(run_text(m, mod), "ok");
  const ExceptionRecord* e = exception_of(m, global(m, mod, 0));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->exc_index, exc_index("RecursionError"));
  ASSERT_EQ(e->args.size(), 1u);
  EXPECT_EQ(str_of(m, e->args[0]), "maximum recursion depth exceeded");
  EXPECT_EQ(global(m, mod, 1).bits, 999u);  // frames 2 to 1,000
  EXPECT_TRUE(m.frames.empty());
  EXPECT_EQ(m.top, 0u);
  ASSERT_TRUE(m.handled_exception.has_value());
  EXPECT_EQ(*m.handled_exception, global(m, mod, 0));
}

// A body that calls native "fail" inside a try block and keeps the caught exception in global 0
// (and, given a clause name, whether that clause matches in global 1).
std::string catching_native(std::string_view clause_name) {
  std::string text = "caps OBJ EXC NATIVE\nglobal obj int\nnative fail\n";
  if (!clause_name.empty()) text += "name " + std::string(clause_name) + "\n";
  text += "func max_stack=3\n TRY_BEGIN h\n NATIVE_CALL 0\n TRY_END\n RET\nh:\n";
  if (!clause_name.empty())
    text += " DUP\n LOAD_BUILTIN 0\n EXC_MATCH\n UNBOX_TRUTH\n STORE_GLOBAL 1\n";
  text += " STORE_GLOBAL 0\n RET\nend\n";
  return text;
}

struct Caught {
  Machine m;
  uint16_t mod = 0;
  std::string run;
  const ExceptionRecord* exc = nullptr;
};

std::unique_ptr<Caught> run_catching(std::string host_error, std::string_view clause = "") {
  auto c = std::make_unique<Caught>();
  auto host = std::make_shared<ScriptedHost>();
  host->on_call = [host_error](const std::string&, std::vector<HostValue>&) {
    return HostResult<HostValue>(vesk_pal::fail(host_error));
  };
  c->m.host = host;
  c->mod = load(c->m, catching_native(clause));
  c->run = run_text(c->m, c->mod);
  c->exc = exception_of(c->m, global(c->m, c->mod, 0));
  return c;
}

TEST(VmExc, NativeKeyErrorKeysComeBackFromTheMessage) {
  auto quoted = run_catching("KeyError: 'name'");
  ASSERT_EQ(quoted->run, "ok");
  ASSERT_NE(quoted->exc, nullptr);
  EXPECT_EQ(quoted->exc->exc_index, exc_index("KeyError"));
  ASSERT_EQ(quoted->exc->args.size(), 1u);
  EXPECT_EQ(str_of(quoted->m, quoted->exc->args[0]), "name");

  auto number = run_catching("KeyError: 42");
  ASSERT_NE(number->exc, nullptr);
  ASSERT_EQ(number->exc->args.size(), 1u);
  EXPECT_EQ(number->exc->args[0], Value::small_int(42));

  Machine m;
  struct Case {
    std::string_view message;
    std::string_view key;
  };
  for (const Case& c : {Case{"abc", "abc"}, Case{"\"it's\"", "it's"}, Case{"'a\\tb\\\\'", "a\tb\\"},
                        Case{"'a\\qb'", "'a\\qb'"}, Case{"'open", "'open"}, Case{"'", "'"}}) {
    const Value key = key_error_argument(m, c.message);
    EXPECT_EQ(str_of(m, key), c.key) << c.message;
    value_decref(m.heap, key);
  }
  const Value big = key_error_argument(m, "-123456789012345678901234567890");
  ASSERT_NE(heap_get<BigIntObject>(m.heap, big), nullptr);
  value_decref(m.heap, big);
  EXPECT_EQ(m.heap.live_count(), 0u);
}

TEST(VmExc, ClassAliasesAndUnknownKinds) {
  auto io = run_catching("IOError: 磁盘满了", "OSError");
  ASSERT_EQ(io->run, "ok");
  ASSERT_NE(io->exc, nullptr);
  EXPECT_EQ(io->exc->exc_index, exc_index("OSError"));
  EXPECT_EQ(global(io->m, io->mod, 1).bits, 1u);  // except OSError matched

  auto env = run_catching("EnvironmentError: x", "Exception");
  EXPECT_EQ(env->exc->exc_index, exc_index("OSError"));
  EXPECT_EQ(global(env->m, env->mod, 1).bits, 1u);

  auto not_matching = run_catching("FileNotFoundError: a.txt", "ValueError");
  EXPECT_EQ(not_matching->exc->exc_index, exc_index("FileNotFoundError"));
  EXPECT_EQ(global(not_matching->m, not_matching->mod, 1).bits, 0u);

  // A typed instruction's PortError has no class of its own and arrives as RuntimeError.
  Machine m;
  ASSERT_TRUE(enter_frame(m, load(m, "func max_stack=0\n RET\nend\n"), 0));
  auto r = raise_native_error(m, PyErr{"定型指令出错", "PortError"}, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, "RuntimeError");
  EXPECT_EQ(r.error().message, "定型指令出错");
}

TEST(VmExc, ExceptClauseSpecs) {
  struct Case {
    std::string spec;
    std::string expected;
  };
  const Case cases[] = {
      {" LOAD_BUILTIN 0\n LOAD_BUILTIN 1\n BUILD_TUPLE 2\n", "ok 1"},  // (ValueError, LookupError)
      {" LOAD_BUILTIN 0\n", "ok 0"},
      {" LOAD_BUILTIN 2\n", "ok 1"},  // BaseException
      {" LOAD_BUILTIN 1\n CONST_I32 3\n BOX_INT\n BUILD_TUPLE 2\n",
       "TypeError: catching classes that do not inherit from BaseException is not allowed"},
      {" LOAD_BUILTIN 3\n",
       "TypeError: catching classes that do not inherit from BaseException is not allowed"},
  };
  for (const Case& c : cases) {
    Machine m;
    const std::string text =
        "caps OBJ EXC CONT\nname ValueError\nname LookupError\nname BaseException\nname len\nname "
        "IndexError\n"
        "global int\n"
        "func max_stack=3\n TRY_BEGIN h\n LOAD_BUILTIN 4\n RAISE\nh:\n" +
        c.spec + " EXC_MATCH\n UNBOX_TRUTH\n STORE_GLOBAL 0\n RET\nend\n";
    const uint16_t mod = load(m, text);
    const std::string run = run_text(m, mod);
    EXPECT_EQ(run == "ok" ? "ok " + std::to_string(global(m, mod, 0).bits) : run, c.expected)
        << c.spec;
    EXPECT_EQ(m.top, 0u);
  }
}

TEST(VmExc, RaiseRulesAndReRaiseKeepsTheFirstLocation) {
  Machine m;
  // Function 1 raises KeyError at offset 5; the body catches it and raises it again.
  const uint16_t mod = load(m,
                            "caps OBJ EXC\nname KeyError\nfunc max_stack=1\n"
                            " TRY_BEGIN h\n CALL 1\n TRY_END\n RET\nh:\n RAISE\n RET\nend\n"
                            "func max_stack=1\n LOAD_BUILTIN 0\n RAISE\n RET\nend\n");
  auto r = run_module(m, mod);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, "KeyError");
  EXPECT_EQ(r.error().message, "");
  EXPECT_EQ(r.error().function, 1);
  EXPECT_EQ(r.error().pc, 5u);
  // Left: only the cached KeyError class. The exception left its handler's frame, which gave
  // back the handled exception it replaced (none), so nothing holds it any more.
  EXPECT_EQ(m.heap.live_count(), 1u);
  EXPECT_FALSE(m.handled_exception.has_value());

  Machine bad;
  EXPECT_EQ(
      run_text(bad, load(bad, "caps OBJ EXC\nfunc max_stack=1\n LOAD_NONE\n RAISE\n RET\nend\n")),
      "TypeError: exceptions must derive from BaseException");
}

// sys.exception() inside a handler and after it. A handler placed right after its try's jump
// over it (the compiler's layout) has a block that ends where that jump goes; a handler laid
// out otherwise keeps its exception until its frame returns.
TEST(VmExc, AHandlersBlockEndsWhereItsTryJumpsTo) {
  const std::string head =
      "caps OBJ EXC\nname KeyError\nname sys\nname exception\nglobal obj obj\nfunc max_stack=2\n"
      " TRY_BEGIN h\n CALL 1\n TRY_END\n";
  const std::string tail =
      "h:\n POP\n IMPORT 1\n CALL_METHOD 2, 0\n STORE_GLOBAL 0\n JUMP done\ndone:\n"
      " IMPORT 1\n CALL_METHOD 2, 0\n STORE_GLOBAL 1\n RET\nend\n"
      "func max_stack=1\n LOAD_BUILTIN 0\n RAISE\n RET\nend\n";
  for (const bool jump_over : {true, false}) {
    Machine m;
    const uint16_t mod = load(m, head + (jump_over ? " JUMP done\n" : " RET\n") + tail);
    ASSERT_EQ(run_text(m, mod), "ok") << jump_over;
    const ExceptionRecord* inside = exception_of(m, global(m, mod, 0));
    ASSERT_NE(inside, nullptr) << jump_over;
    EXPECT_EQ(inside->exc_index, exc_index("KeyError"));
    if (jump_over) {
      EXPECT_TRUE(global(m, mod, 1).is_none());
    } else {
      EXPECT_EQ(global(m, mod, 1), global(m, mod, 0));
    }
  }
}

// A handler that catches again and again in a loop starts a new block each time: the one before
// has ended, and neither its record nor its exception is kept.
TEST(VmExc, AHandlerCatchingInALoopKeepsOneBlock) {
  Machine m;
  const uint16_t mod = load(m,
                            "caps OBJ EXC\nname KeyError\nglobal int\nfunc max_stack=2\n"
                            "top:\n TRY_BEGIN h\n CALL 1\n TRY_END\n JUMP next\nh:\n POP\n JUMP next\n"
                            "next:\n LOAD_GLOBAL 0\n CONST_I32 1\n ADD_INT\n DUP\n STORE_GLOBAL 0\n"
                            " CONST_I32 100\n LT_S32\n JUMP_IF_TRUE top\n RET\nend\n"
                            "func max_stack=1\n LOAD_BUILTIN 0\n RAISE\n RET\nend\n");
  ASSERT_EQ(run_text(m, mod), "ok");
  EXPECT_EQ(global(m, mod, 0).bits, 100u);
  EXPECT_LE(m.handled_saves.size(), 1u);
  EXPECT_LE(m.heap.live_count(), 2u);  // the cached KeyError class and the last exception
}

TEST(VmExc, BuiltinExceptionHierarchy) {
  struct Case {
    const char* cls;
    const char* ancestor;
    bool expected;
  };
  for (const Case& c :
       {Case{"FileNotFoundError", "OSError", true}, Case{"FileNotFoundError", "Exception", true},
        Case{"FileNotFoundError", "BaseException", true},
        Case{"FileNotFoundError", "ValueError", false}, Case{"BrokenPipeError", "OSError", true},
        Case{"BrokenPipeError", "ConnectionError", true}, Case{"KeyError", "KeyError", true},
        Case{"Exception", "KeyError", false}, Case{"SystemExit", "Exception", false}}) {
    EXPECT_EQ(builtin_exception_is_subclass(exc_index(c.cls), exc_index(c.ancestor)), c.expected)
        << c.cls << " " << c.ancestor;
  }
  EXPECT_EQ(exc_index("FileNotFoundError"), 23);
  EXPECT_EQ(exc_index("BrokenPipeError"), 30);
}

TEST(VmExc, PendingMarkerCarriesTheSameObjectAcrossANestedRun) {
  Machine m;
  const uint16_t mod =
      load(m, "caps EXC\nfunc max_stack=1\n NOP\n RET\nend\nfunc max_stack=1\n NOP\n RET\nend\n");
  // An outer frame with a handler, and an inner frame entered by native code (base 1).
  ASSERT_TRUE(enter_frame(m, mod, 0));
  m.frames.back().handlers.push_back({1, m.top});
  ASSERT_TRUE(enter_frame(m, mod, 1));
  auto inner = raise_native_error(m, pyerr_new("KeyError", "'k'"), 1);
  ASSERT_FALSE(inner);
  EXPECT_EQ(inner.error().kind.data(), m.pending_marker.data());
  EXPECT_EQ(inner.error().kind, "KeyError");
  EXPECT_EQ(inner.error().message, "'k'");
  ASSERT_TRUE(m.has_pending_exception);
  const Value pending = m.pending_exception;
  EXPECT_EQ(m.frames.size(), 1u);

  // The native caller passes the error on unchanged: the outer handler gets that object.
  ASSERT_TRUE(raise_native_error(m, inner.error(), 0));
  EXPECT_FALSE(m.has_pending_exception);
  EXPECT_EQ(m.stack_words[m.top - 1], pending.bits);
  EXPECT_EQ(m.frames.back().pc, 1u);

  // A second prepared raise releases the object pending before it.
  const size_t live = m.heap.live_count();
  PyErr first =
      raise_prepared(m, new_builtin_exception(m, exc_index("ValueError"), {}), "ValueError", "");
  PyErr second =
      raise_prepared(m, new_builtin_exception(m, exc_index("TypeError"), {}), "TypeError", "");
  EXPECT_EQ(m.heap.live_count(), live + 1);
  EXPECT_EQ(second.kind.data(), m.pending_marker.data());
  (void)first;
}

}  // namespace
}  // namespace vm_machine_test

namespace vm_machine_test {
namespace {

Value script_class(Machine& m, std::string name, std::vector<Value> mro, bool exc_base) {
  auto rec = std::make_unique<ClassRecord>();
  rec->name = std::move(name);
  rec->mro = std::move(mro);
  rec->has_exc_base = exc_base;
  rec->exc_index = exc_base ? *builtin_exception_index("Exception") : 0;
  return heap_alloc(m.heap, ClassObject{std::move(rec)});
}

TEST(VmExc, ScriptClassesMatchThroughTheirOrder) {
  Machine m;
  const Value a = script_class(m, "AppError", {}, true);
  const Value b = script_class(m, "DeviceError", {a}, true);
  const Value other = script_class(m, "Other", {}, true);
  InstanceObject inst{Value{0}, {}, std::make_unique<InstanceRecord>()};
  incref(m.heap, b);
  inst.cls = b;
  const Value plain = heap_alloc(m.heap, std::move(inst));
  EXPECT_TRUE(class_mro_contains(m.heap, plain, a));
  EXPECT_TRUE(class_mro_contains(m.heap, plain, b));
  EXPECT_FALSE(class_mro_contains(m.heap, plain, other));
  // A class value is searched through its metaclass, which these classes lack.
  EXPECT_FALSE(class_mro_contains(m.heap, b, a));
  EXPECT_FALSE(class_mro_contains(m.heap, Value::small_int(1), a));

  // An exception object of DeviceError raised by the body: except AppError catches it, and
  // except (Other, ValueError) does not.
  auto rec = std::make_unique<ExceptionRecord>();
  incref(m.heap, b);
  rec->cls = b;
  rec->exc_index = *builtin_exception_index("Exception");
  rec->args.push_back(heap_new_str(m.heap, "通道 2 掉线"));
  const Value exc = heap_alloc(m.heap, ExceptionObject{std::move(rec)});
  const uint16_t mod = load(m,
                            "caps OBJ EXC CONT\nname ValueError\nglobal obj obj obj int int\n"
                            "func max_stack=3\n TRY_BEGIN h\n LOAD_GLOBAL 0\n RAISE\n"
                            "h:\n DUP\n LOAD_GLOBAL 1\n EXC_MATCH\n UNBOX_TRUTH\n STORE_GLOBAL 3\n"
                            " LOAD_GLOBAL 2\n LOAD_BUILTIN 0\n BUILD_TUPLE 2\n EXC_MATCH\n "
                            "UNBOX_TRUTH\n STORE_GLOBAL 4\n RET\nend\n");
  CodeObject& code = *m.code_objects[mod];
  code.globals[0] = exc;
  code.global_owned[0] = 1;
  code.globals[1] = a;
  code.global_owned[1] = 1;
  code.globals[2] = other;
  code.global_owned[2] = 1;
  ASSERT_EQ(run_text(m, mod), "ok");
  EXPECT_EQ(global(m, mod, 3).bits, 1u);
  EXPECT_EQ(global(m, mod, 4).bits, 0u);
  const ExceptionRecord* raised = exception_of(m, exc);
  ASSERT_NE(raised, nullptr);
  EXPECT_TRUE(raised->raised);
  EXPECT_EQ(raised->raised_at.pc, 8u);  // the RAISE after TRY_BEGIN (5 bytes) and LOAD_GLOBAL (3)

  // Uncaught, the error names the script class and str() of the exception.
  Machine u;
  const Value cls = script_class(u, "DeviceError", {}, true);
  auto r2 = std::make_unique<ExceptionRecord>();
  r2->cls = cls;
  r2->args.push_back(heap_new_str(u.heap, "掉线"));
  const Value e2 = heap_alloc(u.heap, ExceptionObject{std::move(r2)});
  const uint16_t mod2 =
      load(u, "caps OBJ EXC\nglobal obj\nfunc max_stack=1\n LOAD_GLOBAL 0\n RAISE\n RET\nend\n");
  u.code_objects[mod2]->globals[0] = e2;
  u.code_objects[mod2]->global_owned[0] = 1;
  EXPECT_EQ(run_text(u, mod2), "DeviceError: 掉线");
  value_decref(m.heap, plain);
}

}  // namespace
}  // namespace vm_machine_test

namespace vm_machine_test {
namespace {

TEST(VmExc, StackRoomIsCheckedOnEntry) {
  Machine m;
  const uint16_t mod = load(m,
                            "caps OBJ\nfunc max_stack=0\n RET\nend\n"
                            "func params=1 max_stack=8 locals=obj,obj\n RET\nend\n");
  // Few frames, but the locals and operand stack would pass the last slot.
  m.top = kStackSlots - 8;
  ASSERT_TRUE(push_value(m, Value::none().bits, false));
  auto deep = enter_frame(m, mod, 1);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().kind, "RecursionError");
  EXPECT_EQ(deep.error().message, "maximum recursion depth exceeded");
  EXPECT_TRUE(m.frames.empty());

  // Arguments that do not fit: their references are released and the stack is as before.
  m.top = kStackSlots - 1;
  const Value a = heap_new_str(m.heap, "a");
  const Value b = heap_new_str(m.heap, "b");
  auto r = run_module_body(m, mod, 1, {a, b});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, "RecursionError");
  EXPECT_EQ(r.error().message, "值槽用完了");
  EXPECT_EQ(r.error().function, 1);
  EXPECT_EQ(m.top, kStackSlots - 1);
  EXPECT_EQ(m.heap.live_count(), 0u);
  m.top = 0;
}

}  // namespace
}  // namespace vm_machine_test
