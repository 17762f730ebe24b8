// write_vbc and interface_hash: the image in the writer's canonical byte form.
#include <zlib.h>

#include <cstring>

#include "bytes.h"
#include "vorara/vbc.h"

namespace vorara {

namespace {

using detail::ByteWriter;

void type(ByteWriter& w, ValueType t) { w.u8(static_cast<uint8_t>(t)); }

void ports_body(ByteWriter& w, const std::vector<VbcPort>& ports) {
  w.u16(static_cast<uint16_t>(ports.size()));
  for (const auto& p : ports) {
    w.u16(p.id);
    w.u8(p.kind);
    w.u8(p.mode);
    type(w, p.type);
    w.u8(static_cast<uint8_t>(p.params.size()));
    for (ValueType t : p.params) type(w, t);
    w.u32(p.signature_hash);
  }
}

// Writes one section header with its length patched in once the body is written.
template <class Body>
void section_of(ByteWriter& w, uint8_t kind, uint8_t flags, Body&& body) {
  w.u8(kind);
  w.u8(flags);
  w.u16(0);
  const size_t length_at = w.size();
  w.u32(0);
  body();
  w.patch_u32(length_at, static_cast<uint32_t>(w.size() - length_at - 4));
}

void write_body(ByteWriter& w, const VbcImage& im) {
  section_of(w, section::PORTS, 0, [&] { ports_body(w, im.ports); });
  section_of(w, section::GLOBALS, 0, [&] {
    w.u16(static_cast<uint16_t>(im.global_types.size()));
    for (ValueType t : im.global_types) type(w, t);
  });
  section_of(w, section::FUNCTIONS, 0, [&] {
    w.u16(static_cast<uint16_t>(im.functions.size()));
    for (const auto& f : im.functions) {
      w.u8(f.param_count);
      w.u8(static_cast<uint8_t>(f.local_types.size()));
      type(w, f.result);
      w.u8(f.max_stack);
      for (ValueType t : f.local_types) type(w, t);
      w.u32(static_cast<uint32_t>(f.code.size()));
      w.bytes(f.code);
    }
  });
  section_of(w, section::EVENTS, 0, [&] {
    w.u16(static_cast<uint16_t>(im.events.size()));
    for (const auto& e : im.events) {
      w.u16(e.port_index);
      w.u16(e.handler);
    }
  });
  if (!im.strings.empty()) {
    section_of(w, section::STRINGS, 0, [&] {
      w.u16(static_cast<uint16_t>(im.strings.size()));
      for (const auto& s : im.strings) {
        w.u32(static_cast<uint32_t>(s.size()));
        w.bytes(s);
      }
    });
  }
  if (!im.natives.empty()) {
    section_of(w, section::NATIVES, 0, [&] {
      w.u16(static_cast<uint16_t>(im.natives.size()));
      for (const auto& n : im.natives) {
        w.u8(static_cast<uint8_t>(n.name.size()));
        w.bytes(n.name);
        type(w, n.result);
        w.u8(static_cast<uint8_t>(n.params.size()));
        for (ValueType t : n.params) type(w, t);
      }
    });
  }
  if (!im.exports.empty()) {
    section_of(w, section::EXPORTS, 0, [&] {
      w.u16(static_cast<uint16_t>(im.exports.size()));
      for (const auto& e : im.exports) {
        w.u16(static_cast<uint16_t>(e.name.size()));
        w.bytes(e.name);
        w.u16(e.function);
      }
    });
  }
  if (!im.constants.empty()) {
    section_of(w, section::CONSTANTS, 0, [&] {
      w.u16(static_cast<uint16_t>(im.constants.size()));
      for (const auto& c : im.constants) {
        w.u8(static_cast<uint8_t>(c.kind));
        if (c.kind == VbcConstant::Kind::Float) {
          uint64_t bits;
          std::memcpy(&bits, &c.number, sizeof bits);
          w.u32(8);
          w.u64(bits);
        } else {
          w.u32(static_cast<uint32_t>(c.bytes.size()));
          w.bytes(c.bytes);
        }
      }
    });
  }
  if (!im.names.empty()) {
    section_of(w, section::NAMES, 0, [&] {
      w.u16(static_cast<uint16_t>(im.names.size()));
      for (const auto& n : im.names) {
        w.u16(static_cast<uint16_t>(n.size()));
        w.bytes(n);
      }
    });
  }
  if (!im.symbols.empty()) {
    section_of(w, section::SYMBOLS, 1, [&] {
      w.u16(static_cast<uint16_t>(im.symbols.size()));
      for (const auto& s : im.symbols) {
        w.u8(s.is_function ? 2 : 1);
        w.u8(s.read_only ? 1 : 0);
        w.u16(s.index);
        type(w, s.type);
        if (s.is_function) {
          w.u8(static_cast<uint8_t>(s.params.size()));
          for (const auto& p : s.params) {
            type(w, p.type);
            w.u8(static_cast<uint8_t>(p.name.size()));
            w.bytes(p.name);
          }
        }
        w.u8(static_cast<uint8_t>(s.name.size()));
        w.bytes(s.name);
      }
    });
  }
}

}  // namespace

uint32_t interface_hash(const std::vector<VbcPort>& ports) {
  std::vector<uint8_t> body;
  ByteWriter w(body);
  ports_body(w, ports);
  return detail::fnv1a(body);
}

std::vector<uint8_t> write_vbc(const VbcImage& image) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  const FrameFigures figures = frame_analysis(image);
  w.u8('V');
  w.u8('B');
  w.u8('C');
  w.u8(0);
  w.u8(0);  // version major
  w.u8(1);  // version minor
  w.u16(1);  // layout revision
  w.u32(image.capabilities);
  w.u16(0);
  w.u16(0);
  w.u32(interface_hash(image.ports));
  w.u32(image.debug_id);
  w.u16(figures.frames);
  w.u16(figures.slots);
  w.u32(0);  // body_len, patched below
  write_body(w, image);
  w.patch_u32(28, static_cast<uint32_t>(out.size() - kVbcHeaderSize));
  const uLong crc = crc32_z(crc32(0L, Z_NULL, 0), out.data(), out.size());
  w.u32(static_cast<uint32_t>(crc));
  return out;
}

}  // namespace vorara
