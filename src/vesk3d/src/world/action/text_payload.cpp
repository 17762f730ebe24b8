#include "text_payload.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace vesk3d::action {

// Strict JSON, as the tree's parser reads it; a false return means "leave it to the tree".
class TextReader {
 public:
  explicit TextReader(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool payload(TextPayload& out) {
    skip_space();
    if (!eat('{')) return false;
    skip_space();
    if (!eat('}')) {
      for (;;) {
        if (out.count_ == TextPayload::kMaxFields) return false;
        TextField& f = out.fields_[out.count_++];
        skip_space();
        if (!string(f.key)) return false;
        skip_space();
        if (!eat(':')) return false;
        skip_space();
        f.array_size = 0;
        if (!value(f.value, &f, 1)) return false;
        skip_space();
        if (eat(',')) continue;
        if (eat('}')) break;
        return false;
      }
    }
    skip_space();
    return p_ == end_;
  }

 private:
  static constexpr int kMaxDepth = 32;

  bool eat(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  bool word(std::string_view w) {
    if (static_cast<size_t>(end_ - p_) < w.size() || std::string_view(p_, w.size()) != w) return false;
    p_ += w.size();
    return true;
  }

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  // Printable ASCII without escapes only.
  bool string(std::string_view& out) {
    if (!eat('"')) return false;
    const char* start = p_;
    for (; p_ != end_; ++p_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out = std::string_view(start, static_cast<size_t>(p_ - start));
        ++p_;
        return true;
      }
      if (c < 0x20 || c >= 0x7f || c == '\\') return false;
    }
    return false;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // Reads digits into m while they fit 19 of them; gives how many there were.
  size_t digits(uint64_t& m, size_t& kept) {
    const char* start = p_;
    for (; p_ != end_ && digit(*p_); ++p_)
      if (kept < 19) m = m * 10 + static_cast<uint64_t>(*p_ - '0'), ++kept;
    return static_cast<size_t>(p_ - start);
  }

  bool number(TextValue& v) {
    const char* start = p_;
    const bool negative = eat('-');
    // The significant digits as one integer m and the power of ten they are scaled by.
    uint64_t m = 0;
    size_t kept = 0;
    if (p_ == end_ || !digit(*p_)) return false;
    const size_t whole_digits = *p_ == '0' ? (++p_, 1) : digits(m, kept);
    bool exact = whole_digits == kept || m == 0;  // every digit is in m
    int scale = 0;
    bool whole = true;
    if (eat('.')) {
      whole = false;
      const size_t before = kept;
      const size_t n = digits(m, kept);
      if (n == 0) return false;
      exact = exact && kept - before == n;
      scale -= static_cast<int>(kept - before);
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      whole = false;
      ++p_;
      const bool down = !eat('+') && eat('-');
      if (p_ == end_ || !digit(*p_)) return false;
      int e = 0;
      for (; p_ != end_ && digit(*p_); ++p_)
        if (e < 10000) e = e * 10 + (*p_ - '0');
      scale += down ? -e : e;
    }
    if (whole && exact) {
      if (!negative) return v.type = TextValue::Type::Unsigned, v.unsigned_integer = m, true;
      if (m <= uint64_t{1} << 63) {
        v.type = TextValue::Type::Integer;
        v.integer = m == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(m);
        return true;
      }
    } else if (whole) {
      // Twenty digits and more; whole numbers that overflow their type are read as floats, as
      // the tree does.
      if (negative) {
        auto [ptr, ec] = std::from_chars(start, p_, v.integer);
        if (ec == std::errc{} && ptr == p_) return v.type = TextValue::Type::Integer, true;
      } else {
        auto [ptr, ec] = std::from_chars(start, p_, v.unsigned_integer);
        if (ec == std::errc{} && ptr == p_) return v.type = TextValue::Type::Unsigned, true;
      }
    }
    // A significand and power of ten both exact in a double give the correctly rounded value in
    // one multiplication or division; everything else goes through the full conversion.
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (exact && m <= (uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
      double d = static_cast<double>(m);
      d = scale < 0 ? d / kPow10[-scale] : d * kPow10[scale];
      v.type = TextValue::Type::Float;
      v.floating = negative ? -d : d;
      return true;
    }
    // Out of range (infinite or flushed to zero) is left to the tree's own conversion.
    auto [ptr, ec] = std::from_chars(start, p_, v.floating);
    if (ec != std::errc{} || ptr != p_) return false;
    v.type = TextValue::Type::Float;
    return true;
  }

  // Nested arrays and objects are checked and skipped; the elements of a field's array are kept.
  bool value(TextValue& v, TextField* field, int depth) {
    if (p_ == end_ || depth > kMaxDepth) return false;
    switch (*p_) {
      case '"':
        v.type = TextValue::Type::String;
        return string(v.string);
      case 't':
        v.type = TextValue::Type::Boolean, v.boolean = true;
        return word("true");
      case 'f':
        v.type = TextValue::Type::Boolean, v.boolean = false;
        return word("false");
      case 'n':
        v.type = TextValue::Type::Null;
        return word("null");
      case '[': {
        ++p_;
        v.type = TextValue::Type::Array;
        uint32_t n = 0;
        skip_space();
        if (eat(']')) return true;
        for (;;) {
          skip_space();
          TextValue element{};
          if (!value(element, nullptr, depth + 1)) return false;
          if (field && n < field->elements.size()) field->elements[n] = element;
          ++n;
          if (field) field->array_size = n;
          skip_space();
          if (eat(',')) continue;
          return eat(']');
        }
      }
      case '{': {
        ++p_;
        v.type = TextValue::Type::Object;
        skip_space();
        if (eat('}')) return true;
        for (;;) {
          skip_space();
          std::string_view key;
          TextValue member;
          if (!string(key)) return false;
          skip_space();
          if (!eat(':')) return false;
          skip_space();
          if (!value(member, nullptr, depth + 1)) return false;
          skip_space();
          if (eat(',')) continue;
          return eat('}');
        }
      }
      default:
        return number(v);
    }
  }

  const char* p_;
  const char* end_;
};

bool TextPayload::read(std::string_view text) {
  count_ = 0;
  return TextReader(text).payload(*this);
}

}  // namespace vesk3d::action
