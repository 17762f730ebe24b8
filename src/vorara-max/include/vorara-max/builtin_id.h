// BuiltinId: the packed identifier held by builtin heap objects, and the Builtin variant numbers.
#pragma once

#include <cstdint>

namespace vorara_max {

// Variant numbers of the builtin functions, types and compiler-support helpers.
enum class Builtin : uint8_t {
  Print,
  Len,
  Str,
  Int,
  Float,
  Bool,
  Abs,
  Min,
  Dez,
  Round,
  Isinstance,
  Msg,
  List,
  Tuple,
  Dict,
  Set,
  Range,
  Sorted,
  Sum,
  Enumerate,
  Zip,
  Any,
  All,
  Reversed,
  Repr,
  Format,
  Map,
  Filter,
  Next,
  Iter,
  Getattr,
  Setattr,
  Hasattr,
  Type,
  Divmod,
  Chr,
  Ord,
  Hex,
  Bin,
  Oct,
  Callable,
  Pow,
  Object,
  Id,
  Hash,
  Unbound,
  Delattr,
  Vars,
  Dir,
  RaiseFrom,
  MakeTrans,
  Ascii,
  BaseNew,
  TypeName,
  Import,
  NotImplemented,
  Ellipsis,
  Slice,
  Compile,
  Globals,
  UnpackEx,
  Open,
  Bytes,
  ByteArray,
  FromHex,
  IntFromBytes,
  ObjectNew,
  ObjectSetattr,
  ObjectGetattribute,
  Apply,
  Defaults,
  KwDefaults,
  Closure,
  ClassNew,
  BaseInit,
  StaticMethod,
  ClassMethod,
  Property,
  Super,
  Issubclass,
  Merge,
  Form,
  TvCall,
  Mod,
  Native,
  Exc,
};
static_assert(static_cast<int>(Builtin::Object) == 42 && static_cast<int>(Builtin::BaseNew) == 52 &&
              static_cast<int>(Builtin::FromHex) == 64 &&
              static_cast<int>(Builtin::BaseInit) == 74 && static_cast<int>(Builtin::Mod) == 83 &&
              static_cast<int>(Builtin::Exc) == 85);
inline constexpr int kBuiltinCount = 86;

// Payloads: `byte` for FromHex (0 bytes, 1 bytearray) and Exc (exception index); `first` for
// Mod (module function number) and Native (native module id); `second` for Native (function
// number within that module). Unused fields are zero.
struct BuiltinId {
  Builtin variant = Builtin::Print;
  uint8_t byte = 0;
  uint16_t first = 0;
  uint16_t second = 0;

  static constexpr BuiltinId of(Builtin v) { return BuiltinId{v, 0, 0, 0}; }
  static constexpr BuiltinId exc(uint8_t index) { return BuiltinId{Builtin::Exc, index, 0, 0}; }
  static constexpr BuiltinId module_function(uint16_t n) {
    return BuiltinId{Builtin::Mod, 0, n, 0};
  }
  static constexpr BuiltinId native(uint16_t module, uint16_t function) {
    return BuiltinId{Builtin::Native, 0, module, function};
  }

  // Compares only the fields the variant uses.
  friend constexpr bool operator==(const BuiltinId& a, const BuiltinId& b) {
    if (a.variant != b.variant) return false;
    switch (a.variant) {
      case Builtin::FromHex:
      case Builtin::Exc:
        return a.byte == b.byte;
      case Builtin::Mod:
        return a.first == b.first;
      case Builtin::Native:
        return a.first == b.first && a.second == b.second;
      default:
        return true;
    }
  }
};

}  // namespace vorara_max
