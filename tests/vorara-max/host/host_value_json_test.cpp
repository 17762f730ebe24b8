// HostValue ↔ JSON on the host link: numbers at the 64-bit edges, "$bytes", dict keys, the
// nesting limit and the display text.
#include "vorara-max/host/host_value_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vorara_max::BigInt;
using vorara_max::HostDict;
using vorara_max::HostDictEntry;
using vorara_max::HostList;
using vorara_max::HostValue;
using vorara_max::Json;

// Goes through decimal text because the edge cases lie outside what a 64-bit integer literal can
// hold.
HostValue big(const char* decimal) {
  BigInt b;
  mpz_set_str(b.raw(), decimal, 10);
  return HostValue{std::move(b)};
}

// Uses EXPECT because ASSERT cannot return from a function with a result. On failure the empty
// text makes the caller's comparison fail as well.
std::string out_text(const HostValue& v) {
  auto j = vorara_max::host_value_to_json(v);
  EXPECT_TRUE(j) << j.error();
  return j ? vorara_max::compact_json(*j) : "";
}

HostValue in(const char* json_text) {
  auto v = vorara_max::json_to_host_value(Json::parse(json_text));
  EXPECT_TRUE(v) << json_text << ": " << v.error();
  return v ? std::move(v).value() : HostValue{};
}

// The starting empty list is level 1 and each pass wraps it once more, so depth 3 gives [[[]]].
HostValue nested_lists(int depth) {
  HostValue v{HostList{}};
  for (int i = 1; i < depth; ++i) v = HostValue{HostList{std::move(v)}};
  return v;
}

TEST(HostValueJson, OutgoingForms) {
  struct Case {
    HostValue value;
    const char* json;
  };
  HostDict one_key;
  // The integer 1 and the text "1" become the same JSON key. The later value wins but the first
  // position stays, hence {"1":"b","z":true} with "1" still ahead of "z".
  one_key.push_back({HostValue{BigInt(1)}, HostValue{std::string("a")}});
  one_key.push_back({HostValue{std::string("z")}, HostValue{true}});
  one_key.push_back({HostValue{std::string("1")}, HostValue{std::string("b")}});
  HostDict odd_keys;
  // Keys that are not strings are written as their compact JSON text: None becomes "null" and the
  // list becomes "[1,2]".
  odd_keys.push_back({HostValue{HostValue::None{}}, HostValue{BigInt(0)}});
  odd_keys.push_back({HostValue{HostList{HostValue{BigInt(1)}, HostValue{BigInt(2)}}}, HostValue{1.5}});
  // Integers stay numbers as long as they fit a signed 64-bit value: -2^63 does, while 2^63 and
  // -2^63 - 1 go out as decimal strings so that no digit is lost. Infinities and NaN have no JSON
  // form and become null. 2.0 keeps its fraction, which lets the reader see a float again.
  const Case cases[] = {
      {big("9223372036854775808"), R"("9223372036854775808")"},
      {big("-9223372036854775808"), "-9223372036854775808"},
      {big("-9223372036854775809"), R"("-9223372036854775809")"},
      {HostValue{BigInt(42)}, "42"},
      {HostValue{std::numeric_limits<double>::infinity()}, "null"},
      {HostValue{-std::numeric_limits<double>::infinity()}, "null"},
      {HostValue{std::nan("")}, "null"},
      {HostValue{2.0}, "2.0"},
      {HostValue{HostValue::Bytes{}}, R"({"$bytes":""})"},
      {HostValue{HostValue::Bytes{{104, 105}}}, R"({"$bytes":"aGk="})"},
      {HostValue{HostValue::Host{{"Main", "btnOk"}}}, R"("Main.btnOk")"},
      {HostValue{std::move(one_key)}, R"({"1":"b","z":true})"},
      {HostValue{std::move(odd_keys)}, R"({"null":0,"[1,2]":1.5})"},
  };
  for (const Case& c : cases) EXPECT_EQ(out_text(c.value), c.json);
}

TEST(HostValueJson, IncomingForms) {
  // 2^64 - 1 is above the signed 64-bit range and arrives as a double. The nearest double is 2^64,
  // so the expected value ends in 616, not 615.
  EXPECT_EQ(std::get<double>(in("18446744073709551615").v), 18446744073709551616.0);
  EXPECT_EQ(std::get<BigInt>(in("9223372036854775807").v).to_int64(), INT64_MAX);
  EXPECT_EQ(std::get<BigInt>(in("-9223372036854775808").v).to_int64(), INT64_MIN);
  EXPECT_EQ(std::get<double>(in("1.0").v), 1.0);
  EXPECT_EQ(std::get<bool>(in("true").v), true);
  EXPECT_EQ(std::get<HostValue::Bytes>(in(R"({"$bytes":"aGk="})").v).data, (std::vector<uint8_t>{104, 105}));
  EXPECT_TRUE(std::get<HostValue::Bytes>(in(R"({"$bytes":""})").v).data.empty());
  // An object stands for bytes when "$bytes" is its one key and holds a string. With a second key,
  // or with a number as the value, it stays an ordinary dict.
  EXPECT_EQ(std::get<HostDict>(in(R"({"$bytes":"aGk=","x":1})").v).size(), 2u);
  const auto number_bytes = std::get<HostDict>(in(R"({"$bytes":5})").v);
  ASSERT_EQ(number_bytes.size(), 1u);
  EXPECT_EQ(std::get<std::string>(number_bytes[0].key.v), "$bytes");
  const auto list = std::get<HostList>(in(R"([null,"s",{"k":[]}])").v);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<HostValue::None>(list[0].v));
  EXPECT_EQ(std::get<std::string>(list[1].v), "s");
}

TEST(HostValueJson, BadBytesTextIsAnErrorNotEmptyBytes) {
  auto v = vorara_max::json_to_host_value(Json::parse(R"({"$bytes":"YQ"})"));
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), "ValueError: \"$bytes\" 不是有效的 base64：Incorrect padding");
  // Five characters are one full group of four and a stray one. The bad value sits inside a list
  // inside an object, so this also shows that an inner error fails the whole conversion.
  auto inner = vorara_max::json_to_host_value(Json::parse(R"({"a":[{"$bytes":"YWJjY"}]})"));
  ASSERT_FALSE(inner);
  EXPECT_NE(inner.error().find("\"$bytes\" 不是有效的 base64："), std::string::npos);
}

TEST(HostValueJson, NestingBeyond127LevelsIsRefusedBothWays) {
  EXPECT_TRUE(vorara_max::host_value_to_json(nested_lists(127)));
  auto deep = vorara_max::host_value_to_json(nested_lists(128));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "ValueError: 值嵌套超过 127 层，不能发给运行时");
  // Bytes are an object on the wire, so they count as a level.
  HostValue bytes_at_128{HostValue::Bytes{{1}}};
  // 127 lists around one bytes value make 128 levels, one too many.
  for (int i = 0; i < 127; ++i) bytes_at_128 = HostValue{HostList{std::move(bytes_at_128)}};
  EXPECT_FALSE(vorara_max::host_value_to_json(bytes_at_128));
  auto text = vorara_max::host_value_to_text(nested_lists(128));
  EXPECT_FALSE(text);

  // The empty array is level 1 and 126 wraps bring it to 127, the deepest value accepted. One more
  // wrap below tips it over.
  Json j = Json::array();
  for (int i = 1; i < 127; ++i) j = Json::array({std::move(j)});
  EXPECT_TRUE(vorara_max::json_to_host_value(j));
  j = Json::array({std::move(j)});
  EXPECT_FALSE(vorara_max::json_to_host_value(j));
}

// Display text puts a space after commas and colons, unlike the compact form. host_value_to_text
// gives a top-level string without quotes, but a string inside a list is quoted as JSON.
TEST(HostValueJson, Texts) {
  EXPECT_EQ(vorara_max::json_to_display_text(Json::parse(R"({"a":[1,"x"],"b":null})")),
            R"({"a": [1, "x"], "b": null})");
  EXPECT_EQ(*vorara_max::host_value_to_text(HostValue{std::string("原样")}), "原样");
  EXPECT_EQ(*vorara_max::host_value_to_text(HostValue{HostList{HostValue{BigInt(1)}, HostValue{std::string("a")}}}),
            R"([1,"a"])");
}

}  // namespace
