// The iteration protocol: the builtin iterator steps (characters of multi-byte texts, ranges
// both ways, a list growing under its loop), FOR_ITER, StopIteration with and without a value,
// next() and iter(), and generators turned into lists for builtins.
#include "vorara-max/machine/iter.h"

#include "modules_fixture.h"
#include "vorara-max/exceptions.h"

namespace vm_modules_test {
namespace {

Value iterator_over(Machine& m, Value source) {
  // No reference is taken here, so the caller's own reference to `source` passes to the iterator;
  // a caller that also keeps the value must incref it first.
  return heap_alloc(m.heap, IteratorObject{source, 0, 0});
}

// Every item a builtin iterator gives, as their reprs joined by spaces.
std::string drain(Machine& m, Value source) {
  const Value it = iterator_over(m, source);
  std::string out;
  // The limit of 100 steps turns an iterator that never ends into a wrong text instead of a
  // hanging test.
  for (int guard = 0; guard < 100; ++guard) {
    IterStep step = native_iter_step(m, it);
    // The end is told by `produced` alone. A None item is still a produced item, as the tuple case
    // below shows.
    if (!step.produced) break;
    if (!out.empty()) out += " ";
    out += value_repr(m.heap, step.value);
    // Each produced value arrives with a reference that belongs to the caller, so it is released
    // once its repr is taken.
    value_decref(m.heap, step.value);
  }
  value_decref(m.heap, it);
  return out;
}

TEST(VmIter, BuiltinIteratorSteps) {
  Machine m;
  // The text has 11 bytes (1 + 3 + 2 + 4 + 1) but five items: a step must move by a whole UTF-8
  // sequence, or the reprs would show fragments.
  EXPECT_EQ(drain(m, heap_new_str(m.heap, "a中é😀b")), "'a' '中' 'é' '😀' 'b'");
  EXPECT_EQ(drain(m, heap_new_str(m.heap, "")), "");
  struct RangeCase {
    int64_t start, stop, step;
    std::string_view items;
  };
  // The stop is exclusive in both directions: from 5 by -2 the items are 5, 3, 1, and -1 would lie
  // past 0. A step that points away from the stop gives nothing. The last two rows sit at the ends
  // of int64, where computing the next position or the length carelessly would overflow.
  const RangeCase ranges[] = {
      {5, 0, -2, "5 3 1"},
      {0, 5, -1, ""},
      {0, 5, 2, "0 2 4"},
      {3, 3, 1, ""},
      {INT64_MAX - 1, INT64_MAX, 1, "9223372036854775806"},
      {INT64_MIN, INT64_MIN + 3, 2, "-9223372036854775808 -9223372036854775806"},
  };
  for (const RangeCase& r : ranges)
    EXPECT_EQ(drain(m, heap_alloc(m.heap, RangeObject{r.start, r.stop, r.step})), r.items)
        << r.start << " " << r.stop << " " << r.step;
  // Bytes come out as unsigned ints: 255 must not turn into -1.
  EXPECT_EQ(drain(m, heap_alloc(m.heap, BytesObject{{1, 255}})), "1 255");
  EXPECT_EQ(drain(m, heap_new_tuple(m.heap, {Value::small_int(1), Value::none()})), "1 None");
}

TEST(VmIter, ForIterVisitsItemsAppendedByTheLoopBody) {
  Machine m;
  // for x in L: if x < 3: L += [x + 10]    (global 0 the iterator, global 1 the list)
  const uint16_t mod =
      load(m,
           "caps OBJ CONT\nglobal obj obj\nconst int 3\nconst int 10\n"
           "func max_stack=4 locals=obj,obj\n"
           " LOAD_GLOBAL 0\n STORE_LOCAL 0\n"
           "loop:\n FOR_ITER 0, done\n STORE_LOCAL 1\n"
           " LOAD_LOCAL 1\n LOAD_CONST_OBJ 0\n COMPARE 2\n UNBOX_TRUTH\n JUMP_IF_FALSE loop\n"
           " LOAD_GLOBAL 1\n LOAD_LOCAL 1\n LOAD_CONST_OBJ 1\n BINARY 0\n BUILD_LIST 1\n"
           " BINARY 128\n STORE_GLOBAL 1\n JUMP loop\n"
           "done:\n RET\nend\n");
  const Value list = heap_new_list(m.heap, {Value::small_int(1), Value::small_int(2)});
  CodeObject& code = *m.code_objects[mod];
  // The list gets two owners, the iterator and global 1, so it needs a second reference before the
  // first one is handed over.
  incref(m.heap, list);
  code.globals[0] = iterator_over(m, list);
  code.globals[1] = list;
  // Writing to `globals` directly bypasses STORE_GLOBAL, so the ownership flags of both slots are
  // set by hand.
  code.global_owned = {1, 1};
  EXPECT_EQ(run_text(m, mod), "ok");
  // Item 1 appends 11 and item 2 appends 12; 11 and 12 fail the `x < 3` test and append nothing,
  // which is what lets the loop finish.
  EXPECT_EQ(value_repr(m.heap, global(m, mod, 1)), "[1, 2, 11, 12]");
  // Every item was visited, the appended ones too; then the iterator ended for good.
  EXPECT_EQ(heap_get<IteratorObject>(m.heap, global(m, mod, 0))->position, kIteratorEnded);
}

// for x in ITERATOR: L += [x]   (global 0 the iterator, global 1 the list L)
std::string collected_by_for_iter(Machine& m, Value iterator) {
  // Each call loads a module of its own, so the list in global 1 starts empty and nothing carries
  // over from an earlier iterator.
  const uint16_t mod =
      load(m,
           "caps OBJ CONT\nglobal obj obj\n"
           "func max_stack=3 locals=obj,obj\n BUILD_LIST 0\n STORE_GLOBAL 1\n"
           " LOAD_GLOBAL 0\n STORE_LOCAL 0\n"
           "loop:\n FOR_ITER 0, done\n STORE_LOCAL 1\n LOAD_GLOBAL 1\n LOAD_LOCAL 1\n"
           " BUILD_LIST 1\n BINARY 128\n STORE_GLOBAL 1\n JUMP loop\n"
           "done:\n RET\nend\n");
  // The slot takes over the caller's reference to the iterator; the flag on the next line records
  // that.
  m.code_objects[mod]->globals[0] = iterator;
  m.code_objects[mod]->global_owned[0] = 1;
  const std::string ran = run_text(m, mod);
  // A failed run returns its error text in place of the list, so the caller's comparison prints
  // the reason.
  return ran == "ok" ? value_repr(m.heap, global(m, mod, 1)) : ran;
}

TEST(VmIter, ForIterOverEveryKindOfBuiltinIterator) {
  Machine m;
  // The first range starts one below the largest small int and ends one above it, so FOR_ITER has
  // to switch from small ints to a larger representation in the middle of a loop.
  const int64_t edge = Value::kSmallIntMax;
  struct Case {
    Value source;
    std::string_view items;
  };
  const Case cases[] = {
      {heap_alloc(m.heap, RangeObject{edge - 1, edge + 2, 1}),
       "[140737488355326, 140737488355327, 140737488355328]"},
      {heap_alloc(m.heap, RangeObject{3, -3, -2}), "[3, 1, -1]"},
      {heap_new_tuple(m.heap, {heap_new_str(m.heap, "t"), Value::none()}), "['t', None]"},
      {heap_new_str(m.heap, "é中"), "['é', '中']"},
      {heap_alloc(m.heap, BytesObject{{7}}), "[7]"},
      {heap_new_list(m.heap, {}), "[]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(collected_by_for_iter(m, iterator_over(m, c.source)), c.items);
}

TEST(VmIter, StopIterationCarriesTheGeneratorsValue) {
  Machine m;
  // Stands in for a generator that has just returned 7: `stop_value` is where raise_stop_iteration
  // picks up the result.
  m.stop_value = Value::small_int(7);
  PyErr with = raise_stop_iteration(m);
  EXPECT_EQ(with.kind, "StopIteration");
  EXPECT_EQ(with.message, "7");
  ASSERT_TRUE(m.has_pending_exception);
  const ExceptionRecord* e = exception_of(m, m.pending_exception);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->exc_index, *builtin_exception_index("StopIteration"));
  ASSERT_EQ(e->args.size(), 1u);
  EXPECT_EQ(e->args[0], Value::small_int(7));
  // The value is moved into the exception, so a later StopIteration cannot carry it again.
  EXPECT_FALSE(m.stop_value.has_value());

  // A result of None counts as no value: the message is empty and `args` has no entry, rather than
  // one None. The exception from the first half is still pending here, and the new one takes its
  // place.
  m.stop_value = Value::none();
  PyErr without = raise_stop_iteration(m);
  EXPECT_EQ(without.message, "");
  EXPECT_TRUE(exception_of(m, m.pending_exception)->args.empty());
}

TEST(VmIter, NextAndIterBuiltins) {
  Machine m;
  const Value list = heap_new_list(m.heap, {Value::small_int(5)});
  const Value it = iterator_over(m, list);
  const Value seven = Value::small_int(7);
  EXPECT_EQ(outcome(m, builtin_next(m, std::vector<Value>{it})), "5");
  // The list's single item went to the call before, so this one finds the iterator exhausted and
  // answers with the default instead of raising.
  EXPECT_EQ(outcome(m, builtin_next(m, std::vector<Value>{it, seven})), "7");
  VmResult<Value> done = builtin_next(m, std::vector<Value>{it});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind, "StopIteration");
  EXPECT_TRUE(exception_of(m, m.pending_exception)->args.empty());
  incref(m.heap, list);
  EXPECT_EQ(outcome(m, builtin_next(m, std::vector<Value>{list})),
            "TypeError: 'list' object is not an iterator");
  EXPECT_EQ(outcome(m, builtin_next(m, std::vector<Value>{})),
            "TypeError: next expected 1 or 2 arguments, got 0");
  EXPECT_EQ(outcome(m, builtin_iter(m, std::vector<Value>{it, it})),
            "TypeError: iter expected 1 argument, got 2");
  // An iterator is its own iterator.
  VmResult<Value> self = builtin_iter(m, std::vector<Value>{it});
  EXPECT_EQ(*self, it);
  // builtin_iter returned a further reference to the same object, hence two releases: this one for
  // `self` and the next for `it`.
  value_decref(m.heap, *self);
  value_decref(m.heap, it);
}

}  // namespace
}  // namespace vm_modules_test
