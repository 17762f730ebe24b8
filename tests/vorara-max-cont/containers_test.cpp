// Item access, slice assignment and deletion, builtin iterators and the str code-point index.
#include "cont_fixture.h"
#include "vorara-max/cont/items.h"
#include "vorara-max/cont/str_index.h"

namespace vorara_max::testing {
namespace {

// The helpers below turn success and failure alike into text, so a case needs one expected string:
// a repr, or the error as "Kind: message".
class ItemsTest : public ContainerTest {
 protected:
  std::string get(Value c, Value index) { return show(get_item(heap(), c, index)); }
  // The container's repr after the store, or the error.
  std::string set(Value c, Value index, Value v) {
    auto r = set_item(heap(), c, index, v);
    if (!r) return std::string(r.error().kind) + ": " + r.error().message;
    // Showing the whole container also proves that neighbouring items survived the store. A failed
    // store has already returned above, so its text says nothing about the container's state.
    return repr(c);
  }
  std::string del(Value c, Value index) {
    auto r = del_item(heap(), c, index);
    if (!r) return std::string(r.error().kind) + ": " + r.error().message;
    return repr(c);
  }
  Value sl(Value start, Value stop, Value step = Value::none()) { return slice(start, stop, step); }
  // A fresh list in which item k equals its position k, so an expected string shows directly which
  // positions moved or went. Small ints carry no heap reference, hence no incref before the list
  // takes them.
  Value range_list(int n) {
    std::vector<Value> items;
    for (int k = 0; k < n; ++k) items.push_back(Value::small_int(k));
    return keep(heap_new_list(heap(), std::move(items)));
  }
};

TEST_F(ItemsTest, Reading) {
  Value N = none();
  struct Case {
    Value container, index;
    const char* expected;
  };
  // Str positions count code points, not bytes: in "héllo" the é takes two bytes, yet [1::2] picks
  // positions 1 and 3, 'é' and 'l'. Slicing a range gives a range: range(0, 10, 2)[1::2] starts at
  // 2 with step 2 * 2 = 4. A bool works as an index while the float 1.0 is refused, and 2^100 is
  // out of range rather than a wrong type.
  const Case cases[] = {
      {s("abc"), i(-1), "'c'"},
      {s("abc"), i(3), "IndexError: string index out of range"},
      {s("héllo"), i(1), "'é'"},
      {s("héllo"), sl(i(1), N, i(2)), "'él'"},
      {s("abc"), f(0.0), "TypeError: string indices must be integers or slices, not float"},
      {list({i(1), i(2), i(3)}), b(true), "2"},
      {list({i(1), i(2), i(3)}), f(1.0), "TypeError: list indices must be integers or slices, not float"},
      {list({i(1), i(2), i(3)}), pow2(100), "IndexError: list index out of range"},
      {list({i(1), i(2), i(3)}), sl(N, N, i(-1)), "[3, 2, 1]"},
      {tuple({i(1), i(2)}), i(2), "IndexError: tuple index out of range"},
      {tuple({i(1), i(2)}), sl(i(-1), N), "(2,)"},
      {bytes("ab"), i(0), "97"},
      {bytes("ab"), i(5), "IndexError: index out of range"},
      {bytes("ab", true), i(5), "IndexError: bytearray index out of range"},
      {bytes("abc", true), sl(i(1), N), "bytearray(b'bc')"},
      {range(0, 10, 3), i(-1), "9"},
      {range(10, 0, -3), i(1), "7"},
      {range(0, 5), i(5), "IndexError: range object index out of range"},
      {range(0, 10, 2), sl(i(1), N, i(2)), "range(2, 10, 4)"},
      {range(0, 5), s("x"), "TypeError: range indices must be integers or slices, not str"},
      {dict({{s("k"), i(1)}}), s("k"), "1"},
      {dict({}), s("k"), "KeyError: 'k'"},
      {dict({}), list({i(1)}), "TypeError: cannot use 'list' as a dict key (unhashable type: 'list')"},
      {i(5), i(0), "TypeError: 'int' object is not subscriptable"},
  };
  for (const Case& c : cases) EXPECT_EQ(get(c.container, c.index), c.expected) << repr(c.container);
}

TEST_F(ItemsTest, SliceAssignment) {
  Value N = none();
  // A plain slice may change the length: two items leave, the three characters of the str enter,
  // and 5 items become 6.
  EXPECT_EQ(set(range_list(5), sl(i(1), i(3)), s("xyz")), "[0, 'x', 'y', 'z', 3, 4]");
  // A stepped slice cannot resize: step 2 over five items picks positions 0, 2 and 4, so exactly
  // three values are needed.
  EXPECT_EQ(set(range_list(5), sl(N, N, i(2)), list({i(9)})),
            "ValueError: attempt to assign sequence of size 1 to extended slice of size 3");
  // Values are stored in the order the slice visits its positions, here 4, 2, 0, so 'a' lands
  // last.
  EXPECT_EQ(set(range_list(5), sl(N, N, i(-2)), s("abc")), "['c', 1, 'b', 3, 'a']");
  // Start 5 is clamped to the length 3 and stop 1 lies before it. The slice is empty, and the
  // store inserts at the start, which is the end of the list.
  EXPECT_EQ(set(range_list(3), sl(i(5), i(1)), list({i(7)})), "[0, 1, 2, 7]");
  EXPECT_EQ(set(range_list(3), sl(i(-100), i(0)), list({i(7)})), "[7, 0, 1, 2]");
  // An explicit step of 1 still counts as a plain slice, so it may shrink the list.
  EXPECT_EQ(set(range_list(3), sl(i(0), i(3), i(1)), list({})), "[]");
  EXPECT_EQ(set(range_list(3), sl(N, N), i(5)), "TypeError: 'int' object is not iterable");
  Value a = range_list(3);
  // The source must be read before the target is opened up: 0, then the old 0, 1, 2, then the
  // remaining 1, 2.
  EXPECT_EQ(set(a, sl(i(1), i(1)), a), "[0, 0, 1, 2, 1, 2]");  // the list itself, as it was
  // A single index is not clamped as slice bounds are: -3 + 2 = -1 is an error.
  EXPECT_EQ(set(range_list(2), i(-3), i(0)), "IndexError: list assignment index out of range");
  EXPECT_EQ(set(tuple({i(1), i(2)}), i(0), i(5)), "TypeError: 'tuple' object does not support item assignment");
}

TEST_F(ItemsTest, ByteArrayStoresCheckTheValueFirst) {
  Value N = none();
  EXPECT_EQ(set(bytes("abc", true), i(0), i(256)), "ValueError: byte must be in range(0, 256)");
  // Value and index are both bad here, and the value's error wins. With the valid 65 in the next
  // case the index error shows.
  EXPECT_EQ(set(bytes("abc", true), i(10), i(300)), "ValueError: byte must be in range(0, 256)");
  EXPECT_EQ(set(bytes("abc", true), i(10), i(65)), "IndexError: bytearray index out of range");
  // A str is iterable, and a list slice accepts one, but a bytearray refuses it.
  EXPECT_EQ(set(bytes("abc", true), sl(i(0), i(1)), s("x")),
            "TypeError: can assign only bytes, buffers, or iterables of ints in range(0, 256)");
  EXPECT_EQ(set(bytes("abc", true), sl(i(0), i(1)), list({i(65), i(66)})), "bytearray(b'ABbc')");
  EXPECT_EQ(set(bytes("abc", true), sl(N, N, i(2)), bytes("x")),
            "ValueError: attempt to assign bytes of size 1 to extended slice of size 2");
}

TEST_F(ItemsTest, Deletion) {
  Value N = none();
  // Step -2 from the end visits 5, 3 and 1. Removing them must not shift the positions still to be
  // removed.
  EXPECT_EQ(del(range_list(6), sl(N, N, i(-2))), "[0, 2, 4]");
  EXPECT_EQ(del(range_list(6), sl(i(1), i(1))), "[0, 1, 2, 3, 4, 5]");
  EXPECT_EQ(del(range_list(3), i(-1)), "[0, 1]");
  EXPECT_EQ(del(range_list(3), i(3)), "IndexError: list assignment index out of range");
  EXPECT_EQ(del(bytes("abcdef", true), sl(i(1), i(4))), "bytearray(b'aef')");
  EXPECT_EQ(del(bytes("abcdef", true), sl(N, N, i(2))), "bytearray(b'bdf')");
  Value d = dict({{s("a"), i(1)}, {s("b"), i(2)}, {s("c"), i(3)}});
  // The cases from here on share d, so their order matters. Overwriting 'a' keeps its place at the
  // front, and the second deletion of 'b' fails because the first succeeded.
  EXPECT_EQ(set(d, s("a"), i(9)), "{'a': 9, 'b': 2, 'c': 3}");
  EXPECT_EQ(del(d, s("b")), "{'a': 9, 'c': 3}");
  EXPECT_EQ(del(d, s("b")), "KeyError: 'b'");
  EXPECT_EQ(del(tuple({i(1)}), i(0)), "TypeError: 'tuple' object doesn't support item deletion");
}

TEST_F(ItemsTest, SubclassInstancesServeTheirWrappedValue) {
  Value inner = list({i(1), i(2)});
  Value x = instance("L");
  auto& attrs = heap_get<InstanceObject>(heap(), x)->attrs;
  // The new attribute holds a reference of its own, apart from the one the test has through
  // `inner`.
  incref(heap(), inner);
  attrs.push_back({intern_attr_name(heap(), "__vp_value__"), inner});
  EXPECT_EQ(get(x, i(0)), "1");
  EXPECT_EQ(set(x, i(0), i(5)), "[5, 2]");
  // The store went into the wrapped list itself, not into a copy.
  EXPECT_EQ(repr(inner), "[5, 2]");
  // This instance has only the fixture's "v" attribute and wraps nothing, so the error names its
  // own class.
  EXPECT_EQ(get(instance("M"), i(0)), "TypeError: 'M' object is not subscriptable");
}

TEST_F(ItemsTest, IteratorsStepOverBuiltinValues) {
  auto walk = [&](Value v) {
    // Only a failure to create the iterator becomes text. Each step yields a result around an
    // optional: the outer star assumes success, and an empty optional ends the loop.
    auto it = make_iterator(heap(), v);
    if (!it) return std::string(it.error().kind) + ": " + it.error().message;
    keep(*it);
    std::string out;
    while (auto x = *builtin_iterator_next(heap(), *it)) out += repr(keep(*x)) + ",";
    return out;
  };
  // The characters take 1, 2, 3 and 4 bytes in UTF-8, so a step of the wrong width would break the
  // output.
  EXPECT_EQ(walk(s("añ€😀")), "'a','ñ','€','😀',");
  EXPECT_EQ(walk(s("")), "");
  EXPECT_EQ(walk(dict({{s("a"), i(1)}, {s("b"), i(2)}})), "'a','b',");
  EXPECT_EQ(walk(range(10, 0, -4)), "10,6,2,");
  EXPECT_EQ(walk(bytes("AB")), "65,66,");
  EXPECT_EQ(walk(i(5)), "TypeError: 'int' object is not iterable");
  EXPECT_EQ(walk(none()), "TypeError: 'NoneType' object is not iterable");
  // An iterator is its own iterator; a list appended to while walked yields the new items.
  Value l = list({i(1)});
  Value it = keep(*make_iterator(heap(), l));
  EXPECT_EQ(*make_iterator(heap(), it), it);
  // Asking an iterator for its iterator returned the same value with one more reference, which is
  // dropped here.
  value_decref(heap(), it);
  EXPECT_EQ(keep(**builtin_iterator_next(heap(), it)), i(1));
  // The iterator has already passed the first item. It reads the live list, so the item added now
  // is found by the next step.
  heap_get<ListObject>(heap(), l)->items.push_back(Value::small_int(2));
  EXPECT_EQ(keep(**builtin_iterator_next(heap(), it)), i(2));
  EXPECT_FALSE(*builtin_iterator_next(heap(), it));
}

// Positions through the index agree with a plain scan, on a long text of mixed widths.
TEST_F(ItemsTest, StrIndexMatchesAScan) {
  Value N = none();
  std::string text;
  std::vector<std::string> chars;
  const char* pieces[] = {"a", "é", "中", "😀", "b"};
  for (int k = 0; k < 1000; ++k) {
    // The k / 13 term shifts the cycle of five every 13 characters, so byte widths do not repeat
    // with a fixed period: k = 13 gives 92 % 5 = 2, where k * 7 alone would give 1.
    chars.push_back(pieces[(k * 7 + k / 13) % 5]);
    text += chars.back();
  }
  Value str = s(text);
  ASSERT_EQ(str_char_count(heap(), str), chars.size());
  for (size_t p = 0; p < chars.size(); ++p) ASSERT_EQ(str_char_at(heap(), str, p), chars[p]) << p;
  // The position just past the last character is valid too and maps to the byte length, as the end
  // of a slice needs.
  EXPECT_EQ(str_byte_offset(heap(), str, chars.size()), text.size());
  EXPECT_EQ(get(str, sl(i(62), i(66))), "'" + chars[62] + chars[63] + chars[64] + chars[65] + "'");
  // A text of one width is indexed by arithmetic.
  std::string chinese;
  // Both characters take three bytes. Odd positions hold the first one, so 97 to 99 read first,
  // second, first.
  for (int k = 0; k < 100; ++k) chinese += k % 2 ? "温" : "度";
  Value wide = s(chinese);
  EXPECT_EQ(str_char_count(heap(), wide), 100u);
  EXPECT_EQ(str_char_at(heap(), wide, 99), "温");
  EXPECT_EQ(get(wide, sl(i(97), N)), "'温度温'");
  // A freed str's index is forgotten: the slot's next str is read afresh.
  value_decref(heap(), str);
  // The str was released by hand, so it must leave the fixture's list of owned values or it would
  // be released again.
  owned_.erase(std::find(owned_.begin(), owned_.end(), str));
  value_decref(heap(), wide);
  owned_.erase(std::find(owned_.begin(), owned_.end(), wide));
  Value ascii = s(std::string(200, 'x') + "yz");
  EXPECT_EQ(str_char_count(heap(), ascii), 202u);
  EXPECT_EQ(str_char_at(heap(), ascii, 201), "z");
  // Freeing the two indexed strs removed their entries, and the ASCII text added none although its
  // characters were counted and read.
  EXPECT_TRUE(heap().text_indexes.empty());
  // Another long mixed text, perhaps in a slot an indexed one had: its own positions.
  std::string other;
  std::vector<std::string> other_chars;
  for (int k = 0; k < 300; ++k) {
    // This order differs from the first text's, so positions left over from that one would give
    // wrong characters.
    other_chars.push_back(pieces[(k * 3 + 1) % 5]);
    other += other_chars.back();
  }
  Value again = s(other);
  ASSERT_EQ(str_char_count(heap(), again), other_chars.size());
  for (size_t p = 0; p < other_chars.size(); ++p) ASSERT_EQ(str_char_at(heap(), again, p), other_chars[p]) << p;
}

}  // namespace
}  // namespace vorara_max::testing
