// The expression lexer. Columns count characters (Unicode scalar values), not bytes.
#include "lexer.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cstdlib>

#include "vesk-pal/text.h"

namespace vesk3d::expr {

namespace {

// Splits an expression text into tokens in one left-to-right pass. The first character after any
// white space picks the branch: quoted text, colour, number, name or operator. Cursor moves the
// byte offset and the character column together, so slices are cut by byte while errors are placed
// by character. The first error ends the pass. On success the list closes with an End token, which
// the parser relies on as its stop mark.
bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Wider than is_digit on purpose of use: it only extends names, so x² is one name, while a number
// literal accepts ASCII digits alone.
bool is_numeric(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char32_t c) { return is_digit(c) || (c < 0x80 && is_letter(c)); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal literal of digits, dots and an exponent, as the nearest double (overflow gives
// infinity, underflow zero); none when it is not one literal.
std::optional<double> decimal_literal(std::string_view text) {
  double v = 0;
  // from_chars stops at the first character that does not fit. For "1.2.3" it stops before the
  // second dot, so the end check turns the whole literal down instead of returning 1.2.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (end != text.data() + text.size()) return std::nullopt;
  // On a range error from_chars leaves v untouched, so strtod supplies the limit value: "1e999"
  // becomes infinity.
  if (ec == std::errc::result_out_of_range) return std::strtod(std::string(text).c_str(), nullptr);
  if (ec != std::errc()) return std::nullopt;
  return v;
}

// Walks a UTF-8 text one character at a time, counting characters.
struct Cursor {
  std::string_view text;
  size_t pos = 0;     // byte offset
  size_t column = 0;  // characters before pos

  bool done() const { return pos >= text.size(); }
  // Decodes from a copy of pos, so looking ahead consumes nothing. Past the end it returns 0,
  // which matches no digit, letter or operator, so callers may look one character further without
  // a length check.
  char32_t peek(size_t ahead = 0) const {
    size_t p = pos;
    char32_t c = 0;
    for (size_t i = 0; i <= ahead; ++i) {
      if (p >= text.size()) return 0;
      c = vesk_pal::utf8_next(text, p);
    }
    return c;
  }
  // The only place that moves pos, which keeps column in step with it. Call it only while done()
  // is false.
  char32_t next() {
    ++column;
    return vesk_pal::utf8_next(text, pos);
  }
};

// Token columns are 0-based and reported ones 1-based; the shift happens here, so pass the column
// as stored in the token.
ExprParseError error_at(size_t column0, std::string message) {
  return ExprParseError{std::move(message), column0 + 1};
}

}  // namespace

std::optional<Vec4> hex_color(std::string_view d) {
  if (d.size() != 6 && d.size() != 8) return std::nullopt;
  Vec4 out{0, 0, 0, 1};
  // Two digits make one channel: "22" is 2 * 16 + 2 = 34, stored as 34 / 255, about 0.133. Six
  // digits fill three channels and leave the alpha of 1 set above.
  for (size_t i = 0; i < d.size() / 2; ++i) {
    int hi = hex_value(d[2 * i]), lo = hex_value(d[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
  }
  return out;
}

std::optional<Vec4> state_color(std::string_view word) {
  static constexpr std::pair<std::string_view, std::string_view> kStates[] = {
      {"running", "22C55E"}, {"stopped", "9CA3AF"}, {"fault", "EF4444"}, {"alarm", "F59E0B"}};
  for (const auto& [name, hex] : kStates)
    if (vesk_pal::ascii_iequals(word, name)) return hex_color(hex);
  return std::nullopt;
}

vesk_pal::Result<std::vector<ExprToken>, ExprParseError> lex_expr(std::string_view text) {
  using Kind = ExprToken::Kind;
  std::vector<ExprToken> out;
  Cursor cur{text};
  while (!cur.done()) {
    char32_t c = cur.peek();
    if (is_white_space(c)) {
      cur.next();
      continue;
    }
    ExprToken tok;
    tok.column = cur.column;
    size_t start = cur.pos;
    if (c == '"' || c == '\'') {
      cur.next();
      // Quoted text has no escapes. It runs to the next quote of the same sort, so 'a"b' holds a
      // double quote, and the bytes between are copied as they stand.
      size_t body = cur.pos;
      while (!cur.done() && cur.peek() != c) cur.next();
      // Points at the opening quote, not at the end of the text where the search gave up.
      if (cur.done()) return vesk_pal::fail(error_at(tok.column, "字符串的引号没有结束"));
      tok.kind = Kind::Text;
      tok.text.assign(text.substr(body, cur.pos - body));
      cur.next();
    } else if (c == '#') {
      cur.next();
      // Takes every ASCII letter and digit, not just hex digits, so a state word fits and a bad
      // colour such as #12345g is rejected whole rather than cut short.
      size_t word_start = cur.pos;
      while (!cur.done() && is_ascii_alnum(cur.peek())) cur.next();
      std::string_view word = text.substr(word_start, cur.pos - word_start);
      // The order cannot hide a state word: none of them has 6 or 8 characters, the lengths
      // hex_color accepts.
      std::optional<Vec4> color = hex_color(word);
      if (!color) color = state_color(word);
      if (!color) {
        return vesk_pal::fail(error_at(
            tok.column, vesk_pal::cat("颜色 #", word,
                                      " 要写成 #RRGGBB、#RRGGBBAA，或者状态色 #running、#stopped、"
                                      "#fault、#alarm")));
      }
      tok.kind = Kind::Color;
      tok.color = *color;
    } else if (is_digit(c) || (c == '.' && is_digit(cur.peek(1)))) {
      while (!cur.done() && (is_digit(cur.peek()) || cur.peek() == '.')) cur.next();
      char32_t e = cur.peek();
      char32_t after = cur.peek(1);
      // The e belongs to the number only if a sign or digit follows. "2em" gives the number 2 and
      // then the name em, while "1e+" is taken whole and fails in decimal_literal.
      if ((e == 'e' || e == 'E') && (after == '+' || after == '-' || is_digit(after))) {
        cur.next();
        cur.next();
        while (!cur.done() && is_digit(cur.peek())) cur.next();
      }
      std::string_view literal = text.substr(start, cur.pos - start);
      std::optional<double> v = decimal_literal(literal);
      if (!v) return vesk_pal::fail(error_at(tok.column, vesk_pal::cat("数 ", literal, " 写得不对")));
      tok.kind = Kind::Number;
      tok.number = *v;
    } else if (c == '_' || is_letter(c)) {
      while (!cur.done()) {
        char32_t n = cur.peek();
        // Dots are part of a name, so a path like a.b stays one token.
        if (n != '_' && n != '.' && !is_letter(n) && !is_numeric(n)) break;
        cur.next();
      }
      // Trailing dots are cut from the name, but the cursor has already passed them, so they
      // produce no token. The first character is a letter or underscore, so the name cannot become
      // empty.
      std::string_view name = text.substr(start, cur.pos - start);
      while (!name.empty() && name.back() == '.') name.remove_suffix(1);
      tok.kind = Kind::Name;
      tok.text.assign(name);
    } else {
      static constexpr std::string_view kTwo[] = {"==", "!=", "<=", ">=", "&&", "||"};
      static constexpr std::string_view kOne = "!%()*+,-/:<>?";
      std::string_view rest = text.substr(cur.pos);
      tok.kind = Kind::Op;
      // Pairs are tried before single characters; otherwise "<=" would split at "<". A lone "=",
      // "&" or "|" is in neither list and ends as an error.
      for (std::string_view two : kTwo) {
        if (rest.substr(0, 2) == two) {
          tok.text.assign(two);
          cur.next();
          cur.next();
          break;
        }
      }
      // Empty text means that no pair matched.
      if (tok.text.empty()) {
        // The range test must come before the cast to char, which would drop the high bits: ∫ is
        // U+222B and would pass as 0x2B, the plus sign.
        if (c >= 0x80 || kOne.find(static_cast<char>(c)) == std::string_view::npos) {
          std::string shown;
          vesk_pal::utf8_append(shown, c);
          return vesk_pal::fail(error_at(tok.column, "不认识的符号 " + shown));
        }
        tok.text.assign(1, static_cast<char>(c));
        cur.next();
      }
    }
    out.push_back(std::move(tok));
  }
  ExprToken end;
  end.kind = Kind::End;
  // The column just after the last character, so for "1 +" the parser reports the missing operand
  // at character 4.
  end.column = cur.column;
  out.push_back(std::move(end));
  return out;
}

}  // namespace vesk3d::expr
