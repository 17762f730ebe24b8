// read_vbc: decodes an image and checks everything but the instructions themselves.
//
// Every field read goes through a ByteReader over the current section (or the body), so a
// short buffer or a length that points past its section is "数据被截断", never a read outside
// the buffer; no length is used to allocate before its bytes are known to be there.
#include <zlib.h>

#include <cstring>
#include <unordered_set>

#include "bytes.h"
#include "public_name.h"
#include "vesk-pal/text.h"
#include "vorara/vbc.h"

namespace vorara {

namespace {

using detail::ByteReader;
using vesk_pal::cat;
using vesk_pal::fail;
using Check = vesk_pal::Result<void, VbcLoadError>;

// The bare failure converts to Check as well as to the result of read_vbc, so both kinds of
// function can return it directly.
vesk_pal::Failure<VbcLoadError> malformed(std::string why) {
  return fail(VbcLoadError::malformed(std::move(why)));
}
vesk_pal::Failure<VbcLoadError> truncated() { return malformed("数据被截断"); }

// Returns from the enclosing function when the read fails, so it fits only where a Failure is a
// valid return value.
#define NEED(read) \
  if (!(read)) return truncated()

bool utf8(std::string_view s) { return vesk_pal::is_valid_utf8(s); }

// The range check comes before the cast, and out is left alone on failure. None passes here,
// because it is valid as a function result; callers that can't accept it must refuse it
// themselves.
Check read_type(ByteReader& r, ValueType& out) {
  uint8_t code;
  NEED(r.u8(code));
  if (code >= kValueTypeCount) return malformed(cat("类型编码 ", unsigned{code}));
  out = static_cast<ValueType>(code);
  return {};
}

// The list grows as type bytes are read, so count alone reserves nothing.
Check read_types(ByteReader& r, size_t count, std::vector<ValueType>& out) {
  out.clear();
  for (size_t i = 0; i < count; ++i) {
    ValueType t = ValueType::None;
    VESK_TRY(read_type(r, t));
    out.push_back(t);
  }
  return {};
}

bool any_none(const std::vector<ValueType>& types) {
  for (ValueType t : types)
    if (t == ValueType::None) return true;
  return false;
}

// An EVENT has no type, mode 0 and at most 4 parameters. A VALUE has a type, a mode from 1 to 3
// and no parameters. A CALL has mode 0 and at most 8 parameters, and its type may be None, meaning
// no result. A None parameter is refused for all three.
bool port_signature_ok(const VbcPort& p) {
  if (any_none(p.params)) return false;
  switch (p.kind) {
    case port::EVENT:
      return p.type == ValueType::None && p.mode == 0 && p.params.size() <= 4;
    case port::VALUE:
      return p.mode >= 1 && p.mode <= 3 && p.type != ValueType::None && p.params.empty();
    case port::CALL:
      return p.mode == 0 && p.params.size() <= 8;
  }
  return false;
}

Check read_ports(ByteReader& r, VbcImage& im) {
  uint16_t count;
  NEED(r.u16(count));
  for (uint16_t i = 0; i < count; ++i) {
    VbcPort p;
    uint8_t n;
    NEED(r.u16(p.id));
    NEED(r.u8(p.kind));
    if (p.kind < port::EVENT || p.kind > port::CALL) return malformed(cat("端口种类 ", unsigned{p.kind}));
    NEED(r.u8(p.mode));
    VESK_TRY(read_type(r, p.type));
    NEED(r.u8(n));
    VESK_TRY(read_types(r, n, p.params));
    NEED(r.u32(p.signature_hash));
    // Checked once the entry is fully read, so a port cut short is reported as truncated rather
    // than as a bad signature.
    if (!port_signature_ok(p)) return malformed(cat("端口 ", unsigned{p.id}, " 的签名不合法"));
    im.ports.push_back(std::move(p));
  }
  return {};
}

Check read_globals(ByteReader& r, VbcImage& im) {
  uint16_t count;
  NEED(r.u16(count));
  for (uint16_t i = 0; i < count; ++i) {
    ValueType t = ValueType::None;
    VESK_TRY(read_type(r, t));
    if (t == ValueType::None) return malformed("全局变量类型为 none");
    im.global_types.push_back(t);
  }
  return {};
}

// Parameters are the first entries of the local types: with param_count 2 and 5 locals, locals 0
// and 1 are the parameters. That is why param_count may not exceed the local count, and
// check_public_symbols depends on it when it indexes local_types.
Check read_functions(ByteReader& r, VbcImage& im) {
  uint16_t count;
  NEED(r.u16(count));
  for (uint16_t i = 0; i < count; ++i) {
    VbcFunction f;
    uint8_t locals;
    uint32_t code_length;
    NEED(r.u8(f.param_count));
    NEED(r.u8(locals));
    VESK_TRY(read_type(r, f.result));
    NEED(r.u8(f.max_stack));
    VESK_TRY(read_types(r, locals, f.local_types));
    NEED(r.u32(code_length));
    // Tested before the code bytes are taken, so an excessive code length is reported as a bad
    // header and not as truncated data.
    if (f.param_count > locals || any_none(f.local_types) || code_length >= kMaxCodeLength)
      return malformed("函数头不合法");
    std::span<const uint8_t> code;
    NEED(r.take(code_length, code));
    // The code is copied, so the function doesn't depend on the input buffer staying alive.
    f.code.assign(code.begin(), code.end());
    im.functions.push_back(std::move(f));
  }
  return {};
}

Check read_events(ByteReader& r, VbcImage& im) {
  uint16_t count;
  NEED(r.u16(count));
  for (uint16_t i = 0; i < count; ++i) {
    VbcEvent e;
    NEED(r.u16(e.port_index));
    NEED(r.u16(e.handler));
    im.events.push_back(e);
  }
  return {};
}

Check read_strings(ByteReader& r, VbcImage& im) {
  uint16_t count;
  NEED(r.u16(count));
  for (uint16_t i = 0; i < count; ++i) {
    uint32_t length;
    std::string s;
    NEED(r.u32(length));
    NEED(r.text(length, s));
    if (!utf8(s)) return malformed("字符串不是 UTF-8");
    im.strings.push_back(std::move(s));
  }
  return {};
}

Check read_natives(ByteReader& r, VbcImage& im) {
  uint16_t count;
  NEED(r.u16(count));
  for (uint16_t i = 0; i < count; ++i) {
    VbcNative n;
    uint8_t length, params;
    NEED(r.u8(length));
    NEED(r.text(length, n.name));
    if (!utf8(n.name)) return malformed("原生函数名不是 UTF-8");
    VESK_TRY(read_type(r, n.result));
    NEED(r.u8(params));
    VESK_TRY(read_types(r, params, n.params));
    // A native needs a name and at most 8 parameters, none of them None. Its result is left out of
    // the test, so a native may return nothing.
    if (n.name.empty() || any_none(n.params) || n.params.size() > 8)
      return malformed(cat("原生函数 ", n.name, " 的签名不合法"));
    im.natives.push_back(std::move(n));
  }
  return {};
}

Check read_exports(ByteReader& r, VbcImage& im) {
  uint16_t count;
  NEED(r.u16(count));
  for (uint16_t i = 0; i < count; ++i) {
    VbcExport e;
    uint16_t length;
    NEED(r.u16(length));
    NEED(r.text(length, e.name));
    if (!utf8(e.name)) return malformed("导出名不是 UTF-8");
    NEED(r.u16(e.function));
    im.exports.push_back(std::move(e));
  }
  return {};
}

// An optional "-" then at least one ASCII digit, and nothing else.
bool integer_text(std::string_view s) {
  // A lone "-" becomes empty here and is refused below. "-007" passes, while "+5" doesn't.
  if (!s.empty() && s[0] == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Kind 1 is text, 2 an integer written in decimal, 3 an eight-byte float and 4 raw bytes. Integers
// stay as text, so their size isn't limited by a machine type here.
Check read_constants(ByteReader& r, VbcImage& im) {
  uint16_t count;
  NEED(r.u16(count));
  for (uint16_t i = 0; i < count; ++i) {
    uint8_t kind;
    uint32_t length;
    VbcConstant c;
    NEED(r.u8(kind));
    NEED(r.u32(length));
    NEED(r.text(length, c.bytes));
    switch (kind) {
      case 1:
      case 2:
        if (!utf8(c.bytes)) return malformed("常量不是 UTF-8");
        if (kind == 2 && !integer_text(c.bytes))
          return malformed(cat("整数常量 ", c.bytes, " 不合法"));
        c.kind = kind == 1 ? VbcConstant::Kind::Text : VbcConstant::Kind::Integer;
        break;
      case 3:
        // The copy below reads exactly 8 bytes, so any other length must be refused first.
        if (length != 8) return malformed(cat("常量种类 ", unsigned{kind}));
        std::memcpy(&c.number, c.bytes.data(), 8);
        // The value now lives in number; bytes is emptied so that a float constant doesn't carry
        // both forms.
        c.bytes.clear();
        c.kind = VbcConstant::Kind::Float;
        break;
      case 4:
        c.kind = VbcConstant::Kind::Bytes;
        break;
      default:
        return malformed(cat("常量种类 ", unsigned{kind}));
    }
    im.constants.push_back(std::move(c));
  }
  return {};
}

Check read_names(ByteReader& r, VbcImage& im) {
  uint16_t count;
  NEED(r.u16(count));
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t length;
    std::string s;
    NEED(r.u16(length));
    NEED(r.text(length, s));
    if (!utf8(s)) return malformed("名字不是 UTF-8");
    im.names.push_back(std::move(s));
  }
  return {};
}

// One length byte allows up to 255 bytes here. The limit of 63 and the identifier rule are applied
// later, by check_public_symbols.
Check read_symbol_name(ByteReader& r, std::string& out) {
  uint8_t length;
  NEED(r.u8(length));
  NEED(r.text(length, out));
  if (!utf8(out)) return malformed("invalid UTF-8 symbol");
  return {};
}

// Kind 1 is a global and kind 2 a function, and only a function entry has a parameter list before
// its name. The index and type are stored as read, because the tables they refer to may not be
// decoded yet.
Check read_symbols(ByteReader& r, VbcImage& im) {
  uint16_t count;
  NEED(r.u16(count));
  if (count > kMaxPublicSymbols) return malformed("too many public symbols");
  for (uint16_t i = 0; i < count; ++i) {
    PublicSymbol s;
    uint8_t kind, flags;
    NEED(r.u8(kind));
    NEED(r.u8(flags));
    if ((kind != 1 && kind != 2) || flags > 1) return malformed("invalid symbol flags/kind");
    s.is_function = kind == 2;
    s.read_only = flags == 1;
    NEED(r.u16(s.index));
    VESK_TRY(read_type(r, s.type));
    if (s.is_function) {
      uint8_t params;
      NEED(r.u8(params));
      if (params > kMaxPublicParams) return malformed("too many public parameters");
      for (uint8_t p = 0; p < params; ++p) {
        PublicParam param;
        VESK_TRY(read_type(r, param.type));
        VESK_TRY(read_symbol_name(r, param.name));
        s.params.push_back(std::move(param));
      }
    }
    VESK_TRY(read_symbol_name(r, s.name));
    im.symbols.push_back(std::move(s));
  }
  // read_sections moves on right after this call and skips its own test for leftover bytes, so the
  // test has to be made here.
  if (!r.at_end()) return malformed("trailing SYMBOLS data");
  return {};
}

// SYMBOLS is missing from the switch because read_sections handles it before calling this.
Check read_section(uint8_t kind, ByteReader& r, VbcImage& im) {
  switch (kind) {
    case section::PORTS: return read_ports(r, im);
    case section::GLOBALS: return read_globals(r, im);
    case section::FUNCTIONS: return read_functions(r, im);
    case section::EVENTS: return read_events(r, im);
    case section::STRINGS: return read_strings(r, im);
    case section::NATIVES: return read_natives(r, im);
    case section::EXPORTS: return read_exports(r, im);
    case section::CONSTANTS: return read_constants(r, im);
    case section::NAMES: return read_names(r, im);
  }
  return malformed(cat("必需段 ", unsigned{kind}, " 不认识或顺序不对"));
}

// Sections from PORTS to EVENTS must all be present and in order. Later ones up to NAMES may be
// left out, but may not repeat or go backwards. expected holds the lowest kind still acceptable.
Check read_sections(std::span<const uint8_t> body, VbcImage& im) {
  ByteReader r(body);
  uint8_t expected = section::PORTS;
  bool symbols_seen = false;
  while (!r.at_end()) {
    uint8_t kind, flags;
    uint16_t reserved;
    uint32_t length;
    std::span<const uint8_t> content;
    NEED(r.u8(kind));
    NEED(r.u8(flags));
    NEED(r.u16(reserved));
    NEED(r.u32(length));
    // The content is taken before the kind is looked at, so the reader already stands at the next
    // header when a section is skipped.
    NEED(r.take(length, content));
    ByteReader sr(content);
    // This test must precede the skip below: SYMBOLS has to carry flags 1, so it would otherwise
    // be passed over unread. It leaves expected unchanged and may therefore stand anywhere among
    // the other sections.
    if (kind == section::SYMBOLS) {
      if (flags != 1 || symbols_seen || reserved != 0)
        return malformed("invalid SYMBOLS section header");
      VESK_TRY(read_symbols(sr, im));
      symbols_seen = true;
      continue;
    }
    if (flags & 1) continue;  // skippable: neither its kind nor its contents matter
    const bool in_order = expected <= section::EVENTS ? kind == expected
                                                      : kind >= expected && kind <= section::NAMES;
    if (!in_order) return malformed(cat("必需段 ", unsigned{kind}, " 不认识或顺序不对"));
    VESK_TRY(read_section(kind, sr, im));
    if (!sr.at_end()) return malformed(cat("段 ", unsigned{kind}, " 有多余字节"));
    expected = static_cast<uint8_t>(kind + 1);
  }
  // expected gets past EVENTS only after every section up to it has matched in turn, so this one
  // comparison finds any that is absent.
  if (expected <= section::EVENTS) return malformed("缺少必需段");
  return {};
}

// Runs after all sections are read, since SYMBOLS may come before the functions and globals it
// refers to. The sets hold views of names owned by im, which doesn't change during the check.
Check check_public_symbols(const VbcImage& im) {
  const auto refuse = [] { return malformed("invalid public symbol name, index or signature"); };
  std::unordered_set<std::string_view> seen;
  for (const auto& s : im.symbols) {
    // insert reports false for a name already present. Functions and globals share this one set,
    // so a function can't have the name of a global.
    if (!detail::is_public_name(s.name) || !seen.insert(s.name).second) return refuse();
    if (s.is_function) {
      // Function 0 is the module initialiser and can't be made public. The read-only flag is
      // accepted for globals alone.
      if (s.read_only || s.index == 0 || s.index >= im.functions.size()) return refuse();
      const VbcFunction& f = im.functions[s.index];
      if (s.params.size() > kMaxPublicParams || s.type != f.result ||
          static_cast<uint8_t>(s.type) > static_cast<uint8_t>(ValueType::F64) ||
          s.params.size() != f.param_count)
        return refuse();
      // Made anew for each function, so two functions may use the same parameter name but one
      // function can't use it twice.
      std::unordered_set<std::string_view> param_names;
      for (size_t i = 0; i < s.params.size(); ++i) {
        const PublicParam& p = s.params[i];
        const auto code = static_cast<uint8_t>(p.type);
        // Subscript i is within local_types: the sizes were matched to param_count above, and
        // read_functions made sure param_count doesn't exceed the number of locals.
        if (!detail::is_public_name(p.name) || !param_names.insert(p.name).second || code < 1 ||
            code > 5 || p.type != f.local_types[i])
          return refuse();
      }
    } else {
      const auto code = static_cast<uint8_t>(s.type);
      if (!s.params.empty() || code < 1 || code > 5 || s.index >= im.global_types.size() ||
          im.global_types[s.index] != s.type)
        return refuse();
    }
  }
  return {};
}

}  // namespace

// The order decides which error is reported: magic, version, length, checksum and capabilities
// come before any section is decoded, and checks across sections come last. The first failure ends
// the load, and no partial image is returned.
vesk_pal::Result<VbcImage, VbcLoadError> read_vbc(std::span<const uint8_t> bytes) {
  const size_t minimum = kVbcHeaderSize + kVbcTrailerSize;
  // The size is tested first, so the comparison and the header reads below stay inside the buffer.
  // The magic includes a zero byte, hence memcmp with an explicit length.
  if (bytes.size() < minimum || std::memcmp(bytes.data(), "VBC\0", 4) != 0)
    return fail(VbcLoadError::bad_magic());
  const uint8_t* h = bytes.data();
  if (h[4] != 0 || h[5] > 1 || detail::load_u16(h + 6) > 1 || detail::load_u16(h + 12) != 0 ||
      detail::load_u16(h + 14) != 0)
    return fail(VbcLoadError::bad_version());
  const uint32_t body_len = detail::load_u32(h + 28);
  // The sum is made in size_t after widening body_len. The match must be exact, so bytes after the
  // trailer are refused too, and the reads up to the trailer are known to be in range.
  if (bytes.size() != size_t{body_len} + minimum) return malformed("文件长度与 body_len 不符");
  const size_t covered = kVbcHeaderSize + body_len;
  // The checksum covers header and body but not the trailer that stores it, so a changed header
  // field is detected as well.
  const uLong crc = crc32_z(crc32(0L, Z_NULL, 0), h, covered);
  if (static_cast<uint32_t>(crc) != detail::load_u32(h + covered))
    return fail(VbcLoadError::bad_crc());
  const uint32_t capabilities = detail::load_u32(h + 8);
  // Only the bits outside VALID_MASK go into the error, so the message names what is unsupported
  // and not everything the program asks for.
  if (capabilities & ~cap::VALID_MASK)
    return fail(VbcLoadError::capability(capabilities & ~cap::VALID_MASK));

  VbcImage im;
  im.capabilities = capabilities;
  im.debug_id = detail::load_u32(h + 20);
  VESK_TRY(read_sections(bytes.subspan(kVbcHeaderSize, body_len), im));
  // The empty test must come first, because the other two read functions[0].
  if (im.functions.empty() || im.functions[0].param_count != 0 ||
      im.functions[0].result != ValueType::None)
    return malformed("函数 0 必须是无参数、无返回值的模块初始化");
  if (interface_hash(im.ports) != detail::load_u32(h + 16))
    return malformed("interface_hash 与 PORTS 段不符");
  VESK_TRY(check_public_symbols(im));
  // The header's frame and slot figures must equal those computed from the decoded image; a larger
  // figure is refused just as a smaller one is.
  const FrameFigures figures = frame_analysis(im);
  if (figures.frames != detail::load_u16(h + 24) || figures.slots != detail::load_u16(h + 26))
    return malformed("max_frames/max_slots 与代码不符");
  return im;
}

}  // namespace vorara
