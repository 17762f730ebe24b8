// The host link's JSON reader and compact writer. The reader is a recursive-descent parser of
// its own (the link's hot path): it builds the value directly, refuses depth and size beyond the
// link's limits as soon as they are reached, and reads numbers exactly as the JSON library does
// (integers as unsigned or signed 64-bit when they fit, everything else as a finite double).
#include "vorara-max/host/json.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include <unordered_map>

#include "vesk-pal/text.h"

namespace vorara_max {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool too_many_values() const { return values_ > kHostJsonMaxValues; }

  bool document(Json& out) {
    // A byte-order mark may open the text.
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    skip_space();
    if (!value(out, 0)) return false;
    skip_space();
    return p_ == end_;
  }

 private:
  void skip_space() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(const char* word, size_t n) {
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }

  bool value(Json& out, int depth) {
    if (p_ == end_ || ++values_ > kHostJsonMaxValues) return false;
    switch (*p_) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string s;
        if (!string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't':
        if (!literal("true", 4)) return false;
        out = true;
        return true;
      case 'f':
        if (!literal("false", 5)) return false;
        out = false;
        return true;
      case 'n':
        if (!literal("null", 4)) return false;
        out = nullptr;
        return true;
      default: return number(out);
    }
  }

  bool array(Json& out, int depth) {
    if (depth > kHostJsonMaxDepth) return false;
    ++p_;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    skip_space();
    if (p_ < end_ && *p_ == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      skip_space();
      items.emplace_back();
      if (!value(items.back(), depth)) return false;
      skip_space();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != ']') return false;
      ++p_;
      return true;
    }
  }

  bool object(Json& out, int depth) {
    if (depth > kHostJsonMaxDepth) return false;
    ++p_;
    out = Json::object();
    // The members as the vector they are, indexed by position.
    Json::object_t::Container& members = out.get_ref<Json::object_t&>();
    skip_space();
    if (p_ < end_ && *p_ == '}') {
      ++p_;
      return true;
    }
    // Members are appended in order. A repeated key keeps its first place and takes the later
    // value; past a few members the keys seen are found through a hashed index, so that a line
    // of many members is read in linear time.
    constexpr size_t kLinearMembers = 16;
    std::unordered_map<std::string, size_t> index;
    std::string key;
    for (;;) {
      skip_space();
      if (p_ == end_ || *p_ != '"') return false;
      key.clear();
      if (!string(key)) return false;
      skip_space();
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
      skip_space();
      Json member;
      if (!value(member, depth)) return false;
      if (members.size() == kLinearMembers && index.empty())
        for (size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
      std::optional<size_t> seen;
      if (index.empty()) {
        for (size_t i = 0; i < members.size() && !seen; ++i)
          if (members[i].first == key) seen = i;
      } else if (auto it = index.find(key); it != index.end()) {
        seen = it->second;
      }
      if (seen) {
        members[*seen].second = std::move(member);
      } else {
        if (members.size() >= kLinearMembers) index.emplace(key, members.size());
        members.emplace_back(key, std::move(member));
      }
      skip_space();
      if (p_ == end_) return false;
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ != '}') return false;
      ++p_;
      return true;
    }
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool hex4(uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      int d = hex_digit(p_[i]);
      if (d < 0) return false;
      out = out << 4 | static_cast<uint32_t>(d);
    }
    p_ += 4;
    return true;
  }

  // The text has been checked as UTF-8 as a whole, so bytes above 0x7F pass unchanged.
  bool string(std::string& out) {
    ++p_;
    for (;;) {
      const char* run = p_;
      while (p_ < end_ && *p_ != '"' && *p_ != '\\' && static_cast<unsigned char>(*p_) >= 0x20) ++p_;
      out.append(run, p_);
      if (p_ == end_ || static_cast<unsigned char>(*p_) < 0x20) return false;
      if (*p_ == '"') {
        ++p_;
        return true;
      }
      ++p_;  // the backslash
      if (p_ == end_) return false;
      char e = *p_++;
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          uint32_t cp;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          vesk_pal::utf8_append(out, static_cast<char32_t>(cp));
          break;
        }
        default: return false;
      }
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  bool number(Json& out) {
    const char* start = p_;
    const bool negative = p_ < end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || !is_digit(*p_)) return false;
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    const char* int_end = p_;
    bool is_float = false;
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_ || !is_digit(*p_)) return false;
      while (p_ < end_ && is_digit(*p_)) ++p_;
      is_float = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !is_digit(*p_)) return false;
      while (p_ < end_ && is_digit(*p_)) ++p_;
      is_float = true;
    }
    if (!is_float) {
      uint64_t magnitude = 0;
      bool overflow = false;
      for (const char* d = negative ? start + 1 : start; d < int_end; ++d) {
        const uint64_t digit = static_cast<uint64_t>(*d - '0');
        if (magnitude > (UINT64_MAX - digit) / 10) {
          overflow = true;
          break;
        }
        magnitude = magnitude * 10 + digit;
      }
      if (!overflow && !negative) {
        out = static_cast<Json::number_unsigned_t>(magnitude);
        return true;
      }
      if (!overflow && magnitude <= uint64_t{1} << 63) {
        out = static_cast<Json::number_integer_t>(magnitude == uint64_t{1} << 63
                                                      ? INT64_MIN
                                                      : -static_cast<int64_t>(magnitude));
        return true;
      }
    }
    // A number too large for a double is refused, not read as infinity.
    const double d = to_double(start, p_);
    if (!std::isfinite(d)) return false;
    out = d;
    return true;
  }

  // strtod in the "C" locale over a copy ended by NUL: correctly rounded, as the JSON library
  // reads it.
  static double to_double(const char* begin, const char* end) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char small[64];
    std::string large;
    const size_t n = static_cast<size_t>(end - begin);
    const char* text;
    if (n < sizeof small) {
      std::memcpy(small, begin, n);
      small[n] = '\0';
      text = small;
    } else {
      large.assign(begin, end);
      text = large.c_str();
    }
    return strtod_l(text, nullptr, c_locale);
  }

  const char* p_;
  const char* end_;
  size_t values_ = 0;
};

}  // namespace

std::optional<Json> parse_host_json(std::string_view text, HostJsonRefusal* refusal) {
  if (refusal) *refusal = HostJsonRefusal::Invalid;
  if (!vesk_pal::is_valid_utf8(text)) return std::nullopt;
  Json value;
  Reader reader(text);
  if (!reader.document(value)) {
    if (refusal && reader.too_many_values()) *refusal = HostJsonRefusal::TooManyValues;
    return std::nullopt;
  }
  return value;
}

void append_compact_json(std::string& out, const Json& value) {
  // Strings held here are UTF-8 already; `replace` keeps a stray bad byte from ever throwing.
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vorara_max
