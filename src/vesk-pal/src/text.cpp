// UTF-8 and general text helpers.
#include "vesk-pal/text.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vesk_pal {

namespace {

// What a lead byte asks of its sequence: its length (0 when the byte cannot start one) and the
// range of the second byte, which rules out overlong forms, surrogates and values past U+10FFFF.
struct LeadByte {
  size_t need = 0;
  // The full continuation range, which the lead bytes E0, ED, F0 and F4 narrow.
  unsigned char lo = 0x80, hi = 0xBF;
};

LeadByte lead_byte(unsigned char b0) {
  LeadByte lead;
  // C0 and C1 are left out, as they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    lead.need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    lead.need = 3;
    // A lower second byte would encode a value below U+0800, which fits in two bytes.
    if (b0 == 0xE0) lead.lo = 0xA0;
    if (b0 == 0xED) lead.hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    lead.need = 4;
    if (b0 == 0xF0) lead.lo = 0x90;
    // F4 90 80 80 would be U+110000, just past the last code point.
    if (b0 == 0xF4) lead.hi = 0x8F;
  }
  return lead;
}

bool is_continuation(unsigned char b) { return b >= 0x80 && b <= 0xBF; }

// Length of a valid sequence starting at `pos`, or 0 when the bytes there are not valid UTF-8.
size_t valid_sequence_length(std::string_view s, size_t pos) {
  // The byte is read unchecked, so callers must keep pos below s.size().
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return 1;
  const LeadByte lead = lead_byte(b0);
  // This bound must hold before the later bytes are read; a sequence cut off by the end of the
  // text is invalid.
  if (lead.need == 0 || pos + lead.need > s.size()) return 0;
  const auto b1 = static_cast<unsigned char>(s[pos + 1]);
  if (b1 < lead.lo || b1 > lead.hi) return 0;
  for (size_t i = 2; i < lead.need; ++i)
    if (!is_continuation(static_cast<unsigned char>(s[pos + i]))) return 0;
  return lead.need;
}

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool is_unicode_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::optional<size_t> first_invalid_utf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    // Fast path over ASCII runs, eight bytes at a time.
    uint64_t word;
    // The mask tests the top bit of all eight bytes at once, whatever the byte order, and memcpy
    // allows the load at an unaligned address.
    while (pos + 8 <= text.size() && (std::memcpy(&word, text.data() + pos, 8), (word & 0x8080808080808080u) == 0))
      pos += 8;
    if (pos >= text.size()) break;
    // Steps through ASCII bytes that share a word with a non-ASCII one, or that lie in a tail
    // shorter than eight.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const size_t n = valid_sequence_length(text, pos);
    if (n == 0) return pos;
    pos += n;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::string_view text) { return !first_invalid_utf8(text).has_value(); }

std::optional<std::string> utf8_error_text(std::string_view text) {
  const std::optional<size_t> at = first_invalid_utf8(text);
  if (!at) return std::nullopt;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const size_t start = *at;
  auto bad = [&](size_t len) { return cat("invalid utf-8 sequence of ", len, " bytes from index ", start); };
  auto incomplete = [&] { return cat("incomplete utf-8 byte sequence from index ", start); };
  // Told as Python's decoder tells it: how many bytes of the sequence were read before it broke.
  const LeadByte lead = lead_byte(s[start]);
  // The steps below go byte by byte, testing for the end of the text before each read. E2 82 at
  // the end is incomplete, E2 82 41 is bad with 2 bytes, and E2 41 is bad with 1.
  if (lead.need == 0) return bad(1);
  if (start + 1 >= n) return incomplete();
  // The sequence is already known to be invalid, so for a two-byte lead the second byte must be
  // the bad one; the third byte of a three-byte lead follows the same reasoning below.
  if (lead.need == 2 || s[start + 1] < lead.lo || s[start + 1] > lead.hi) return bad(1);
  if (start + 2 >= n) return incomplete();
  if (!is_continuation(s[start + 2]) || lead.need == 3) return bad(2);
  if (start + 3 >= n) return incomplete();
  return bad(3);
}

// Decodes one code point and moves pos past it. Needs pos < text.size(), and advances by at least
// one byte, so loops built on it end even on broken input.
char32_t utf8_next(std::string_view text, size_t& pos) {
  const size_t n = valid_sequence_length(text, pos);
  const auto b0 = static_cast<unsigned char>(text[pos]);
  switch (n) {
    case 1: pos += 1; return b0;
    case 2: {
      // The lead's low five bits go above the six of the next byte: C3 A9 gives 0xC0 | 0x29 =
      // U+00E9.
      char32_t cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(text[pos + 1]) & 0x3Fu);
      pos += 2;
      return cp;
    }
    case 3: {
      char32_t cp = ((b0 & 0x0Fu) << 12) |
                    ((static_cast<unsigned char>(text[pos + 1]) & 0x3Fu) << 6) |
                    (static_cast<unsigned char>(text[pos + 2]) & 0x3Fu);
      pos += 3;
      return cp;
    }
    case 4: {
      char32_t cp = ((b0 & 0x07u) << 18) |
                    ((static_cast<unsigned char>(text[pos + 1]) & 0x3Fu) << 12) |
                    ((static_cast<unsigned char>(text[pos + 2]) & 0x3Fu) << 6) |
                    (static_cast<unsigned char>(text[pos + 3]) & 0x3Fu);
      pos += 4;
      return cp;
    }
    // Just one byte is skipped, so decoding resumes at the very next byte.
    default: pos += 1; return 0xFFFD;
  }
}

void utf8_append(std::string& out, char32_t cp) {
  // Surrogates and values past the last code point have no UTF-8 form, so U+FFFD is written in
  // their place.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    // U+20AC splits into 2, 02 and 2C, written as E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Each undecodable byte gets its own U+FFFD, so a truncated E2 82 turns into two of them.
std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  for (size_t pos = 0; pos < bytes.size();) utf8_append(out, utf8_next(bytes, pos));
  return out;
}

// Counts code points, with an undecodable byte counting as one.
size_t utf8_length(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) utf8_next(text, pos);
  return count;
}

std::string_view trim_start(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_ascii_space(text[i])) ++i;
  return text.substr(i);
}

std::string_view trim_end(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && is_ascii_space(text[n - 1])) --n;
  return text.substr(0, n);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

// Scans forward only, because code points vary in width; the result is a view into text.
std::string_view trim_unicode(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t next = begin;
    // Decoding moves a copy, so begin still points at the first non-space character when the loop
    // stops.
    if (!is_unicode_space(utf8_next(text, next))) break;
    begin = next;
  }
  size_t end = begin;
  size_t pos = begin;
  while (pos < text.size()) {
    const char32_t cp = utf8_next(text, pos);
    // end follows the last non-space character, so spaces inside the text survive and trailing
    // ones fall away. Text of spaces alone leaves end equal to begin.
    if (!is_unicode_space(cp)) end = pos;
  }
  return text.substr(begin, end - begin);
}

// The words are views into text, which must outlive them. start is npos while no word is open.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0, start = std::string_view::npos;
  while (pos < text.size()) {
    // pos moves past the space while decoding, so its beginning is kept as the end of the word.
    const size_t at = pos;
    if (is_unicode_space(utf8_next(text, pos))) {
      // Runs of spaces find no open word and so add no empty entries.
      if (start != std::string_view::npos) words.push_back(text.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) words.push_back(text.substr(start));
  return words;
}

// Keeps empty parts: "a,,b" gives "a", "" and "b", and empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(separator);
    out.append(parts[i]);
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // Only ASCII letters change, independent of the locale, so the bytes of multi-byte UTF-8
  // characters pass through intact.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // An empty pattern matches at every position and would keep the loop running forever.
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Skips the inserted text, so replacing "a" with "aa" does not match its own output.
    pos += to.size();
  }
}

TextBuilder& TextBuilder::append_signed(long long v) {
  // Room for the longest value, a sign and 19 digits, so the conversion cannot run out of space.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
  return *this;
}

TextBuilder& TextBuilder::append_unsigned(unsigned long long v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, r.ptr);
  return *this;
}

TextBuilder& TextBuilder::operator<<(double v) {
  out_.append(double_to_text(v));
  return *this;
}

std::string double_to_text(double v) {
  char buf[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::optional<int64_t> parse_i64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars does not accept a leading plus, so it is skipped by hand; the check after it keeps
  // "+-5" from passing as -5.
  if (*first == '+') {
    ++first;
    if (first == last || *first == '-') return std::nullopt;
  }
  int64_t v = 0;
  auto r = std::from_chars(first, last, v);
  // The whole text must be used and the value must fit: "12x", " 12" and 9223372036854775808 all
  // give nullopt.
  if (r.ec != std::errc() || r.ptr != last) return std::nullopt;
  return v;
}

std::optional<double> parse_f64(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // from_chars takes no "+" of its own, and also reads "nan(...)", which is no decimal number.
  if (text.empty() || text.front() == '+' || text.find('(') != std::string_view::npos)
    return std::nullopt;
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range reads as the nearest value, as a decimal parser rounds: infinity or zero.
    const std::string copy(text);
    // strtod needs a terminated string, which a view does not promise, hence the copy. "1e999"
    // gives infinity and "1e-999" gives zero.
    return std::strtod(copy.c_str(), nullptr);
  }
  // Leftover characters, as in "1.5x", refuse the whole text.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace vesk_pal
