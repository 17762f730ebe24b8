// The four text codecs: name lookup, encoding with its handlers, decoding with its handlers.
#include "vorara-max/bytes/codecs.h"

#include <cstdio>
#include <cstring>

#include "platform-codepage/cp936.h"
#include "vesk-pal/text.h"

namespace vorara_max {
namespace {

struct CodecName {
  std::string_view name;
  TextCodec codec;
};

constexpr TextCodec kUtf8{TextCodec::Kind::Utf8, "utf-8"};
constexpr TextCodec kAscii{TextCodec::Kind::Ascii, "ascii"};
constexpr TextCodec kLatin1{TextCodec::Kind::Latin1, "latin-1"};
constexpr TextCodec kGbk{TextCodec::Kind::Gbk, "gbk"};
constexpr TextCodec kGb2312{TextCodec::Kind::Gbk, "gb2312"};

constexpr CodecName kNames[] = {
    {"utf-8", kUtf8},           {"utf8", kUtf8},
    {"utf", kUtf8},             {"u8", kUtf8},
    {"cp65001", kUtf8},         {"ascii", kAscii},
    {"us-ascii", kAscii},       {"646", kAscii},
    {"us", kAscii},             {"latin-1", kLatin1},
    {"latin1", kLatin1},        {"latin", kLatin1},
    {"l1", kLatin1},            {"iso-8859-1", kLatin1},
    {"iso8859-1", kLatin1},     {"8859", kLatin1},
    {"cp819", kLatin1},         {"gbk", kGbk},
    {"cp936", kGbk},            {"ms936", kGbk},
    {"936", kGbk},              {"gb2312", kGb2312},
    {"chinese", kGb2312},       {"csiso58gb231280", kGb2312},
    {"euc-cn", kGb2312},        {"euccn", kGb2312},
    {"eucgb2312-cn", kGb2312},  {"gb2312-1980", kGb2312},
    {"gb2312-80", kGb2312},     {"iso-ir-58", kGb2312},
};

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t p = begin;
    if (!is_white_space(vesk_pal::utf8_next(s, p))) break;
    begin = p;
  }
  size_t end = begin;
  for (size_t p = begin; p < s.size();) {
    if (!is_white_space(vesk_pal::utf8_next(s, p))) end = p;
  }
  return s.substr(begin, end - begin);
}

// \xhh, \uhhhh or \Uhhhhhhhh.
std::string char_escape(char32_t c) {
  char buf[16];
  if (c <= 0xFF) std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
  else if (c <= 0xFFFF) std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
  else std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(c));
  return buf;
}

PyErr unknown_handler(std::string_view errors) {
  return PyErr{vesk_pal::cat("unknown error handler name '", errors, "'"), "LookupError"};
}

// One UTF-8 sequence starting at p: its length when valid, else the length of its maximal
// subpart (at least 1).
size_t utf8_sequence(std::string_view s, size_t p, bool& valid) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t c = b(p);
  valid = false;
  if (c < 0x80) {
    valid = true;
    return 1;
  }
  size_t need;
  uint8_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  size_t i = 1;
  for (; i <= need; ++i) {
    if (p + i >= s.size()) return i;
    uint8_t t = b(p + i);
    if (i == 1 ? (t < lo || t > hi) : (t < 0x80 || t > 0xBF)) return i;
  }
  valid = true;
  return need + 1;
}

// The length of the run of ASCII bytes at `p`, read eight bytes at a time.
size_t ascii_run(std::string_view s, size_t p) {
  const size_t begin = p;
  while (p + 8 <= s.size()) {
    uint64_t w;
    std::memcpy(&w, s.data() + p, 8);
    if (w & 0x8080808080808080ull) break;
    p += 8;
  }
  while (p < s.size() && static_cast<uint8_t>(s[p]) < 0x80) ++p;
  return p - begin;
}

// The code point at `p` of text known to be valid UTF-8, and the byte after it.
inline char32_t next_code_point(std::string_view s, size_t& p) {
  const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]) & 0x3Fu; };
  const uint8_t c = static_cast<uint8_t>(s[p]);
  if (c < 0xE0) {
    p += 2;
    return (c & 0x1Fu) << 6 | b(p - 1);
  }
  if (c < 0xF0) {
    p += 3;
    return (c & 0x0Fu) << 12 | b(p - 2) << 6 | b(p - 1);
  }
  p += 4;
  return (c & 0x07u) << 18 | b(p - 3) << 12 | b(p - 2) << 6 | b(p - 1);
}

// Writes the UTF-8 form of a BMP code point at `out`; the number of bytes.
inline size_t put_bmp(char* out, char16_t u) {
  if (u < 0x80) {
    out[0] = static_cast<char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | (u >> 6));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (u >> 12));
  out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (u & 0x3F));
  return 3;
}

}  // namespace

VmResult<TextCodec> lookup_encoding(std::string_view name) {
  std::string key(trim_white_space(name));
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    else if (c == '_' || c == ' ') c = '-';
  }
  for (const CodecName& n : kNames)
    if (n.name == key) return n.codec;
  return vesk_pal::fail(PyErr{vesk_pal::cat("unknown encoding: ", name), "LookupError"});
}

namespace {

constexpr uint64_t kAsciiMask = 0x8080808080808080ull;

// Copies the ASCII byte at s[p] to out[o], with the seven after it when they are ASCII too
// (the text holds n bytes); the number of bytes copied, each one character.
template <class Unit>
[[gnu::always_inline]] inline size_t ascii_step(const unsigned char* s, size_t p, size_t n, Unit* out,
                                                size_t& o) {
  uint64_t word;
  if (p + 8 <= n && (std::memcpy(&word, s + p, 8), (word & kAsciiMask) == 0)) {
    std::memcpy(out + o, s + p, 8);
    o += 8;
    return 8;
  }
  out[o++] = static_cast<Unit>(s[p]);
  return 1;
}

// GBK encoding of the characters it meets most: ASCII (eight bytes at a time where it can)
// and three-byte UTF-8 characters the table holds, with the positions in registers. Stops at
// the end or at any other character, leaving that one to the general loop; `k` counts the
// characters written.
template <class Unit>
size_t gbk_encode_run(std::string_view text, size_t p, Unit* out, size_t& w, size_t& k,
                      const uint16_t* table) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t o = w, chars = k;
  while (p < n) {
    const unsigned c = s[p];
    if (c < 0x80) {
      const size_t step = ascii_step(s, p, n, out, o);
      p += step;
      chars += step;
      continue;
    }
    if ((c & 0xF0) != 0xE0 || p + 2 >= n) break;
    const uint16_t v = table[(c & 0x0Fu) << 12 | (s[p + 1] & 0x3Fu) << 6 | (s[p + 2] & 0x3Fu)];
    if (v == 0) break;
    out[o] = static_cast<Unit>(v >> 8);
    out[o + 1] = static_cast<Unit>(v & 0xFF);
    o += 2;
    p += 3;
    ++chars;
  }
  w = o;
  k = chars;
  return p;
}

// The encoder, writing into a std::string or straight into a bytes object's vector.
template <class Out>
VmResult<Out> encode_into(std::string_view text, std::string_view encoding, std::string_view errors) {
  using Unit = typename Out::value_type;
  TextCodec codec = VESK_TRY(lookup_encoding(encoding));
  if (codec.kind == TextCodec::Kind::Utf8) return Out(text.begin(), text.end());
  const char32_t limit = codec.kind == TextCodec::Kind::Latin1 ? 256 : 128;
  // Every character takes at most as many bytes as its UTF-8 form: the output is written in
  // place into a buffer of the input's size, `w` bytes used; only the error handlers that
  // write more than they replace grow it.
  Out out(text.size(), Unit{0});
  const uint16_t* const gbk_encoded =
      codec.kind == TextCodec::Kind::Gbk ? platform_codepage::cp936_tables().encoded : nullptr;
  size_t w = 0;
  const auto append = [&](std::string_view more) {
    out.resize(w);
    out.insert(out.end(), more.begin(), more.end());
    w = out.size();
    out.resize(w + text.size());
  };
  size_t k = 0;  // character index
  for (size_t p = 0; p < text.size(); ++k) {
    if (gbk_encoded) {
      p = gbk_encode_run(text, p, out.data(), w, k, gbk_encoded);
      if (p >= text.size()) break;
    }
    if (static_cast<uint8_t>(text[p]) < 0x80) {
      const size_t run = ascii_run(text, p);
      std::memcpy(out.data() + w, text.data() + p, run);
      w += run;
      p += run;
      k += run - 1;
      continue;
    }
    char32_t c = next_code_point(text, p);
    if (c < limit) {
      out[w++] = static_cast<Unit>(c);
      continue;
    }
    if (codec.kind == TextCodec::Kind::Gbk) {
      if (c < 0x10000) {
        if (const uint16_t v = gbk_encoded[c]; v != 0) {
          out[w++] = static_cast<Unit>(v >> 8);
          out[w++] = static_cast<Unit>(v & 0xFF);
          continue;
        }
      } else if (auto pair = platform_codepage::cp936_encode_char(c)) {
        out[w++] = static_cast<Unit>((*pair)[0]);
        out[w++] = static_cast<Unit>((*pair)[1]);
        continue;
      }
    }
    if (errors == "strict") {
      if (codec.kind == TextCodec::Kind::Gbk)
        return vesk_pal::fail(PyErr{vesk_pal::cat("'", codec.name, "' codec can't encode character '",
                                                  char_escape(c), "' in position ", k,
                                                  ": illegal multibyte sequence"),
                                    "UnicodeEncodeError"});
      size_t j = k;
      for (size_t q = p; q < text.size(); ++j) {
        if (vesk_pal::utf8_next(text, q) < limit) break;
      }
      if (j == k)
        return vesk_pal::fail(PyErr{vesk_pal::cat("'", codec.name, "' codec can't encode character '",
                                                  char_escape(c), "' in position ", k,
                                                  ": ordinal not in range(", limit, ")"),
                                    "UnicodeEncodeError"});
      return vesk_pal::fail(PyErr{vesk_pal::cat("'", codec.name, "' codec can't encode characters in position ",
                                                k, "-", j, ": ordinal not in range(", limit, ")"),
                                  "UnicodeEncodeError"});
    }
    if (errors == "ignore") continue;
    if (errors == "replace") out[w++] = Unit{'?'};
    else if (errors == "backslashreplace") append(char_escape(c));
    else if (errors == "xmlcharrefreplace") append(vesk_pal::cat("&#", static_cast<uint32_t>(c), ";"));
    else return vesk_pal::fail(unknown_handler(errors));
  }
  out.resize(w);
  return out;
}

}  // namespace

VmResult<std::string> encode_str(std::string_view text, std::string_view encoding,
                                 std::string_view errors) {
  return encode_into<std::string>(text, encoding, errors);
}

VmResult<std::vector<uint8_t>> encode_to_bytes(std::string_view text, std::string_view encoding,
                                               std::string_view errors) {
  return encode_into<std::vector<uint8_t>>(text, encoding, errors);
}

VmResult<void> decode_error_action(std::string_view errors, const TextCodec& codec,
                                   std::string_view input, std::string& out, size_t pos,
                                   size_t length, std::string_view reason) {
  if (errors == "strict") {
    if (length == 1) {
      char hh[4];
      std::snprintf(hh, sizeof hh, "%02x", static_cast<unsigned>(static_cast<uint8_t>(input[pos])));
      return vesk_pal::fail(PyErr{vesk_pal::cat("'", codec.name, "' codec can't decode byte 0x", hh,
                                                " in position ", pos, ": ", reason),
                                  "UnicodeDecodeError"});
    }
    return vesk_pal::fail(PyErr{vesk_pal::cat("'", codec.name, "' codec can't decode bytes in position ", pos,
                                              "-", pos + length - 1, ": ", reason),
                                "UnicodeDecodeError"});
  }
  if (errors == "ignore") return {};
  if (errors == "replace") {
    out += "\xEF\xBF\xBD";
    return {};
  }
  if (errors == "backslashreplace") {
    for (size_t i = 0; i < length; ++i) {
      char hh[8];
      std::snprintf(hh, sizeof hh, "\\x%02x", static_cast<unsigned>(static_cast<uint8_t>(input[pos + i])));
      out += hh;
    }
    return {};
  }
  return vesk_pal::fail(unknown_handler(errors));
}

namespace {

// GBK decoding of ASCII (eight bytes at a time where it can) and of the pairs the table
// holds, with the positions in registers; stops at the end or at any byte the general loop
// must judge. `out` has room for 1.5 bytes per byte read.
size_t gbk_decode_run(std::string_view data, size_t p, char* out, size_t& w, const char16_t* decoded) {
  const unsigned char* d = reinterpret_cast<const unsigned char*>(data.data());
  const size_t n = data.size();
  size_t o = w;
  while (p < n) {
    const unsigned lead = d[p];
    if (lead < 0x80) {
      p += ascii_step(d, p, n, out, o);
      continue;
    }
    if (lead == 0x80 || lead == 0xFF || p + 1 >= n) break;
    const unsigned trail = d[p + 1];
    if (trail < 0x40 || trail == 0x7F || trail == 0xFF) break;
    const char16_t unit = decoded[(lead - 0x81) * platform_codepage::kCp936Trails + (trail - 0x40)];
    if (unit == 0) break;
    o += put_bmp(out + o, unit);
    p += 2;
  }
  w = o;
  return p;
}

}  // namespace

VmResult<std::string> decode_bytes(std::string_view data, std::string_view encoding,
                                   std::string_view errors) {
  TextCodec codec = VESK_TRY(lookup_encoding(encoding));
  std::string out;
  out.reserve(data.size());
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(data[i]); };
  switch (codec.kind) {
    case TextCodec::Kind::Latin1: {
      // A byte below 0x80 stays as it is and any other takes two: the size is counted first and
      // the text written in place.
      size_t high = 0;
      for (size_t i = 0; i < data.size(); ++i) high += byte(i) >> 7;
      if (high == 0) return std::string(data);
      out.resize(data.size() + high);
      char* w = out.data();
      for (size_t i = 0; i < data.size(); ++i) {
        const uint8_t c = byte(i);
        if (c < 0x80) {
          *w++ = static_cast<char>(c);
        } else {
          *w++ = static_cast<char>(0xC0 | (c >> 6));
          *w++ = static_cast<char>(0x80 | (c & 0x3F));
        }
      }
      return out;
    }
    case TextCodec::Kind::Ascii:
      // Runs of ASCII are copied whole; each byte past 0x7F goes to the error handler.
      for (size_t i = 0; i < data.size(); ++i) {
        size_t end = i;
        while (end < data.size() && byte(end) < 0x80) ++end;
        out.append(data.substr(i, end - i));
        if (end == data.size()) break;
        i = end;
        VESK_TRY(decode_error_action(errors, codec, data, out, i, 1, "ordinal not in range(128)"));
      }
      return out;
    case TextCodec::Kind::Utf8: {
      // Well-formed input is copied in runs: a run ends only at a sequence in error.
      size_t p = 0;
      size_t run = 0;
      while (p < data.size()) {
        const uint8_t c = byte(p);
        if (c < 0x80) {
          p += ascii_run(data, p);
          continue;
        }
        // The common well-formed two- and three-byte forms; the rest (and every error) is
        // utf8_sequence's.
        if (c >= 0xC2 && c <= 0xDF && p + 1 < data.size() && (byte(p + 1) & 0xC0) == 0x80) {
          p += 2;
          continue;
        }
        if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && p + 2 < data.size() &&
            (byte(p + 1) & 0xC0) == 0x80 && (byte(p + 2) & 0xC0) == 0x80) {
          p += 3;
          continue;
        }
        bool valid = false;
        size_t n = utf8_sequence(data, p, valid);
        if (!valid) {
          out.append(data.substr(run, p - run));
          uint8_t b = byte(p);
          std::string_view reason = (b >= 0xC2 && b <= 0xF4)
                                        ? (p + n >= data.size() ? "unexpected end of data" : "invalid continuation byte")
                                        : "invalid start byte";
          VESK_TRY(decode_error_action(errors, codec, data, out, p, n, reason));
          run = p + n;
        }
        p += n;
      }
      out.append(data.substr(run, data.size() - run));
      return out;
    }
    case TextCodec::Kind::Gbk: {
      // A valid byte gives at most 1.5 bytes of UTF-8: the text is written in place into a
      // buffer of that size, `w` bytes used; the error handlers append and make room again.
      const auto room = [&](size_t from) { return (data.size() - from) * 3 / 2 + 4; };
      out.resize(room(0));
      const char16_t* const decoded = platform_codepage::cp936_tables().decoded;
      size_t w = 0;
      size_t p = 0;
      const auto handle = [&](size_t at, std::string_view reason) -> VmResult<void> {
        out.resize(w);
        VESK_TRY(decode_error_action(errors, codec, data, out, at, 1, reason));
        w = out.size();
        out.resize(w + room(at));
        return {};
      };
      while (p < data.size()) {
        p = gbk_decode_run(data, p, out.data(), w, decoded);
        if (p >= data.size()) break;
        uint8_t lead = byte(p);
        if (lead < 0x80) {
          const size_t run = ascii_run(data, p);
          std::memcpy(out.data() + w, data.data() + p, run);
          w += run;
          p += run;
          continue;
        }
        if (lead == 0x80 || lead == 0xFF) {
          VESK_TRY(handle(p, "incomplete multibyte sequence"));
          ++p;
          continue;
        }
        if (p + 1 >= data.size()) {
          VESK_TRY(handle(p, "incomplete multibyte sequence"));
          break;
        }
        uint8_t trail = byte(p + 1);
        // lead is 0x81..0xFE here, so every pair tested lies within the table.
        char16_t unit = 0;
        if (trail >= 0x40 && trail != 0x7F && trail != 0xFF)
          unit = decoded[(lead - 0x81) * platform_codepage::kCp936Trails + (trail - 0x40)];
        if (unit != 0) {
          w += put_bmp(out.data() + w, unit);
          p += 2;
        } else {
          VESK_TRY(handle(p, "illegal multibyte sequence"));
          ++p;
        }
      }
      out.resize(w);
      return out;
    }
  }
  return out;
}

}  // namespace vorara_max
