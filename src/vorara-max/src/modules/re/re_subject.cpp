// Subject: code points of a UTF-8 text by index, decoded in a window that grows by doubling
// towards the positions the matcher reads.
#include "vorara-max/modules/re_engine.h"

#include <algorithm>
#include <cstring>

namespace vorara_max::re {

namespace {

constexpr uint64_t kFirstChunk = 1024;

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point starting at byte `i` and its length in bytes (the text is valid UTF-8).
char32_t decode_one(std::string_view t, size_t i, size_t& len) {
  const unsigned char b = static_cast<unsigned char>(t[i]);
  if (b < 0x80) {
    len = 1;
    return b;
  }
  char32_t c;
  if (b >= 0xF0) {
    len = 4;
    c = b & 0x07;
  } else if (b >= 0xE0) {
    len = 3;
    c = b & 0x0F;
  } else {
    len = 2;
    c = b & 0x1F;
  }
  if (i + len > t.size()) len = t.size() - i;
  for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
  return c;
}

}  // namespace

Subject::Subject(std::string_view utf8, uint64_t chars, bool ascii, Locate locate,
                 const void* context)
    : text_(utf8), chars_(chars), ascii_(ascii), locate_(locate), context_(context) {}

Subject Subject::of(std::string_view utf8) {
  uint64_t chars = 0;
  for (char c : utf8) chars += !continuation(static_cast<unsigned char>(c));
  return Subject(utf8, chars, chars == utf8.size());
}

size_t Subject::byte_of(uint64_t i) {
  if (ascii_) return i;
  if (i >= chars_) return text_.size();
  if (!offsets_.empty() && i >= lo_ && i - lo_ <= window_.size()) return offsets_[i - lo_];
  if (locate_) return locate_(context_, i);
  size_t b = 0;
  for (uint64_t k = 0; k < i; ++k) {
    ++b;
    while (b < text_.size() && continuation(static_cast<unsigned char>(text_[b]))) ++b;
  }
  return b;
}

void Subject::extend_forward(uint64_t through) {
  // Window [lo_, hi) grows to cover `through` and at least doubles.
  const uint64_t hi = lo_ + window_.size();
  uint64_t want = std::max<uint64_t>(through + 1, hi + std::max<uint64_t>(kFirstChunk, window_.size()));
  want = std::min(want, chars_);
  if (want <= hi) return;
  size_t b = offsets_.back();
  const size_t have = window_.size();
  const size_t add = want - hi;
  window_.resize(have + add);
  offsets_.resize(have + 1 + add);
  char32_t* chars = window_.data() + have;
  uint32_t* ends = offsets_.data() + have + 1;
  for (size_t k = 0; k < add; ++k) {
    size_t len;
    chars[k] = decode_one(text_, b, len);
    b += len;
    ends[k] = static_cast<uint32_t>(b);
  }
}

void Subject::extend_backward(uint64_t from) {
  const uint64_t grow = std::max<uint64_t>(kFirstChunk, window_.size());
  const uint64_t new_lo = lo_ >= grow ? std::min(from, lo_ - grow) : 0;
  const uint64_t count = lo_ - new_lo;
  std::vector<char32_t> chars(count);
  std::vector<uint32_t> offsets(count);
  size_t b = offsets_.front();
  for (uint64_t k = count; k-- > 0;) {
    do {
      --b;
    } while (b > 0 && continuation(static_cast<unsigned char>(text_[b])));
    size_t len;
    chars[k] = decode_one(text_, b, len);
    offsets[k] = static_cast<uint32_t>(b);
  }
  window_.insert(window_.begin(), chars.begin(), chars.end());
  offsets_.insert(offsets_.begin(), offsets.begin(), offsets.end());
  lo_ = new_lo;
}

char32_t Subject::decode_at(uint64_t i) {
  if (window_.empty()) {
    lo_ = i;
    offsets_.assign(1, static_cast<uint32_t>(byte_of(i)));
    extend_forward(i);
  } else if (i >= lo_ + window_.size()) {
    extend_forward(i);
  } else {
    extend_backward(i);
  }
  return window_[i - lo_];
}

uint64_t Subject::find(char32_t c, uint64_t from, uint64_t stop) {
  if (ascii_) {
    if (c >= 0x80 || from >= stop) return stop;
    const void* hit = std::memchr(text_.data() + from, static_cast<int>(c), stop - from);
    return hit ? static_cast<uint64_t>(static_cast<const char*>(hit) - text_.data()) : stop;
  }
  while (from < stop) {
    at(from);  // the window now holds `from`
    const uint64_t hi = std::min<uint64_t>(stop, lo_ + window_.size());
    const char32_t* w = window_.data() - lo_;
    for (uint64_t i = from; i < hi; ++i)
      if (w[i] == c) return i;
    from = hi;
  }
  return stop;
}

std::string_view Subject::slice(uint64_t a, uint64_t b) {
  if (a >= b) return {};
  if (!ascii_) {
    // Both ends inside the window, so that their offsets are known.
    at(a);
    if (b < chars_) at(b);
  }
  const size_t from = byte_of(a);
  return text_.substr(from, byte_of(b) - from);
}

}  // namespace vorara_max::re
