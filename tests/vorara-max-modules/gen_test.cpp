// Generators: the state machine through send, next, throw and close; try/finally and caught
// exceptions inside; a generator resuming itself; yield from with a return value; a deep
// recursive yield-from tree; the instructions' own errors.
#include "vorara-max/machine/gen.h"

#include <pthread.h>

#include <functional>

#include "modules_fixture.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/iter.h"

namespace vm_modules_test {
namespace {

// Module body: global 0 = function 1 called (a generator); global 1 and 2 for the bodies.
std::string generator_module(std::string_view body, std::string_view extra = "") {
  return "caps OBJ EXC GEN CONT\nglobal obj obj obj\nconst int 1\nconst int 2\nconst int 7\n"
         "name next\n"
         "func max_stack=1\n LOAD_FUNC 1\n CALL_OBJ 0\n STORE_GLOBAL 0\n RET\nend\n"
         "func result=obj max_stack=3 locals=obj\n GEN_START\n" +
         std::string(body) + "end\n" + std::string(extra);
}

struct Gen {
  Machine m;
  uint16_t mod = 0;
  explicit Gen(std::string_view body) {
    mod = load(m, generator_module(body));
    EXPECT_EQ(run_text(m, mod), "ok");
  }
  Value g() { return global(m, mod, 0); }
  uint8_t state() { return heap_get<GeneratorObject>(m.heap, g())->state->state; }
  std::string call(std::string_view method, std::vector<Value> args = {}) {
    return outcome(m, generator_method(m, g(), method, args));
  }
};

// x = yield 1; global 1 = x; yield 2; return 7
constexpr std::string_view kSendBody =
    " LOAD_CONST_OBJ 0\n YIELD\n STORE_GLOBAL 1\n LOAD_CONST_OBJ 1\n YIELD\n POP\n"
    " LOAD_CONST_OBJ 2\n RET\n";

TEST(VmGen, SendNextAndTheReturnValue) {
  Gen t(kSendBody);
  EXPECT_EQ(value_repr(t.m.heap, t.g()), "<generator object>");
  EXPECT_EQ(t.state(), 0);
  EXPECT_EQ(t.call("send", {Value::small_int(3)}),
            "TypeError: can't send non-None value to a just-started generator");
  EXPECT_EQ(t.state(), 0);
  EXPECT_EQ(t.call("__next__"), "1");
  EXPECT_EQ(t.state(), 1);
  const Value sent = heap_new_str(t.m.heap, "sent");
  EXPECT_EQ(t.call("send", {sent}), "2");
  EXPECT_EQ(global(t.m, t.mod, 1), sent);
  value_decref(t.m.heap, sent);
  EXPECT_EQ(t.call("__next__"), "StopIteration: 7");
  ASSERT_TRUE(t.m.has_pending_exception);
  const ExceptionRecord* e = exception_of(t.m, t.m.pending_exception);
  ASSERT_EQ(e->args.size(), 1u);
  EXPECT_EQ(e->args[0], Value::small_int(7));
  EXPECT_EQ(t.state(), 3);
  // Exhausted again: StopIteration without a value.
  EXPECT_EQ(t.call("__next__"), "StopIteration: ");
  EXPECT_TRUE(exception_of(t.m, t.m.pending_exception)->args.empty());
  EXPECT_EQ(t.m.top, 0u);
  EXPECT_TRUE(t.m.frames.empty());
  EXPECT_TRUE(t.m.generator_runs.empty());
}

TEST(VmGen, MethodsCheckTheirArguments) {
  Gen t(kSendBody);
  EXPECT_EQ(t.call("send"), "TypeError: generator.send() 的参数个数不对");
  EXPECT_EQ(t.call("close", {Value::none()}), "TypeError: generator.close() 的参数个数不对");
  EXPECT_EQ(
      t.call("throw", {Value::small_int(1)}),
      "TypeError: exceptions must be classes or instances deriving from BaseException, not int");
  EXPECT_EQ(t.call("gi_frame"), "AttributeError: 'generator' object has no attribute 'gi_frame'");
  EXPECT_EQ(t.call("__iter__"), "<generator object>");
  EXPECT_EQ(outcome(t.m, generator_method(t.m, Value::small_int(1), "__next__", {})),
            "TypeError: 'int' object is not a generator");
  EXPECT_EQ(t.state(), 0);
}

TEST(VmGen, ThrowIntoANewGeneratorFinishesItUnrun) {
  Gen t(kSendBody);
  const Value value_error =
      intern_builtin_object(t.m, BuiltinId::exc(*builtin_exception_index("ValueError")));
  EXPECT_EQ(t.call("throw", {value_error}), "ValueError: ");
  EXPECT_EQ(t.state(), 3);
  EXPECT_TRUE(global(t.m, t.mod, 1).is_unbound());
  EXPECT_EQ(t.call("__next__"), "StopIteration: ");
  EXPECT_EQ(t.call("close"), "None");
  value_decref(t.m.heap, value_error);
}

TEST(VmGen, ThrowIsCaughtInsideTheGenerator) {
  // try: yield 1  except: yield 2
  Gen t(
      " TRY_BEGIN h\n LOAD_CONST_OBJ 0\n YIELD\n POP\n TRY_END\n LOAD_NONE\n RET\n"
      "h:\n STORE_GLOBAL 1\n LOAD_CONST_OBJ 1\n YIELD\n POP\n LOAD_NONE\n RET\n");
  EXPECT_EQ(t.call("__next__"), "1");
  const Value exc = new_builtin_exception(t.m, *builtin_exception_index("KeyError"),
                                          {heap_new_str(t.m.heap, "k")});
  EXPECT_EQ(t.call("throw", {exc}), "2");
  EXPECT_EQ(global(t.m, t.mod, 1), exc);
  value_decref(t.m.heap, exc);
  EXPECT_EQ(t.call("__next__"), "StopIteration: ");
}

TEST(VmGen, CloseRunsFinallyBlocks) {
  // try: yield 1  finally: global 2 = True
  Gen t(
      " TRY_BEGIN h\n LOAD_CONST_OBJ 0\n YIELD\n POP\n TRY_END\n LOAD_TRUE\n STORE_GLOBAL 2\n"
      " LOAD_NONE\n RET\n"
      "h:\n STORE_LOCAL 0\n LOAD_TRUE\n STORE_GLOBAL 2\n LOAD_LOCAL 0\n RAISE\n LOAD_NONE\n RET\n");
  EXPECT_EQ(t.call("__next__"), "1");
  EXPECT_EQ(t.call("close"), "None");
  EXPECT_EQ(global(t.m, t.mod, 2), Value::from_bool(true));
  EXPECT_EQ(t.state(), 3);
  EXPECT_FALSE(t.m.has_pending_exception);
  EXPECT_EQ(t.call("close"), "None");
}

TEST(VmGen, CloseRefusesAGeneratorThatYieldsAgain) {
  // while True: try: yield 1  except: pass
  Gen t(
      "loop:\n TRY_BEGIN h\n LOAD_CONST_OBJ 0\n YIELD\n POP\n TRY_END\n JUMP loop\n"
      "h:\n POP\n JUMP loop\n");
  EXPECT_EQ(t.call("__next__"), "1");
  EXPECT_EQ(t.call("close"), "RuntimeError: generator ignored GeneratorExit");
  EXPECT_EQ(t.state(), 3);
}

TEST(VmGen, AGeneratorCannotResumeItself) {
  // yield next(g)
  Gen t(" LOAD_BUILTIN 0\n LOAD_GLOBAL 0\n CALL_OBJ 1\n YIELD\n POP\n LOAD_NONE\n RET\n");
  EXPECT_EQ(t.call("__next__"), "ValueError: generator already executing");
  EXPECT_EQ(t.state(), 3);
  EXPECT_EQ(t.m.top, 0u);
  EXPECT_TRUE(t.m.generator_runs.empty());
}

TEST(VmGen, YieldFromGivesTheSubGeneratorsReturnValue) {
  // Module body: for x in outer(): global 1 += [x]
  // outer: global 2 = yield from inner(); yield 9      inner: yield 1; yield 2; return 5
  Machine m;
  const uint16_t mod = load(
      m,
      "caps OBJ EXC GEN CONT\nglobal obj obj obj\nconst int 1\nconst int 2\nconst int 5\n"
      "const int 9\n"
      "func max_stack=3 locals=obj,obj\n BUILD_LIST 0\n STORE_GLOBAL 1\n"
      " LOAD_FUNC 1\n CALL_OBJ 0\n GET_ITER\n STORE_LOCAL 0\n"
      "loop:\n FOR_ITER 0, done\n STORE_LOCAL 1\n LOAD_GLOBAL 1\n LOAD_LOCAL 1\n BUILD_LIST 1\n"
      " BINARY 128\n STORE_GLOBAL 1\n JUMP loop\ndone:\n RET\nend\n"
      "func result=obj max_stack=2\n GEN_START\n LOAD_FUNC 2\n CALL_OBJ 0\n GET_ITER\n LOAD_NONE\n"
      " YIELD_FROM\n STORE_GLOBAL 2\n LOAD_CONST_OBJ 3\n YIELD\n POP\n LOAD_NONE\n RET\nend\n"
      "func result=obj max_stack=1\n GEN_START\n LOAD_CONST_OBJ 0\n YIELD\n POP\n"
      " LOAD_CONST_OBJ 1\n YIELD\n POP\n LOAD_CONST_OBJ 2\n RET\nend\n");
  EXPECT_EQ(run_text(m, mod), "ok");
  EXPECT_EQ(value_repr(m.heap, global(m, mod, 1)), "[1, 2, 9]");
  EXPECT_EQ(global(m, mod, 2), Value::small_int(5));
  EXPECT_EQ(m.top, 0u);
  EXPECT_FALSE(m.stop_value.has_value());
}

// tree(n): yield from tree(n - 1) when n > 0, then yield n; the module sums tree(depth) into
// global 0.
std::string tree_module(int depth) {
  return "caps OBJ EXC GEN CONT\nglobal obj\nconst int 0\nconst int 1\nconst int " +
         std::to_string(depth) +
         "\n"
         "func max_stack=3 locals=obj\n LOAD_CONST_OBJ 0\n STORE_GLOBAL 0\n"
         " LOAD_FUNC 1\n LOAD_CONST_OBJ 2\n CALL_OBJ 1\n STORE_LOCAL 0\n"
         "loop:\n FOR_ITER 0, done\n LOAD_GLOBAL 0\n BINARY 0\n"
         " STORE_GLOBAL 0\n JUMP loop\ndone:\n RET\nend\n"
         "func params=1 result=obj max_stack=3 locals=obj\n GEN_START\n"
         " LOAD_LOCAL 0\n UNBOX_TRUTH\n JUMP_IF_FALSE leaf\n"
         " LOAD_FUNC 1\n LOAD_LOCAL 0\n LOAD_CONST_OBJ 1\n BINARY 1\n CALL_OBJ 1\n GET_ITER\n"
         " LOAD_NONE\n YIELD_FROM\n POP\n"
         "leaf:\n LOAD_LOCAL 0\n YIELD\n POP\n LOAD_NONE\n RET\nend\n";
}

// Each resume is a nested run loop on the native stack; instrumented builds take several
// times the stack per level that optimised ones do, so the deep cases get a thread with room.
void on_big_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t{256} << 20);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(VmGen, DeepRecursiveYieldFrom) {
  on_big_stack([] {
    Machine m;
    const uint16_t mod = load(m, tree_module(500));
    ASSERT_EQ(run_text(m, mod), "ok");
    EXPECT_EQ(global(m, mod, 0), Value::small_int(500 * 501 / 2));
    EXPECT_EQ(m.nested_depth, 0u);
    // Deeper than the frame limit: a RecursionError, and the machine is clean afterwards.
    Machine deep;
    EXPECT_EQ(run_text(deep, load(deep, tree_module(1200))),
              "RecursionError: maximum recursion depth exceeded");
    EXPECT_EQ(deep.top, 0u);
    EXPECT_TRUE(deep.frames.empty());
    EXPECT_TRUE(deep.generator_runs.empty());
    EXPECT_EQ(deep.nested_depth, 0u);
  });
}

TEST(VmGen, TheInstructionsOwnErrors) {
  Machine m;
  EXPECT_EQ(
      run_text(m, load(m, "caps OBJ GEN\nfunc max_stack=1\n LOAD_NONE\n YIELD\n POP\n RET\nend\n")),
      "SystemError: yield 不在生成器的帧里");
  EXPECT_EQ(run_text(m, load(m, "caps OBJ GEN\nfunc max_stack=1\n GEN_START\n RET\nend\n")),
            "SystemError: GEN_START 要在返回对象的函数里（VBC 有错）");
  EXPECT_EQ(m.top, 0u);
}

TEST(VmGen, UnpackTakesTheItemsOfAGenerator) {
  // Module body: global 1, global 2 = generator (which yields 1 and 2, then returns 7).
  Machine m;
  std::string text = generator_module(kSendBody);
  const std::string call = "func max_stack=1\n LOAD_FUNC 1\n CALL_OBJ 0\n STORE_GLOBAL 0\n";
  text.replace(text.find(call), call.size(),
               "func max_stack=2\n LOAD_FUNC 1\n CALL_OBJ 0\n UNPACK 2\n STORE_GLOBAL 1\n"
               " STORE_GLOBAL 2\n");
  const uint16_t mod = load(m, text);
  EXPECT_EQ(run_text(m, mod), "ok");
  EXPECT_EQ(global(m, mod, 1), Value::small_int(1));
  EXPECT_EQ(global(m, mod, 2), Value::small_int(2));
  EXPECT_FALSE(m.stop_value.has_value());
  EXPECT_EQ(m.top, 0u);
}

TEST(VmGen, ABuiltinReceivesTheItemsOfAGenerator) {
  Gen t(kSendBody);
  const Value g = t.g();
  VmResult<std::optional<Materialized>> made =
      materialize_iterables(t.m, std::vector<Value>{Value::none(), g}, false);
  ASSERT_TRUE(made);
  ASSERT_TRUE(made->has_value());
  EXPECT_EQ((**made).values[0], Value::none());
  EXPECT_EQ(value_repr(t.m.heap, (**made).values[1]), "[1, 2]");
  release_materialized(t.m, **made);
  EXPECT_EQ(t.state(), 3);
  EXPECT_FALSE(t.m.stop_value.has_value());
  // The owning form: every value holds a reference for the caller.
  Gen u(kSendBody);
  const Value text = heap_new_str(u.m.heap, "t");
  auto owned = materialise_iterable_args(u.m, std::vector<Value>{u.g(), text}, true);
  ASSERT_TRUE(owned);
  ASSERT_TRUE(owned->has_value());
  EXPECT_EQ(value_repr(u.m.heap, (**owned)[0]), "[1, 2]");
  EXPECT_EQ((**owned)[1], text);
  EXPECT_EQ(heap_slot(u.m.heap, text)->refcount, 2u);
  for (Value v : **owned) value_decref(u.m.heap, v);
  value_decref(u.m.heap, text);
  VmResult<std::optional<Materialized>> none =
      materialize_iterables(t.m, std::vector<Value>{Value::none()}, true);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

// A builtin runs the generator's frame once for all its items: from where next() left it, the
// values sent being None; a raise part way releases the items given so far and finishes it,
// leaving the machine as it was.
TEST(VmGen, ABuiltinRunsTheGeneratorToItsEnd) {
  Gen t(kSendBody);
  EXPECT_EQ(t.call("__next__"), "1");
  EXPECT_TRUE(global(t.m, t.mod, 1).is_unbound());
  VmResult<std::optional<Materialized>> made =
      materialize_iterables(t.m, std::vector<Value>{t.g()}, false);
  ASSERT_TRUE(made && made->has_value());
  EXPECT_EQ(value_repr(t.m.heap, (**made).values[0]), "[2]");
  release_materialized(t.m, **made);
  EXPECT_EQ(global(t.m, t.mod, 1), Value::none());
  EXPECT_EQ(t.state(), 3);
  EXPECT_FALSE(t.m.stop_value.has_value());

  // yield 1; yield 2; raise 1 (no exception: TypeError)
  Gen u(" LOAD_CONST_OBJ 0\n YIELD\n POP\n LOAD_CONST_OBJ 1\n YIELD\n POP\n LOAD_CONST_OBJ 0\n"
        " RAISE\n LOAD_NONE\n RET\n");
  VmResult<std::optional<Materialized>> failed =
      materialize_iterables(u.m, std::vector<Value>{u.g()}, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, "TypeError");
  EXPECT_EQ(u.state(), 3);
  EXPECT_EQ(u.m.top, 0u);
  EXPECT_TRUE(u.m.frames.empty());
  EXPECT_TRUE(u.m.generator_runs.empty());
  EXPECT_EQ(u.m.nested_depth, 0u);
}

// list.append and its kind keep a generator as a value; extend takes its items.
TEST(VmGen, ContainersStoreAGeneratorThatIsAppended) {
  Gen t(kSendBody);
  const Value list = heap_new_list(t.m.heap, {});
  EXPECT_EQ(outcome(t.m, call_method(t.m, list, "append", std::vector<Value>{t.g()})), "None");
  EXPECT_EQ(value_repr(t.m.heap, list), "[<generator object>]");
  EXPECT_EQ(t.state(), 0);
  EXPECT_EQ(outcome(t.m, call_method(t.m, list, "extend", std::vector<Value>{t.g()})), "None");
  EXPECT_EQ(value_repr(t.m.heap, list), "[<generator object>, 1, 2]");
  value_decref(t.m.heap, list);
}

}  // namespace
}  // namespace vm_modules_test
