// bytes and bytearray: construction, str.maketrans and the byte-string methods.
#include <gtest/gtest.h>

#include "../vorara-max-ops/fixture.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/bytes/bytes.h"

namespace vorara_max::testing {
namespace {

// Runs the construction of bytes and bytearray, maketrans and the byte-string methods, and
// compares the outcome as text. The helpers pass a result through show, so a value appears as its
// repr and a failure as its kind and message, and both fit the same table of expected strings.
// Methods that only read are tested by table; those that change a bytearray are tested as a
// sequence on one object, where each expectation depends on the calls before it. The last test
// looks at the signature table alone.
class bytes_methods : public OpsTest {
 protected:
  std::string make(bool ba, std::vector<Value> args, std::vector<ValueKeyword> kwargs = {}) {
    return show(bytes_construct(heap(), ba, args, kwargs));
  }
  // The bytearray flag is read from the receiver's heap kind, so it can't disagree with the object
  // passed in. It decides which methods exist: append on a bytes value is an AttributeError.
  std::string call(Value receiver, std::string_view name, std::vector<Value> args = {},
                   std::vector<ValueKeyword> kwargs = {}) {
    bool ba = heap_kind(heap(), receiver) == HeapKind::ByteArray;
    return show(call_bytes_method(m_, receiver, ba, name, args, kwargs));
  }
  std::string trans(std::vector<Value> args) { return show(maketrans(m_, args)); }
};

// Both strings are finished when the table is built, so the calls of a table have run, in order,
// before the first comparison.
struct Case {
  std::string got, want;
};
// A mismatch doesn't stop the loop, and the reported case number counts from zero in the order of
// the table.
void check(const std::vector<Case>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

// An int source is a count of zero bytes, and True counts as 1, while a list or range supplies the
// byte values themselves: 3 gives three zero bytes, range(0, 3) gives 0, 1, 2. Text needs an
// encoding, and naming only the error handler isn't enough. Two limits apply to counts: 2 to the
// 64th doesn't fit an index and is an OverflowError, while 268435457 fits but is over the size
// limit and is a MemoryError with an empty message.
TEST_F(bytes_methods, construct) {
  check({
      {make(false, {}), "b''"},
      {make(true, {}), "bytearray(b'')"},
      {make(false, {i(3)}), "b'\\x00\\x00\\x00'"},
      {make(false, {b(true)}), "b'\\x00'"},
      {make(false, {i(-1)}), "ValueError: negative count"},
      {make(false, {pow2(64)}), "OverflowError: cannot fit 'int' into an index-sized integer"},
      {make(false, {i(268435457)}), "MemoryError: "},
      {make(false, {s("abc")}), "TypeError: string argument without an encoding"},
      {make(false, {s("abc")}, {{"errors", s("strict")}}), "TypeError: string argument without an encoding"},
      {make(false, {s("é"), s("utf-8")}), "b'\\xc3\\xa9'"},
      {make(false, {bytes("ab"), s("utf-8")}), "TypeError: encoding without a string argument"},
      {make(false, {}, {{"encoding", s("utf-8")}}), "TypeError: encoding without a string argument"},
      {make(false, {s("a"), i(5)}), "TypeError: bytes() argument 'encoding' must be str, not int"},
      {make(true, {s("a"), s("ascii"), i(7)}), "TypeError: bytearray() argument 'errors' must be str, not int"},
      {make(false, {i(1), i(2), i(3), i(4)}), "TypeError: bytes() takes at most 3 arguments (4 given)"},
      {make(false, {bytes("x")}, {{"source", bytes("y")}}),
       "TypeError: argument for bytes() given by name ('source') and position (1)"},
      {make(false, {}, {{"foo", i(1)}}), "TypeError: bytes() got an unexpected keyword argument 'foo'"},
      {make(false, {list({i(1), i(2)})}), "b'\\x01\\x02'"},
      {make(false, {range(0, 3)}), "b'\\x00\\x01\\x02'"},
      {make(false, {f(1.5)}), "TypeError: cannot convert 'float' object to bytes"},
      {make(true, {bytes("ab")}), "bytearray(b'ab')"},
      {make(false, {s("中"), s("gbk")}), "b'\\xd6\\xd0'"},
  });
  // The largest count is still made.
  Value largest = keep(*bytes_construct(heap(), false, std::vector<Value>{i(268435456)}, {}));
  // This is 2 to the 28th; the table above shows that one byte more is refused.
  EXPECT_EQ(heap_get<BytesObject>(heap(), largest)->data.size(), 268435456u);
}

// One-character string keys become code points, while int keys stay as they are, even -1. With two
// strings, characters are paired by position and a later duplicate wins: "aa" with "bc" leaves 97
// mapped to 99. The third string is applied last, so "a" ends up as None although it was first
// paired with "c". Equal length is checked before the type of the third argument, which is why
// "ab", "c", 5 reports the length.
TEST_F(bytes_methods, maketrans) {
  check({
      {trans({dict({{s("a"), s("x")}, {i(98), none()}})}), "{97: 'x', 98: None}"},
      {trans({dict({})}), "{}"},
      {trans({dict({{s("ab"), i(1)}})}), "ValueError: string keys in translate table must be of length 1"},
      {trans({dict({{f(1.5), i(1)}})}), "ValueError: string keys in translate table must be of length 1"},
      {trans({dict({{i(-1), i(1)}})}), "{-1: 1}"},
      {trans({i(1)}), "TypeError: if you give only one argument to maketrans it must be a dict"},
      {trans({s("abc"), s("xyz")}), "{97: 120, 98: 121, 99: 122}"},
      {trans({s("é"), s("e")}), "{233: 101}"},
      {trans({s("aa"), s("bc")}), "{97: 99}"},
      {trans({s("ab"), s("cd"), s("a")}), "{97: None, 98: 100}"},
      {trans({s("ab"), s("c"), i(5)}), "ValueError: the first two maketrans arguments must have equal length"},
      {trans({s("ab"), s("cd"), i(5)}), "TypeError: maketrans() argument 3 must be str"},
      {trans({s("ab"), i(1)}), "TypeError: maketrans() argument must be str"},
      {trans({}), "TypeError: maketrans() takes 1 to 3 arguments (0 given)"},
  });
}

// A positive hex group size counts from the right, so five bytes in twos give 01:0203:0405; a
// negative one counts from the left and gives 0102:0304:05. An empty needle matches at each gap,
// four times in "abc", but a start past the end finds nothing: find gives -1 and count gives 0.
// Counting doesn't overlap, so "aa" occurs twice in "aaaa".
TEST_F(bytes_methods, read_methods) {
  // One object can serve many cases because none of these calls changes it.
  Value abc = bytes("abc");
  // Split without a separator skips leading whitespace, but once the limit is reached the rest
  // keeps its tail: " a b  c " with a limit of 1 leaves "b  c ". The pieces have the receiver's
  // type, so a bytearray splits into bytearrays. In the gbk decode, 0x30 can't follow the lead
  // byte 0xd6, so only 0xd6 is replaced and 0x30 is read again as "0".
  check({
      {call(bytes("\x01\x02\x03\x04\x05"), "hex", {s(":"), i(2)}), "'01:0203:0405'"},
      {call(bytes("\x01\x02\x03\x04\x05"), "hex", {s(":"), i(-2)}), "'0102:0304:05'"},
      {call(bytes("\x01\x02\x03"), "hex"), "'010203'"},
      {call(bytes("\x01\x02"), "hex", {bytes("-")}), "'01-02'"},
      {call(bytes("\x01"), "hex", {s("--")}), "ValueError: sep must be length 1."},
      {call(bytes("\x01"), "hex", {s("é")}), "ValueError: sep must be ASCII."},
      {call(bytes("\x01"), "hex", {i(1)}), "TypeError: object of type 'int' has no len()"},
      {call(abc, "append", {i(1)}), "AttributeError: 'bytes' object has no attribute 'append'"},
      {call(abc, "partition", {bytes("b")}), "AttributeError: 'bytes' object has no attribute 'partition'"},
      {call(abc, "fromhex", {s("00")}), "AttributeError: 'bytes' object has no attribute 'fromhex'"},
      {call(abc, "find", {i(98)}), "1"},
      {call(abc, "find", {i(300)}), "ValueError: byte must be in range(0, 256)"},
      {call(abc, "find", {s("b")}), "TypeError: argument should be integer or bytes-like object, not 'str'"},
      {call(abc, "find", {bytes("c"), s("x")}),
       "TypeError: slice indices must be integers or None or have an __index__ method"},
      {call(abc, "find", {bytes(""), i(5)}), "-1"},
      {call(abc, "count", {bytes(""), i(5)}), "0"},
      {call(abc, "count", {bytes("")}), "4"},
      {call(abc, "rfind", {bytes("")}), "3"},
      {call(abc, "index", {bytes("z")}), "ValueError: subsection not found"},
      {call(bytes("aaaa"), "count", {bytes("aa")}), "2"},
      {call(abc, "find", {}), "TypeError: find() missing 1 required positional argument: 'sub'"},
      {call(bytes("  x  "), "strip"), "b'x'"},
      {call(bytes("xxaxx"), "strip", {bytes("x")}), "b'a'"},
      {call(bytes("xxaxx"), "lstrip", {bytes("x")}), "b'axx'"},
      {call(bytes("a"), "strip", {s("a")}), "TypeError: a bytes-like object is required, not 'str'"},
      {call(bytes("a,,b"), "split", {bytes(",")}), "[b'a', b'', b'b']"},
      {call(bytes("a"), "split", {bytes("")}), "ValueError: empty separator"},
      {call(bytes("a b"), "split", {none(), s("1")}),
       "TypeError: 'str' object cannot be interpreted as an integer"},
      {call(bytes(" a b  c "), "split", {none(), i(1)}), "[b'a', b'b  c ']"},
      {call(bytes(" a b c"), "rsplit", {none(), i(1)}), "[b' a b', b'c']"},
      {call(bytes("a,b,c"), "rsplit", {}, {{"sep", bytes(",")}, {"maxsplit", i(1)}}), "[b'a,b', b'c']"},
      {call(bytes("a,b", true), "split", {bytes(",")}), "[bytearray(b'a'), bytearray(b'b')]"},
      {call(bytes("x"), "join", {list({bytes("a"), bytes("b", true)})}), "b'axb'"},
      {call(bytes("x"), "join", {list({bytes("a"), i(1)})}),
       "TypeError: sequence item 1: expected a bytes-like object, int found"},
      {call(bytes("aaa"), "replace", {bytes("a"), bytes("b"), i(2)}), "b'bba'"},
      {call(bytes("ab"), "replace", {bytes(""), bytes("-")}), "b'-a-b-'"},
      {call(bytes("aB1"), "upper"), "b'AB1'"},
      {call(bytes("aB1"), "lower"), "b'ab1'"},
      {call(bytes("12"), "isdigit"), "True"},
      {call(bytes(""), "isalpha"), "False"},
      {call(bytes("a1"), "isalnum"), "True"},
      {call(bytes(" \t"), "isspace"), "True"},
      {call(abc, "startswith", {tuple({bytes("x"), bytes("a")})}), "True"},
      {call(abc, "startswith", {tuple({s("a")})}), "TypeError: a bytes-like object is required, not 'str'"},
      {call(abc, "startswith", {s("a")}),
       "TypeError: startswith first arg must be bytes or a tuple of bytes, not str"},
      {call(abc, "endswith", {bytes(""), i(5)}), "False"},
      {call(abc, "endswith", {bytes("b"), i(0), i(2)}), "True"},
      {call(bytes("\xd6\x30"), "decode", {s("gbk"), s("replace")}), "'\xEF\xBF\xBD" "0'"},
      {call(bytes("\xe4\xb8\xad"), "decode"), "'中'"},
      {call(abc, "decode", {none()}), "TypeError: decode() argument 'encoding' must be str, not NoneType"},
      {call(abc, "decode", {}, {{"errors", i(1)}}), "TypeError: decode() argument 'errors' must be str, not int"},
  });
}

TEST_F(bytes_methods, bytearray_methods) {
  Value ab = bytes("ab", true);
  // Without an index the last element is taken and returned as an int, here 98 for "b".
  EXPECT_EQ(call(ab, "pop"), "98");
  EXPECT_EQ(repr(ab), "bytearray(b'a')");
  EXPECT_EQ(call(bytes("", true), "pop"), "IndexError: pop from empty bytearray");
  EXPECT_EQ(call(bytes("a", true), "pop", {i(5)}), "IndexError: pop index out of range");
  Value ac = bytes("ac", true);
  // An index before the start is clamped to 0 instead of failing, so "b" lands in front of "ac".
  // Pop differs: its index 5 on a one-byte array is an error.
  EXPECT_EQ(call(ac, "insert", {i(-10), i(98)}), "None");
  EXPECT_EQ(repr(ac), "bytearray(b'bac')");
  Value a = bytes("a", true);
  // An index past the end is clamped too, which makes the insert an append.
  EXPECT_EQ(call(a, "insert", {i(10), i(98)}), "None");
  EXPECT_EQ(repr(a), "bytearray(b'ab')");
  EXPECT_EQ(call(a, "extend", {s("x")}), "TypeError: expected iterable of integers; got: 'str'");
  EXPECT_EQ(call(a, "extend", {i(5)}), "TypeError: can't extend bytearray with int");
  // The valid 99 comes before the bad 300 and still isn't kept, so the values must be checked
  // before the array is changed.
  EXPECT_EQ(call(a, "extend", {list({i(99), i(300)})}), "ValueError: byte must be in range(0, 256)");
  EXPECT_EQ(repr(a), "bytearray(b'ab')");  // unchanged by the failing call
  // The range adds 99 and 100, "cd", and the append below adds 65, "A".
  EXPECT_EQ(call(a, "extend", {range(99, 101)}), "None");
  EXPECT_EQ(call(a, "append", {i(65)}), "None");
  EXPECT_EQ(repr(a), "bytearray(b'abcdA')");
  EXPECT_EQ(call(a, "remove", {i(122)}), "ValueError: value not found in bytearray");
  // The argument is a byte value, not an index: 98 takes out "b" and leaves "acdA", which the
  // reverse turns into "Adca".
  EXPECT_EQ(call(a, "remove", {i(98)}), "None");
  EXPECT_EQ(call(a, "reverse"), "None");
  EXPECT_EQ(repr(a), "bytearray(b'Adca')");
  // The copy is taken before the clear to show that it owns its bytes: emptying the source leaves
  // it intact.
  Value copy = keep(*call_bytes_method(m_, a, true, "copy", {}, {}));
  EXPECT_EQ(call(a, "clear"), "None");
  EXPECT_EQ(repr(a), "bytearray(b'')");
  EXPECT_EQ(repr(copy), "bytearray(b'Adca')");
}

// Having a signature doesn't mean that a bytes value has the method: fromhex is found here, yet
// calling it on a bytes object is an AttributeError in the table above. An unknown name gives a
// null pointer.
TEST_F(bytes_methods, signature_table) {
  for (std::string_view name : {"decode", "encode", "hex", "to_bytes", "from_bytes", "fromhex", "reverse"})
    EXPECT_NE(bytes_signature(name), nullptr) << name;
  EXPECT_EQ(bytes_signature("partition"), nullptr);
  EXPECT_EQ(bytes_signature("find")->params.size(), 3u);
}

}  // namespace
}  // namespace vorara_max::testing
