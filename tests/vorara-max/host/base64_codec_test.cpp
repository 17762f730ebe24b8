// The base64 codec behind "$bytes": encoding, the permissive decoder and its errors.
#include "vorara-max/host/base64_codec.h"

#include <gtest/gtest.h>

namespace {

using vorara_max::base64_decode_text;
using vorara_max::base64_encode_bytes;

std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64, EncodesEveryTailLength) {
  EXPECT_EQ(base64_encode_bytes(bytes_of("abc")), "YWJj");
  EXPECT_EQ(base64_encode_bytes(bytes_of("ab")), "YWI=");
  EXPECT_EQ(base64_encode_bytes(bytes_of("a")), "YQ==");
  EXPECT_EQ(base64_encode_bytes(bytes_of("")), "");
  EXPECT_EQ(base64_encode_bytes(std::vector<uint8_t>{0xfb, 0xff}), "+/8=");
}

TEST(Base64, DecodesAndReportsLikePython) {
  struct Case {
    const char* text;
    bool validate;
    const char* decoded;  // null: an error
    const char* error;
  };
  const Case cases[] = {
      {"YWJj", false, "abc", nullptr},
      {"YW Jj\n", false, "abc", nullptr},
      {"YW Jj\n", true, nullptr, "Only base64 data is allowed"},
      {"YQ==", false, "a", nullptr},
      {"YQ==garbage", false, "a", nullptr},  // decoding stops at the complete padded group
      {"YQ==YQ", true, nullptr, "Excess data after padding"},
      {"YWI=x", true, nullptr, "Excess data after padding"},
      {"Y=Q==", true, nullptr, "Discontinuous padding not allowed"},
      {"YQ===", true, nullptr, "Excess data after padding"},
      {"=YQ==", true, nullptr, "Leading padding not allowed"},
      {"YWJj=", true, nullptr, "Excess padding not allowed"},
      {"YWJj=", false, "abc", nullptr},
      {"YQ", false, nullptr, "Incorrect padding"},
      {"YWJjY", false, nullptr,
       "Invalid base64-encoded string: number of data characters (5) cannot be 1 more than a multiple of 4"},
      {"", false, "", nullptr},
  };
  for (const Case& c : cases) {
    auto got = base64_decode_text(c.text, c.validate);
    if (c.decoded) {
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(*got, bytes_of(c.decoded)) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      EXPECT_EQ(got.error(), c.error) << c.text;
    }
  }
}

TEST(Base64, RoundTripsEveryByte) {
  std::vector<uint8_t> all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  for (size_t n = 0; n <= all.size(); n += 37) {
    std::vector<uint8_t> part(all.begin(), all.begin() + n);
    auto back = base64_decode_text(base64_encode_bytes(part), true);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, part);
  }
}

}  // namespace
