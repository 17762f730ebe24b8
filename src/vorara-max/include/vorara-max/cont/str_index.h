// Code-point positions of str objects in constant time: an ASCII flag and, for long non-ASCII
// texts, a sparse index of byte offsets, both built on first use and kept with the object.
#pragma once

#include <cstdint>
#include <string_view>

#include "vorara-max/heap.h"

namespace vorara_max {

// What is known of one str's code points, read once for several positions (valid while the
// str lives and the heap's index table is unchanged).
struct StrPositions {
  const std::string* text = nullptr;
  uint64_t chars = 0;
  const Heap::TextIndex* index = nullptr;  // null for ASCII and short texts
  bool ascii = false;
  // The byte offset of code point `pos` (the text's size for pos >= chars).
  size_t byte_offset(uint64_t pos) const;
  std::string_view char_at(uint64_t pos) const;
};
StrPositions str_positions(const Heap& heap, Value str);

// Whether a str object's text is all ASCII (learnt on first use and kept with the object).
bool str_is_ascii(const Heap& heap, Value str);
// The slot's text_shape of a str learnt to be ASCII.
inline constexpr uint8_t kStrShapeAscii = 1;
// Whether a str object is already known to be ASCII, without looking at its text.
inline bool str_known_ascii(const Heap& heap, Value str) {
  return heap_slot(heap, str)->text_shape == kStrShapeAscii;
}
// Records that a new str object's text is ASCII, which its maker knows from where the text
// came from (parts of an ASCII text, a join of ASCII texts), so no later use scans it.
inline void str_mark_ascii(const Heap& heap, Value str) { heap_slot(heap, str)->text_shape = kStrShapeAscii; }
// A new str object of a part of a text, marked ASCII when the whole text is known to be.
inline Value str_new_part(Heap& heap, std::string_view part, bool ascii) {
  const Value made = heap_new_str_from(heap, part);
  if (ascii) str_mark_ascii(heap, made);
  return made;
}
// The number of code points of a str object (`str` must be one).
uint64_t str_char_count(const Heap& heap, Value str);
// The byte offset of code point `pos` (pos <= str_char_count; the count gives the size).
size_t str_byte_offset(const Heap& heap, Value str, uint64_t pos);
// The UTF-8 text of code point `pos` (pos < str_char_count).
std::string_view str_char_at(const Heap& heap, Value str, uint64_t pos);

}  // namespace vorara_max
