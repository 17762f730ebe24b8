// Small conversions shared by the form core's sources.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vesk-render/canvas.h"
#include "vesk-ui/form.h"

namespace vesk_ui::detail {

// A whole text read as a 64-bit float: an optional sign, decimal and exponent forms, and the
// words for infinity and not-a-number; none when anything is left over.
std::optional<double> parse_f64(std::string_view text);

// A double truncated toward zero into 64 bits, saturating at the ends; NaN gives 0.
int64_t saturating_i64(double d);
// A JSON number as a signed 64-bit integer: integers as they are (an unsigned one past the range
// saturates), floats through saturating_i64; none for anything that is not a number.
std::optional<int64_t> json_integer_saturating(const Json& v);

// round() with halves away from zero, in f32.
inline float round_half_away(float v) { return std::round(v); }

// Lower-cased ASCII after trimming ASCII white space.
std::string trim_lower(std::string_view text);

// clamp(round(clamp(v, 0, 1) × 255), 0, 255); NaN counts as 1.
uint8_t unit_to_alpha(float v);

inline vesk_render::Rect ltrb(const ChildRect& r) {
  return {r.left, r.top, r.left + r.width, r.top + r.height};
}

// The node is the form's own root.
inline bool is_root(const FormState& form, const ControlNode& node) { return &node == &form.root; }

}  // namespace vesk_ui::detail
