// Disassembly and the vbcdump report of VBC images.
#include <algorithm>
#include "vorara/vbc_dump.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "bytes.h"
#include "vesk-pal/text.h"
#include "vorara/verify.h"

namespace vorara {

namespace {

using vesk_pal::cat;

// `width` is a minimum: hex(0x1F, 4) gives "001f", while hex(0x12345, 4) gives all five digits.
// The buffer holds the 16 digits of a full 64-bit value, and `width` must stay below 24 to avoid
// truncation.
std::string hex(uint64_t v, int width) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llx", width, static_cast<unsigned long long>(v));
  return buf;
}

// A text in double quotes with control characters, quotes and backslashes escaped; other
// characters (Chinese included) stay as they are.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  // Iterating as unsigned char keeps UTF-8 bytes above 0x7F out of the control test. As a signed
  // char, 0xE4 would be -28 and count as below 0x20.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c == '\n') {
      out.append("\\n");
    } else if (c < 0x20 || c == 0x7F) {
      // A tab comes out as \x09 and DEL as \x7f.
      out.append("\\x").append(hex(c, 2));
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

// header_report passes kind bytes straight from the file, so an unknown kind must give "?" and not
// fail.
const char* section_name(uint8_t kind) {
  switch (kind) {
    case section::PORTS: return "PORTS";
    case section::GLOBALS: return "GLOBALS";
    case section::FUNCTIONS: return "FUNCTIONS";
    case section::EVENTS: return "EVENTS";
    case section::STRINGS: return "STRINGS";
    case section::NATIVES: return "NATIVES";
    case section::EXPORTS: return "EXPORTS";
    case section::CONSTANTS: return "CONSTANTS";
    case section::NAMES: return "NAMES";
    case section::SYMBOLS: return "SYMBOLS";
  }
  return "?";
}

const char* port_kind_name(uint8_t kind) {
  switch (kind) {
    case port::EVENT: return "event";
    case port::VALUE: return "value";
    case port::CALL: return "call";
  }
  return "?";
}

std::string types_text(const std::vector<ValueType>& types) {
  std::string out;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) out.append(", ");
    out.append(value_type_name(types[i]));
  }
  return out;
}

std::string constant_text(const VbcConstant& c) {
  switch (c.kind) {
    case VbcConstant::Kind::Text: return cat("text ", quoted(c.bytes));
    // An integer constant is already text in `bytes` and is printed without conversion, so its
    // magnitude has no limit here.
    case VbcConstant::Kind::Integer: return cat("int ", c.bytes);
    case VbcConstant::Kind::Float: return cat("float ", vesk_pal::double_to_text(c.number));
    case VbcConstant::Kind::Bytes: {
      std::string out = "bytes ";
      // The unsigned loop variable matters: a signed 0xFF would widen to 64 bits and print as
      // sixteen f digits instead of "ff".
      for (unsigned char b : c.bytes) out.append(hex(b, 2));
      return out;
    }
  }
  return "?";
}

// Bounds-checked lookup: null when i is not below the size. Operands come from code that dump_vbc
// has not yet verified, so operand_note does its table lookups through this. The pointer goes into
// the vector and lasts only as long as its elements stay in place.
template <class T>
const T* at(const std::vector<T>& v, uint64_t i) {
  return i < v.size() ? &v[i] : nullptr;
}

// What an operand refers to, for the comment after the instruction; empty when nothing.
std::string operand_note(const VbcImage& im, const VbcFunction& f, uint8_t opcode, uint16_t number,
                         uint64_t v) {
  // Names are identifiers and read best bare ("; print"); one that could be mistaken for
  // something else (blank, quote, control character) is quoted.
  auto name = [&](uint64_t i) -> std::string {
    // A bad name index still shows as "?", whereas the string, global, function, port, native and
    // constant cases give an empty note, which the caller leaves out.
    const auto* n = at(im.names, i);
    if (!n) return "?";
    const bool plain = !n->empty() && std::none_of(n->begin(), n->end(), [](char c) {
      const auto u = static_cast<unsigned char>(c);
      return u <= 0x20 || u == 0x7F || c == '"' || c == '\\';
    });
    return plain ? *n : quoted(*n);
  };
  auto local = [&](uint64_t i) -> std::string {
    // The index is printed even when it is out of range; only the type then becomes "?".
    const auto* t = at(f.local_types, i);
    return cat("local ", static_cast<unsigned long long>(i), " ", t ? value_type_name(*t) : "?");
  };
  // `number` has meaning only after the extension prefix. A core instruction is chosen by its
  // opcode byte alone, and the two enums are separate.
  if (opcode != kExtPrefix) {
    switch (static_cast<Op>(opcode)) {
      case Op::CONST_STR: {
        const auto* s = at(im.strings, v);
        return s ? quoted(*s) : "";
      }
      case Op::LOAD_LOCAL:
      case Op::STORE_LOCAL:
      case Op::FOR_PREP:
      case Op::FOR_NEXT: return local(v);
      case Op::LOAD_GLOBAL:
      case Op::STORE_GLOBAL: {
        const auto* t = at(im.global_types, v);
        return t ? cat("global ", value_type_name(*t)) : "";
      }
      case Op::CALL: {
        const auto* g = at(im.functions, v);
        // Parameters are the first param_count entries of local_types: with param_count 2 and
        // three locals, only the first two types are listed. The min keeps the range inside the
        // vector when param_count is larger than the number of locals.
        return g ? cat("function ", static_cast<unsigned long long>(v), " (", types_text({g->local_types.begin(), g->local_types.begin() + std::min<size_t>(g->param_count, g->local_types.size())}), ") -> ", value_type_name(g->result)) : "";
      }
      case Op::PORT_READ:
      case Op::PORT_WRITE:
      case Op::PORT_CALL: {
        const auto* p = at(im.ports, v);
        return p ? cat("port id ", unsigned{p->id}, " ", port_kind_name(p->kind)) : "";
      }
      case Op::NATIVE_CALL: {
        const auto* n = at(im.natives, v);
        return n ? n->name : "";
      }
      default: return "";
    }
  }
  switch (static_cast<ExtOp>(number)) {
    case ExtOp::LOAD_CONST_OBJ: {
      const auto* c = at(im.constants, v);
      return c ? constant_text(*c) : "";
    }
    case ExtOp::LOAD_BUILTIN:
    case ExtOp::GETATTR:
    case ExtOp::SETATTR:
    case ExtOp::LOAD_HOSTOBJ:
    case ExtOp::IMPORT: return name(v);
    // Only the low 16 bits index the name table; the rest of the operand is already visible in the
    // instruction text.
    case ExtOp::CALL_METHOD: return name(v & 0xFFFF);
    case ExtOp::LOAD_LOCAL_CHECKED:
    // Two indices packed into one value: 0x20005 means name 5 and local 2. The packing is done in
    // the U16_U8 case of disassemble_into, and the two must change together.
    case ExtOp::LOAD_DEREF: return cat(name(v & 0xFFFF), ", ", local(v >> 16));
    case ExtOp::MAKE_CELL:
    case ExtOp::STORE_DEREF:
    case ExtOp::FOR_ITER: return local(v);
    case ExtOp::LOAD_FUNC: return cat("function ", static_cast<unsigned long long>(v));
    default: return "";
  }
}

// Appends one line per instruction of function `index`, which must be in range:
// disassemble_function tests it and disassemble_vbc loops within the count. Each step decodes the
// length, picks the operand format from the core or extension table, prints the operands and lets
// operand_note explain them.
void disassemble_into(std::string& out, const VbcImage& im, size_t index) {
  const VbcFunction& f = im.functions[index];
  const auto& code = f.code;
  size_t pos = 0;
  while (pos < code.size()) {
    const InstructionLength il = instruction_length(code, pos);
    // Without a length there is no way to find the next instruction, so the rest of the code is
    // printed as raw bytes and the listing of this function ends.
    if (!il.decodable) {
      out.append("  ").append(hex(pos, 4)).append("  .bytes");
      for (size_t i = pos; i < code.size(); ++i) out.append(" ").append(hex(code[i], 2));
      out.append("\n");
      return;
    }
    const uint8_t opcode = code[pos];
    const bool ext = opcode == kExtPrefix;
    // An extended instruction is the prefix byte, a 16-bit little-endian number, then operands
    // from offset 3. A core instruction has its operands from offset 1.
    const uint16_t number = ext ? detail::load_u16(&code[pos + 1]) : 0;
    // Both row lookups are dereferenced without a test, so they depend on `decodable` being true
    // only for instructions that have a table row.
    const uint8_t format = ext ? ext_table()[*ext_row(number)].format : core_table()[*opcode_row(opcode)].format;
    const uint8_t* p = &code[pos + (ext ? 3 : 1)];
    std::string line = cat("  ", hex(pos, 4), "  ", mnemonic_of(opcode, number));
    // Stays 0 for formats without an index, such as DISP, I32 and the floats; operand_note then
    // receives that 0.
    uint64_t value = 0;
    auto target = [&](int16_t disp) {
      // Displacements count from the end of the instruction. At offset 0x0010 with length 3, a
      // displacement of -5 gives 0x13 - 5 and prints "-5  ; -> 000e". The mask cuts a target
      // before the start of the code to 32 bits, so -2 shows as fffffffe.
      return cat(int{disp}, "  ; -> ", hex(static_cast<uint64_t>(static_cast<int64_t>(pos + il.length) + disp) & 0xFFFFFFFF, 4));
    };
    std::string operands;
    switch (format) {
      case fmt::U8: value = p[0]; operands = cat(unsigned{p[0]}); break;
      case fmt::U16: value = detail::load_u16(p); operands = cat(unsigned{detail::load_u16(p)}); break;
      case fmt::DISP: operands = target(static_cast<int16_t>(detail::load_u16(p))); break;
      case fmt::I32: operands = cat(int{static_cast<int32_t>(detail::load_u32(p))}); break;
      case fmt::F32: {
        float v;
        // p has no guaranteed alignment, so the bytes are copied into the float and not read
        // through a cast pointer.
        std::memcpy(&v, p, 4);
        operands = vesk_pal::double_to_text(v);
        break;
      }
      case fmt::F64: {
        double v;
        std::memcpy(&v, p, 8);
        operands = vesk_pal::double_to_text(v);
        break;
      }
      case fmt::U8_DISP:
        value = p[0];
        operands = cat(unsigned{p[0]}, ", ", target(static_cast<int16_t>(detail::load_u16(p + 1))));
        break;
      case fmt::U16_U8:
        // Operand bytes 05 00 02 become 0x20005, the form operand_note splits again, while the
        // text shows "5, 2".
        value = detail::load_u16(p) | (uint32_t{p[2]} << 16);
        operands = cat(unsigned{detail::load_u16(p)}, ", ", unsigned{p[2]});
        break;
      default: break;
    }
    if (!operands.empty()) line.append(" ").append(operands);
    const std::string note = operand_note(im, f, opcode, number, value);
    // A jump target has already opened a comment with ';', so the note joins it after a comma.
    // Otherwise the note opens the comment itself.
    if (!note.empty()) line.append(line.find(';') == std::string::npos ? "  ; " : ", ").append(note);
    out.append(line).append("\n");
    pos += il.length;
  }
}

// Works on the raw bytes and not on a parsed image, so a file that read_vbc rejects still gets its
// header and section list reported.
void header_report(std::string& out, std::span<const uint8_t> bytes) {
  out.append(cat("file: ", bytes.size(), " bytes\n"));
  // The fixed-offset loads below have no checks of their own; this test is what covers them.
  if (bytes.size() < kVbcHeaderSize) {
    out.append("header: truncated\n");
    return;
  }
  const uint8_t* h = bytes.data();
  std::string magic;
  // Bytes outside printable ASCII are escaped, so 56 42 43 00 shows as VBC\x00.
  for (int i = 0; i < 4; ++i) magic.append(h[i] >= 0x20 && h[i] < 0x7F ? std::string(1, static_cast<char>(h[i])) : "\\x" + hex(h[i], 2));
  const uint32_t caps = detail::load_u32(h + 8);
  const uint32_t body_len = detail::load_u32(h + 28);
  out.append(cat("magic: \"", magic, "\"\n"));
  out.append(cat("version: ", unsigned{h[4]}, ".", unsigned{h[5]}, "  layout: ", unsigned{detail::load_u16(h + 6)},
                 "  reserved: ", unsigned{detail::load_u16(h + 12)}, " ", unsigned{detail::load_u16(h + 14)}, "\n"));
  out.append(cat("capabilities: 0x", hex(caps, 4), " (", capability_names(caps), ")\n"));
  out.append(cat("interface_hash: 0x", hex(detail::load_u32(h + 16), 8), "\n"));
  out.append(cat("debug_id: 0x", hex(detail::load_u32(h + 20), 8), "\n"));
  out.append(cat("max_frames: ", unsigned{detail::load_u16(h + 24)}, "  max_slots: ",
                 unsigned{detail::load_u16(h + 26)}, "\n"));
  out.append(cat("body_len: ", body_len, "\n"));
  // The checksum is looked at only when the file has exactly the announced length, which also
  // guarantees that the trailer bytes exist. Widening body_len first keeps the sum from wrapping
  // at 32 bits where size_t is wider.
  if (bytes.size() == size_t{body_len} + kVbcHeaderSize + kVbcTrailerSize) {
    const uint32_t stored = detail::load_u32(h + kVbcHeaderSize + body_len);
    // The CRC covers header and body together, but not the trailer that stores it.
    const auto computed = static_cast<uint32_t>(crc32_z(crc32(0L, Z_NULL, 0), h, kVbcHeaderSize + body_len));
    out.append(cat("crc32: 0x", hex(stored, 8), computed == stored ? " (ok)" : cat(" (computed 0x", hex(computed, 8), ")"), "\n"));
  }
  // The raw section list, as far as the bytes go.
  out.append("sections:\n");
  // A body_len larger than the file is cut to the bytes present, so the walk never reads past the
  // input.
  const size_t end = std::min(bytes.size(), kVbcHeaderSize + size_t{body_len});
  size_t pos = kVbcHeaderSize;
  while (pos < end) {
    // pos is below end here, so the subtraction cannot wrap. A section header takes 8 bytes: kind,
    // flags, a 16-bit reserved field and a 32-bit length.
    if (end - pos < 8) {
      out.append(cat("  @", pos, " truncated section header\n"));
      return;
    }
    const uint8_t kind = h[pos];
    const uint32_t length = detail::load_u32(h + pos + 4);
    out.append(cat("  @", pos, " kind ", unsigned{kind}, " ", section_name(kind), " flags ", unsigned{h[pos + 1]},
                   " reserved ", unsigned{detail::load_u16(h + pos + 2)}, " length ", length, "\n"));
    // Comparing with what is left avoids adding an untrusted length to pos. With end 60 and pos
    // 40, 12 bytes remain after the section header, so a length of 13 stops the list. Passing this
    // test keeps pos at or below end after the step.
    if (length > end - pos - 8) {
      out.append("  (section runs past the body)\n");
      return;
    }
    pos += 8 + length;
  }
}

}  // namespace

// An index out of range gives an empty string, the same result as a function without code.
std::string disassemble_function(const VbcImage& image, size_t index) {
  std::string out;
  if (index < image.functions.size()) disassemble_into(out, image, index);
  return out;
}

// Lists the tables of a parsed image, then each function with its code. Ports, globals, events and
// functions print their count even when it is zero; the other tables appear only when they have
// entries. The indices in brackets are the numbers that instruction operands use.
std::string disassemble_vbc(const VbcImage& im) {
  std::string out;
  out.append(cat("ports: ", im.ports.size(), "\n"));
  for (size_t i = 0; i < im.ports.size(); ++i) {
    const VbcPort& p = im.ports[i];
    out.append(cat("  [", i, "] id ", unsigned{p.id}, " ", port_kind_name(p.kind), " mode ", unsigned{p.mode}, " type ",
                   value_type_name(p.type), " params (", types_text(p.params), ") sig 0x", hex(p.signature_hash, 8), "\n"));
  }
  out.append(cat("globals: ", im.global_types.size(), "\n"));
  for (size_t i = 0; i < im.global_types.size(); ++i)
    out.append(cat("  [", i, "] ", value_type_name(im.global_types[i]), "\n"));
  out.append(cat("events: ", im.events.size(), "\n"));
  for (const auto& e : im.events)
    out.append(cat("  port ", unsigned{e.port_index}, " -> function ", unsigned{e.handler}, "\n"));
  if (!im.strings.empty()) out.append(cat("strings: ", im.strings.size(), "\n"));
  for (size_t i = 0; i < im.strings.size(); ++i) out.append(cat("  [", i, "] ", quoted(im.strings[i]), "\n"));
  if (!im.natives.empty()) out.append(cat("natives: ", im.natives.size(), "\n"));
  for (size_t i = 0; i < im.natives.size(); ++i) {
    const VbcNative& n = im.natives[i];
    // Native names are printed bare here, while strings, export names and the name table go
    // through quoted().
    out.append(cat("  [", i, "] ", n.name, "(", types_text(n.params), ") -> ", value_type_name(n.result), "\n"));
  }
  if (!im.exports.empty()) out.append(cat("exports: ", im.exports.size(), "\n"));
  for (const auto& e : im.exports) out.append(cat("  ", quoted(e.name), " -> function ", unsigned{e.function}, "\n"));
  if (!im.constants.empty()) out.append(cat("constants: ", im.constants.size(), "\n"));
  for (size_t i = 0; i < im.constants.size(); ++i) out.append(cat("  [", i, "] ", constant_text(im.constants[i]), "\n"));
  if (!im.names.empty()) out.append(cat("names: ", im.names.size(), "\n"));
  for (size_t i = 0; i < im.names.size(); ++i) out.append(cat("  [", i, "] ", quoted(im.names[i]), "\n"));
  if (!im.symbols.empty()) out.append(cat("symbols: ", im.symbols.size(), "\n"));
  for (const auto& s : im.symbols) {
    // The flag decides what s.index refers to: a function for function symbols, a global
    // otherwise. s.type is likewise the result type or the variable's type.
    if (s.is_function) {
      std::string params;
      for (size_t i = 0; i < s.params.size(); ++i)
        params.append(i ? ", " : "").append(s.params[i].name).append(": ").append(value_type_name(s.params[i].type));
      out.append(cat("  func ", s.name, "(", params, ") -> ", value_type_name(s.type), " = function ", unsigned{s.index}, "\n"));
    } else {
      out.append(cat("  var ", s.name, ": ", value_type_name(s.type), s.read_only ? " read-only" : "", " = global ",
                     unsigned{s.index}, "\n"));
    }
  }
  out.append(cat("functions: ", im.functions.size(), "\n"));
  for (size_t i = 0; i < im.functions.size(); ++i) {
    const VbcFunction& f = im.functions[i];
    out.append(cat("function ", i, ": params ", unsigned{f.param_count}, " locals (", types_text(f.local_types),
                   ") result ", value_type_name(f.result), " max_stack ", unsigned{f.max_stack}, " code ",
                   f.code.size(), " bytes\n"));
    disassemble_into(out, im, i);
  }
  return out;
}

// Reports in stages, from raw header to verdict, so that a bad image shows as much as can be
// decoded. Only a failed read ends the report early; a failed verification comes after the full
// listing.
VbcDump dump_vbc(std::span<const uint8_t> bytes) {
  VbcDump dump;
  header_report(dump.text, bytes);
  auto image = read_vbc(bytes);
  if (!image) {
    dump.text.append(cat("read: ", image.error().display(), "\n"));
    // Returns before `accepted` is assigned, so it keeps its default value.
    return dump;
  }
  dump.text.append("read: ok\n");
  // Both figures equal kUnboundedFrames when a call cycle or a missing callee is reachable from
  // function 0, an event handler, an export or a function symbol. Otherwise they are capped at
  // 65534. They can be compared with max_frames and max_slots in the header lines above.
  const FrameFigures figures = frame_analysis(*image);
  dump.text.append(cat("frame analysis: frames ", unsigned{figures.frames}, " slots ", unsigned{figures.slots}, "\n"));
  // The listing runs before verify_vbc, so the disassembly code must cope with indices that point
  // outside their tables.
  dump.text.append(disassemble_vbc(*image));
  const auto verdict = verify_vbc(*image);
  dump.text.append(verdict ? "verify: ok\n" : cat("verify: ", verdict.error().display(), "\n"));
  // Acceptance follows the verifier alone: a CRC mismatch noted by header_report or differing
  // frame figures do not change it here.
  dump.accepted = verdict.has_value();
  return dump;
}

}  // namespace vorara
