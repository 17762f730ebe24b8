// The host link's own JSON reader against the JSON library's parser (with the same depth
// limit): same verdict and the same value, number kinds and key order included, on a table
// of hard cases and on many mutated documents.
#include "vorara-max/host/json.h"

#include <gtest/gtest.h>

#include <random>

#include "vesk-pal/text.h"

namespace {

using vorara_max::Json;

// The yardstick for parse_host_json: nullopt means refused. Text that is not UTF-8 is turned away
// before the library sees it.
std::optional<Json> reference(std::string_view text) {
  if (!vesk_pal::is_valid_utf8(text)) return std::nullopt;
  bool too_deep = false;
  // The library reports a container's start with the number of containers around it, 0 for the
  // outermost, so a depth equal to the limit is already one level too many. The callback just
  // notes this and returns true, since false would make the library discard the value and go on.
  Json::parser_callback_t limit = [&](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
        depth >= vorara_max::kHostJsonMaxDepth) {
      too_deep = true;
    }
    return true;
  };
  // Without exceptions a syntax error comes back as a discarded value, which the next line turns
  // into nullopt.
  Json j = Json::parse(text.begin(), text.end(), limit, /*allow_exceptions=*/false);
  if (j.is_discarded() || too_deep) return std::nullopt;
  return j;
}

// Types are compared first at each level because the library's own == takes 1 and 1.0 as equal,
// which would hide a wrong number kind.
bool same(const Json& a, const Json& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    // Both objects are walked side by side, so the same members in another order count as
    // different. The size check above keeps ib within range.
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
      if (ia.key() != ib.key() || !same(ia.value(), ib.value())) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!same(a[i], b[i])) return false;
    return true;
  }
  if (a.is_number_float()) {
    double x = a.get<double>(), y = b.get<double>();
    // NaN is unequal to itself, so x != x detects it and two NaNs count as the same.
    return x == y || (x != x && y != y);
  }
  return a == b;
}

// The verdicts are compared before the values, as there is nothing to compare when both refuse. A
// failing ASSERT leaves this helper but not its caller.
void expect_agreement(const std::string& text) {
  auto ours = vorara_max::parse_host_json(text);
  auto theirs = reference(text);
  ASSERT_EQ(ours.has_value(), theirs.has_value()) << "input: " << text;
  if (ours) {
    EXPECT_TRUE(same(*ours, *theirs)) << "input: " << text << "\nours: " << ours->dump()
                                      << "\ntheirs: " << theirs->dump();
  }
}

std::string nested(int depth, const char* open, const char* close) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

TEST(JsonReader, AgreesWithTheLibraryOnHardCases) {
  const char* cases[] = {
      "", " ", "null", " true ", "false", "nul", "truex", "0", "-0", "-0.0", "01", "1.", ".5", "+1",
      "1e5", "1E+5", "1e-5", "1e", "1e+", "-", "--1", "1.5e300", "1e400", "-1e400", "1e-400",
      "4.9e-324", "0.1", "123456789012345678901234567890", "18446744073709551615",
      "18446744073709551616", "9223372036854775807", "9223372036854775808",
      "-9223372036854775808", "-9223372036854775809", "-18446744073709551615", "NaN",
      "Infinity", "-Infinity", "\"\"", "\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"", "\"\\u0000\"",
      "\"\\u00e9\\u4E2D\"", "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\\ud83dx\"",
      "\"\\ud83d\\u0041\"", "\"\\ude00\"", "\"\\u12\"", "\"\\x\"", "\"tab\there\"", "\"\x7f\"",
      "\"中文\"", "\"unterminated", "[]", "[ ]", "[1,]", "[,1]", "[1 2]", "[1,[2,[3]]]", "{}",
      "{ }", "{\"a\":1}", "{\"a\":1,}", "{\"a\"}", "{\"a\" 1}", "{a:1}", "{\"a\":1,\"a\":2,\"b\":3}",
      "{\"b\":1,\"a\":2}", "{\"\":null}", "[1] x", "{} {}", "\xEF\xBB\xBF{}", "\xEF\xBB{}",
      " \t\r\n[1]\r\n", "[1]\f", "\"\\u0041\\u0042\"", "[true,false,null,-1,1,1.0]",
      "{\"k\":{\"k\":{\"k\":[{}]}}}",
  };
  for (const char* c : cases) expect_agreement(c);
  expect_agreement(nested(127, "[", "]"));
  expect_agreement(nested(128, "[", "]"));
  // Each opening is five characters long, so offset 127 * 5 lies just behind the last one, where
  // the innermost value belongs. With depth 2 and offset 10 the text would be {"a":{"a":1}}.
  expect_agreement(nested(127, "{\"a\":", "}").insert(127 * 5, 1, '1'));
  expect_agreement(nested(128, "{\"a\":", "}").insert(128 * 5, 1, '1'));
  // The explicit length keeps the NUL byte inside the string literal; built from the pointer
  // alone, the text would end after "a.
  expect_agreement(std::string("\"a\0b\"", 5));
}

TEST(JsonReader, ObjectsOfManyMembersKeepOrderAndTheLaterValue) {
  // Around the size where repeated keys start to be found through an index.
  for (int n : {15, 16, 17, 40}) {
    std::string text = "{";
    for (int i = 0; i < n; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k0\":\"first again\",\"k" + std::to_string(n - 1) + "\":\"last again\",\"new\":1}";
    expect_agreement(text);
  }
  // 100,000 members, one line of the link: read in linear time, in order.
  std::string text = "{";
  for (int i = 0; i < 100000; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k5\":-1,\"k99999\":-2}";
  auto big = vorara_max::parse_host_json(text);
  ASSERT_TRUE(big);
  // The two repeated keys replace values and add no members, so the count stays at 100,000 and
  // k99999 is still the last.
  ASSERT_EQ(big->size(), 100000u);
  EXPECT_EQ(big->begin().key(), "k0");
  EXPECT_EQ((--big->end()).key(), "k99999");
  EXPECT_EQ((*big)["k5"], -1);
  EXPECT_EQ((*big)["k99999"], -2);
  EXPECT_EQ((*big)["k6"], 6);
}

TEST(JsonReader, ValueLimitAndRefusalReasons) {
  // Every value counts, the outer array too.
  const auto array_of = [](size_t values) {
    std::string s = "[0";
    for (size_t i = 2; i < values; ++i) s += ",0";
    return s + "]";
  };
  vorara_max::HostJsonRefusal refusal;
  EXPECT_TRUE(vorara_max::parse_host_json(array_of(vorara_max::kHostJsonMaxValues), &refusal));
  EXPECT_FALSE(vorara_max::parse_host_json(array_of(vorara_max::kHostJsonMaxValues + 1), &refusal));
  EXPECT_EQ(refusal, vorara_max::HostJsonRefusal::TooManyValues);
  EXPECT_FALSE(vorara_max::parse_host_json("[1,", &refusal));
  EXPECT_EQ(refusal, vorara_max::HostJsonRefusal::Invalid);
}

// The generator has a fixed seed and is used through % alone, so each run tests the same documents
// and a failure can be repeated.
TEST(JsonReader, AgreesWithTheLibraryOnMutatedDocuments) {
  const std::string seeds[] = {
      R"({"kind":"event","type":"ui","form":"Main","object":"btn","args":[1,-2,3.5e-2,"开始",true,null],"state":{"_serial_token":"t"}})",
      R"({"kind":"reply","id":18446744073709551615,"ok":true,"value":{"$bytes":"aGk="}})",
      R"([[[[{"a":[0,-0,1e10,"\u4e2d\ud83d\ude00\n"]}]]]])",
  };
  // Besides JSON's own characters it holds the bytes of a multi-byte character. They are drawn one
  // at a time, so an edit can also leave broken UTF-8 behind.
  const std::string alphabet = "{}[]\",:-+.eE0123456789 \\u/tnfrabx\xE4\xB8\xAD";
  std::mt19937 rng(12345);
  for (int round = 0; round < 20000; ++round) {
    std::string text = seeds[round % 3];
    const int edits = 1 + static_cast<int>(rng() % 3);
    // One to three edits. An empty text would make the remainder below a division by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text.erase(at, 1); break;
        case 1: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        default: text[at] = alphabet[rng() % alphabet.size()]; break;
      }
    }
    expect_agreement(text);
    // expect_agreement returns here even after a failed ASSERT, so this check stops the run at the
    // first document that disagrees.
    if (HasFailure()) return;
  }
}

}  // namespace
