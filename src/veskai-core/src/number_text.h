// How f32 values are written in the AI core's texts.
#pragma once

#include <string>

namespace veskai_core {

// Shortest decimal that reads back to the same f32, always with a fractional part ("1.0",
// "0.5"); exponent form at or above 1e16 and below 1e-4 ("1e-5", "1.5e16"); "NaN", "inf".
std::string f32_debug_text(float v);

// Shortest decimal that reads back to the same f32, never with an exponent and without a
// fractional part when integral ("40", "0.5", "0.00001", "-0"); "NaN", "inf".
std::string f32_plain_text(float v);

}  // namespace veskai_core
