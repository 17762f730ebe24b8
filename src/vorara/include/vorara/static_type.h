// The compile-time type of a value, one byte, shared by the compiler, port contracts and host
// information; the names are the words used in messages.
#pragma once

#include <cstdint>

namespace vorara {

enum class StaticType : uint8_t { None = 0, Bool = 1, Int = 2, I32 = 3, F32 = 4, Float = 5, Str = 6, Object = 7 };
const char* type_name(StaticType type);  // "none", "bool", "int", "i32", "f32", "float", "str", "object"

}  // namespace vorara
