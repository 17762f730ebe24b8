// The VoraRa lexer: one forward pass over the bytes, never stopping at an error.
//
// Invariants: the token vector always ends with one end-of-input token, INDENT and DEDENT
// balance, and every span lies on character boundaries of the source. Indentation is only
// measured at the start of a logical line outside brackets and f-strings.
#include "vorara-parser/lexer.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "keywords.h"
#include "unicode.h"
#include "vesk-pal/text.h"

namespace vorara_parser {
namespace {

using K = TokenKind;

// One f-string being scanned; f-strings nest through their replacement fields.
struct FStringEntry {
  bool in_field = false;         // inside `{...}` rather than literal text
  uint32_t spec_depth = 0;       // open format specs
  // Value of `bracket_depth_` when the current field opened. A `:` or `}` belongs to the field
  // itself only at this depth.
  uint32_t field_bracket_depth = 0;
  char quote = '\'';
  bool triple = false;
  bool raw = false;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_or_underscore(char c) {
  return is_digit(c) || c == '_' || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_prefix_letter(char c) {
  switch (c) {
    case 'b': case 'B': case 'f': case 'F': case 'r': case 'R': case 'u': case 'U':
      return true;
    default:
      return false;
  }
}

// How a character is quoted in "无法识别的字符“…”": control characters as U+XXXX, so that the
// message stays printable.
std::string quoted_character(char32_t cp) {
  // Covers the controls on both sides of printable ASCII, so character 7 is shown as U+0007.
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
  }
  std::string out;
  vesk_pal::utf8_append(out, cp);
  return out;
}

// `run()` drives the scan and picks a scanner from three pieces of state: the stack of open
// f-strings, the bracket depth and `at_line_start_`. The scanners move `pos_` forward and add
// tokens through `push`, which also records the last significant token. Afterwards `finish()`
// closes whatever is open and the UTF-8 check merges its errors in. The results are moved out, so
// one object serves one run.
class Lexer {
 public:
  explicit Lexer(std::string_view source) : src_(source) {
    if (source.size() > kMaxSource) src_ = source.substr(0, kMaxSource);
    len_ = static_cast<uint32_t>(src_.size());
    tokens_.reserve(len_ / 4 + 16);
    // Reported at the cut, after `len_` is set. Token offsets are 32 bits wide, so text beyond
    // that range could not be addressed.
    if (source.size() > kMaxSource)
      error(ParseErrorKind::Lexical, "源文本超过 4 GiB，超出部分未被解析", len_, len_);
  }

  LexResult run() {
    // A byte order mark gives no token, but offsets still count from the first byte: the first
    // token after it starts at 3 or later.
    if (len_ >= 3 && src_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    while (pos_ < len_) {
      // Literal text of an f-string comes first, because spaces, `#` and line breaks in it are
      // text and not layout.
      if (!fstrings_.empty() && !fstrings_.back().in_field) {
        scan_fstring_literal();
        continue;
      }
      // `line_start` may return without moving `pos_`, as it does for an unindented line. It has
      // then cleared `at_line_start_`, so the next turn reaches `scan_normal` and the loop goes
      // on.
      if (at_line_start_ && bracket_depth_ == 0 && fstrings_.empty()) {
        line_start();
        continue;
      }
      scan_normal();
    }
    finish();
    // Has to come last, as it sorts and trims the complete error list.
    report_invalid_utf8();
    return LexResult{std::move(tokens_), std::move(errors_), dropped_from_};
  }

 private:
  static constexpr size_t kMaxSource = std::numeric_limits<uint32_t>::max();

  // Reading past the end gives NUL, which a source may also contain. Where the difference matters,
  // the position must be compared with `len_`.
  char at(uint32_t p) const { return p < len_ ? src_[p] : '\0'; }

  // Comments and non-logical newlines do not count as significant, so a blank line or comment does
  // not change what `last_sig_` says about the code before it.
  void push(K kind, uint32_t start, uint32_t end) {
    tokens_.push_back(LexToken{start, end, kind});
    if (kind != K::NonLogicalNewline && kind != K::Comment) last_sig_ = static_cast<uint8_t>(kind);
  }

  // Once the list is full, an error is dropped but its start is remembered, keeping the smallest.
  // Scanning goes on, so the token vector is complete however many errors there are.
  void error(ParseErrorKind kind, std::string message, uint32_t start, uint32_t end,
             std::optional<std::string> hint = std::nullopt) {
    if (errors_.size() >= kMaxKeptErrors) {
      dropped_from_ = std::min(dropped_from_, start);
      return;
    }
    errors_.push_back(ParseError{std::move(message), std::move(hint), SourceSpan{start, end}, kind});
  }

  // True at the very start as well, when nothing significant has been pushed.
  bool last_is_line_boundary() const {
    return last_sig_ == kNoToken || last_sig_ == static_cast<uint8_t>(K::Newline) ||
           last_sig_ == static_cast<uint8_t>(K::Indent) ||
           last_sig_ == static_cast<uint8_t>(K::Dedent);
  }

  // Length of the line break at `p` (LF, CR or CR LF), 0 when there is none.
  uint32_t line_break_at(uint32_t p) const {
    char c = at(p);
    if (p >= len_) return 0;
    if (c == '\n') return 1;
    // CR LF is one break of length 2, which keeps it from ending a line twice.
    if (c == '\r') return at(p + 1) == '\n' && p + 1 < len_ ? 2 : 1;
    return 0;
  }

  // Advances over one scalar value (1 byte for an invalid sequence).
  void advance_scalar() {
    char32_t cp;
    uint32_t n;
    decode_utf8(src_, pos_, cp, n);
    pos_ += n;
  }

  // Consumes the character after a backslash inside a string; a CR LF pair counts as one.
  void skip_escaped() {
    if (pos_ >= len_) return;
    if (src_[pos_] == '\r' && at(pos_ + 1) == '\n' && pos_ + 1 < len_) {
      pos_ += 2;
      return;
    }
    advance_scalar();
  }

  // Stops in front of the line break, which then gets a token of its own.
  uint32_t comment_end(uint32_t p) const {
    while (p < len_ && src_[p] != '\n' && src_[p] != '\r') ++p;
    return p;
  }

  // Measures indentation and emits Indent or Dedent tokens. Blank lines and comment lines return
  // early with `at_line_start_` still set, so they do not affect the indentation stack.
  void line_start() {
    uint32_t line = pos_;
    // 64 bits wide, because a tab can add 8 columns for one byte and a huge run of tabs would
    // overflow 32 bits.
    uint64_t column = 0;
    while (pos_ < len_) {
      char c = src_[pos_];
      if (c == ' ') {
        ++column;
      } else if (c == '\t') {
        // A tab moves to the next multiple of 8: column 3 goes to 8, and column 8 to 16.
        column = column / 8 * 8 + 8;
      } else if (c == '\f') {
        column = 0;
      } else {
        break;
      }
      ++pos_;
    }
    // Trailing blanks at the end of the input open no level; `finish` emits the closing tokens.
    if (pos_ >= len_) {
      at_line_start_ = false;
      return;
    }
    if (uint32_t n = line_break_at(pos_)) {
      push(K::NonLogicalNewline, pos_, pos_ + n);  // blank line
      pos_ += n;
      return;
    }
    if (src_[pos_] == '#') {
      uint32_t end = comment_end(pos_);
      push(K::Comment, pos_, end);
      pos_ = end;
      if (uint32_t n = line_break_at(pos_)) {
        push(K::NonLogicalNewline, pos_, pos_ + n);
        pos_ += n;
      }
      return;
    }
    at_line_start_ = false;
    if (column > indents_.back()) {
      indents_.push_back(column);
      push(K::Indent, line, pos_);
    } else if (column < indents_.back()) {
      // One line can close several levels, with one Dedent for each. With levels 0, 4 and 8, a
      // line at column 6 closes 8, stops at 4 and is reported as misaligned. The bottom entry is
      // 0, so the stack never runs empty.
      while (indents_.back() > column) {
        indents_.pop_back();
        push(K::Dedent, line, pos_);
      }
      if (indents_.back() != column)
        error(ParseErrorKind::Indentation, "缩进不对齐，未匹配任何外层缩进级别", line, pos_);
    }
  }

  // Scans one token, or skips one blank or line continuation, outside literal f-string text.
  void scan_normal() {
    uint32_t start = pos_;
    char c = src_[pos_];

    // Replacement-field delimiters of the innermost f-string, at its own bracket level.
    if (!fstrings_.empty() && bracket_depth_ == fstrings_.back().field_bracket_depth) {
      FStringEntry& f = fstrings_.back();
      if (c == ':' && at(pos_ + 1) != '=') {
        push(K::Colon, start, ++pos_);
        // From here the format spec is scanned as literal text, until a `}` there closes it.
        // `f"{x:>5}"` gives the text token `>5` and then the closing brace.
        ++f.spec_depth;
        f.in_field = false;
        return;
      }
      if (c == '}') {
        push(K::RBrace, start, ++pos_);
        f.in_field = false;
        return;
      }
    }

    switch (c) {
      case ' ': case '\t': case '\f':
        ++pos_;
        return;
      case '\\': {
        uint32_t n = line_break_at(pos_ + 1);
        // LF and CR LF continue the line, a lone CR does not. That CR is skipped together with the
        // backslash as part of the error.
        if (n > 0 && !(n == 1 && src_[pos_ + 1] == '\r')) {
          pos_ += 1 + n;  // line continuation
          return;
        }
        uint32_t end = pos_ + 1 + (at(pos_ + 1) == '\r' && pos_ + 1 < len_ ? 1 : 0);
        error(ParseErrorKind::Lexical, "反斜杠 `\\` 后面只能紧跟换行符用于续行", pos_, end);
        pos_ = end;
        return;
      }
      case '#': {
        uint32_t end = comment_end(pos_);
        push(K::Comment, pos_, end);
        pos_ = end;
        return;
      }
      case '\n': case '\r': {
        uint32_t n = line_break_at(pos_);
        // Inside brackets or an f-string field a line break ends no statement, and
        // `at_line_start_` stays clear so that the next line's indentation is not measured.
        if (bracket_depth_ > 0 || !fstrings_.empty()) {
          push(K::NonLogicalNewline, pos_, pos_ + n);
        } else {
          // A Newline token needs something before it to end; right after another Newline, an
          // Indent or a Dedent the break is non-logical.
          push(last_is_line_boundary() ? K::NonLogicalNewline : K::Newline, pos_, pos_ + n);
          at_line_start_ = true;
        }
        pos_ += n;
        return;
      }
      case '\'': case '"':
        scan_string(start, pos_);
        return;
      default:
        break;
    }
    // Quotes must directly follow one or two prefix letters. Otherwise the letter starts an
    // ordinary word, as in `bar`.
    if (is_prefix_letter(c)) {
      char c1 = at(pos_ + 1);
      if (pos_ + 1 < len_ && (c1 == '\'' || c1 == '"')) {
        scan_string(start, pos_ + 1);
        return;
      }
      char c2 = at(pos_ + 2);
      if (pos_ + 2 < len_ && is_prefix_letter(c1) && (c2 == '\'' || c2 == '"')) {
        scan_string(start, pos_ + 2);
        return;
      }
    }
    // A dot starts a number only before a digit, so `.5` is a number while `.x` starts with a Dot.
    if (is_digit(c) || (c == '.' && is_digit(at(pos_ + 1)) && pos_ + 1 < len_)) {
      scan_number();
      return;
    }
    if (static_cast<unsigned char>(c) >= 0x80 || c == '_' || (c >= 'a' && c <= 'z') ||
        (c >= 'A' && c <= 'Z')) {
      // When no word starts here, `scan_word` has not moved `pos_`, and `scan_operator` takes over
      // from the same place.
      if (scan_word()) return;
    }
    scan_operator();
  }

  // A string, bytes or f-string literal whose prefix starts at `start` and whose opening quote
  // is at `quote_pos`.
  void scan_string(uint32_t start, uint32_t quote_pos) {
    bool is_bytes = false, is_f = false, is_raw = false;
    for (uint32_t p = start; p < quote_pos; ++p) {
      switch (src_[p]) {
        case 'b': case 'B': is_bytes = true; break;
        case 'f': case 'F': is_f = true; break;
        case 'r': case 'R': is_raw = true; break;
        default: break;
      }
    }
    char q = src_[quote_pos];
    // Takes three quotes to open a triple string. In `""` the third is missing, so the second
    // quote closes an empty string.
    bool triple = at(quote_pos + 1) == q && at(quote_pos + 2) == q && quote_pos + 2 < len_;
    pos_ = quote_pos + (triple ? 3 : 1);
    // For an f-string only the opening is consumed. The entry pushed here makes `run()` hand the
    // following bytes to `scan_fstring_literal`.
    if (is_f) {
      push(K::FStringStart, start, pos_);
      FStringEntry entry;
      entry.field_bracket_depth = bracket_depth_;
      entry.quote = q;
      entry.triple = triple;
      entry.raw = is_raw;
      fstrings_.push_back(entry);
      return;
    }
    // The raw prefix makes no difference in this loop: a backslash keeps the next character from
    // closing the string either way. The value is not decoded here, the token just spans the
    // source text.
    for (;;) {
      if (pos_ >= len_) {
        error(ParseErrorKind::Lexical, "字符串缺少结束引号", start, len_);
        break;
      }
      char c = src_[pos_];
      if (c == '\\') {
        ++pos_;
        skip_escaped();
        continue;
      }
      if (c == q) {
        if (!triple) {
          ++pos_;
          break;
        }
        if (at(pos_ + 1) == q && at(pos_ + 2) == q && pos_ + 2 < len_) {
          pos_ += 3;
          break;
        }
        ++pos_;
        continue;
      }
      // The line break is left unread, so the statement still ends normally after an unterminated
      // string. The string token is pushed in that case too.
      if (!triple && (c == '\n' || c == '\r')) {
        error(ParseErrorKind::Lexical, "字符串缺少结束引号", start, pos_);
        break;
      }
      ++pos_;
    }
    push(is_bytes ? K::Bytes : K::String, start, pos_);
  }

  // Scans literal text until a field opens or the f-string ends; run() calls it again after each
  // field. Text between the delimiters becomes FStringText tokens, and empty runs give none.
  void scan_fstring_literal() {
    uint32_t run = pos_;
    auto flush = [&](uint32_t end) {
      if (end > run) push(K::FStringText, run, end);
    };
    for (;;) {
      FStringEntry& f = fstrings_.back();
      if (pos_ >= len_) {
        flush(len_);
        error(ParseErrorKind::Lexical, "f-string 未闭合", run, len_);
        fstrings_.pop_back();
        return;
      }
      char c = src_[pos_];
      if (c == f.quote) {
        uint32_t n = 1;
        if (f.triple) {
          if (!(at(pos_ + 1) == f.quote && at(pos_ + 2) == f.quote && pos_ + 2 < len_)) {
            ++pos_;
            continue;
          }
          n = 3;
        }
        flush(pos_);
        push(K::FStringEnd, pos_, pos_ + n);
        pos_ += n;
        fstrings_.pop_back();
        return;
      }
      if (c == '\\') {
        ++pos_;
        if (f.raw) {
          if (at(pos_) == f.quote && pos_ < len_) ++pos_;
        } else {
          skip_escaped();
        }
        continue;
      }
      if (c == '{') {
        // A doubled brace is literal text and stays in the token as two characters. Inside a
        // format spec this does not apply: there a `{` opens a nested field.
        if (f.spec_depth == 0 && at(pos_ + 1) == '{' && pos_ + 1 < len_) {
          pos_ += 2;
          continue;
        }
        flush(pos_);
        push(K::LBrace, pos_, pos_ + 1);
        ++pos_;
        f.in_field = true;
        // Recorded afresh for each field, since the comparison in `scan_normal` depends on it.
        f.field_bracket_depth = bracket_depth_;
        return;
      }
      if (c == '}') {
        if (f.spec_depth == 0) {
          if (at(pos_ + 1) == '}' && pos_ + 1 < len_) {
            pos_ += 2;
            continue;
          }
          flush(pos_);
          error(ParseErrorKind::Lexical, "f-string 中出现单独的 `}`，如需字面量请写 `}}`", pos_,
                pos_ + 1);
          run = ++pos_;
          continue;
        }
        // This brace ends a format spec, and with it the field that owns the spec. In `f"{x:{w}}"`
        // the first `}` closes the inner field in `scan_normal` and the second arrives here,
        // taking `spec_depth` from 1 to 0.
        flush(pos_);
        push(K::RBrace, pos_, pos_ + 1);
        --f.spec_depth;
        run = ++pos_;
        continue;
      }
      if ((c == '\n' || c == '\r') && !f.triple) {
        flush(pos_);
        error(ParseErrorKind::Lexical, "f-string 缺少结束引号", run, pos_);
        fstrings_.pop_back();
        return;
      }
      ++pos_;
    }
  }

  void scan_number() {
    uint32_t start = pos_;
    char c1 = at(pos_ + 1);
    if (src_[pos_] == '0' && pos_ + 1 < len_ &&
        (c1 == 'x' || c1 == 'X' || c1 == 'o' || c1 == 'O' || c1 == 'b' || c1 == 'B')) {
      // One digit set serves all three bases, so `0b12` is a single Integer token.
      pos_ += 2;
      while (pos_ < len_ && is_hex_or_underscore(src_[pos_])) ++pos_;
      push(K::Integer, start, pos_);
      return;
    }
    K kind = K::Integer;
    auto digits = [&] {
      while (pos_ < len_ && (is_digit(src_[pos_]) || src_[pos_] == '_')) ++pos_;
    };
    digits();
    if (at(pos_) == '.' && pos_ < len_ && !(at(pos_ + 1) == '.' && pos_ + 1 < len_)) {
      ++pos_;
      kind = K::Float;
      digits();
    }
    if ((at(pos_) == 'e' || at(pos_) == 'E') && pos_ < len_) {
      uint32_t p = pos_ + 1;
      if (at(p) == '+' || at(p) == '-') ++p;
      // The exponent is taken only if a digit follows. In `1else` the number ends at 1 and the `e`
      // starts the next word.
      if (p < len_ && is_digit(src_[p])) {
        pos_ = p;
        digits();
        kind = K::Float;
      }
    }
    if ((at(pos_) == 'j' || at(pos_) == 'J') && pos_ < len_) {
      ++pos_;
      kind = K::Imaginary;
    }
    push(kind, start, pos_);
  }

  // Identifiers, keywords and full-width punctuation. Returns false when the character starts
  // none of them (it is then an operator or an unrecognised character).
  bool scan_word() {
    uint32_t start = pos_;
    char32_t cp;
    uint32_t n;
    if (!decode_utf8(src_, pos_, cp, n)) return false;
    K fullwidth = K::Unknown;
    const char* ascii = nullptr;
    switch (cp) {
      case 0xFF08: fullwidth = K::LParen, ascii = "("; break;
      case 0xFF09: fullwidth = K::RParen, ascii = ")"; break;
      case 0xFF0C: fullwidth = K::Comma, ascii = ","; break;
      case 0xFF1A: fullwidth = K::Colon, ascii = ":"; break;
      case 0xFF1B: fullwidth = K::Semicolon, ascii = ";"; break;
      default: break;
    }
    // The mark is reported but still pushed as its ASCII counterpart, and full-width brackets
    // change the depth like ordinary ones. Later scanning therefore goes on as if the right
    // character had been typed.
    if (ascii != nullptr) {
      pos_ += n;
      push(fullwidth, start, pos_);
      if (fullwidth == K::LParen) ++bracket_depth_;
      if (fullwidth == K::RParen && bracket_depth_ > 0) --bracket_depth_;
      std::string mark(src_.substr(start, n));
      error(ParseErrorKind::FullWidthPunctuation,
            vesk_pal::cat("使用了中文全角标点“", mark, "”，应改为英文半角“", ascii, "”"), start, pos_,
            vesk_pal::cat("将“", mark, "”替换为“", ascii, "”"));
      return true;
    }
    if (!is_identifier_start(cp)) return false;
    pos_ += n;
    bool ascii_only = cp < 0x80;
    // Bytes below 0x80 are tested directly and anything else is decoded. An invalid sequence ends
    // the word without being consumed.
    while (pos_ < len_) {
      unsigned char b = static_cast<unsigned char>(src_[pos_]);
      if (b < 0x80) {
        if (!is_identifier_continue(b)) break;
        ++pos_;
        continue;
      }
      if (!decode_utf8(src_, pos_, cp, n) || !is_identifier_continue(cp)) break;
      ascii_only = false;
      pos_ += n;
    }
    std::string_view word = src_.substr(start, pos_ - start);
    // Pure ASCII words are looked up among the English keywords, others among the Chinese.
    // Directly after a dot a Chinese keyword is a plain name, so it can serve as an attribute.
    // This reads `last_sig_` and so must come before the push.
    uint8_t kind = ascii_only ? english_keyword(word) : kNoToken;
    if (kind == kNoToken && !ascii_only && last_sig_ != static_cast<uint8_t>(K::Dot))
      kind = chinese_keyword(word);
    push(kind == kNoToken ? K::Identifier : static_cast<K>(kind), start, pos_);
    return true;
  }

  // Tries the longest operator first: `**=` before `**` before `*`. What matches nothing becomes
  // an Unknown token, so each call moves forward by at least one character.
  void scan_operator() {
    uint32_t start = pos_;
    char c = src_[pos_];
    char c1 = at(pos_ + 1);
    char c2 = at(pos_ + 2);
    bool has1 = pos_ + 1 < len_, has2 = pos_ + 2 < len_;
    auto tok = [&](K kind, uint32_t n) {
      pos_ += n;
      push(kind, start, pos_);
    };
    auto eq1 = has1 && c1 == '=';
    switch (c) {
      case '(': ++bracket_depth_; return tok(K::LParen, 1);
      case '[': ++bracket_depth_; return tok(K::LBracket, 1);
      case '{': ++bracket_depth_; return tok(K::LBrace, 1);
      case ')': close_bracket(); return tok(K::RParen, 1);
      case ']': close_bracket(); return tok(K::RBracket, 1);
      case '}': close_bracket(); return tok(K::RBrace, 1);
      case ':': return eq1 ? tok(K::ColonEqual, 2) : tok(K::Colon, 1);
      case ',': return tok(K::Comma, 1);
      case ';': return tok(K::Semicolon, 1);
      case '.':
        if (has2 && c1 == '.' && c2 == '.') return tok(K::Ellipsis, 3);
        return tok(K::Dot, 1);
      case '@': return eq1 ? tok(K::AtEqual, 2) : tok(K::At, 1);
      case '+': return eq1 ? tok(K::PlusEqual, 2) : tok(K::Plus, 1);
      case '-':
        if (has1 && c1 == '>') return tok(K::Arrow, 2);
        return eq1 ? tok(K::MinusEqual, 2) : tok(K::Minus, 1);
      case '*':
        if (has1 && c1 == '*') return has2 && c2 == '=' ? tok(K::DoubleStarEqual, 3) : tok(K::DoubleStar, 2);
        return eq1 ? tok(K::StarEqual, 2) : tok(K::Star, 1);
      case '/':
        if (has1 && c1 == '/') return has2 && c2 == '=' ? tok(K::DoubleSlashEqual, 3) : tok(K::DoubleSlash, 2);
        return eq1 ? tok(K::SlashEqual, 2) : tok(K::Slash, 1);
      case '%': return eq1 ? tok(K::PercentEqual, 2) : tok(K::Percent, 1);
      case '&': return eq1 ? tok(K::AmpersandEqual, 2) : tok(K::Ampersand, 1);
      case '|': return eq1 ? tok(K::VerticalBarEqual, 2) : tok(K::VerticalBar, 1);
      case '^': return eq1 ? tok(K::CaretEqual, 2) : tok(K::Caret, 1);
      case '~': return tok(K::Tilde, 1);
      case '<':
        if (has1 && c1 == '<') return has2 && c2 == '=' ? tok(K::LeftShiftEqual, 3) : tok(K::LeftShift, 2);
        return eq1 ? tok(K::LessEqual, 2) : tok(K::Less, 1);
      case '>':
        if (has1 && c1 == '>') return has2 && c2 == '=' ? tok(K::RightShiftEqual, 3) : tok(K::RightShift, 2);
        return eq1 ? tok(K::GreaterEqual, 2) : tok(K::Greater, 1);
      case '=': return eq1 ? tok(K::EqEqual, 2) : tok(K::Equal, 1);
      case '!': return eq1 ? tok(K::NotEqual, 2) : tok(K::Exclamation, 1);
      default: break;
    }
    char32_t cp;
    uint32_t n;
    bool valid = decode_utf8(src_, pos_, cp, n);
    pos_ += n;
    push(K::Unknown, start, pos_);
    // Invalid UTF-8 is reported once per run of bad bytes, after the pass.
    if (valid) error(ParseErrorKind::Lexical, vesk_pal::cat("无法识别的字符“", quoted_character(cp), "”"), start, pos_);
  }

  // A surplus closing bracket leaves the depth at 0; going below would wrap the unsigned counter
  // and turn off line handling.
  void close_bracket() {
    if (bracket_depth_ > 0) --bracket_depth_;
  }

  void finish() {
    pos_ = len_;
    // An f-string whose literal text was still open when the input ended (right after its
    // opening quotes or after a replacement field) is unterminated too; one left inside a
    // field is reported by the parser as the missing `}`.
    for (const FStringEntry& f : fstrings_)
      if (!f.in_field) error(ParseErrorKind::Lexical, "f-string 未闭合", len_, len_);
    fstrings_.clear();
    // Order matters: the last statement is ended first, then the open levels are closed, then the
    // end token follows. Empty input gives the end token alone. All of these have zero width at
    // the end of the text.
    if (!last_is_line_boundary()) push(K::Newline, len_, len_);
    for (size_t i = 1; i < indents_.size(); ++i) push(K::Dedent, len_, len_);
    indents_.resize(1);
    push(K::EndOfInput, len_, len_);
  }

  // Invalid UTF-8 anywhere (also inside strings and comments) is an error: the tree and the
  // messages carry only valid text. One error per run of invalid bytes, merged in source order.
  void report_invalid_utf8() {
    size_t before = errors_.size();
    uint32_t p = 0;
    // Past the first dropped error nothing more is kept, so the kept ones stay the first.
    while (p < len_ && p < dropped_from_ && errors_.size() - before < kMaxKeptErrors) {
      if (static_cast<unsigned char>(src_[p]) < 0x80) {
        ++p;
        continue;
      }
      char32_t cp;
      uint32_t n;
      if (decode_utf8(src_, p, cp, n)) {
        p += n;
        continue;
      }
      uint32_t run = p;
      while (p < len_ && !decode_utf8(src_, p, cp, n)) p += n;
      errors_.push_back(ParseError{"源文本含有无效的 UTF-8 字节", std::nullopt, SourceSpan{run, p},
                                   ParseErrorKind::Lexical});
    }
    if (errors_.size() > before)
      std::stable_sort(errors_.begin(), errors_.end(), [](const ParseError& a, const ParseError& b) {
        return a.span.start < b.span.start;
      });
    // Each source of errors may have filled the limit by itself. After sorting, the list is cut
    // back to the earliest ones and the first one cut off is taken into account in
    // `dropped_from_`.
    if (errors_.size() > kMaxKeptErrors) {
      dropped_from_ = std::min(dropped_from_, errors_[kMaxKeptErrors].span.start);
      errors_.resize(kMaxKeptErrors);
    }
  }

  std::string_view src_;
  uint32_t len_ = 0;
  uint32_t pos_ = 0;
  // Columns of the open indentation levels, strictly increasing from the permanent 0 at the
  // bottom.
  std::vector<uint64_t> indents_{0};
  // Counts open brackets of all kinds together, without checking that they match in type.
  uint32_t bracket_depth_ = 0;
  bool at_line_start_ = true;
  // Kind of the last token that is neither a comment nor a non-logical newline, or `kNoToken`
  // before the first.
  uint8_t last_sig_ = kNoToken;
  // Innermost f-string last. An entry stays while one of its fields is scanned, so strings nested
  // in the field find their way back to it.
  std::vector<FStringEntry> fstrings_;
  std::vector<LexToken> tokens_;
  std::vector<ParseError> errors_;
  uint32_t dropped_from_ = UINT32_MAX;  // start of the first error not kept
};

}  // namespace

LexResult lex(std::string_view source) { return Lexer(source).run(); }

}  // namespace vorara_parser
