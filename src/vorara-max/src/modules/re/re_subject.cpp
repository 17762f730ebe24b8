// Subject: code points of a UTF-8 text by index, decoded in a window that grows by doubling
// towards the positions the matcher reads and drops the positions released behind it.
#include "vorara-max/modules/re_engine.h"

#include <algorithm>
#include <cstring>

namespace vorara_max::re {

namespace {

// A first read decodes this many characters; a search that ends soon decodes little.
constexpr uint64_t kFirstChunk = 16;
// A window this long whose first half is released drops it instead of growing.
constexpr uint64_t kCompactAt = 4096;
// A position this near the last one found outside the window is walked to from there.
constexpr uint64_t kShortWalk = 48;

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

size_t lead_length(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// The code points among `n` bytes that start and end on code-point boundaries, eight bytes at
// a time (a byte starts one unless it is a continuation byte 10xxxxxx).
uint64_t count_chars(const unsigned char* p, size_t n) {
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  uint64_t continuations = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    continuations += ((w & ~(w << 1) & kHigh) >> 7) * 0x0101010101010101ull >> 56;
  }
  for (; i < n; ++i) continuations += continuation(p[i]);
  return n - continuations;
}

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

// Where `lit` first begins within bytes [b, stop) of `p` (a text of `size` bytes), or npos; the
// literal may run on past `stop`. The last byte of its first character is sought with memchr
// (in UTF-8 text the last byte of a character is rarer than its first), then the whole literal
// compared there.
size_t find_literal(const unsigned char* p, size_t b, size_t stop, size_t size,
                    std::string_view lit) {
  const size_t m = lit.size();
  const size_t f = lead_length(static_cast<unsigned char>(lit[0]));
  const unsigned char key = static_cast<unsigned char>(lit[f - 1]);
  const size_t limit = std::min(size, stop + m - 1);
  for (size_t from = b + f - 1; from < limit;) {
    const void* h = std::memchr(p + from, key, limit - from);
    if (!h) break;
    const size_t e = static_cast<size_t>(static_cast<const unsigned char*>(h) - p);
    const size_t at = e - (f - 1);
    if (at >= stop) break;
    if (at + m <= limit && std::memcmp(p + at, lit.data(), m) == 0) return at;
    from = e + 1;
  }
  return std::string::npos;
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
  // Slices come in order, so the last answer is the best start for a short walk.
  if (i >= seen_char_ && i - seen_char_ <= kShortWalk) return walk(seen_char_, seen_byte_, i);
  if (locate_) {
    seen_char_ = i;
    seen_byte_ = locate_(context_, i);
    return seen_byte_;
  }
  // Walked from the window's end when the position lies beyond it, else from the start.
  if (!offsets_.empty() && i > lo_ + window_.size()) return walk(lo_ + window_.size(), offsets_.back(), i);
  return walk(0, 0, i);
}

size_t Subject::walk(uint64_t k, size_t b, uint64_t i) {
  for (; k < i && b < text_.size(); ++k) b += lead_length(static_cast<unsigned char>(text_[b]));
  seen_char_ = k;
  seen_byte_ = std::min(b, text_.size());
  return seen_byte_;
}

void Subject::extend_forward(uint64_t through) {
  // Window [lo_, hi) grows to cover `through` and at least doubles.
  if (window_.size() >= kCompactAt && keep_ > lo_ && keep_ - lo_ >= window_.size() / 2) {
    const size_t drop = std::min<uint64_t>(keep_ - lo_, window_.size());
    window_.erase(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(drop));
    offsets_.erase(offsets_.begin(), offsets_.begin() + static_cast<ptrdiff_t>(drop));
    lo_ += drop;
  }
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
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text_.data());
  const size_t n = text_.size();
  for (size_t k = 0; k < add; ++k) {
    const unsigned char c = p[b];
    if (c < 0x80) {
      chars[k] = c;
      ++b;
    } else if (c >= 0xE0 && c < 0xF0 && b + 3 <= n) {
      chars[k] = (char32_t{c & 0x0Fu} << 12) | (char32_t{p[b + 1] & 0x3Fu} << 6) | (p[b + 2] & 0x3Fu);
      b += 3;
    } else {
      size_t len;
      chars[k] = decode_one(text_, b, len);
      b += len;
    }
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
    // Found before the window moves: an empty window placed at another position still
    // holds that position's offset.
    const size_t b = byte_of(i);
    lo_ = i;
    offsets_.assign(1, static_cast<uint32_t>(b));
    extend_forward(i);
  } else if (i >= lo_ + window_.size()) {
    extend_forward(i);
  } else {
    extend_backward(i);
  }
  return window_[i - lo_];
}

bool Subject::takes(const StartSet& start, StartMemo& memo, char32_t c) {
  if (c < 0x80) return start.by_byte[c] == 1;
  if (memo.slots.empty()) memo.slots.assign(StartMemo::kSize, 0);
  uint64_t& slot = memo.slots[c & (StartMemo::kSize - 1)];
  const uint64_t key = (uint64_t{memo.generation} << 32) | (uint64_t{c} << 1);
  if ((slot & ~uint64_t{1}) == key) return slot & 1;
  const bool in = start_matches(start, c);
  slot = key | in;
  return in;
}

void Subject::place(uint64_t i, size_t b) {
  if (!window_.empty() && i >= lo_ && i <= lo_ + window_.size()) return;
  lo_ = i;
  window_.clear();
  offsets_.assign(1, static_cast<uint32_t>(b));
}

uint64_t Subject::scan(const StartSet& start, StartMemo& memo, uint64_t from, uint64_t stop,
                      bool may_drop) {
  if (from >= stop) return stop;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text_.data());
  if (ascii_) {
    if (start.literal.size() == 1) {
      const void* hit = std::memchr(p + from, start.literal[0], stop - from);
      return hit ? static_cast<uint64_t>(static_cast<const unsigned char*>(hit) - p) : stop;
    }
    if (!start.literal.empty()) {
      const size_t hb = find_literal(p, from, stop, text_.size(), start.literal);
      return hb == std::string::npos ? stop : hb;
    }
    for (uint64_t i = from; i < stop; ++i)
      if (start.by_byte[p[i]]) return i;
    return stop;
  }
  uint64_t i = from;
  if (!start.literal.empty()) {
    // A plain character is sought in the bytes, also inside the window.
    const size_t b = byte_of(i);
    const size_t hb = find_literal(p, b, byte_of(stop), text_.size(), start.literal);
    if (hb == std::string::npos) return stop;
    i += count_chars(p + b, hb - b);
    if (may_drop) place(i, hb);
    return i;
  }
  // Inside the decoded window its characters answer.
  if (!window_.empty() && i >= lo_ && i < lo_ + window_.size()) {
    const uint64_t hi = std::min<uint64_t>(stop, lo_ + window_.size());
    const char32_t* w = window_.data() - lo_;
    for (; i < hi; ++i) {
      const char32_t c = w[i];
      if (c < 0x80 ? start.by_byte[c] == 1 : takes(start, memo, c)) return i;
    }
    if (i >= stop) return stop;
  }
  // Beyond it, the bytes.
  size_t b = byte_of(i);
  const size_t n = text_.size();
  for (; i < stop && b < n; ++i) {
    const unsigned char c = p[b];
    const uint8_t k = start.by_byte[c];
    if (k == 1) break;
    if (k == 2) {
      size_t len;
      if (takes(start, memo, decode_one(text_, b, len))) break;
      b += len;
    } else {
      b += lead_length(c);
    }
  }
  if (i >= stop || b >= n) return stop;
  if (may_drop) place(i, b);
  return i;
}

std::string_view Subject::slice(uint64_t a, uint64_t b) {
  if (a >= b) return {};
  // The window's offsets, the text's index or a walk find both ends; nothing is decoded.
  const size_t from = byte_of(a);
  return text_.substr(from, byte_of(b) - from);
}

}  // namespace vorara_max::re
