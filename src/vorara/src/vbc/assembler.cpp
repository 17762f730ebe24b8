// assemble_vbc: the hand-written image text of tests and tools, turned into a VbcImage.
#include "vorara/vbc_asm.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "vesk-pal/text.h"

namespace vorara {

namespace {

using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;
using vesk_pal::Status;

// Splits a line into tokens: runs of non-space bytes, or one quoted string kept with its
// quotes. A "#" or ";" outside quotes ends the line.
Result<std::vector<std::string>> tokenize(std::string_view line, bool commas_separate) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || (commas_separate && c == ',')) {
      ++i;
      continue;
    }
    if (c == '#' || c == ';') break;
    if (c == '"') {
      // A backslash steps over the next byte too, so an escaped quote does not end the string. A
      // backslash as the last byte takes j past the end, which the size test below reports as
      // unterminated.
      size_t j = i + 1;
      while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
      if (j >= line.size()) return fail("unterminated string");
      // The quotes stay on so that unquote and options can tell a string from a bare word.
      out.emplace_back(line.substr(i, j + 1 - i));
      i = j + 1;
      continue;
    }
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' &&
           !(commas_separate && line[j] == ','))
      ++j;
    out.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// Expects a token as tokenize leaves it, quotes included. The result may hold any byte, zero
// included, through the escapes.
Result<std::string> unquote(std::string_view token) {
  if (token.size() < 2 || token.front() != '"' || token.back() != '"')
    return std::string(token);  // a bare word stands for itself
  std::string out;
  for (size_t i = 1; i + 1 < token.size(); ++i) {
    char c = token[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // After the step, i must still lie before the closing quote; a backslash directly ahead of
    // that quote has nothing to escape.
    if (++i + 1 > token.size() - 1) return fail("bad escape");
    c = token[i];
    switch (c) {
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 'r': out.push_back('\r'); break;
      case '0': out.push_back('\0'); break;
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'x': {
        if (i + 2 >= token.size()) return fail("bad \\x escape");
        unsigned v = 0;
        // Exactly two hex digits are taken, so "\x414" is the byte 0x41 followed by the character
        // "4". The end pointer test catches a single digit, where from_chars succeeds but stops
        // early.
        const auto r = std::from_chars(token.data() + i + 1, token.data() + i + 3, v, 16);
        if (r.ec != std::errc() || r.ptr != token.data() + i + 3) return fail("bad \\x escape");
        out.push_back(static_cast<char>(v));
        // Skips the two digits; the loop's own increment then moves past the last of them.
        i += 2;
        break;
      }
      default: return fail(cat("bad escape \\", c));
    }
  }
  return out;
}

// Decimal or 0x hexadecimal with an optional sign in front. The magnitude stops at 2^40, which
// holds every 32-bit value and leaves the negation well within int64; narrower limits come from
// ranged.
Result<int64_t> integer(std::string_view t) {
  bool negative = false;
  std::string_view s = t;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" is too short to count as a prefix, so it is read as decimal and fails at the "x".
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  uint64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || v > (uint64_t{1} << 40))
    return fail(cat("bad number '", t, "'"));
  return negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
}

// Both bounds are inclusive. Callers narrow the result with a cast, so lo and hi must match the
// field that receives it.
Result<int64_t> ranged(std::string_view t, int64_t lo, int64_t hi) {
  const int64_t v = VESK_TRY(integer(t));
  if (v < lo || v > hi) return fail(cat("number ", t, " out of range"));
  return v;
}

Result<double> floating(std::string_view t) {
  const std::string s(t);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // strtod stops at the first character it cannot use, so the end pointer must reach the end of
  // the text; otherwise "1.5x" would read as 1.5.
  if (s.empty() || end != s.c_str() + s.size()) return fail(cat("bad float '", t, "'"));
  return v;
}

Result<ValueType> value_type(std::string_view t) {
  for (uint8_t code = 0; code < kValueTypeCount; ++code)
    if (t == value_type_name(static_cast<ValueType>(code))) return static_cast<ValueType>(code);
  // Raw codes let tests write the type bytes a reader must refuse.
  if (!t.empty() && t[0] >= '0' && t[0] <= '9') return static_cast<ValueType>(VESK_TRY(ranged(t, 0, 255)));
  return fail(cat("unknown type '", t, "'"));
}

// An empty text means no types, which is how an absent params or locals option arrives; splitting
// it could not give that answer, since each part must name a type.
Result<std::vector<ValueType>> type_list(std::string_view t) {
  std::vector<ValueType> out;
  if (t.empty()) return out;
  for (std::string_view part : vesk_pal::split(t, ',')) out.push_back(VESK_TRY(value_type(part)));
  return out;
}

// key=value options after the positional words of a directive.
struct Options {
  // The transparent comparator lets find and count take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> values;
  std::vector<std::string> words;
  // The view points into values, so it must not outlive this Options.
  std::string_view get(std::string_view key, std::string_view fallback = {}) const {
    const auto it = values.find(key);
    return it == values.end() ? fallback : std::string_view(it->second);
  }
  bool has(std::string_view key) const { return values.count(key) > 0; }
};

// Words are kept in order and a repeated key keeps its last value. The cut is at the first "=", so
// a value may hold more of them.
Options options(const std::vector<std::string>& tokens, size_t from) {
  Options o;
  for (size_t i = from; i < tokens.size(); ++i) {
    const auto eq = tokens[i].find('=');
    // A quoted token is a word even when the string has "=" inside it.
    if (eq == std::string::npos || tokens[i][0] == '"') {
      o.words.push_back(tokens[i]);
    } else {
      o.values[tokens[i].substr(0, eq)] = tokens[i].substr(eq + 1);
    }
  }
  return o;
}

// One row of either instruction table in a common form. For an extended instruction opcode is the
// shared prefix and number tells them apart; for a core one number is 0 and is not emitted.
struct Mnemonic {
  bool ext;
  uint8_t opcode;
  uint16_t number;
  uint8_t format;
};

// The core table is searched first, so a name found in both would give the core instruction.
std::optional<Mnemonic> find_mnemonic(std::string_view name) {
  for (const CoreRow& r : core_table())
    if (name == r.mnemonic) return Mnemonic{false, r.opcode, 0, r.format};
  for (const ExtRow& r : ext_table())
    if (name == r.mnemonic) return Mnemonic{true, kExtPrefix, r.number, r.format};
  return std::nullopt;
}

// A displacement still to be resolved once the function's labels are known.
struct Fixup {
  size_t at;       // where the 16-bit displacement goes
  size_t end;      // offset just past the instruction
  std::string label;
  // Kept because an unknown label comes to light at "end", well after the line that used it.
  size_t line;
};

// Builds the image in one pass over the lines. Outside a function each line is a directive that
// appends to or sets part of image_; between "func" and "end" lines become code bytes. Jumps to
// labels are left as zeros and filled in at "end", so forward and backward references take the
// same path. The first error stops the run.
class Assembler {
 public:
  Result<VbcImage> run(std::string_view text) {
    size_t line_no = 0;
    for (std::string_view line : vesk_pal::split(text, '\n')) {
      line_ = ++line_no;
      const Status s = line_of(line);
      if (!s) return fail(cat("line ", line_no, ": ", s.error()));
    }
    // Without "end" the last function's fixups would never be applied and its jumps would keep
    // their zero placeholders.
    if (in_function_) return fail(cat("line ", line_no, ": missing end"));
    // The image is moved out, so an Assembler serves for one run.
    return std::move(image_);
  }

 private:
  Status line_of(std::string_view line) {
    const std::string_view trimmed = vesk_pal::trim(line);
    if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';') return {};
    const std::string_view first = trimmed.substr(0, trimmed.find_first_of(" \t"));
    // Inside a function "end" and ".bytes" alone stay directives; other words are taken as labels
    // or mnemonics.
    if (in_function_ && first != "end" && first != ".bytes") return code_line(trimmed);
    // Commas stay inside directive tokens because lists such as params=A,B must arrive as one
    // option; code lines treat them as separators instead.
    const auto tokens = VESK_TRY(tokenize(trimmed, false));
    if (tokens.empty()) return {};
    return directive(tokens);
  }

  Status directive(const std::vector<std::string>& t) {
    const std::string& d = t[0];
    // Counts the operands after the directive's own word, so callers can index t up to n.
    auto need = [&](size_t n) -> Status {
      if (t.size() < n + 1) return fail(cat(d, " needs ", n, " operand(s)"));
      return {};
    };
    // Puts raw bytes into the current function, past the mnemonic table, each token being hex
    // without a prefix: ".bytes 0a ff" adds 10 and 255. Labels that follow count these bytes,
    // since their offsets come from the code size.
    if (d == ".bytes") {
      if (!in_function_) return fail(".bytes outside func");
      for (size_t i = 1; i < t.size(); ++i) {
        unsigned v = 0;
        const auto r = std::from_chars(t[i].data(), t[i].data() + t[i].size(), v, 16);
        if (r.ec != std::errc() || r.ptr != t[i].data() + t[i].size() || v > 255)
          return fail(cat("bad byte '", t[i], "'"));
        code().push_back(static_cast<uint8_t>(v));
      }
      return {};
    }
    if (d == "end") return end_function();
    if (d == "caps") {
      uint32_t bits = 0;
      for (size_t i = 1; i < t.size(); ++i) {
        // A zero bit means the word is no known capability name, so it is read as a number; that
        // allows bits that have no name.
        uint32_t bit = capability_bit(t[i]);
        if (!bit) bit = static_cast<uint32_t>(VESK_TRY(ranged(t[i], 0, 0xFFFFFFFF)));
        bits |= bit;
      }
      // Assigned, not merged: a second caps line replaces the first.
      image_.capabilities = bits;
      return {};
    }
    if (d == "debug_id") {
      VESK_TRY(need(1));
      image_.debug_id = static_cast<uint32_t>(VESK_TRY(ranged(t[1], 0, 0xFFFFFFFF)));
      return {};
    }
    if (d == "port") return port(options(t, 1));
    if (d == "global") {
      for (size_t i = 1; i < t.size(); ++i) image_.global_types.push_back(VESK_TRY(value_type(t[i])));
      return {};
    }
    if (d == "string") {
      VESK_TRY(need(1));
      image_.strings.push_back(VESK_TRY(unquote(t[1])));
      return {};
    }
    if (d == "native") {
      VESK_TRY(need(1));
      const Options o = options(t, 2);
      VbcNative n;
      n.name = VESK_TRY(unquote(t[1]));
      n.result = VESK_TRY(value_type(o.get("result", "none")));
      n.params = VESK_TRY(type_list(o.get("params")));
      image_.natives.push_back(std::move(n));
      return {};
    }
    if (d == "export") {
      VESK_TRY(need(2));
      std::string name = VESK_TRY(unquote(t[1]));
      const auto index = static_cast<uint16_t>(VESK_TRY(ranged(t[2], 0, 0xFFFF)));
      image_.exports.push_back({std::move(name), index});
      return {};
    }
    if (d == "const") return constant(t);
    if (d == "name") {
      VESK_TRY(need(1));
      image_.names.push_back(VESK_TRY(unquote(t[1])));
      return {};
    }
    if (d == "symbol") return symbol(t);
    if (d == "event") {
      // Both fields are written as numbers of at most 16 bits.
      VESK_TRY(need(2));
      image_.events.push_back({static_cast<uint16_t>(VESK_TRY(ranged(t[1], 0, 0xFFFF))),
                               static_cast<uint16_t>(VESK_TRY(ranged(t[2], 0, 0xFFFF)))});
      return {};
    }
    if (d == "func") return begin_function(options(t, 1));
    return fail(cat("unknown directive '", d, "'"));
  }

  // Each option has a default, so a port line may give just what matters to it. Kind and mode take
  // their names or a raw byte value, which lets a text hold codes that have no name.
  Status port(const Options& o) {
    VbcPort p;
    p.id = static_cast<uint16_t>(VESK_TRY(ranged(o.get("id", "0"), 0, 0xFFFF)));
    const std::string_view kind = o.get("kind", "event");
    if (kind == "event") p.kind = port::EVENT;
    else if (kind == "value") p.kind = port::VALUE;
    else if (kind == "call") p.kind = port::CALL;
    else p.kind = static_cast<uint8_t>(VESK_TRY(ranged(kind, 0, 255)));
    const std::string_view mode = o.get("mode", "0");
    if (mode == "r") p.mode = port::READ;
    else if (mode == "w") p.mode = port::WRITE;
    else if (mode == "rw") p.mode = port::READ | port::WRITE;
    else p.mode = static_cast<uint8_t>(VESK_TRY(ranged(mode, 0, 255)));
    p.type = VESK_TRY(value_type(o.get("type", "none")));
    p.params = VESK_TRY(type_list(o.get("params")));
    // The signature hash is copied from the text, not computed here; without sig it is 0.
    p.signature_hash = static_cast<uint32_t>(VESK_TRY(ranged(o.get("sig", "0"), 0, 0xFFFFFFFF)));
    image_.ports.push_back(std::move(p));
    return {};
  }

  Status constant(const std::vector<std::string>& t) {
    if (t.size() < 3) return fail("const needs a kind and a value");
    VbcConstant c;
    if (t[1] == "text") {
      c.kind = VbcConstant::Kind::Text;
      c.bytes = VESK_TRY(unquote(t[2]));
    } else if (t[1] == "int") {
      c.kind = VbcConstant::Kind::Integer;
      // The integer stays as its text and is not parsed, so its size is not bound by the limit
      // that integer sets.
      c.bytes = VESK_TRY(unquote(t[2]));
    } else if (t[1] == "float") {
      c.kind = VbcConstant::Kind::Float;
      c.number = VESK_TRY(floating(t[2]));
    } else if (t[1] == "bytes") {
      c.kind = VbcConstant::Kind::Bytes;
      const std::string& hex = t[2];
      // Checked before the loop, which reads two characters at a time and would otherwise pass the
      // end of the string.
      if (hex.size() % 2) return fail("odd number of hex digits");
      for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned v = 0;
        const auto r = std::from_chars(hex.data() + i, hex.data() + i + 2, v, 16);
        // For "4g" from_chars reads the 4 and reports success, so the end pointer is what shows
        // the bad second digit.
        if (r.ec != std::errc() || r.ptr != hex.data() + i + 2) return fail("bad hex digits");
        c.bytes.push_back(static_cast<char>(v));
      }
    } else {
      return fail(cat("unknown constant kind '", t[1], "'"));
    }
    image_.constants.push_back(std::move(c));
    return {};
  }

  Status symbol(const std::vector<std::string>& t) {
    // Options start after the name, so the first three tokens have fixed places.
    if (t.size() < 3 || (t[1] != "var" && t[1] != "func")) return fail("symbol var|func NAME ...");
    const Options o = options(t, 3);
    PublicSymbol s;
    s.is_function = t[1] == "func";
    s.name = VESK_TRY(unquote(t[2]));
    s.index = static_cast<uint16_t>(VESK_TRY(ranged(o.get("index", "0"), 0, 0xFFFF)));
    // A function gives its type under "result" and a variable under "type"; an absent option means
    // none.
    s.type = VESK_TRY(value_type(o.get(s.is_function ? "result" : "type", "none")));
    for (const auto& w : o.words)
      if (w == "ro") s.read_only = true;
    if (const std::string_view params = o.get("params"); !params.empty()) {
      for (std::string_view part : vesk_pal::split(params, ',')) {
        // Cut at the first colon: the name comes before it and the type after it.
        const auto colon = part.find(':');
        if (colon == std::string_view::npos) return fail("parameter needs name:type");
        const ValueType type = VESK_TRY(value_type(part.substr(colon + 1)));
        s.params.push_back({std::string(part.substr(0, colon)), type});
      }
    }
    image_.symbols.push_back(std::move(s));
    return {};
  }

  Status begin_function(const Options& o) {
    if (in_function_) return fail("func inside func");
    VbcFunction f;
    // Here params is a count, unlike in the port, native and symbol directives, where it lists
    // types.
    f.param_count = static_cast<uint8_t>(VESK_TRY(ranged(o.get("params", "0"), 0, 255)));
    f.result = VESK_TRY(value_type(o.get("result", "none")));
    f.max_stack = static_cast<uint8_t>(VESK_TRY(ranged(o.get("max_stack", "0"), 0, 255)));
    f.local_types = VESK_TRY(type_list(o.get("locals")));
    // The function joins the image before its body is read, because code() works on the last one
    // in the list.
    image_.functions.push_back(std::move(f));
    in_function_ = true;
    // Labels belong to one function, so the same name may be used again in the next.
    labels_.clear();
    fixups_.clear();
    return {};
  }

  // Resolves the function's jumps now that all its labels are known, then closes it.
  Status end_function() {
    if (!in_function_) return fail("end without func");
    auto& c = code();
    for (const Fixup& f : fixups_) {
      const auto it = labels_.find(f.label);
      if (it == labels_.end()) return fail(cat("unknown label '", f.label, "' (line ", f.line, ")"));
      // Displacements count from the byte after the instruction. With a label at 5 and an
      // instruction that ends at 13 the result is -8, stored as 0xFFF8 in the bytes F8 FF; a jump
      // to the next instruction is 0.
      const int64_t disp = static_cast<int64_t>(it->second) - static_cast<int64_t>(f.end);
      if (disp < INT16_MIN || disp > INT16_MAX) return fail(cat("label '", f.label, "' too far"));
      const auto u = static_cast<uint16_t>(static_cast<int16_t>(disp));
      c[f.at] = static_cast<uint8_t>(u);
      c[f.at + 1] = static_cast<uint8_t>(u >> 8);
    }
    in_function_ = false;
    return {};
  }

  // Needs a function to exist already. The reference holds until another function is added, so it
  // should not be kept beyond the current line or directive.
  std::vector<uint8_t>& code() { return image_.functions.back().code; }

  Status code_line(std::string_view line) {
    // A label must stand alone on its line with no blanks. It marks the current code size, so one
    // placed after the last instruction points just past the end of the code.
    if (line.back() == ':' && line.find_first_of(" \t") == std::string_view::npos) {
      const std::string label(line.substr(0, line.size() - 1));
      // emplace leaves an existing entry alone and reports it, which is how a repeated label is
      // found.
      if (!labels_.emplace(label, code().size()).second) return fail(cat("label '", label, "' twice"));
      return {};
    }
    const auto t = VESK_TRY(tokenize(line, true));
    if (t.empty()) return {};
    const auto m = find_mnemonic(t[0]);
    if (!m) return fail(cat("unknown mnemonic '", t[0], "'"));
    // Operand counts indexed by the format's number. A new format needs its entry here as well as
    // a case in the switch below, since a missing initialiser would silently count as 0.
    static constexpr uint8_t kOperands[fmt::COUNT] = {0, 1, 1, 1, 1, 1, 1, 2, 2};
    if (t.size() != size_t{kOperands[m->format]} + 1)
      return fail(cat(t[0], " takes ", unsigned{kOperands[m->format]}, " operand(s)"));
    auto& c = code();
    const size_t start = c.size();
    // Taken from the length tables before any byte is written, because a fixup must know where the
    // instruction ends. The bytes put out below have to add up to this length, or label jumps
    // would miss their target.
    const size_t end = start + (m->ext ? ext_length(m->format) : core_length(m->format));
    c.push_back(m->opcode);
    if (m->ext) {
      c.push_back(static_cast<uint8_t>(m->number));
      c.push_back(static_cast<uint8_t>(m->number >> 8));
    }
    // Writes the low byte first: put(0x1234, 2) adds 34 and then 12.
    auto put = [&](uint64_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) c.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto displacement = [&](const std::string& operand) -> Status {
      const char f = operand[0];
      // A sign or digit in front means a literal displacement, so a label that starts with either
      // cannot be used as a target.
      if (f == '-' || f == '+' || (f >= '0' && f <= '9')) {
        put(static_cast<uint16_t>(VESK_TRY(ranged(operand, INT16_MIN, INT16_MAX))), 2);
      } else {
        // The position is recorded before the placeholder is written, so it names the first of the
        // two bytes that end_function overwrites.
        fixups_.push_back({c.size(), end, operand, line_});
        put(0, 2);
      }
      return {};
    };
    switch (m->format) {
      case fmt::U8: put(static_cast<uint64_t>(VESK_TRY(ranged(t[1], 0, 255))), 1); break;
      case fmt::U16: put(static_cast<uint64_t>(VESK_TRY(ranged(t[1], 0, 0xFFFF))), 2); break;
      case fmt::DISP: VESK_TRY(displacement(t[1])); break;
      // The range spans signed and unsigned 32-bit values, so -1 and 0xFFFFFFFF are both accepted
      // and give the same four bytes.
      case fmt::I32: put(static_cast<uint32_t>(VESK_TRY(ranged(t[1], INT32_MIN, UINT32_MAX))), 4); break;
      case fmt::F32: {
        const float v = static_cast<float>(VESK_TRY(floating(t[1])));
        uint32_t bits;
        // Stores the float's own bit pattern; passing v straight to put would convert it to an
        // integer.
        std::memcpy(&bits, &v, 4);
        put(bits, 4);
        break;
      }
      case fmt::F64: {
        const double v = VESK_TRY(floating(t[1]));
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        put(bits, 8);
        break;
      }
      case fmt::U8_DISP:
        // The byte goes out before the displacement, so that the position recorded for the fixup
        // lies after it.
        put(static_cast<uint64_t>(VESK_TRY(ranged(t[1], 0, 255))), 1);
        VESK_TRY(displacement(t[2]));
        break;
      case fmt::U16_U8:
        put(static_cast<uint64_t>(VESK_TRY(ranged(t[1], 0, 0xFFFF))), 2);
        put(static_cast<uint64_t>(VESK_TRY(ranged(t[2], 0, 255))), 1);
        break;
      // Formats without operands are complete once the opcode, and for extended ones the number,
      // is out.
      default: break;
    }
    return {};
  }

  VbcImage image_;
  // Set by "func" and cleared by "end"; code() is used while it is true.
  bool in_function_ = false;
  // Label names with their byte offsets in the current function's code.
  std::map<std::string, size_t> labels_;
  std::vector<Fixup> fixups_;
  // The line being read, kept for the fixups.
  size_t line_ = 1;
};

}  // namespace

// A fresh Assembler for each call, so no labels or image parts carry over from one text to the
// next.
Result<VbcImage> assemble_vbc(std::string_view text) { return Assembler().run(text); }

}  // namespace vorara
