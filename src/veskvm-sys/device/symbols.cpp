// The SYMBOLS section of an installed image: the public names a host may read, write and
// call, checked against the loaded program before the endpoint serves them.
#include <unicode/uchar.h>

#include <cstring>
#include <string_view>

#include "device_internal.h"

namespace veskvm_sys::device {

namespace {

// Finds the symbol table in an image and compares each entry with the core's own globals and
// functions. load_symbols reads ep->core, so the core must already hold the program of the same
// image. It first gives the session an empty table, and sets the real one and its count only after
// the last byte has checked out, so a refusal offers no symbols. Names go through read_name, which
// advances the shared cursor, and is_identifier, which decodes them as UTF-8.
constexpr uint8_t kSymbolsSection = 13;
// Counted in UTF-8 bytes, not characters: 21 three-byte characters fill it exactly.
constexpr size_t kMaxName = 63;

const char* const kReserved[] = {
    "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue",
    "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import", "in",
    "is", "lambda", "nonlocal", "not", "or", "pass", "raise", "return", "try", "while", "with",
    "yield", "pub",
};

// The next code point of well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF), or -1.
int32_t next_code_point(const uint8_t* s, size_t n, size_t& i) {
  const uint8_t b = s[i];
  if (b < 0x80) {
    ++i;
    return b;
  }
  int extra;
  int32_t cp;
  // The smallest value that needs this many bytes: C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  int32_t min;
  if ((b & 0xE0) == 0xC0) extra = 1, cp = b & 0x1F, min = 0x80;
  else if ((b & 0xF0) == 0xE0) extra = 2, cp = b & 0x0F, min = 0x800;
  else if ((b & 0xF8) == 0xF0) extra = 3, cp = b & 0x07, min = 0x10000;
  else return -1;
  // A sequence takes extra + 1 bytes, so a three-byte lead with two bytes left (2 <= 2) stops
  // here, before s[i + k] could read past n.
  if (n - i <= static_cast<size_t>(extra)) return -1;
  for (int k = 1; k <= extra; ++k) {
    const uint8_t c = s[i + k];
    if ((c & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  i += extra + 1;
  return cp;
}

bool is_identifier(const uint8_t* s, size_t n) {
  if (n == 0 || n > kMaxName) return false;
  size_t i = 0;
  bool first = true;
  while (i < n) {
    const int32_t cp = next_code_point(s, n, i);
    if (cp < 0) return false;
    const bool ascii_letter = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || cp == '_';
    bool ok;
    if (first) ok = ascii_letter || (cp >= 0x80 && u_hasBinaryProperty(cp, UCHAR_XID_START));
    else ok = ascii_letter || (cp >= '0' && cp <= '9') || (cp >= 0x80 && u_hasBinaryProperty(cp, UCHAR_XID_CONTINUE));
    if (!ok) return false;
    first = false;
  }
  const std::string_view name(reinterpret_cast<const char*>(s), n);
  // The match is on the whole name and case-sensitive: True is refused, true passes.
  for (const char* word : kReserved)
    if (name == word) return false;
  return true;
}

// A length-prefixed name at `p`: its bytes, or null when it runs past `end` or breaks the
// identifier rule.
const uint8_t* read_name(const uint8_t*& p, const uint8_t* end, uint8_t& length) {
  if (p >= end) return nullptr;
  // The cursor moves past the length byte even when the name is then refused, so a caller must
  // give up on null.
  length = *p++;
  if (static_cast<size_t>(end - p) < length || !is_identifier(p, length)) return nullptr;
  const uint8_t* name = p;
  p += length;
  return name;
}

bool same_name(const uint8_t* a, uint8_t an, const uint8_t* b, uint8_t bn) {
  return an == bn && std::memcmp(a, b, an) == 0;
}

}  // namespace

bool load_symbols(VvmEndpoint* ep, const uint8_t* image, size_t length) {
  static const uint8_t kEmpty[2] = {0, 0};
  ep->symbol_count = 0;
  ep->session.symbols = kEmpty;
  ep->session.symbols_length = sizeof kEmpty;
  // The loader has accepted the image, so the section walk stays inside it.
  const uint8_t* payload = nullptr;
  uint32_t payload_length = 0;
  const uint8_t* p = image + 32;
  const uint8_t* const body_end = image + 32 + rd32(image + 28);
  if (length < 36 || body_end > image + length - 4) return false;
  while (body_end - p >= 8) {
    const uint32_t n = rd32(p + 4);
    if (p[0] == kSymbolsSection) {
      // The count alone takes two bytes, and a second section of this kind is refused. The payload
      // is not read until the bounds check below has passed.
      if (payload || n < 2 || n > 0xFFFF) return false;
      payload = p + 8;
      payload_length = n;
    }
    if (static_cast<size_t>(body_end - p - 8) < n) return false;
    p += 8 + n;
  }
  if (!payload) return true;

  const VvmCore* core = ep->core;
  const uint8_t* const end = payload + payload_length;
  const uint16_t count = rd16(payload);
  if (count > kMaxSymbols) return false;
  const uint8_t* names[kMaxSymbols];
  uint8_t name_lengths[kMaxSymbols];
  p = payload + 2;
  for (uint16_t i = 0; i < count; ++i) {
    // The fixed part is kind, flags, a two-byte index and the type; a global named led takes 5 + 1
    // + 3 = 9 bytes.
    if (end - p < 5) return false;
    SymbolEntry e{};
    e.kind = p[0];
    e.flags = p[1];
    e.index = rd16(p + 2);
    e.type = p[4];
    p += 5;
    if ((e.kind != 1 && e.kind != 2) || e.flags > 1 || e.type > vvm_type::kF64) return false;
    if (e.kind == 1) {
      uint64_t ignored;
      // vvm_get_global gives the type code, or -1 out of range, so one comparison catches both a
      // bad index and a wrong type.
      if (e.type == 0 || vvm_get_global(core, e.index, &ignored) != e.type) return false;
    } else {
      if (e.flags != 0 || e.index == 0 || e.index >= core->function_count) return false;
      const VvmFunction& f = core->functions[e.index];
      if (p >= end) return false;
      e.param_count = *p++;
      if (e.param_count > 4 || e.type != f.result || e.param_count != f.params) return false;
      const uint8_t* param_names[4];
      uint8_t param_lengths[4];
      for (uint8_t k = 0; k < e.param_count; ++k) {
        if (p >= end) return false;
        e.params[k] = *p++;
        if (e.params[k] < vvm_type::kBool || e.params[k] > vvm_type::kF64 || e.params[k] != f.local_types[k])
          return false;
        param_names[k] = read_name(p, end, param_lengths[k]);
        if (!param_names[k]) return false;
        // Parameter names must differ within their function, but may recur in another.
        for (uint8_t j = 0; j < k; ++j)
          if (same_name(param_names[j], param_lengths[j], param_names[k], param_lengths[k])) return false;
      }
    }
    names[i] = read_name(p, end, name_lengths[i]);
    if (!names[i]) return false;
    // Globals and functions share one namespace, so a name cannot stand for both.
    for (uint16_t j = 0; j < i; ++j)
      if (same_name(names[j], name_lengths[j], names[i], name_lengths[i])) return false;
    ep->symbols[i] = e;
  }
  if (p != end) return false;
  ep->symbol_count = count;
  // This points into the image, count included, so the image must outlive the session's use of it.
  ep->session.symbols = payload;
  ep->session.symbols_length = payload_length;
  return true;
}

}  // namespace veskvm_sys::device
