// The text codecs: name lookup, encoding and decoding with each handler, and their messages.
#include <gtest/gtest.h>

#include "vorara-max/bytes/codecs.h"

namespace vorara_max {
namespace {

template <class R>
std::string shown(const R& r) {
  if (!r) return std::string(r.error().kind) + ": " + r.error().message;
  return *r;
}

TEST(codecs, lookup) {
  for (const char* name : {"UTF_8", " Latin 1 ", "GB2312", "cp936", "US-ASCII", "euc_cn"})
    EXPECT_TRUE(lookup_encoding(name).has_value()) << name;
  EXPECT_EQ(shown(encode_str("x", "utf-16", "strict")), "LookupError: unknown encoding: utf-16");
  EXPECT_EQ(lookup_encoding("GB2312")->name, "gb2312");
  EXPECT_EQ(lookup_encoding("936")->name, "gbk");
}

TEST(codecs, encode) {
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
  size_t accepted = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      auto text = decode_bytes(pair, "gbk", "strict");
      if (!text) continue;
      ++accepted;
      auto back = encode_str(*text, "gbk", "strict");
      ASSERT_TRUE(back.has_value()) << std::hex << lead << " " << trail;
      EXPECT_EQ(*back, pair) << std::hex << lead << " " << trail;
    }
  EXPECT_GT(accepted, 21000u);
}

}  // namespace
}  // namespace vorara_max
