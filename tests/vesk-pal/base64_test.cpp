// Base64 decoding: the fast path over whole groups and the character-by-character path around
// skipped characters give the same bytes (a skipped character at every place of texts long
// enough for the eight-character groups); a character outside the alphabet and the skip list
// fails the whole text; leftover bits at the end are dropped.
#include <gtest/gtest.h>

#include "vesk-pal/base64.h"

namespace {

TEST(Base64, SkippedCharactersAnywhereDecodeTheSameBytes) {
  for (size_t n = 0; n < 40; ++n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::string text = vesk_pal::base64_encode(bytes);
    EXPECT_EQ(vesk_pal::base64_decode_skipping(text, "\n\r ="), bytes) << text;
    for (size_t at = 0; at <= text.size(); ++at) {
      const std::string spaced = text.substr(0, at) + "\r\n " + text.substr(at);
      EXPECT_EQ(vesk_pal::base64_decode_skipping(spaced, "\n\r ="), bytes) << spaced;
      EXPECT_EQ(vesk_pal::base64_decode_lenient(text.substr(0, at) + "\t*" + text.substr(at)), bytes);
    }
  }
  EXPECT_EQ(vesk_pal::base64_decode_skipping("AAAA\tAAAA", "\n\r ="), std::nullopt);
  EXPECT_EQ(vesk_pal::base64_decode_skipping("QUJD-", "\n\r ="), std::nullopt);
  // Leftover bits: "QQ" is one byte, "QUI" two, a lone "Q" none.
  EXPECT_EQ(vesk_pal::base64_decode_skipping("QQ", ""), (std::vector<uint8_t>{'A'}));
  EXPECT_EQ(vesk_pal::base64_decode_skipping("QUI", ""), (std::vector<uint8_t>{'A', 'B'}));
  EXPECT_EQ(vesk_pal::base64_decode_skipping("Q", ""), std::vector<uint8_t>{});
}

}  // namespace
