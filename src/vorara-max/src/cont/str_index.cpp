// The code-point index of str objects.
//
// A str is ASCII (byte positions are code-point positions), short (at most kScanLimit bytes:
// positions are found by scanning), or indexed: the heap keeps, for every 16 code points, the
// byte offset of the first and the widths of all, so a position costs one lookup and a sum of
// at most 15 two-bit widths, without touching the text. The
// text is immutable, so the index never goes stale; it is dropped when the slot is freed.
#include "vorara-max/cont/str_index.h"

#include <cstring>

namespace vorara_max {
namespace {

// kCounted: a long non-ASCII text whose index holds only its code-point count so far.
enum TextShape : uint8_t { kUnknown = 0, kAscii = 1, kShort = 2, kIndexed = 3, kCounted = 4 };
static_assert(kAscii == kStrShapeAscii);
constexpr size_t kScanLimit = 64;
constexpr uint64_t kStride = 16;

inline bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The byte after the code point that starts at `i`.
inline size_t next_char(std::string_view t, size_t i) {
  ++i;
  while (i < t.size() && continuation(static_cast<unsigned char>(t[i]))) ++i;
  return i;
}

// Blocks of 32 bytes are folded with OR and tested once, which the compiler vectorises.
bool all_ascii(std::string_view t) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(t.data());
  size_t i = 0;
  for (; i + 32 <= t.size(); i += 32) {
    unsigned char folded = 0;
    for (size_t k = 0; k < 32; ++k) folded |= p[i + k];
    if (folded & 0x80) return false;
  }
  for (; i < t.size(); ++i)
    if (p[i] >= 0x80) return false;
  return true;
}

uint64_t count_chars(std::string_view t) {
  uint64_t n = 0;
  for (unsigned char c : t) n += !continuation(c);
  return n;
}

inline size_t lead_length(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// Walks `pos` code points forward from byte `from`, a lead byte at a time (the text is valid
// UTF-8, so each lead byte gives its code point's length).
size_t walk(std::string_view t, size_t from, uint64_t pos) {
  size_t i = from;
  while (pos > 0 && i < t.size()) {
    i += lead_length(static_cast<unsigned char>(t[i]));
    --pos;
  }
  return i < t.size() ? i : t.size();
}

const std::string& text_of(const Heap& heap, Value str) {
  return heap_get<StrObject>(heap, str)->text;
}

// The index of a long non-ASCII text: its code-point count and, for each block of 16 code
// points, the byte offset of its first and the widths of all (none when all have one width).
Heap::TextIndex index_text(std::string_view t) {
  Heap::TextIndex index;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(t.data());
  // A text of one width (all Chinese, say) needs no blocks: position times width.
  const size_t width = lead_length(p[0]);
  bool uniform = t.size() % width == 0;
  for (size_t k = 0; uniform && k < t.size(); k += width) uniform = lead_length(p[k]) == width;
  if (uniform) {
    index.chars = t.size() / width;
    index.width = static_cast<uint8_t>(width);
    return index;
  }
  index.blocks.reserve(t.size() / kStride + 1);
  uint64_t n = 0;
  size_t i = 0;
  // One block: up to 16 code points, each lead byte giving its width less one (the text is
  // valid UTF-8). While 64 bytes remain, a whole block fits, so the text's end is not tested.
  const auto extra_of = [](unsigned char c) {
    return uint32_t{c >= 0xC0} + uint32_t{c >= 0xE0} + uint32_t{c >= 0xF0};
  };
  for (; i + 4 * kStride <= t.size(); n += kStride) {
    Heap::TextIndex::Block block{static_cast<uint32_t>(i), 0};
    for (uint32_t k = 0; k < kStride; ++k) {
      const uint32_t extra = extra_of(p[i]);
      block.widths |= extra << (2 * k);
      i += 1 + extra;
    }
    index.blocks.push_back(block);
  }
  while (i < t.size()) {
    Heap::TextIndex::Block block{static_cast<uint32_t>(i), 0};
    for (uint32_t k = 0; k < kStride && i < t.size(); ++k) {
      const uint32_t extra = extra_of(p[i]);
      block.widths |= extra << (2 * k);
      i += 1 + extra;
      ++n;
    }
    index.blocks.push_back(block);
  }
  index.chars = n;
  index.mean_width = static_cast<uint32_t>((uint64_t{t.size()} << 16) / n);
  return index;
}

// The bytes the first `k` code points of a block take beyond one each: the sum of their
// two-bit fields, folded in place.
inline uint32_t extra_bytes(uint32_t widths, uint64_t k) {
  uint32_t x = k == 0 ? 0 : widths & static_cast<uint32_t>((uint64_t{1} << (2 * k)) - 1);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return (x * 0x01010101u) >> 24;
}

// The text index of a str whose shape is kIndexed.
const Heap::TextIndex& text_index(const Heap& heap, Value str) {
  if (heap.last_text_slot != str.slot()) {
    heap.last_text_index = &heap.text_indexes.find(str.slot())->second;
    heap.last_text_slot = str.slot();
  }
  return *heap.last_text_index;
}

// The code points of a text: the continuation bytes of each block of 128 are summed in one
// byte (at most 128 of them), a loop the compiler turns into vector compares and adds.
uint64_t count_chars_fast(std::string_view t) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(t.data());
  uint64_t continuations = 0;
  size_t i = 0;
  for (; i + 128 <= t.size(); i += 128) {
    uint8_t block = 0;
    for (size_t k = 0; k < 128; ++k) block = static_cast<uint8_t>(block + ((p[i + k] & 0xC0) == 0x80));
    continuations += block;
  }
  for (; i < t.size(); ++i) continuations += continuation(p[i]);
  return t.size() - continuations;
}

// What is known of a str, learnt on first use: a long non-ASCII text is first only counted
// (len() needs no more); its offsets are made when `positions` asks for them.
TextShape shape_of(const Heap& heap, Value str, bool positions) {
  const HeapSlot& slot = *heap_slot(heap, str);
  const std::string& t = std::get<StrObject>(slot.object).text;
  if (slot.text_shape == kCounted && positions) {
    heap.text_indexes[str.slot()] = index_text(t);
    slot.text_shape = kIndexed;
  }
  if (slot.text_shape != kUnknown) return static_cast<TextShape>(slot.text_shape);
  TextShape shape = kAscii;
  if (!all_ascii(t)) {
    shape = kShort;
    if (t.size() > kScanLimit) {
      if (positions) {
        heap.text_indexes[str.slot()] = index_text(t);
        shape = kIndexed;
      } else {
        Heap::TextIndex counted;
        counted.chars = count_chars_fast(t);
        heap.text_indexes[str.slot()] = std::move(counted);
        shape = kCounted;
      }
    }
  }
  slot.text_shape = shape;
  return shape;
}

}  // namespace

bool str_is_ascii(const Heap& heap, Value str) {
  return shape_of(heap, str, false) == kAscii;
}

StrPositions str_positions(const Heap& heap, Value str) {
  StrPositions p;
  TextShape shape = shape_of(heap, str, true);
  p.text = &text_of(heap, str);
  p.ascii = shape == kAscii;
  if (shape == kIndexed) {
    p.index = &text_index(heap, str);
    p.chars = p.index->chars;
  } else {
    p.chars = p.ascii ? p.text->size() : count_chars(*p.text);
  }
  return p;
}

size_t StrPositions::byte_offset(uint64_t pos) const {
  if (pos >= chars) return text->size();
  if (ascii) return pos;
  if (index) {
    if (index->width) return pos * index->width;
    const Heap::TextIndex::Block& b = index->blocks[pos / kStride];
    const uint64_t k = pos % kStride;
    return b.offset + k + extra_bytes(b.widths, k);
  }
  return walk(*text, 0, pos);
}

std::string_view StrPositions::char_at(uint64_t pos) const {
  if (pos >= chars) return {};
  if (index && !index->width) {
    // The bytes are fetched from where the mean width puts them while the block is read (in a
    // long text a block and its bytes are apart in memory); the block gives the width too.
    __builtin_prefetch(text->data() + ((pos * index->mean_width) >> 16));
    const Heap::TextIndex::Block& b = index->blocks[pos / kStride];
    const uint64_t k = pos % kStride;
    const size_t i = b.offset + k + extra_bytes(b.widths, k);
    return std::string_view(*text).substr(i, 1 + ((b.widths >> (2 * k)) & 3));
  }
  size_t i = byte_offset(pos);
  if (i >= text->size()) return {};
  return std::string_view(*text).substr(i, next_char(*text, i) - i);
}

uint64_t str_char_count(const Heap& heap, Value str) {
  switch (shape_of(heap, str, false)) {
    case kAscii:
      return text_of(heap, str).size();
    case kShort:
      return count_chars(text_of(heap, str));
    default:
      return text_index(heap, str).chars;
  }
}

size_t str_byte_offset(const Heap& heap, Value str, uint64_t pos) {
  return str_positions(heap, str).byte_offset(pos);
}

std::string_view str_char_at(const Heap& heap, Value str, uint64_t pos) {
  return str_positions(heap, str).char_at(pos);
}

}  // namespace vorara_max
