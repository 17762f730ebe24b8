// json.loads: the values of valid documents, the error texts and positions of bad ones, the
// nesting limit, and documents that go through dumps and back.
#include <gtest/gtest.h>

#include <random>

#include "../vorara-max-ops/fixture.h"
#include "modules/json_entries.h"
#include "vorara-max/machine/object_services.h"

namespace vorara_max::testing {
namespace {

// The row of the function in the module-function table.
constexpr uint16_t kJsonLoads = 31;

class json_loads : public OpsTest {
 protected:
  // The repr of what loads gives, or "Kind: message".
  std::string loads(std::string text) { return loads_value(s(std::move(text))); }
  std::string loads_value(Value v, std::vector<KeywordArg> kwargs = {}) {
    const Value args[1] = {v};
    return show(*call_module_function(m_, kJsonLoads, args, kwargs));
  }
};

struct Case {
  std::string got, want;
};

void check(const std::vector<Case>& cases) {
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

TEST_F(json_loads, values) {
  check({
      {loads(" [1, 2] "), "[1, 2]"},
      {loads("\t\r\n{\"a\": [true, false, null], \"b\": {}}"),
       "{'a': [True, False, None], 'b': {}}"},
      {loads("12345678901234567890123"), "12345678901234567890123"},
      {loads("-12345678901234567890123"), "-12345678901234567890123"},
      {loads("-140737488355329"), "-140737488355329"},
      {loads("007"), "7"},
      {loads("-0"), "0"},
      {loads("1E400"), "inf"},
      {loads("-1e400"), "-inf"},
      {loads("1e-400"), "0.0"},
      {loads("0.000001e310"), "1e+304"},
      {loads("2.5e-3"), "0.0025"},
      {loads("1E+2"), "100.0"},
      {loads("1."), "1.0"},
      {loads("-.5"), "-0.5"},
      {loads("0.1"), "0.1"},
      {loads("-Infinity"), "-inf"},
      {loads("[Infinity, NaN]"), "[inf, nan]"},
      {loads(R"({"a": 1, "b": 2, "a": 3})"), "{'a': 3, 'b': 2}"},
      {loads(R"("\"\\\/\b\f\n\r\t")"), R"('"\\/\x08\x0c\n\r\t')"},
      {loads(R"("\u00e9\u4E2D")"), "'é中'"},
      {loads(R"("\ud83d\ude00")"), "'\U0001F600'"},
      {loads(R"("\ud83d")"), "'\uFFFD'"},
      {loads(R"("\ude00\ud83d")"), "'\uFFFD\uFFFD'"},
      {loads(R"("\ud83dx\ud83d\u0041")"), "'\uFFFDx\uFFFDA'"},
      {loads(R"("\ud83d\ud83d\ude00")"), "'\uFFFD\U0001F600'"},
      {loads("\"a\tb\x01\""), "'a\\tb\\x01'"},
      {loads("\"中文\""), "'中文'"},
  });
}

TEST_F(json_loads, errors) {
  check({
      {loads(""), "ValueError: Expecting value: line 1 char 0"},
      {loads("   "), "ValueError: Expecting value: line 1 char 3"},
      {loads("[1,]"), "ValueError: Expecting value: line 1 char 3"},
      {loads(R"({"a" 1})"), "ValueError: Expecting ':' delimiter: line 1 char 5"},
      {loads("[1 2]"), "ValueError: Expecting ',' delimiter: line 1 char 3"},
      {loads("[1"), "ValueError: Expecting ',' delimiter: line 1 char 2"},
      {loads(R"({"a": 1 "b": 2})"), "ValueError: Expecting ',' delimiter: line 1 char 8"},
      {loads(R"({"a": 1,})"), "ValueError: Expecting property name enclosed in double quotes: line 1 char 8"},
      {loads("{"), "ValueError: Expecting property name enclosed in double quotes: line 1 char 1"},
      {loads("{1: 2}"), "ValueError: Expecting property name enclosed in double quotes: line 1 char 1"},
      {loads(R"({"a")"), "ValueError: Expecting ':' delimiter: line 1 char 4"},
      {loads(R"({"a":)"), "ValueError: Expecting value: line 1 char 5"},
      {loads("1 2"), "ValueError: Extra data: char 2"},
      {loads("[1] x"), "ValueError: Extra data: char 4"},
      {loads("1-2"), "ValueError: Extra data: char 1"},
      {loads("\"abc"), "ValueError: Unterminated string starting at: line 1 char 0"},
      {loads("\"abc\\"), "ValueError: Unterminated string starting at: line 1 char 0"},
      {loads("[\n\"abc"), "ValueError: Unterminated string starting at: line 2 char 2"},
      {loads("\n\n  ]"), "ValueError: Expecting value: line 3 char 4"},
      {loads(R"("\u12")"), "ValueError: Invalid \\uXXXX escape: line 1 char 3"},
      {loads(R"("\u12g4")"), "ValueError: Invalid \\uXXXX escape: line 1 char 3"},
      {loads(R"("ab\x")"), "ValueError: Invalid \\escape: line 1 char 5"},
      {loads("tru"), "ValueError: Expecting value: line 1 char 0"},
      {loads("nul"), "ValueError: Expecting value: line 1 char 0"},
      {loads("Inf"), "ValueError: Expecting value: line 1 char 0"},
      {loads("-"), "ValueError: Expecting value: line 1 char 1"},
      {loads("-x"), "ValueError: Expecting value: line 1 char 1"},
      {loads("1..2"), "ValueError: Expecting value: line 1 char 4"},
      {loads("[1e]"), "ValueError: Expecting value: line 1 char 3"},
      {loads("1e+"), "ValueError: Expecting value: line 1 char 3"},
      {loads("'a'"), "ValueError: Expecting value: line 1 char 0"},
      // Offsets count bytes: "é" is two.
      {loads("\"é\" x"), "ValueError: Extra data: char 5"},
  });
}

TEST_F(json_loads, nesting_limit) {
  const std::string array_deep =
      "RecursionError: maximum recursion depth exceeded while decoding a JSON array from a unicode string";
  const std::string ok = loads(std::string(1000, '[') + std::string(1000, ']'));
  EXPECT_EQ(ok.substr(0, 3), "[[[");
  EXPECT_EQ(loads(std::string(1001, '[') + std::string(1001, ']')), array_deep);
  EXPECT_EQ(loads(std::string(1000000, '[')), array_deep);
  std::string objects;
  for (int k = 0; k < 1001; ++k) objects += "{\"a\":";
  EXPECT_EQ(loads(objects),
            "RecursionError: maximum recursion depth exceeded while decoding a JSON object from a unicode string");
}

// A finished or failed call leaves no object behind: the partial result and the shared key
// texts are all released.
TEST_F(json_loads, leaves_nothing_behind) {
  const size_t live = heap().live_count();
  for (std::string text : {R"({"a": [1, "x", {"a": 2}], "b": 1e5, "c": 123456789012345678901})",
                           R"({"a": [1, "x", {"a": )", R"([{"k": 1}, {"k": ])", R"({"a":1,"a":[2]})",
                           "[[[[[[1, 2, \"", "[1] x"}) {
    const Value arg = heap_new_str(heap(), text);
    const Value args[1] = {arg};
    VmResult<Value> r = json_loads_entry(m_, args, {});
    if (r) value_decref(heap(), *r);
    value_decref(heap(), arg);
    EXPECT_EQ(heap().live_count(), live) << text;
  }
}

TEST_F(json_loads, arguments) {
  const Value two[2] = {s("1"), s("2")};
  check({
      {loads_value(bytes("1")), "TypeError: json.loads：expected str, not bytes"},
      {loads_value(i(1)), "TypeError: json.loads：expected str, not int"},
      {loads_value(s("1"), {{"strict", b(false)}}),
       "TypeError: json.loads() got an unexpected keyword argument 'strict'"},
      {show(json_loads_entry(m_, two, {})), "TypeError: json.loads() 的参数个数不对（2 个）"},
  });
}

// Random documents written by dumps (in each mode) and read back by loads equal the original.
class json_round_trip : public OpsTest {
 protected:
  std::mt19937_64 rng{20261221};
  int pick(int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); }

  std::string random_text() {
    static const char* pieces[] = {"a", "é", "中", "\U0001F600", "\"", "\\", "\n", "\x01", "/", " ", "\x7f"};
    std::string t;
    for (int k = pick(6); k > 0; --k) t += pieces[pick(11)];
    return t;
  }
  Value random_value(int depth) {
    switch (depth > 3 ? pick(5) : pick(7)) {
      case 0: return none();
      case 1: return b(pick(2) == 1);
      case 2: return pick(3) == 0 ? big("-98765432109876543210987") : i(static_cast<int64_t>(rng() % 2000001) - 1000000);
      case 3: return f(std::ldexp(static_cast<double>(rng() % 1000000), pick(80) - 40));
      case 4: return s(random_text());
      case 5: {
        Value l = list({});
        for (int k = pick(4); k > 0; --k) {
          Value item = random_value(depth + 1);
          incref(heap(), item);
          heap_get<ListObject>(heap(), l)->items.push_back(item);
        }
        return l;
      }
      default: {
        std::vector<std::pair<Value, Value>> pairs;
        for (int k = pick(4); k > 0; --k) pairs.push_back({s(random_text()), random_value(depth + 1)});
        return keep(*dict_from_pairs(heap(), pairs));
      }
    }
  }
};

TEST_F(json_round_trip, documents) {
  for (int n = 0; n < 300; ++n) {
    const Value doc = random_value(0);
    std::vector<KeywordArg> kwargs;
    if (n % 2) kwargs.push_back({"ensure_ascii", b(false)});
    if (n % 3 == 1) kwargs.push_back({"indent", i(n % 4)});
    const Value args[1] = {doc};
    VmResult<Value> text = json_dumps_entry(m_, args, kwargs);
    ASSERT_TRUE(text) << text.error().message;
    keep(*text);
    const Value back[1] = {*text};
    VmResult<Value> again = json_loads_entry(m_, back, {});
    ASSERT_TRUE(again) << again.error().message << " in " << heap_get<StrObject>(heap(), *text)->text;
    EXPECT_EQ(repr(keep(*again)), repr(doc)) << heap_get<StrObject>(heap(), *text)->text;
  }
}

}  // namespace
}  // namespace vorara_max::testing

namespace vorara_max::testing {
namespace {

// Mangled documents (bytes replaced, cut or doubled) either fail with a ValueError or decode
// to a value that dumps writes and loads reads back equal; nothing is left behind either way.
TEST_F(json_loads, mangled_documents) {
  const std::string seeds[] = {
      R"({"a": [1, -2.5e3, "x\u00e9\ud83d\ude00\n", true, null], "b": {"c": {}}, "d": []})",
      R"([1.0, -0, 12345678901234567890, "\\\"/", {"k": [[[]]]}, NaN, -Infinity])",
  };
  const char tokens[] = "[]{}\",:\\u0123456789.eE+-tfnINa \n";
  std::mt19937_64 rng(7);
  const size_t live = heap().live_count();
  for (int n = 0; n < 3000; ++n) {
    std::string text = seeds[n % 2];
    for (int k = static_cast<int>(rng() % 4); k >= 0; --k) {
      const size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text[at] = tokens[rng() % (sizeof tokens - 1)]; break;
        case 1: text.resize(at); break;
        default: text.insert(at, text.substr(at, rng() % 8)); break;
      }
      if (text.empty()) text = '[';
    }
    const Value arg = heap_new_str(heap(), text);
    const Value args[1] = {arg};
    VmResult<Value> r = json_loads_entry(m_, args, {});
    if (!r) {
      EXPECT_TRUE(r.error().kind == "ValueError") << text << ": " << r.error().message;
    } else {
      const Value v[1] = {*r};
      VmResult<Value> written = json_dumps_entry(m_, v, {});
      ASSERT_TRUE(written) << text;
      const Value w[1] = {*written};
      VmResult<Value> back = json_loads_entry(m_, w, {});
      ASSERT_TRUE(back) << text;
      EXPECT_EQ(repr(*back), repr(*r)) << text;
      for (Value x : {*r, *written, *back}) value_decref(heap(), x);
    }
    value_decref(heap(), arg);
  }
  EXPECT_EQ(heap().live_count(), live);
}

}  // namespace
}  // namespace vorara_max::testing
