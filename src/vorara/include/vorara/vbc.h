// VBC images: the decoded program `VbcImage`, its byte form (`write_vbc`, `read_vbc`), the
// ports' `interface_hash`, the load error `VbcLoadError` and the static frame analysis.
//
// Layout: a 32-byte header, a body of sections, a CRC-32 trailer over header and body. All
// integers are little-endian; texts are UTF-8 with length prefixes and are checked on reading.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vesk-pal/result.h"
#include "vorara/isa.h"

namespace vorara {

// Section kinds of the body.
namespace section {
inline constexpr uint8_t PORTS = 1;
inline constexpr uint8_t GLOBALS = 2;
inline constexpr uint8_t FUNCTIONS = 3;
inline constexpr uint8_t EVENTS = 4;
inline constexpr uint8_t STRINGS = 5;
inline constexpr uint8_t NATIVES = 6;
inline constexpr uint8_t EXPORTS = 7;
inline constexpr uint8_t CONSTANTS = 8;
inline constexpr uint8_t NAMES = 9;
inline constexpr uint8_t SYMBOLS = 13;
}  // namespace section

inline constexpr size_t kVbcHeaderSize = 32;
inline constexpr size_t kVbcTrailerSize = 4;
inline constexpr size_t kMaxCodeLength = 0x8000;  // code lengths are below this
inline constexpr size_t kMaxPublicSymbols = 64;
inline constexpr size_t kMaxPublicParams = 4;

// Port kinds and the access bits of value ports.
namespace port {
inline constexpr uint8_t EVENT = 1;
inline constexpr uint8_t VALUE = 2;
inline constexpr uint8_t CALL = 3;
inline constexpr uint8_t READ = 1;
inline constexpr uint8_t WRITE = 2;
}  // namespace port

struct VbcPort {
  uint16_t id = 0;
  uint8_t kind = 0;
  uint8_t mode = 0;
  ValueType type = ValueType::None;
  std::vector<ValueType> params;
  uint32_t signature_hash = 0;
};

struct VbcFunction {
  uint8_t param_count = 0;
  ValueType result = ValueType::None;
  uint8_t max_stack = 0;
  std::vector<ValueType> local_types;  // parameters first
  std::vector<uint8_t> code;
};

struct VbcEvent {
  uint16_t port_index = 0;
  uint16_t handler = 0;
};

struct VbcNative {
  std::string name;
  ValueType result = ValueType::None;
  std::vector<ValueType> params;
};

struct VbcExport {
  std::string name;
  uint16_t function = 0;
};

// An object constant of LOAD_CONST_OBJ. Text and Integer keep their UTF-8 text in `bytes`
// (an integer as its decimal text, of any size), Bytes its raw bytes, Float its value.
struct VbcConstant {
  enum class Kind : uint8_t { Text = 1, Integer = 2, Float = 3, Bytes = 4 };
  Kind kind = Kind::Text;
  std::string bytes;
  double number = 0.0;
};

struct PublicParam {
  std::string name;
  ValueType type = ValueType::None;
};

struct PublicSymbol {
  std::string name;
  uint16_t index = 0;
  bool is_function = false;
  bool read_only = false;
  ValueType type = ValueType::None;  // a variable's type or a function's result
  std::vector<PublicParam> params;
};

struct VbcImage {
  uint32_t capabilities = 0;
  uint32_t debug_id = 0;
  std::vector<VbcPort> ports;
  std::vector<ValueType> global_types;
  std::vector<VbcFunction> functions;  // function 0 is the module initialisation
  std::vector<VbcEvent> events;
  std::vector<std::string> strings;
  std::vector<VbcNative> natives;
  std::vector<VbcExport> exports;
  std::vector<VbcConstant> constants;
  std::vector<std::string> names;
  std::vector<PublicSymbol> symbols;
};

// How a debug form is written: numbers in hex instead of decimal, and the alternate form with
// one field per line.
struct DebugStyle {
  bool hex = false;
  bool alternate = false;
};

// Why an image is refused. `display()` gives the Chinese text that begins with the code;
// `debug_text()` the structural form ("BadCode { func: 1, pc: 10, why: \"…\" }").
struct VbcLoadError {
  enum class Kind : uint8_t {
    BadMagic,
    BadVersion,
    BadCrc,
    Malformed,
    Capability,
    UnboundPort,
    PortMismatch,
    BadCode,
    NoMemory,
  };
  Kind kind = Kind::Malformed;
  std::string why;       // Malformed, PortMismatch, BadCode
  uint32_t bits = 0;     // Capability
  uint16_t port_id = 0;  // UnboundPort, PortMismatch
  uint16_t func = 0;     // BadCode
  uint32_t pc = 0;       // BadCode: instruction offset in the function's code

  static VbcLoadError bad_magic() { return of(Kind::BadMagic); }
  static VbcLoadError bad_version() { return of(Kind::BadVersion); }
  static VbcLoadError bad_crc() { return of(Kind::BadCrc); }
  static VbcLoadError malformed(std::string why) { return of(Kind::Malformed, std::move(why)); }
  static VbcLoadError capability(uint32_t bits) {
    VbcLoadError e = of(Kind::Capability);
    e.bits = bits;
    return e;
  }
  static VbcLoadError unbound_port(uint16_t id) {
    VbcLoadError e = of(Kind::UnboundPort);
    e.port_id = id;
    return e;
  }
  static VbcLoadError port_mismatch(uint16_t id, std::string why) {
    VbcLoadError e = of(Kind::PortMismatch, std::move(why));
    e.port_id = id;
    return e;
  }
  static VbcLoadError bad_code(uint16_t func, uint32_t pc, std::string why) {
    VbcLoadError e = of(Kind::BadCode, std::move(why));
    e.func = func;
    e.pc = pc;
    return e;
  }
  static VbcLoadError no_memory() { return of(Kind::NoMemory); }
  static VbcLoadError of(Kind kind, std::string why = {}) {
    VbcLoadError e;
    e.kind = kind;
    e.why = std::move(why);
    return e;
  }

  std::string display() const;
  std::string debug_text(DebugStyle style = {}) const;
  bool operator==(const VbcLoadError&) const = default;
};

// FNV-1a of the canonical PORTS body built from `ports`.
uint32_t interface_hash(const std::vector<VbcPort>& ports);

// The image bytes. Checks nothing: the producer keeps counts, lengths and depths within their
// fields and reads the result back to prove it.
std::vector<uint8_t> write_vbc(const VbcImage& image);

// Decodes and checks an image; the first failure is the error. Does not verify code.
vesk_pal::Result<VbcImage, VbcLoadError> read_vbc(std::span<const uint8_t> bytes);

// Deepest call-frame chain and most value slots (locals plus operand stack) any entry point
// can occupy at once; both 0xFFFF when recursion or a call to a missing function is reachable.
struct FrameFigures {
  uint16_t frames = 0;
  uint16_t slots = 0;
  bool operator==(const FrameFigures&) const = default;
};
inline constexpr uint16_t kUnboundedFrames = 0xFFFF;
FrameFigures frame_analysis(const VbcImage& image);

}  // namespace vorara
