// The text codecs: name lookup, encoding and decoding with each handler, and their messages.
#include <gtest/gtest.h>

#include "platform-codepage/cp936.h"
#include "vesk-pal/text.h"
#include "vorara-max/bytes/codecs.h"

namespace vorara_max {
namespace {

// Checks name lookup and the encoders and decoders by tables of expected strings, then sweeps the
// GBK range. A failed result is rendered as its kind and message, so successes and errors share
// one table. The round trip shows that the GBK codec agrees with itself, and the next test that it
// agrees with the cp936 functions, refusals included. The last test holds the encoder that fills a
// byte buffer against the one that returns a string.
template <class R>
std::string shown(const R& r) {
  if (!r) return std::string(r.error().kind) + ": " + r.error().message;
  return *r;
}

// Case, surrounding spaces and the choice of underscore, hyphen or space don't matter in a name.
// Aliases aren't all folded into one: "936" resolves to gbk, but "GB2312" keeps its own name, and
// that name appears in the encoding error for "a€" below.
TEST(codecs, lookup) {
  for (const char* name : {"UTF_8", " Latin 1 ", "GB2312", "cp936", "US-ASCII", "euc_cn"})
    EXPECT_TRUE(lookup_encoding(name).has_value()) << name;
  EXPECT_EQ(shown(encode_str("x", "utf-16", "strict")), "LookupError: unknown encoding: utf-16");
  EXPECT_EQ(lookup_encoding("GB2312")->name, "gb2312");
  EXPECT_EQ(lookup_encoding("936")->name, "gbk");
}

TEST(codecs, encode) {
  // Positions count characters, not UTF-8 bytes, and neighbouring failures are reported as one
  // range: "aéé" gives 1-2. The handler name is looked up only when a character fails, so "abc"
  // passes with an unknown handler and "é" doesn't. The numeric forms use the code point: 中 is
  // U+4E2D, which is 20013 in decimal.
  const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
      {"é", "ascii", "strict",
       "UnicodeEncodeError: 'ascii' codec can't encode character '\\xe9' in position 0: ordinal not in range(128)"},
      {"aéé", "ascii", "strict",
       "UnicodeEncodeError: 'ascii' codec can't encode characters in position 1-2: ordinal not in range(128)"},
      {"中", "latin_1", "xmlcharrefreplace", "&#20013;"},
      {"中", "ascii", "backslashreplace", "\\u4e2d"},
      {"\U0001F600", "ascii", "backslashreplace", "\\U0001f600"},
      {"é", "ascii", "replace", "?"},
      {"aéb", "ascii", "ignore", "ab"},
      {"é", "latin-1", "strict", "\xe9"},
      {"中", "gbk", "strict", "\xd6\xd0"},
      {"€", "gbk", "strict",
       "UnicodeEncodeError: 'gbk' codec can't encode character '\\u20ac' in position 0: illegal multibyte sequence"},
      {"a€", "GB2312", "strict",
       "UnicodeEncodeError: 'gb2312' codec can't encode character '\\u20ac' in position 1: illegal multibyte sequence"},
      {"abc", "ascii", "nonsense", "abc"},
      {"é", "ascii", "nonsense", "LookupError: unknown error handler name 'nonsense'"},
  };
  for (const auto& [text, enc, err, want] : cases) EXPECT_EQ(shown(encode_str(text, enc, err)), want) << text;
}

TEST(codecs, decode) {
  // A cut-off sequence is reported whole, bytes 0-1 of e4 b8, while a wrong continuation blames
  // only the lead byte. The bytes ed a0 80 would spell a surrogate, which UTF-8 forbids, so each
  // of the three is replaced separately. Decoding doesn't know xmlcharrefreplace, which works only
  // for encoding.
  const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
      {"\xe4\xb8", "utf-8", "strict",
       "UnicodeDecodeError: 'utf-8' codec can't decode bytes in position 0-1: unexpected end of data"},
      {"\x80", "utf-8", "strict",
       "UnicodeDecodeError: 'utf-8' codec can't decode byte 0x80 in position 0: invalid start byte"},
      {"\xe4x", "utf-8", "strict",
       "UnicodeDecodeError: 'utf-8' codec can't decode byte 0xe4 in position 0: invalid continuation byte"},
      {"\xed\xa0\x80", "utf-8", "replace", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a\xff" "b", "utf-8", "replace", "a\xEF\xBF\xBD" "b"},
      {"\xe4\xb8", "utf-8", "backslashreplace", "\\xe4\\xb8"},
      {"\xe4\xb8\xad", "utf-8", "strict", "中"},
      {"\xe9", "latin-1", "strict", "é"},
      {"a\x80", "ascii", "ignore", "a"},
      {"\x80", "ascii", "strict",
       "UnicodeDecodeError: 'ascii' codec can't decode byte 0x80 in position 0: ordinal not in range(128)"},
      {"\xd6", "gbk", "strict",
       "UnicodeDecodeError: 'gbk' codec can't decode byte 0xd6 in position 0: incomplete multibyte sequence"},
      {"\xd6\x30", "gbk", "replace", "\xEF\xBF\xBD" "0"},
      {"\xd6\xd0\xce\xc4", "gbk", "strict", "中文"},
      {"\x80", "gbk", "strict",
       "UnicodeDecodeError: 'gbk' codec can't decode byte 0x80 in position 0: incomplete multibyte sequence"},
      {"\x80", "gbk", "xmlcharrefreplace", "LookupError: unknown error handler name 'xmlcharrefreplace'"},
  };
  for (const auto& [data, enc, err, want] : cases) EXPECT_EQ(shown(decode_bytes(data, enc, err)), want) << data;
}

// Every GBK character decodes and encodes back to the same pair.
TEST(codecs, gbk_round_trip) {
  // Refused pairs are skipped below, so the count is needed: without it, a decoder that refused
  // everything would pass. The loops try 126 lead bytes with 190 trail bytes, 23,940 pairs.
  size_t accepted = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      // 0x7F lies inside the trail range but is not a GBK trail byte.
      if (trail == 0x7F) continue;
      std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      auto text = decode_bytes(pair, "gbk", "strict");
      if (!text) continue;
      ++accepted;
      auto back = encode_str(*text, "gbk", "strict");
      // This must stop the test on failure, because the next line reads the value.
      ASSERT_TRUE(back.has_value()) << std::hex << lead << " " << trail;
      EXPECT_EQ(*back, pair) << std::hex << lead << " " << trail;
    }
  EXPECT_GT(accepted, 21000u);
}

// The codecs read the code page's tables directly: every BMP character and every byte pair
// must get the answer the converter's functions give (surrogates excluded, they are no text).
TEST(codecs, gbk_tables_agree_with_the_converter) {
  // The sweep starts at 0x80 because ASCII is encoded as one byte, while the converter answers
  // with a pair.
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string text;
    vesk_pal::utf8_append(text, c);
    auto encoded = encode_str(text, "gbk", "strict");
    auto pair = platform_codepage::cp936_encode_char(c);
    // Both sides must refuse the same characters; stopping here also keeps the comparison below
    // from reading an encoding that isn't there.
    ASSERT_EQ(encoded.has_value(), pair.has_value()) << std::hex << static_cast<uint32_t>(c);
    if (pair) {
      EXPECT_EQ(*encoded, std::string({static_cast<char>((*pair)[0]), static_cast<char>((*pair)[1])}));
    }
  }
  // The same comparison in the decoding direction, over the pairs of the round trip but without
  // skipping the refused ones.
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      auto text = decode_bytes(std::string{static_cast<char>(lead), static_cast<char>(trail)}, "gbk", "strict");
      auto unit = platform_codepage::cp936_decode_pair(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      ASSERT_EQ(text.has_value(), unit.has_value()) << std::hex << lead << " " << trail;
      if (unit) {
        std::string want;
        vesk_pal::utf8_append(want, *unit);
        EXPECT_EQ(*text, want);
      }
    }
}

// A bytes object's buffer is written by the same encoder: the same bytes or the same error.
TEST(codecs, encode_to_bytes_matches_encode_str) {
  // The texts cover empty input, plain ASCII, characters GBK can hold, a mix with some it can't,
  // and U+00FF beside U+0100, the last character of latin-1 and the first beyond it.
  const char* texts[] = {"", "plain", "温度,压力;72.5", "a\u20ac\U0001F600中", "\u00e9\u00ff\u0100"};
  for (const char* raw : texts) {
    const std::string text = raw;
    for (const char* enc : {"utf-8", "gbk", "latin-1", "ascii"})
      for (const char* errors : {"strict", "replace", "ignore", "backslashreplace", "xmlcharrefreplace"}) {
        auto s = encode_str(text, enc, errors);
        auto b = encode_to_bytes(text, enc, errors);
        ASSERT_EQ(s.has_value(), b.has_value()) << raw << " " << enc << " " << errors;
        if (s) EXPECT_EQ(*s, std::string(b->begin(), b->end())) << raw << " " << enc << " " << errors;
        else EXPECT_EQ(s.error().message, b.error().message);
      }
  }
}

}  // namespace
}  // namespace vorara_max
