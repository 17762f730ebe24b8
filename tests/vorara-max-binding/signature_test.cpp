// Signature texts, binding with Python's messages, and the shared argument conversions.
#include <gtest/gtest.h>

#include <cmath>

#include "../vorara-max-ops/fixture.h"
#include "vorara-max/binding/native_table.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/native.h"

namespace vorara_max::testing {
namespace {

// Writes each parameter as name, colon, numeric kind and "=" if it has a default. The numbers are
// the enumerator values, so reordering the kinds changes the expected texts: 0 stands before a
// slash, 1 is ordinary, 2 is a star parameter, 3 follows a star and 4 is a double star.
std::string kinds(const Signature& s) {
  std::string out;
  for (const SignatureParam& p : s.params)
    out += p.name + ":" + std::to_string(static_cast<int>(p.kind)) + (p.has_default ? "=" : "") + " ";
  return out;
}

TEST(Signature, ParsesTheNotation) {
  // The bare "/" and "*" only change the kind of their neighbours and give no parameter
  // themselves: "f(*, key)" yields just "key:3". Blanks around the name and a trailing comma are
  // dropped, as the date.today row shows.
  const struct {
    const char* text;
    const char* name;
    const char* params;
  } cases[] = {
      {"sub(pattern, repl, string, count=0, flags=0)", "sub",
       "pattern:1 repl:1 string:1 count:1= flags:1= "},
      {"pack_into(format, buffer, offset, /, *v)", "pack_into", "format:0 buffer:0 offset:0 v:2 "},
      {"datetime(year, month, day, hour=0, minute=0, second=0, microsecond=0, tzinfo=None, *, fold=0)",
       "datetime",
       "year:1 month:1 day:1 hour:1= minute:1= second:1= microsecond:1= tzinfo:1= fold:3= "},
      {"__call__(*args, **kwargs)", "__call__", "args:2 kwargs:4 "},
      {"time()", "time", ""},
      {"  date.today ( a, ) ", "date.today", "a:1 "},
      {"f(*, key)", "f", "key:3 "},
  };
  for (const auto& c : cases) {
    auto sig = parse_signature_text(c.text);
    ASSERT_TRUE(sig) << c.text;
    EXPECT_EQ(sig->name, c.name);
    EXPECT_EQ(kinds(*sig), c.params) << c.text;
  }
  EXPECT_EQ(parse_signature_text("nobrackets").error(), "签名缺少括号：nobrackets");
  EXPECT_EQ(parse_signature_text("f(a, b").error(), "签名缺少右括号：f(a, b");
}

TEST(Signature, EveryTableTextParses) {
  // A malformed text in the tables stops the program at its first use; find it here instead.
  for (std::string_view text : all_native_signature_texts()) {
    // The variant that returns an error is used here, so a bad text is reported as a test failure
    // with its message.
    auto sig = parse_signature_text(text);
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_FALSE(sig->name.empty()) << text;
  }
  EXPECT_EQ(native_signature_table().size(), kNativeModuleCount);
  // Equal addresses show that the table is handed out by reference and not built anew for each
  // call.
  EXPECT_EQ(&native_signature_table(), &native_signature_table());
}

// Turns one call of the general binder into a string, either "kind: message" or the slots followed
// by the surplus arguments, so that each rule below fits in a single comparison.
class Binding : public OpsTest {
 protected:
  std::string bind(const char* text, std::vector<Value> args,
                   std::vector<ValueKeyword> kwargs = {}) {
    // The bound arguments point back at their signature, so it is kept in the fixture, where it
    // outlives the result.
    sig_ = parse_signature(text);
    auto r = bind_native_args(sig_, args, kwargs);
    if (!r) return std::string(r.error().kind) + ": " + r.error().message;
    std::string out;
    // A dash marks an empty slot. The binder does not fill in defaults, and star parameters keep
    // an empty slot too, because their values are collected in the extra lists.
    for (size_t i = 0; i < sig_.params.size(); ++i)
      out += sig_.params[i].name + "=" + (r->slots[i] ? repr(*r->slots[i]) : "-") + " ";
    for (Value v : r->extra_positional) out += "*" + repr(v) + " ";
    // Surplus keywords keep the order of the call, which is why b comes before a in the __call__
    // case.
    for (const auto& [k, v] : r->extra_keywords) out += "**" + k + "=" + repr(v) + " ";
    return out;
  }
  Signature sig_;
};

TEST_F(Binding, MatchesPythonRulesAndMessages) {
  const Value one = i(1), two = i(2), three = i(3), four = i(4);
  EXPECT_EQ(bind("compile(pattern, flags=0)", {}),
            "TypeError: compile() missing 1 required positional argument: 'pattern'");
  EXPECT_EQ(bind("compile(pattern, flags=0)", {one, two, three}),
            "TypeError: compile() takes from 1 to 2 positional arguments but 3 were given");
  EXPECT_EQ(bind("compile(pattern, flags=0)", {one, two}, {{"flags", three}}),
            "TypeError: compile() got multiple values for argument 'flags'");
  EXPECT_EQ(bind("compile(pattern, flags=0)", {one}, {{"x", three}}),
            "TypeError: compile() got an unexpected keyword argument 'x'");
  // Keywords are placed by name, so their order in the call does not matter, and a required
  // parameter given this way does not count as missing.
  EXPECT_EQ(bind("compile(pattern, flags=0)", {}, {{"flags", two}, {"pattern", one}}),
            "pattern=1 flags=2 ");
  EXPECT_EQ(bind("escape(pattern)", {one, two}),
            "TypeError: escape() takes 1 positional argument but 2 were given");
  // The noun follows the number allowed, not the number given: 0 takes "arguments", while 1 takes
  // "argument" even when 2 were given.
  EXPECT_EQ(bind("f()", {one}), "TypeError: f() takes 0 positional arguments but 1 were given");
  // The positional-only complaint comes before the missing-argument one, although secs is unfilled
  // as well.
  EXPECT_EQ(bind("sleep(secs, /)", {}, {{"secs", one}}),
            "TypeError: sleep() got some positional-only arguments passed as keyword arguments: 'secs'");
  EXPECT_EQ(bind("unpack(format, buffer, /)", {}),
            "TypeError: unpack() missing 2 required positional arguments: 'format' and 'buffer'");
  EXPECT_EQ(bind("g(a, b, c)", {}),
            "TypeError: g() missing 3 required positional arguments: 'a', 'b', and 'c'");
  // The keyword-only context is left out of the range, so four parameters still give "from 1 to
  // 3".
  EXPECT_EQ(bind("urlopen(url, data=None, timeout=None, *, context=None)", {one, two, three, four}),
            "TypeError: urlopen() takes from 1 to 3 positional arguments but 4 were given");
  EXPECT_EQ(bind("urlopen(url, data=None, timeout=None, *, context=None)", {one}, {{"context", two}}),
            "url=1 data=- timeout=- context=2 ");
  // A missing keyword-only parameter has wording of its own, apart from missing positional ones.
  EXPECT_EQ(bind("h(a, *, key)", {one}),
            "TypeError: h() missing 1 required keyword-only argument: 'key'");
  EXPECT_EQ(bind("Pattern(*args)", {one, two, three}), "args=- *1 *2 *3 ");
  EXPECT_EQ(bind("Pattern(*args)", {}, {{"k", one}}),
            "TypeError: Pattern() got an unexpected keyword argument 'k'");
  EXPECT_EQ(bind("__call__(*args, **kwargs)", {one, two}, {{"b", three}, {"a", four}}),
            "args=- kwargs=- *1 *2 **b=3 **a=4 ");
  // A positional-only name is free for use as a keyword when the signature collects keywords: the
  // first value fills a, and the keyword a goes to kw without a clash.
  EXPECT_EQ(bind("k(a, /, **kw)", {one}, {{"a", two}}), "a=1 kw=- **a=2 ");
  // Positional calls that bind by position alone, and the shapes next to them.
  EXPECT_EQ(bind("compile(pattern, flags=0)", {one}), "pattern=1 flags=- ");
  EXPECT_EQ(bind("pack_into(format, buffer, offset, /, *v)", {one, two, three, four}),
            "format=1 buffer=2 offset=3 v=- *4 ");
  EXPECT_EQ(bind("pack_into(format, buffer, offset, /, *v)", {one, two}),
            "TypeError: pack_into() missing 1 required positional argument: 'offset'");
  EXPECT_EQ(bind("pack(format, /, *v)", {one}), "format=1 v=- ");
  EXPECT_EQ(bind("h(a, *, key=0)", {one}), "a=1 key=- ");
  EXPECT_EQ(bind("h(a, *, key=0)", {one, two}),
            "TypeError: h() takes 1 positional argument but 2 were given");
  EXPECT_EQ(bind("m(a, b, c, d, e, f, g, h, i=0)", {one, two, three, four, one, two, three, four, one}),
            "a=1 b=2 c=3 d=4 e=1 f=2 g=3 h=4 i=1 ");
  // The first failure in binding order wins: too many positionals before a bad keyword.
  EXPECT_EQ(bind("escape(pattern)", {one, two}, {{"zz", three}}),
            "TypeError: escape() takes 1 positional argument but 2 were given");
}

// The in-place positional binding agrees with the general binder wherever it binds, and
// leaves every call the general binder answers with an error (or a shape it alone handles) to it.
TEST_F(Binding, PositionalBindingAgreesWithTheGeneralOne) {
  const char* const texts[] = {
      "compile(pattern, flags=0)", "escape(pattern)",        "f()",
      "sleep(secs, /)",            "pack(format, /, *v)",    "pack_into(format, buffer, offset, /, *v)",
      "h(a, *, key)",              "h(a, *, key=0)",         "Pattern(*args)",
      "__call__(*args, **kwargs)", "k(a, /, **kw)",          "isoformat(sep='T', timespec='auto')",
      "m(a, b, c, d, e, f, g, h, i=0, j=0)",
  };
  // Eleven values are one more than the longest signature takes, so each signature without a star
  // parameter is also tried with too many.
  const std::vector<Value> pool = {i(1), i(2), i(3), i(4), i(5), i(6), i(7), i(8), i(9), i(10), i(11)};
  // Surplus keywords are left out of this text because no call in this test passes one.
  auto shown = [&](const Signature& sig, const BoundArgs& b) {
    std::string out;
    for (size_t k = 0; k < sig.params.size(); ++k)
      out += sig.params[k].name + "=" + (b.slots[k] ? repr(*b.slots[k]) : "-") + " ";
    for (Value v : b.extra_positional) out += "*" + repr(v) + " ";
    return out;
  };
  for (const char* text : texts) {
    const Signature sig = parse_signature(text);
    for (size_t n = 0; n <= pool.size(); ++n) {
      // The span views the first n values of the pool, starting from an empty call at n = 0.
      const std::span<const Value> args(pool.data(), n);
      VmResult<BoundArgs> general = bind_native_args(sig, args, {});
      // A fresh object for each count keeps slots bound in the previous round from showing up in
      // this one.
      BoundArgs quick;
      // Declining is allowed only where the general binder fails too. For "escape(pattern)" that
      // means 0 or 2 and more values; with exactly 1 both must bind.
      if (!bind_positional_into(quick, sig, args)) {
        // Declined: the general binder words an error here.
        EXPECT_FALSE(general) << text << " with " << n;
        continue;
      }
      ASSERT_TRUE(general) << text << " with " << n;
      // The result holds the address of the caller's signature, not a copy, so the signature must
      // outlive it.
      EXPECT_EQ(quick.signature, &sig);
      EXPECT_EQ(shown(sig, quick), shown(sig, *general)) << text << " with " << n;
      // A copy keeps the bound slots (the inline ones past the signature's are never read).
      const BoundArgs copy = quick;
      EXPECT_EQ(shown(sig, copy), shown(sig, *general)) << text << " with " << n;
    }
  }
}

// A method table's answers are remembered by the name's characters: a name text rewritten in
// place, a name the table lacks and the same name in another table each get their own answer.
VmResult<Value> no_method(Machine&, Value, const BoundArgs&) { return Value::none(); }
// Both tables have a "pop" with differing signatures, so an answer carried over from the wrong
// table shows up as a wrong entry address.
constexpr NativeMethod kFirst[] = {{"append", "append(x, /)", &no_method},
                                   {"pop", "pop()", &no_method}};
constexpr NativeMethod kSecond[] = {{"pop", "pop(i=-1)", &no_method}};

TEST(NativeMethodNamed, AnswersFollowTheNameAndTheTable) {
  std::string name = "append";
  struct Case {
    std::span<const NativeMethod> table;
    const char* text;  // written into the same buffer each time
    const NativeMethod* expected;
  };
  // The order matters, because each row tries to provoke a stale answer from the ones before.
  // "popxxx" is as long as "append" and sits in the same buffer; "pop" moves between tables;
  // "append" is asked of the table that lacks it and then found again in the first.
  const Case cases[] = {
      {kFirst, "append", &kFirst[0]}, {kFirst, "append", &kFirst[0]},
      {kFirst, "popxxx", nullptr},    {kFirst, "pop", &kFirst[1]},
      {kSecond, "pop", &kSecond[0]},  {kSecond, "append", nullptr},
      {kFirst, "pop", &kFirst[1]},    {kFirst, "", nullptr},
      {kFirst, "append", &kFirst[0]},
  };
  for (const Case& c : cases) {
    name.assign(c.text);
    EXPECT_EQ(native_method_named(c.table, name), c.expected) << c.text;
  }
  // Names alike in their length, their first eight characters or their last one are told
  // apart, however often they are asked in turn.
  constexpr NativeMethod kAlike[] = {{"isoformat", "isoformat()", &no_method},
                                     {"isoformaT", "isoformaT()", &no_method},
                                     {"isoweekday", "isoweekday()", &no_method},
                                     {"__add__", "__add__(o, /)", &no_method},
                                     {"__and__", "__and__(o, /)", &no_method},
                                     {"__radd__", "__radd__(o, /)", &no_method},
                                     {"x", "x()", &no_method}};
  // Later rounds ask for each name again after all the others have been looked up, so an entry
  // that displaced another would be noticed.
  for (int round = 0; round < 3; ++round)
    for (const NativeMethod& e : kAlike) {
      name.assign(e.name);
      EXPECT_EQ(native_method_named(kAlike, name), &e) << e.name;
      // The longer name shares its beginning with a real entry, as "isoformat_" does with
      // "isoformat", yet must not be found.
      name += "_";
      EXPECT_EQ(native_method_named(kAlike, name), nullptr) << name;
    }
  // A name longer than any remembered one is still found by its scan.
  const std::string long_name(60, 'x');
  const NativeMethod kLong[] = {{long_name, "f()", &no_method}};
  EXPECT_EQ(native_method_named(kLong, long_name), &kLong[0]);
}

TEST_F(Binding, Conversions) {
  EXPECT_EQ(*arg_to_f64(heap(), b(true), "x"), 1.0);
  // A power of two converts exactly, so strict equality is fine here. 2 to the power 1024 lies
  // just beyond the largest finite double and must give an error, not infinity.
  EXPECT_EQ(*arg_to_f64(heap(), pow2(70), "x"), std::ldexp(1.0, 70));
  EXPECT_EQ(arg_to_f64(heap(), pow2(1024), "x").error().message, "int too large to convert to float");
  // The last argument is only a label, which the message repeats in brackets at its end.
  EXPECT_EQ(arg_to_f64(heap(), s("a"), "x").error().message, "must be real number, not str（x）");
  EXPECT_EQ(arg_to_f64(heap(), none(), "x").error().message, "must be real number, not NoneType（x）");

  const Signature sig = parse_signature("open_path(path, mode=None)");
  const Value args[] = {s("a.txt"), i(3)};
  BoundArgs bound = *bind_native_args(sig, args, {});
  EXPECT_EQ(*arg_to_string(bound, heap(), "path"), "a.txt");
  EXPECT_EQ(arg_to_string(bound, heap(), "mode").error().message,
            "open_path() 的参数 mode 要是 str，不是 int");
  // Access by name returns the value as passed, with no type check, so the int that was refused as
  // a string is still available.
  EXPECT_EQ(*bound_args_get(bound, "mode"), args[1]);

  BigInt min63, max63;
  mpz_ui_pow_ui(min63.raw(), 2, 63);
  // The copy has to be taken before the negation below. That leaves min63 at -2^63, the smallest
  // 64-bit integer, and max63 at +2^63, one above the largest, so the first converts and the
  // second does not.
  max63 = min63;
  mpz_neg(min63.raw(), min63.raw());
  EXPECT_EQ(bigint_to_i64(min63), INT64_MIN);
  EXPECT_FALSE(bigint_to_i64(max63));
  EXPECT_EQ(bigint_to_i64(BigInt(0)), 0);

  // C++ has no arrays of length zero, so the empty list is a span of length 0 over a one-element
  // array.
  const std::string none_names[1] = {};
  EXPECT_EQ(quoted_name_list(std::span<const std::string>(none_names, 0)), "");
  const std::string names[] = {"a", "b", "c"};
  EXPECT_EQ(quoted_name_list(std::span(names, 1)), "'a'");
  EXPECT_EQ(quoted_name_list(std::span(names, 2)), "'a' and 'b'");
  EXPECT_EQ(quoted_name_list(names), "'a', 'b', and 'c'");
}

TEST(SignatureDeath, DefectsStopTheProgram) {
  // Unlike parse_signature_text, which returns its error, this variant ends the process, so the
  // check runs in a death test and looks for the message in the error output.
  EXPECT_DEATH(parse_signature("broken"), "签名缺少括号：broken");
  const Signature sig = parse_signature("f(a)");
  // The only parameter is supplied by keyword so that binding succeeds and the unknown name b is
  // the sole reason for the stop.
  BoundArgs bound = *bind_native_args(sig, {}, std::vector<ValueKeyword>{{"a", Value::none()}});
  // The expected text is a regular expression, so the brackets of "f()" are escaped.
  EXPECT_DEATH(bound_args_get(bound, "b"), "f\\(\\) 的签名里没有参数 b");
}

}  // namespace
}  // namespace vorara_max::testing
