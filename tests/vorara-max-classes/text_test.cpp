// Text of values through __str__ and __repr__, inside containers too.
#include "classes_fixture.h"

#include "vorara-max/machine/text_special.h"

namespace classes_test {
namespace {

// Checks how values turn into text, first by calling value_text_special directly and then through
// the builtins that print or format. The first fixture wraps native functions as special methods
// and folds success and failure into one string, so an expectation can name either a text or an
// error. The second fixture builds on it, puts a recording host into the machine and runs
// object_builtin_body, so tests can compare both the returned value and what reached the host.
// Classes are made first, then instances, and then the text is asked for.
class Text : public ClassesTest {
 protected:
  // The captured value goes out again on each call with no incref, which fits the immediates used
  // here (5 and None). A heap value would need a reference per call; text_fn gets that by
  // allocating a new string each time.
  Value returning(Value result) {
    return fn([result](Machine&, std::span<const Value>, Keywords) {
      return VmResult<Value>(result);
    });
  }
  Value text_fn(std::string text) {
    return fn([text](Machine& mm, std::span<const Value>, Keywords) {
      return VmResult<Value>(heap_new_str(mm.heap, text));
    });
  }
  Value obj(Value c) { return keep(new_instance(m(), c, {})); }
  // The false flag selects str mode. An error becomes "Kind: message" in the same string, so a
  // test that expects text also shows which error came instead.
  std::string str(Value v) {
    VmResult<std::string> r = value_text_special(m(), calls(), v, false);
    return r ? *r : error_text(r);
  }
  // The true flag selects repr mode, where __str__ is not consulted.
  std::string repr(Value v) {
    VmResult<std::string> r = value_text_special(m(), calls(), v, true);
    return r ? *r : error_text(r);
  }
};

TEST_F(Text, SpecialMethodsChooseTheText) {
  // With only __repr__ defined, str falls back to it, so both modes give "R!".
  const Value only_repr = cls("R", {}, ns({{"__repr__", text_fn("R!")}}));
  // The fallback does not run the other way: repr of a class with only __str__ gives the default
  // "<S object>".
  const Value only_str = cls("S", {}, ns({{"__str__", text_fn("S!")}}));
  const Value both = cls("B", {}, ns({{"__str__", text_fn("str")}, {"__repr__", text_fn("repr")}}));
  EXPECT_EQ(str(obj(only_repr)), "R!");
  EXPECT_EQ(repr(obj(only_repr)), "R!");
  EXPECT_EQ(str(obj(only_str)), "S!");
  EXPECT_EQ(repr(obj(only_str)), "<S object>");
  EXPECT_EQ(str(obj(both)), "str");
  EXPECT_EQ(repr(obj(both)), "repr");
  EXPECT_EQ(str(obj(cls("Plain"))), "<Plain object>");
  EXPECT_EQ(str(s("a'b")), "a'b");
  EXPECT_EQ(repr(s("ab")), "'ab'");

  // The result type is checked after the call, and the message names the method that was really
  // called.
  const Value five = cls("Five", {}, ns({{"__str__", returning(Value::small_int(5))}}));
  EXPECT_EQ(str(obj(five)), "TypeError: __str__ returned non-string");
  const Value none = cls("None_", {}, ns({{"__repr__", returning(Value::none())}}));
  EXPECT_EQ(repr(obj(none)), "TypeError: __repr__ returned non-string");
  // An error raised inside the method comes out with its own kind and message, not replaced by a
  // text or a type error.
  const Value raising = cls("Raising", {}, ns({{"__repr__", fn([](Machine&, std::span<const Value>, Keywords) {
                                                 return VmResult<Value>(vesk_pal::fail(pyerr_new("ValueError", "boom")));
                                               })}}));
  EXPECT_EQ(repr(obj(raising)), "ValueError: boom");
  // An error deep inside a container ends the whole text.
  EXPECT_EQ(str(list({Value::small_int(1), list({obj(raising)})})), "ValueError: boom");
}

TEST_F(Text, ContainersUseTheirElementsRepr) {
  const Value p = cls("P", {}, ns({{"__repr__", text_fn("P!")}}));
  const Value q = cls("Q", {}, ns({{"__str__", text_fn("Q!")}}));
  const Value pv = obj(p);
  EXPECT_EQ(repr(list({pv, Value::small_int(1)})), "[P!, 1]");
  // Even in str mode the element is shown by its repr, and a one-element tuple keeps its trailing
  // comma.
  EXPECT_EQ(str(tuple({pv})), "(P!,)");
  EXPECT_EQ(repr(keep(*dict_from_pairs(heap(), std::vector<std::pair<Value, Value>>{{Value::small_int(1), pv}}))),
            "{1: P!}");
  EXPECT_EQ(repr(keep(*set_from_values(heap(), std::vector<Value>{pv}))), "{P!}");
  // Repr mode never uses __str__; plain contents keep the builtin text exactly.
  EXPECT_EQ(str(list({obj(q)})), "[<Q object>]");
  EXPECT_EQ(str(list({})), "[]");
  EXPECT_EQ(str(list({s("a"), Value::from_double(1.5), Value::none()})), "['a', 1.5, None]");
  // The search looks through nested containers, so an instance two lists down is enough to need
  // the special path.
  EXPECT_TRUE(needs_special_text(m(), list({list({pv})})));
  EXPECT_FALSE(needs_special_text(m(), list({s("x")})));
}

TEST_F(Text, DepthAndCycles) {
  const Value p = cls("P", {}, ns({{"__repr__", text_fn("P!")}}));
  // 21 levels of nesting above the instance: deeper than 20 counts as plain.
  Value inner = obj(p);
  // The loop wraps 21 times, which puts the instance one level past the last one searched.
  for (int i = 0; i < 21; ++i) inner = list({inner});
  EXPECT_FALSE(needs_special_text(m(), inner));
  Value shallow = obj(p);
  // With 20 wraps the instance sits exactly on the limit and is still found.
  for (int i = 0; i < 20; ++i) shallow = list({shallow});
  EXPECT_TRUE(needs_special_text(m(), shallow));
  EXPECT_EQ(str(shallow), std::string(20, '[') + "P!" + std::string(20, ']'));

  // A list inside itself shows as [...] instead of its text repeated to the depth limit.
  const Value self = list({obj(p)});
  ListObject* l = heap_get<ListObject>(heap(), self);
  // The list owns its items, so each push of itself needs a reference taken first. The three taken
  // here are given back at the end of the test.
  for (int i = 0; i < 3; ++i) {
    incref(heap(), self);
    l->items.push_back(self);
  }
  EXPECT_EQ(repr(self), "[P!, [...], [...], [...]]");
  // A value shared many times over is searched once per depth, not once per path.
  Value shared = list({s("x")});
  // Each round multiplies the paths by four, giving 4^20, about 10^12, through only 21 distinct
  // lists. A search that followed each path would not finish in practical time.
  for (int i = 0; i < 20; ++i) shared = list({shared, shared, shared, shared});
  EXPECT_FALSE(needs_special_text(m(), shared));
  // Shrinking the vector drops the three self entries without releasing them, so the three decrefs
  // that follow are what balance the increfs above.
  l->items.resize(1);  // the cycle is the test's to break
  value_decref(heap(), self);
  value_decref(heap(), self);
  value_decref(heap(), self);
}

}  // namespace
}  // namespace classes_test

// ---- print, str, repr, ascii, format, msg and _call -------------------------------------

#include "recording_host.h"
#include "vorara-max/machine/object_builtins.h"

namespace classes_test {
namespace {

class TextBuiltins : public Text {
 protected:
  // The fixture and the machine share the host, so its recorded output stays readable after a test
  // resets the machine's pointer.
  TextBuiltins() {
    host_ = std::make_shared<RecordingHost>();
    m().host = host_;
  }
  // Runs only the body step. The result is shown by value_repr, so a returned string appears in
  // quotes while None appears bare.
  std::string call(Builtin b, std::vector<Value> args, std::vector<ValueKeyword> kw = {}) {
    std::optional<VmResult<Value>> r = object_builtin_body(m(), calls(), BuiltinId::of(b), args, kw);
    if (!r) return "<not an object builtin>";
    if (!*r) return error_text(*r);
    keep(**r);
    return value_repr(heap(), **r);
  }
  std::shared_ptr<RecordingHost> host_;
};

TEST_F(TextBuiltins, PrintWritesToTheHostOrATarget) {
  const Value p = cls("P", {}, ns({{"__repr__", text_fn("P!")}}));
  EXPECT_EQ(call(Builtin::Print, {Value::small_int(1), s("a")}, {{"sep", s("-")}, {"end", s("!\n")}}), "None");
  // A sep that is not a string raises nothing here, and with no arguments to join only the newline
  // is written.
  EXPECT_EQ(call(Builtin::Print, {}, {{"sep", Value::small_int(5)}}), "None");
  // A sep of None means the default space, giving "1 2".
  EXPECT_EQ(call(Builtin::Print, {Value::small_int(1), Value::small_int(2)}, {{"sep", Value::none()}, {"flush", Value::from_bool(true)}}), "None");
  EXPECT_EQ(call(Builtin::Print, {obj(p), list({obj(p)})}), "None");
  // The four successful prints, in order: "1-a!\n", "\n", "1 2\n" and "P! [P!]\n".
  EXPECT_EQ(host_->output, "1-a!\n\n1 2\nP! [P!]\n");
  EXPECT_EQ(call(Builtin::Print, {}, {{"foo", Value::none()}}),
            "TypeError: print() got an unexpected keyword argument 'foo'");

  // A file (or the redirect of sys._set_stdout) receives the text through write().
  std::vector<std::string> written;
  // args[0] is the receiver, so the text is args[1]. The lambda keeps a reference to the vector,
  // which must outlive the calls.
  const Value writer = cls("W", {}, ns({{"write", fn([&written, this](Machine&, std::span<const Value> args, Keywords) {
                                           written.push_back(str_of(args[1]));
                                           return VmResult<Value>(Value::small_int(3));
                                         })}}));
  ObjectCalls with_write = calls();
  // Looks the method up through the fixture's special-call helper and turns an empty answer into
  // an AttributeError.
  with_write.call_method = [](Machine& mm, Value recv, std::string_view name, std::span<const Value> args,
                              Keywords) -> VmResult<Value> {
    auto r = fake_call_special(mm, recv, name, args);
    return r ? std::move(*r) : VmResult<Value>(vesk_pal::fail(pyerr_new("AttributeError", "write")));
  };
  const Value f = obj(writer);
  const Value x[1] = {s("x")};
  const ValueKeyword to_file[1] = {{"file", f}};
  ASSERT_TRUE(*object_builtin_body(m(), with_write, BuiltinId::of(Builtin::Print), x, to_file));
  // The redirect slot gets a reference of its own, released below once the slot has been cleared.
  incref(heap(), f);
  m().stdout_redirect = f;
  // An explicit file=None counts as no file, so the text goes to the redirect.
  const ValueKeyword file_none[1] = {{"file", Value::none()}};
  ASSERT_TRUE(*object_builtin_body(m(), with_write, BuiltinId::of(Builtin::Print), x, file_none));
  m().stdout_redirect.reset();
  value_decref(heap(), f);
  EXPECT_EQ(written, (std::vector<std::string>{"x\n", "x\n"}));
  // The host output is the same as before, so neither of the last two prints also wrote there.
  EXPECT_EQ(host_->output, "1-a!\n\n1 2\nP! [P!]\n");
}

TEST_F(TextBuiltins, StrReprAsciiFormat) {
  const Value p = cls("P", {}, ns({{"__repr__", text_fn("P!")}}));
  EXPECT_EQ(call(Builtin::Str, {}), "''");
  EXPECT_EQ(call(Builtin::Str, {list({obj(p), Value::small_int(1)})}), "'[P!, 1]'");
  EXPECT_EQ(call(Builtin::Str, {tuple({obj(p)})}), "'(P!,)'");
  EXPECT_EQ(call(Builtin::Str, {s("a"), s("b")}), "TypeError: str() takes 0 to 1 arguments (2 given)");
  // The builtin returns the three characters 'x' with their quotes, and the helper takes the repr
  // of that, hence the outer double quotes.
  EXPECT_EQ(call(Builtin::Repr, {s("x")}), "\"'x'\"");
  EXPECT_EQ(call(Builtin::Repr, {}), "TypeError: repr() takes exactly one argument");
  // The escape width follows the code point: two hex digits for é, four for €, eight for the
  // emoji. Each backslash is doubled once by the helper's repr and again by the C++ literal.
  EXPECT_EQ(call(Builtin::Ascii, {s("é€😀")}), "\"'\\\\xe9\\\\u20ac\\\\U0001f600'\"");
  EXPECT_EQ(call(Builtin::Ascii, {}), "TypeError: ascii() takes exactly one argument (0 given)");
  EXPECT_EQ(call(Builtin::Format, {Value::from_double(3.5)}), "'3.5'");
  EXPECT_EQ(call(Builtin::Format, {Value::from_double(3.5), s("")}), "'3.5'");
  // A format spec that is not a string is ignored rather than refused.
  EXPECT_EQ(call(Builtin::Format, {s("ab"), Value::small_int(5)}), "'ab'");
  // Width 5 with right alignment puts three spaces before the two digits.
  EXPECT_EQ(call(Builtin::Format, {Value::small_int(42), s(">5")}), "'   42'");
  EXPECT_EQ(call(Builtin::Format, {}), "TypeError: format() 需要 1 到 2 个参数");
  // A class's __format__ answers for itself, its result unchanged.
  const Value fmt = cls("F", {}, ns({{"__format__", fn([](Machine&, std::span<const Value> args, Keywords) {
                                        // Returns its argument count: receiver plus spec make 2.
                                        // The integer is passed on although it is not a string.
                                        return VmResult<Value>(Value::small_int(static_cast<int64_t>(args.size())));
                                      })}}));
  EXPECT_EQ(call(Builtin::Format, {obj(fmt), s("x")}), "2");
  std::optional<VmResult<Value>> special = object_builtin_special(
      m(), calls(), BuiltinId::of(Builtin::Format), std::vector<Value>{obj(fmt), s("x")}, {});
  ASSERT_TRUE(special && *special);
  EXPECT_EQ((*special)->as_small_int(), 2);
  // With nothing special about the argument, the special step returns an empty optional and leaves
  // the work to the body.
  EXPECT_FALSE(object_builtin_special(m(), calls(), BuiltinId::of(Builtin::Str), std::vector<Value>{s("x")}, {}));
}

TEST_F(TextBuiltins, MsgAndCallReachTheHost) {
  EXPECT_EQ(call(Builtin::Msg, {s("hi")}), "None");
  ASSERT_EQ(host_->calls.size(), 1u);
  EXPECT_EQ(host_->calls[0].name, "msg");
  ASSERT_EQ(host_->calls[0].args.size(), 1u);
  EXPECT_EQ(std::get<std::string>(host_->calls[0].args[0].v), "hi");
  EXPECT_EQ(call(Builtin::Msg, {}), "TypeError: msg() takes exactly 1 argument (0 given)");

  HostValue answer;
  answer.v = std::string("done");
  host_->answer = answer;
  // The positional argument is the request name; the keywords travel as one dict in the order they
  // were written.
  EXPECT_EQ(call(Builtin::TvCall, {s("save")}, {{"path", s("a.txt")}, {"n", Value::small_int(2)}}), "'done'");
  // This refers into the host's record, so it is read before the next call adds an entry.
  const RecordingHost::Call& c = host_->calls.back();
  EXPECT_EQ(c.name, "_call");
  EXPECT_EQ(std::get<std::string>(c.args[0].v), "save");
  const HostDict& fields = std::get<HostDict>(c.args[1].v);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(std::get<std::string>(fields[0].key.v), "path");
  EXPECT_EQ(std::get<std::string>(fields[1].key.v), "n");
  EXPECT_EQ(call(Builtin::TvCall, {s("x"), Value::small_int(1)}),
            "TypeError: _call() 要一个位置实参（请求的名字），字段用关键字实参");
  EXPECT_EQ(call(Builtin::TvCall, {Value::small_int(5)}), "TypeError: _call() 的请求名要是 str");
  host_->answer = vesk_pal::fail(std::string("PermissionError: 运行时拒绝了请求"));
  EXPECT_EQ(call(Builtin::TvCall, {s("x")}), "PermissionError: 运行时拒绝了请求");

  // Without a host, msg and _call fail with a RuntimeError, while print drops its text and still
  // returns None.
  m().host.reset();
  EXPECT_EQ(call(Builtin::Msg, {s("hi")}), "RuntimeError: 没有宿主，msg() 显示不了");
  EXPECT_EQ(call(Builtin::TvCall, {s("x")}), "RuntimeError: 没有宿主，_call() 发不出请求");
  EXPECT_EQ(call(Builtin::Print, {s("dropped")}), "None");
}

}  // namespace
}  // namespace classes_test
