// The methods of int, float, list, tuple, dict and set, and dict views.
#include "cont_fixture.h"
#include "vorara-max/cont/methods.h"
#include "vorara-max/cont/view.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/truth.h"

namespace vorara_max::testing {
namespace {

class MethodsTest : public ContainerTest {
 protected:
  // The method's result repr, "-> receiver" appended for None results, or the error.
  std::string call(Value receiver, std::string_view name, std::vector<Value> args = {},
                   std::vector<ValueKeyword> kwargs = {}) {
    // The result has three outcomes: an empty optional means the receiver's type is not served, an
    // error inside means the method failed, and otherwise there is a value whose reference `keep`
    // takes over.
    auto r = call_builtin_method(m_, calls(), receiver, name, args, kwargs);
    if (!r) return "not handled";
    if (!r->has_value()) return std::string(r->error().kind) + ": " + r->error().message;
    Value v = keep(**r);
    // Mutating methods return None, so the receiver is shown to reveal their effect. A lookup that
    // finds None is printed the same way, with the receiver unchanged.
    if (v.is_none()) return "None -> " + repr(receiver);
    return repr(v);
  }
  // Builds a new list per call, so a mutation in one expectation cannot reach the next.
  Value ints(std::initializer_list<int> xs) {
    std::vector<Value> items;
    for (int x : xs) items.push_back(Value::small_int(x));
    return keep(heap_new_list(heap(), std::move(items)));
  }
};

TEST_F(MethodsTest, IntAndFloat) {
  struct Case {
    Value receiver;
    const char* name;
    std::vector<Value> args;
    std::vector<ValueKeyword> kwargs;
    const char* expected;
  };
  // bit_length ignores the sign: -8 has magnitude 1000 in binary, hence 4. 1024 is 0x0400, so
  // big-endian, the default, puts 04 first. Signed -129 in two bytes is 65536 - 129 = 0xff7f,
  // while 128 exceeds the signed one-byte maximum of 127. The ratio of 0.1 is that of the stored
  // double, with denominator 2^55. For a float, surplus arguments are reported before an unknown
  // name; a bool gets no int methods.
  const Case cases[] = {
      {i(255), "bit_length", {}, {}, "8"},
      {i(0), "bit_length", {}, {}, "0"},
      {i(-8), "bit_length", {}, {}, "4"},
      {pow2(100), "bit_length", {}, {}, "101"},
      {i(1024), "to_bytes", {i(2)}, {}, "b'\\x04\\x00'"},
      {i(1024), "to_bytes", {i(2), s("little")}, {}, "b'\\x00\\x04'"},
      {i(1), "to_bytes", {i(1), none()}, {}, "TypeError: to_bytes() argument 'byteorder' must be str, not NoneType"},
      {i(1), "to_bytes", {i(1), s("mid")}, {}, "ValueError: byteorder must be either 'little' or 'big'"},
      {i(-1), "to_bytes", {i(2)}, {{"signed", b(true)}}, "b'\\xff\\xff'"},
      {i(-129), "to_bytes", {i(2)}, {{"signed", b(true)}}, "b'\\xff\\x7f'"},
      {i(128), "to_bytes", {i(1)}, {{"signed", b(true)}}, "OverflowError: int too big to convert"},
      {i(-1), "to_bytes", {i(1)}, {}, "OverflowError: can't convert negative int to unsigned"},
      {i(0), "to_bytes", {i(0)}, {}, "b''"},
      {i(1), "to_bytes", {i(-1)}, {}, "ValueError: length argument must be non-negative"},
      {i(5), "foo", {}, {}, "AttributeError: 'int' object has no attribute 'foo'"},
      {b(true), "bit_length", {}, {}, "AttributeError: 'bool' object has no attribute 'bit_length'"},
      {f(0.5), "as_integer_ratio", {}, {}, "(1, 2)"},
      {f(-0.75), "as_integer_ratio", {}, {}, "(-3, 4)"},
      {f(3.0), "as_integer_ratio", {}, {}, "(3, 1)"},
      {f(0.0), "as_integer_ratio", {}, {}, "(0, 1)"},
      {f(0.1), "as_integer_ratio", {}, {}, "(3602879701896397, 36028797018963968)"},
      {f(2.5), "is_integer", {}, {}, "False"},
      {f(1.5), "foo", {i(1)}, {}, "TypeError: float.foo() takes no arguments (1 given)"},
      {s("x"), "upper", {}, {}, "'X'"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(call(c.receiver, c.name, c.args, c.kwargs), c.expected) << repr(c.receiver) << "." << c.name;
}

TEST_F(MethodsTest, List) {
  EXPECT_EQ(call(list({}), "pop"), "IndexError: pop from empty list");
  // Negative indexes count from the end once: -3 + 2 = -1 is still out of range.
  EXPECT_EQ(call(ints({1, 2}), "pop", {i(-3)}), "IndexError: pop index out of range");
  EXPECT_EQ(call(ints({1, 2}), "pop", {f(5.0)}), "TypeError: list indices must be integers or slices, not float");
  // An int too wide for a machine index is reported as out of range, not truncated to some valid
  // position.
  EXPECT_EQ(call(ints({1, 2}), "pop", {pow2(70)}), "IndexError: pop index out of range");
  // This list is carried through the calls down to the failed extend, so each expected text builds
  // on the one before.
  Value a = ints({1, 2});
  EXPECT_EQ(call(a, "pop", {i(0)}), "1");
  // insert clamps where pop raises: -10 becomes 0, and 100 or a huge int becomes the end.
  EXPECT_EQ(call(a, "insert", {i(-10), i(0)}), "None -> [0, 2]");
  EXPECT_EQ(call(a, "insert", {i(100), i(3)}), "None -> [0, 2, 3]");
  EXPECT_EQ(call(a, "insert", {pow2(70, 0), i(4)}), "None -> [0, 2, 3, 4]");
  EXPECT_EQ(call(a, "extend", {s("ab")}), "None -> [0, 2, 3, 4, 'a', 'b']");
  EXPECT_EQ(call(a, "extend", {i(1)}), "TypeError: 'int' object is not iterable");
  EXPECT_EQ(call(ints({1, 2, 1}), "index", {i(1)}), "0");
  EXPECT_EQ(call(ints({1}), "index", {i(3)}), "ValueError: 3 is not in list");
  // Only the first match goes; the second 1 stays.
  EXPECT_EQ(call(ints({1, 1}), "remove", {i(1)}), "None -> [1]");
  EXPECT_EQ(call(ints({1}), "remove", {i(2)}), "ValueError: list.remove(x): x not in list");
  // Matching is by equality, and True equals 1.
  EXPECT_EQ(call(ints({1}), "count", {b(true)}), "1");
  EXPECT_EQ(call(ints({3, 1, 2}), "sort", {}, {{"reverse", b(true)}}), "None -> [3, 2, 1]");
  // sort takes its options by keyword only, so the positional check fails before the value is
  // looked at.
  EXPECT_EQ(call(ints({1}), "sort", {i(1)}), "TypeError: sort() takes no positional arguments");
  EXPECT_EQ(call(ints({1}), "sort", {}, {{"cmp", none()}}), "TypeError: sort() got an unexpected keyword argument 'cmp'");
  EXPECT_EQ(call(ints({1}), "append", {}, {{"x", i(1)}}), "TypeError: append() got an unexpected keyword argument 'x'");
  EXPECT_EQ(call(ints({1}), "append", {i(1), i(2)}), "TypeError: append() takes 1 argument (2 given)");
  // Methods with an optional argument state a range in the message, those with a fixed number a
  // single count.
  EXPECT_EQ(call(ints({1}), "pop", {i(1), i(2)}), "TypeError: pop() takes 0 to 1 argument (2 given)");
  EXPECT_EQ(call(ints({1, 2, 3}), "reverse"), "None -> [3, 2, 1]");
  EXPECT_EQ(call(ints({1, 2}), "copy"), "[1, 2]");
  EXPECT_EQ(call(ints({1, 2}), "clear"), "None -> []");
  EXPECT_EQ(call(ints({1}), "nope"), "AttributeError: 'list' object has no attribute 'nope'");
}

TEST_F(MethodsTest, TupleAndDict) {
  EXPECT_EQ(call(tuple({i(1), i(2), i(1)}), "count", {i(1)}), "2");
  EXPECT_EQ(call(tuple({i(1), i(2)}), "index", {i(3)}), "ValueError: tuple.index(x): x not in tuple");
  // For a tuple the argument count is checked before the name, so an unknown method without
  // arguments reports the count. With a list, the unknown name itself is reported.
  EXPECT_EQ(call(tuple({}), "foo"), "TypeError: foo() takes 1 argument (0 given)");
  // One dict serves the rest of this test, and every expected repr depends on the calls before it.
  Value d = dict({{s("a"), i(1)}});
  EXPECT_EQ(call(d, "pop", {s("b")}), "KeyError: 'b'");
  EXPECT_EQ(call(d, "pop", {s("b"), i(0)}), "0");
  EXPECT_EQ(call(d, "get", {s("a")}), "1");
  // The missing key yields None, and the receiver shown after it proves that get stored nothing.
  EXPECT_EQ(call(d, "get", {s("z")}), "None -> {'a': 1}");
  // The key is hashed before the lookup, so an unhashable one is an error even though it could not
  // be present.
  EXPECT_EQ(call(d, "get", {list({})}), "TypeError: cannot use 'list' as a dict key (unhashable type: 'list')");
  // setdefault both stores the default and returns it.
  EXPECT_EQ(call(d, "setdefault", {s("c"), list({})}), "[]");
  EXPECT_EQ(repr(d), "{'a': 1, 'c': []}");
  // The pairs of the positional argument are stored before the keywords, which fixes the insertion
  // order: 'x', then 'y'.
  EXPECT_EQ(call(d, "update", {list({tuple({s("x"), i(1)})})}, {{"y", i(2)}}),
            "None -> {'a': 1, 'c': [], 'x': 1, 'y': 2}");
  // The first pair is valid and the second item is not a pair. The argument is read in full before
  // the first store, so 'q' must not appear in the repr below.
  EXPECT_EQ(call(d, "update", {list({tuple({s("q"), i(1)}), i(1)})}),
            "TypeError: 'int' object is not iterable");
  EXPECT_EQ(repr(d), "{'a': 1, 'c': [], 'x': 1, 'y': 2}");  // nothing stored
  EXPECT_EQ(call(d, "pop", {s("c")}), "[]");
  EXPECT_EQ(call(d, "copy"), "{'a': 1, 'x': 1, 'y': 2}");
  EXPECT_EQ(call(d, "popitem"), "('y', 2)");  // the last pair inserted
  EXPECT_EQ(repr(d), "{'a': 1, 'x': 1}");
  EXPECT_EQ(call(d, "get", {}, {{"k", i(1)}}), "TypeError: get() got an unexpected keyword argument 'k'");
  EXPECT_EQ(call(d, "clear"), "None -> {}");
  // KeyError shows its message as the repr of a key, hence the inner quotes.
  EXPECT_EQ(call(d, "popitem"), "KeyError: 'popitem(): dictionary is empty'");
}

TEST_F(MethodsTest, ViewsAreSnapshots) {
  Value d = dict({{s("a"), i(1)}});
  // The views are taken before 'z' is stored, and their texts below must not show it. A view that
  // read the live dict would fail here.
  Value k = keep(**call_builtin_method(m_, calls(), d, "keys", {}, {}));
  Value it = keep(**call_builtin_method(m_, calls(), d, "items", {}, {}));
  Value vals = keep(**call_builtin_method(m_, calls(), keep(dict({})), "values", {}, {}));
  ASSERT_TRUE(heap_get<DictObject>(heap(), d));
  EXPECT_TRUE(dict_store(heap(), heap_get<DictObject>(heap(), d)->table, s("z"), i(0)));
  EXPECT_EQ(str(k), "dict_keys(['a'])");
  EXPECT_EQ(str(it), "dict_items([('a', 1)])");
  EXPECT_EQ(str(vals), "dict_values([])");
  std::vector<Value> walked = *collect_iterable(heap(), k);
  // collect_iterable hands over a reference per item, which the fixture must release. list_repr
  // takes further ones for the list it builds.
  for (Value v : walked) keep(v);
  EXPECT_EQ(list_repr(walked), "['a']");

  Value keys = keep(**call_builtin_method(m_, calls(), dict({{i(1), i(0)}, {i(2), i(0)}}), "keys", {}, {}));
  // Unwraps the optional at once, so it suits only views that support the method.
  auto op = [&](Value view, std::string_view name, Value other) { return show(*view_method(heap(), view, name, other)); };
  EXPECT_EQ(op(keys, "__and__", list({i(2), i(3)})), "{2}");
  // The reflected form puts the view on the right: {2, 3} - {1, 2} = {3}.
  EXPECT_EQ(op(keys, "__rsub__", list({i(2), i(3)})), "{3}");
  EXPECT_EQ(op(keys, "__eq__", set({i(1), i(2)})), "True");
  // Equality wants a set-like operand. A list with the same members is unequal, although the
  // operators and isdisjoint accept lists.
  EXPECT_EQ(op(keys, "__eq__", list({i(1), i(2)})), "False");
  EXPECT_EQ(op(keys, "isdisjoint", list({i(5)})), "True");
  Value items = keep(**call_builtin_method(m_, calls(), dict({{i(1), list({})}}), "items", {}, {}));
  // An item view's elements are (key, value) tuples. The pair (1, []) contains a list and cannot
  // be hashed, so building the result set fails even with an empty operand.
  EXPECT_EQ(op(items, "__or__", set({})), "TypeError: cannot use 'tuple' as a set element (unhashable type: 'tuple')");
  // A values view has no set methods. The answer is an empty optional rather than an error, so it
  // is tested without unwrapping.
  EXPECT_FALSE(view_method(heap(), vals, "isdisjoint", list({})));
}

TEST_F(MethodsTest, Set) {
  EXPECT_EQ(call(set({i(1), i(2)}), "union", {list({i(2), i(3)}), tuple({i(4)})}), "{1, 2, 3, 4}");
  // union takes any number of iterables, and with none it returns the set's own items.
  // symmetric_difference below insists on exactly one.
  EXPECT_EQ(call(set({i(1), i(2)}), "union"), "{1, 2}");
  EXPECT_EQ(call(set({i(1), i(2), i(3)}), "intersection_update", {list({i(2), i(3), i(4)})}), "None -> {2, 3}");
  EXPECT_EQ(call(set({i(1)}), "add", {list({i(1)})}),
            "TypeError: cannot use 'list' as a set element (unhashable type: 'list')");
  EXPECT_EQ(call(set({i(1)}), "remove", {i(2)}), "KeyError: 2");
  // discard ignores a missing element, where remove raises KeyError with that element as its
  // message.
  EXPECT_EQ(call(set({i(1)}), "discard", {i(2)}), "None -> {1}");
  EXPECT_EQ(call(set({i(1), i(2)}), "issubset", {list({i(1), i(2), i(3)})}), "True");
  EXPECT_EQ(call(set({i(1), i(2)}), "issuperset", {list({i(1)})}), "True");
  EXPECT_EQ(call(set({i(1), i(2)}), "isdisjoint", {list({i(3)})}), "True");
  // Any iterable will do as the operand, not just a set, so the error is about iteration.
  EXPECT_EQ(call(set({i(1)}), "issubset", {i(5)}), "TypeError: 'int' object is not iterable");
  EXPECT_EQ(call(set({}), "symmetric_difference"), "TypeError: symmetric_difference() takes 1 argument (0 given)");
  EXPECT_EQ(call(set({}), "add", {}, {{"x", i(1)}}), "TypeError: add() got an unexpected keyword argument 'x'");
  EXPECT_EQ(call(set({}), "pop"), "AttributeError: 'set' object has no attribute 'pop'");
  // copy accepts and ignores a surplus argument, as does clear at the end of this test.
  EXPECT_EQ(call(set({i(1)}), "copy", {i(1)}), "{1}");
  Value s1 = set({});
  // The arguments are applied one after another: 1 is already stored when 5 turns out not to be
  // iterable, and it stays. This differs from dict's update, which left nothing of its failing
  // argument.
  EXPECT_EQ(call(s1, "update", {list({i(1)}), i(5)}), "TypeError: 'int' object is not iterable");
  EXPECT_EQ(repr(s1), "{1}");
  EXPECT_EQ(call(set({i(1), i(2), i(3)}), "clear", {i(1), i(2)}), "None -> set()");
}

}  // namespace
}  // namespace vorara_max::testing

namespace vorara_max::testing {
namespace {

// Key and item views answer their operators through their native method table, bound by
// the methods' signatures; a values view has none.
TEST_F(MethodsTest, ViewMethodTable) {
  Value keys = keep(**call_builtin_method(m_, calls(), dict({{i(1), i(0)}, {i(2), i(0)}}), "keys", {}, {}));
  Value values = keep(**call_builtin_method(m_, calls(), dict({{i(1), i(0)}}), "values", {}, {}));
  EXPECT_TRUE(offers_special_methods(heap(), keys));
  EXPECT_FALSE(offers_special_methods(heap(), values));
  const View* view = view_of(heap(), keys);
  ASSERT_TRUE(view);
  std::string names;
  // Joining the names in table order pins the order as well as the set of methods, so adding or
  // moving an entry changes this text.
  for (const NativeMethod& method : view->methods()) names += std::string(method.name) + " ";
  EXPECT_EQ(names, "__and__ __rand__ __or__ __ror__ __sub__ __rsub__ __xor__ __rxor__ __eq__ isdisjoint ");
  // Takes the path of a call from a script: find the entry by name, parse its signature text, bind
  // the argument, then call the function with the view as receiver. A binding error returns before
  // the function runs.
  auto run = [&](std::string_view name, Value other) {
    for (const NativeMethod& method : view->methods()) {
      if (method.name != name) continue;
      Signature sig = parse_signature(method.signature);
      auto bound = bind_native_args(sig, std::vector<Value>{other}, {});
      if (!bound) return std::string(bound.error().kind) + ": " + bound.error().message;
      return show(method.function(m_, keys, *bound));
    }
    // Distinguishes a name absent from the table from an error raised by binding or by the method.
    return std::string("no method");
  };
  EXPECT_EQ(run("__rsub__", list({i(2), i(3)})), "{3}");
  // The operand lists its members in the other order, which must not matter for set equality.
  EXPECT_EQ(run("__eq__", set({i(2), i(1)})), "True");
  // Binding accepts the int, since the signature does not check for an iterable; the error comes
  // from the method itself.
  EXPECT_EQ(run("isdisjoint", i(5)), "TypeError: 'int' object is not iterable");
}

}  // namespace
}  // namespace vorara_max::testing
