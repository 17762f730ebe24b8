// List and map literals: a small recursive-descent reader over the raw literal text. Positions
// in messages are 1-based character (not byte) positions.
#include <unordered_set>

#include "unicode.h"
#include "vesk-fm/literal.h"
#include "vesk-pal/text.h"

namespace vesk_fm {
namespace {

// Reads a literal from left to right through one cursor, which each method moves past what it
// consumed. The first character of a value selects list, map or scalar, and the list and map
// readers call back for their elements, so nesting in the text becomes nesting of calls. The first
// failure ends the whole read. The cursor is never rewound, so a reader serves a single read_all.
class CollectionReader {
 public:
  explicit CollectionReader(std::string_view text) : text_(text) {}

  vesk_pal::Result<FmValue> read_all() {
    FmValue value = VESK_TRY(read_value(0));
    skip_white_space();
    // One value must use up the whole text: in "a b" the scalar ends at the space, and the error
    // names character 3.
    if (pos_ < text_.size())
      return fail_at("个字符起多了内容：", text_.substr(pos_));
    return value;
  }

 private:
  // The message "第 P " + text for the character at the current byte offset.
  vesk_pal::Failure<std::string> fail_at(std::string_view what, std::string_view tail = {}) const {
    return fail_at_byte(pos_, what, tail);
  }
  vesk_pal::Failure<std::string> fail_at_byte(size_t byte, std::string_view what,
                                              std::string_view tail = {}) const {
    // Counts the characters before the byte and adds one. In "[甲 乙]" the second word starts at
    // byte 5 but is reported as character 4.
    size_t position = unicode::count_chars(text_.substr(0, byte)) + 1;
    return vesk_pal::fail(vesk_pal::cat("第 ", position, " ", what, tail));
  }

  void skip_white_space() {
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c < 0x80) {
        if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
          ++pos_;
          continue;
        }
        return;
      }
      // Decodes through a copy of the cursor, so a character that is not white space stays unread
      // for the caller.
      size_t next = pos_;
      if (!unicode::is_white_space(unicode::next(text_, next))) return;
      pos_ = next;
    }
  }

  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  vesk_pal::Result<FmValue> read_value(size_t depth) {
    skip_white_space();
    if (at('[') || at('{')) {
      // The depth is the number of collections already open. The 128th nested bracket arrives with
      // 127 and passes; the 129th arrives with 128 and is refused before another call is made.
      if (depth >= kFmMaxCollectionDepth)
        return fail_at(vesk_pal::cat("个字符处嵌套太深：列表和映射最多嵌套 ", kFmMaxCollectionDepth, " 层"));
      return at('[') ? read_list(depth + 1) : read_map(depth + 1);
    }
    std::string text = VESK_TRY(read_scalar());
    return FmValue::scalar(std::move(text));
  }

  vesk_pal::Result<FmValue> read_list(size_t depth) {
    ++pos_;  // "["
    FmValue list = FmValue::list({});
    skip_white_space();
    if (at(']')) {
      ++pos_;
      return list;
    }
    for (;;) {
      // After a comma a value is required, so "[1,]" fails at character 4; only the check before
      // the loop accepts an empty list.
      list.items.push_back(VESK_TRY(read_value(depth)));
      skip_white_space();
      if (at(',')) {
        ++pos_;
        continue;
      }
      if (at(']')) {
        ++pos_;
        return list;
      }
      return fail_at("个字符处应该是 , 或 ]");
    }
  }

  vesk_pal::Result<FmValue> read_map(size_t depth) {
    ++pos_;  // "{"
    FmValue map = FmValue::map({});
    skip_white_space();
    if (at('}')) {
      ++pos_;
      return map;
    }
    // Small maps are checked for repeated keys by a scan; large ones through a set, so that a
    // long literal stays linear.
    // (The set holds copies: the entries move as their list grows.)
    std::unordered_set<std::string> keys;
    for (;;) {
      std::string key = VESK_TRY(read_scalar());
      bool repeated = false;
      if (map.entries.size() < 16) {
        for (const FmMapEntry& entry : map.entries) repeated |= entry.key == key;
      } else {
        // Runs for the 17th key: an empty set means it is not built yet, so the 16 stored keys are
        // copied in first.
        if (keys.empty())
          for (const FmMapEntry& entry : map.entries) keys.insert(entry.key);
        repeated = keys.contains(key);
      }
      if (repeated) return vesk_pal::fail(vesk_pal::cat("键 ", key, " 写了两次"));
      skip_white_space();
      if (!at(':')) return fail_at("个字符处应该是 :");
      ++pos_;
      FmValue value = VESK_TRY(read_value(depth));
      map.entries.push_back(FmMapEntry{std::move(key), std::move(value)});
      // Once built, the set must gain every new key or later repeats would pass. The key is taken
      // from the stored entry because the local one has been moved from.
      if (!keys.empty()) keys.insert(map.entries.back().key);
      skip_white_space();
      if (at(',')) {
        ++pos_;
        continue;
      }
      if (at('}')) {
        ++pos_;
        return map;
      }
      return fail_at("个字符处应该是 , 或 }");
    }
  }

  static bool ends_bare_scalar(unsigned char c) {
    return c == ',' || c == '[' || c == ']' || c == '{' || c == '}' || c == ':' || c == '"' ||
           c == '#' || c == ' ' || (c >= 0x09 && c <= 0x0D);
  }

  // Quoting is not recorded in the result: "1" with or without quotes gives the same scalar, and
  // the same key in a map. An empty text or one holding separators needs the quotes.
  vesk_pal::Result<std::string> read_scalar() {
    skip_white_space();
    if (at('"')) {
      // Kept so that a missing closing quote is reported where the text opened, not at its end.
      const size_t open = pos_++;
      std::string out;
      while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == '"') {
          ++pos_;
          return out;
        }
        if (c == '\\' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
          out.push_back('"');
          pos_ += 2;
          continue;
        }
        out.push_back(c);
        ++pos_;
      }
      return fail_at_byte(open, "个字符起的引号没有结束");
    }
    const size_t start = pos_;
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (c < 0x80) {
        if (ends_bare_scalar(c)) break;
        ++pos_;
        continue;
      }
      size_t next = pos_;
      if (unicode::is_white_space(unicode::next(text_, next))) break;
      pos_ = next;
    }
    // Nothing was consumed, so a separator or the end of the text stands where a value belongs;
    // empty input fails here at character 1.
    if (pos_ == start) return fail_at("个字符处缺一个值");
    return std::string(text_.substr(start, pos_ - start));
  }

  // Borrowed only during the read; scalars and keys are copied out, so the finished tree does not
  // depend on this text.
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

vesk_pal::Result<FmValue> fm_parse_collection(std::string_view text) {
  return CollectionReader(text).read_all();
}

}  // namespace vesk_fm
