// "$bytes" values, the argument readers and the setting readers, as tables of cases.
#include "vesk-comm/convert.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using vesk_comm::Bytes;
using vesk_comm::Json;

// Feeds literal Json values to the converters and compares exact results, error texts included.
// Method arguments are positional: args_of wraps one value in an array, span_of views that array,
// and the reader under test gets the span and index 0. Settings are looked up by key in one shared
// object, with a fallback for what does not fit. The two families differ on purpose of the tables
// in rounding and trimming, so a row of one is no guide to the other. kMax and kMin are the values
// at which integers saturate.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The value becomes a single argument even if it is an array itself: [1,"a"] turns into [[1,"a"]].
Json args_of(Json v) {
  return Json::array({std::move(v)});
}
// The span only points into `a`. A temporary passed here lives to the end of the full expression,
// which is enough for a call around it, but the span must not be stored beyond that. A Json that
// is no array makes get_ref throw.
std::span<const Json> span_of(const Json& a) {
  return a.get_ref<const Json::array_t&>();
}
Json bytes_value(const char* b64) {
  return Json{{"$bytes", b64}};
}

TEST(Bytes, ArgumentsDecodeByKind) {
  struct Case {
    const char* what;
    Json arg;
    std::string expected;  // the bytes as text, or the error
    bool ok = true;
  };
  // Blanks, carriage returns and line feeds are skipped anywhere, a tab is not. Padding is
  // optional, and bits that do not fill a byte are dropped: "aA" is 12 bits, of which the first 8
  // give h, and "a" has only 6 and gives nothing.
  const std::vector<Case> cases = {
      {"base64", bytes_value("aGVsbG8gd29ybGQ="), "hello world"},
      {"blanks and line feeds anywhere", bytes_value(" aGVs\nbG8g\r\nd29y bGQ ="), "hello world"},
      {"no padding", bytes_value("aGk"), "hi"},
      {"two characters give one byte", bytes_value("aA"), "h"},
      {"one character gives nothing", bytes_value("a"), ""},
      {"a tab is refused", bytes_value("aGVs\tbG8="), "bytes 数据不是合法的 base64", false},
      {"a stray character is refused", bytes_value("aGV*"), "bytes 数据不是合法的 base64", false},
      {"a value that is no text gives nothing", Json{{"$bytes", 12}}, ""},
      {"a string gives its UTF-8", "读数", "读数"},
      {"null gives nothing", nullptr, ""},
      {"the number 5 is its JSON text", 5, "5"},
      {"an array is its JSON text", Json::array({1, "a"}), "[1,\"a\"]"},
      {"an object without $bytes is its JSON text", Json{{"a", true}}, "{\"a\":true}"},
      {"a boolean is its JSON text", false, "false"},
  };
  for (const Case& c : cases) {
    const Json a = args_of(c.arg);
    auto got = vesk_comm::bytes_arg(span_of(a), 0);
    // ASSERT, because the branches below read the value or the error, and only the one that
    // matches the outcome is there.
    ASSERT_EQ(got.has_value(), c.ok) << c.what;
    if (c.ok)
      EXPECT_EQ(std::string(got->begin(), got->end()), c.expected) << c.what;
    else
      EXPECT_EQ(got.error(), c.expected) << c.what;
  }
  const Json none = Json::array();
  // A missing argument is an error, unlike a null one, which gives no bytes.
  EXPECT_EQ(vesk_comm::bytes_arg(span_of(none), 0).error(), "缺少数据参数");
  EXPECT_EQ(*vesk_comm::bytes_arg(span_of(args_of(5)), 0), Bytes{0x35});
}

TEST(Bytes, EncodeRoundTripsEveryTailLength) {
  // Lengths 0 to 5 cover each remainder modulo 3, and so two, one and no padding characters.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}};
  for (const auto& [plain, b64] : cases) {
    const Bytes b(plain.begin(), plain.end());
    EXPECT_EQ(vesk_comm::base64_encode(b), b64);
    const Json j = vesk_comm::bytes_to_json(b);
    EXPECT_EQ(j.dump(), "{\"$bytes\":\"" + b64 + "\"}");
    EXPECT_EQ(*vesk_comm::bytes_arg(span_of(args_of(j)), 0), b);
  }
  // Every byte value has to survive the round trip, including 0 and those that are not valid
  // UTF-8. The size 256 = 85 * 3 + 1 also ends in a partial group.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(*vesk_comm::bytes_arg(span_of(args_of(vesk_comm::bytes_to_json(all))), 0), all);
}

TEST(Args, IntArgumentsRoundAndSaturate) {
  // Text must be a whole number after trimming, otherwise the fallback -1 is returned: "2.5" is
  // refused, and so is 9223372036854775808, one above kMax. Real numbers are rounded, halves away
  // from zero, and those out of range saturate, so 9.3e18 gives kMax where the text form does not.
  const std::vector<std::pair<Json, int64_t>> cases = {{" 42 ", 42},
                                                       {"-7", -7},
                                                       {"+8", 8},
                                                       {"2.5", -1},
                                                       {"", -1},
                                                       {"12a", -1},
                                                       {"9223372036854775808", -1},
                                                       {2.5, 3},
                                                       {-2.5, -3},
                                                       {2.4, 2},
                                                       {1e300, kMax},
                                                       {-1e300, kMin},
                                                       {true, 1},
                                                       {false, 0},
                                                       {nullptr, -1},
                                                       {Json::array(), -1},
                                                       {18446744073709551615ull, kMax},
                                                       {kMin, kMin},
                                                       {9.3e18, kMax}};
  for (const auto& [arg, expected] : cases)
    EXPECT_EQ(vesk_comm::int_arg(span_of(args_of(arg)), 0, -1), expected) << arg.dump();
  EXPECT_EQ(vesk_comm::int_arg({}, 0, 77), 77);
}

TEST(Args, BoolAndTextArguments) {
  // For text, only "true" in any case and "1" count as true, so "yes" is false. A number is true
  // unless it is zero, which makes 0.5 and -1 true.
  const std::vector<std::pair<Json, bool>> bools = {
      {"TRUE", true}, {" 1 ", true}, {"yes", false}, {"false", false}, {0.0, false},
      {0.5, true},    {-1, true},    {true, true},   {nullptr, false}, {Json::object(), false}};
  for (const auto& [arg, expected] : bools)
    EXPECT_EQ(vesk_comm::bool_arg(span_of(args_of(arg)), 0), expected) << arg.dump();
  EXPECT_FALSE(vesk_comm::bool_arg({}, 0));

  // Text arguments keep their blanks, and null is treated like a missing argument. Other kinds
  // become their JSON text.
  const std::vector<std::pair<Json, std::string>> texts = {{" plant/a ", " plant/a "},
                                                           {nullptr, "dflt"},
                                                           {12, "12"},
                                                           {1.5, "1.5"},
                                                           {Json{{"k", 1}}, "{\"k\":1}"}};
  for (const auto& [arg, expected] : texts)
    EXPECT_EQ(vesk_comm::method_arg_text(span_of(args_of(arg)), 0, "dflt"), expected) << arg.dump();
  EXPECT_EQ(vesk_comm::method_arg_text({}, 3, "dflt"), "dflt");
}

TEST(Settings, ReadersTakeTheirKindsAndFallBack) {
  // One object serves all the readers below, so changing a value here affects several tables at
  // once.
  const Json s = {{"text", "  COM3　"},
                  {"null", nullptr},
                  {"three", 3},
                  {"yes", true},
                  {"neg", -4},
                  {"frac", 2.9},
                  {"nfrac", -2.9},
                  {"huge", 1e300},
                  {"num_text", " 19200 "},
                  {"word", "on"},
                  {"flag_text", " FALSE "},
                  {"zero", 0},
                  {"empty", ""},
                  {"obj", Json{{"a", 1}}},
                  {"big", 18446744073709551615ull}};
  using vesk_comm::setting_text;
  EXPECT_EQ(setting_text(s, "text", "d"), "COM3");  // the full-width blank is white space too
  EXPECT_EQ(setting_text(s, "null", "d"), "d");
  EXPECT_EQ(setting_text(s, "three", "d"), "3");
  EXPECT_EQ(setting_text(s, "yes", "d"), "true");
  EXPECT_EQ(setting_text(s, "obj", "d"), "{\"a\":1}");
  EXPECT_EQ(setting_text(s, "missing", "d"), "d");

  // Fractions are cut towards zero, 2.9 to 2 and -2.9 to -2, where int_arg rounds. A boolean gives
  // the fallback 9 here, while int_arg turns true into 1.
  const std::vector<std::pair<const char*, int64_t>> ints = {
      {"three", 3}, {"neg", -4}, {"frac", 2}, {"nfrac", -2},  {"huge", kMax}, {"num_text", 19200},
      {"word", 9},  {"yes", 9},  {"obj", 9},  {"missing", 9}, {"big", kMax}};
  for (const auto& [key, expected] : ints)
    EXPECT_EQ(vesk_comm::setting_int(s, key, 9), expected) << key;

  // "word" appears with both fallbacks, which shows that unrecognised text such as "on" really
  // returns the fallback and not a fixed value.
  const std::vector<std::tuple<const char*, bool, bool>> flags = {
      {"yes", false, true},       {"three", false, true}, {"zero", true, false},
      {"flag_text", true, false}, {"word", true, true},   {"word", false, false},
      {"missing", true, true},    {"obj", false, false}};
  for (const auto& [key, fallback, expected] : flags)
    EXPECT_EQ(vesk_comm::setting_flag(s, key, fallback), expected) << key;

  EXPECT_TRUE(vesk_comm::setting_bool(s, "yes", false));
  EXPECT_TRUE(vesk_comm::setting_bool(s, "three", true));  // numbers are not converted
  EXPECT_FALSE(vesk_comm::setting_bool(s, "three", false));

  EXPECT_EQ(vesk_comm::setting_u64(s, "three", 7), 3u);
  // A negative number is raised to 0 and does not give the fallback, but a fraction does.
  EXPECT_EQ(vesk_comm::setting_u64(s, "neg", 7), 0u);
  EXPECT_EQ(vesk_comm::setting_u64(s, "frac", 7), 7u);
  EXPECT_EQ(vesk_comm::setting_u64(s, "num_text", 7), 7u);  // not trimmed
  EXPECT_EQ(vesk_comm::setting_u64(Json{{"n", "19200"}}, "n", 7), 19200u);
  // This value is above kMax, so the reader must not pass through a signed integer.
  EXPECT_EQ(vesk_comm::setting_u64(s, "big", 7), 18446744073709551615ull);

  // Returns the text with its blanks, unlike setting_text. Empty text and values that are not text
  // give the fallback, so 3 is not turned into "3".
  EXPECT_EQ(vesk_comm::setting_str_nonempty(s, "text", "d"), "  COM3　");
  EXPECT_EQ(vesk_comm::setting_str_nonempty(s, "empty", "d"), "d");
  EXPECT_EQ(vesk_comm::setting_str_nonempty(s, "three", "d"), "d");
  EXPECT_EQ(vesk_comm::setting_int(Json::array(), "three", 5), 5);  // settings that are no object
}

}  // namespace
