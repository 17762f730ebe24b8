// Text helpers shared by every component: UTF-8 checks and decoding, trimming, splitting and
// number-to-text, so that each component does not grow its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk_pal {

// True when `text` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Byte offset of the first invalid UTF-8 sequence, or none when the text is valid.
std::optional<size_t> first_invalid_utf8(std::string_view text);

// Why `text` is not UTF-8, as the decoder words it: "invalid utf-8 sequence of N bytes from
// index K" (N the bytes that begin a sequence but cannot continue it) or "incomplete utf-8 byte
// sequence from index K" (the text ends inside a sequence); none when the text is valid.
std::optional<std::string> utf8_error_text(std::string_view text);

// Decodes the code point that starts at `pos` and advances `pos` past it. Invalid bytes decode
// as U+FFFD one byte at a time, so a loop over any input always ends.
char32_t utf8_next(std::string_view text, size_t& pos);

// Appends the UTF-8 form of `cp` (U+FFFD for values that are not scalar values).
void utf8_append(std::string& out, char32_t cp);

// The text itself when it is valid UTF-8, else a copy with every invalid byte replaced by
// U+FFFD (names from the host file system are bytes; texts of the model are UTF-8).
std::string utf8_lossy(std::string_view bytes);

// Number of code points in valid UTF-8 text (invalid bytes count one each).
size_t utf8_length(std::string_view text);

// ASCII whitespace trimming (space, tab, CR, LF, VT, FF).
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

// Unicode whitespace trimming as most user-facing settings need ("　" and friends count).
std::string_view trim_unicode(std::string_view text);

std::vector<std::string_view> split(std::string_view text, char separator);
// The words of `text` between runs of Unicode white space; no empty words.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);
std::string join(const std::vector<std::string>& parts, std::string_view separator);

std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool ascii_iequals(std::string_view a, std::string_view b);

void replace_all(std::string& text, std::string_view from, std::string_view to);

// Builds a text from pieces: texts, characters, integers and booleans ("true"/"false").
class TextBuilder {
 public:
  TextBuilder& operator<<(std::string_view piece) { out_.append(piece); return *this; }
  TextBuilder& operator<<(const char* piece) { out_.append(piece); return *this; }
  TextBuilder& operator<<(const std::string& piece) { out_.append(piece); return *this; }
  TextBuilder& operator<<(char c) { out_.push_back(c); return *this; }
  TextBuilder& operator<<(bool b) { out_.append(b ? "true" : "false"); return *this; }
  TextBuilder& operator<<(int v) { return append_signed(v); }
  TextBuilder& operator<<(long v) { return append_signed(v); }
  TextBuilder& operator<<(long long v) { return append_signed(v); }
  TextBuilder& operator<<(unsigned v) { return append_unsigned(v); }
  TextBuilder& operator<<(unsigned long v) { return append_unsigned(v); }
  TextBuilder& operator<<(unsigned long long v) { return append_unsigned(v); }
  TextBuilder& operator<<(double v);

  std::string str() && { return std::move(out_); }
  const std::string& str() const& { return out_; }
  operator std::string() && { return std::move(out_); }

 private:
  TextBuilder& append_signed(long long v);
  TextBuilder& append_unsigned(unsigned long long v);
  std::string out_;
};

// Concatenates its arguments through TextBuilder: cat("line ", 3, ": ", msg).
template <class... Pieces>
std::string cat(const Pieces&... pieces) {
  TextBuilder b;
  (b << ... << pieces);
  return std::move(b).str();
}

// Shortest text that reads back as the same double ("1.5", "1e+20"), as std::to_chars gives.
std::string double_to_text(double v);

// Strict decimal integer parse of the whole text (optional sign); none on overflow or junk.
std::optional<int64_t> parse_i64(std::string_view text);

// Strict decimal floating-point parse of the whole text: an optional sign, digits with an
// optional point and exponent, or "inf", "infinity" and "nan" in any case; none otherwise.
std::optional<double> parse_f64(std::string_view text);

}  // namespace vesk_pal
