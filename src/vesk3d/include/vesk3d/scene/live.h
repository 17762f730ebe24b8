// Live property values: fixed, or a scene expression re-evaluated every frame.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <variant>

#include "vesk3d/expr/expr.h"
#include "vesk3d/geom/math.h"

namespace vesk3d {

// A property value re-evaluated every frame: the source text as written and its shared tree.
struct LiveExpr {
  std::string text;
  SharedExpr expr;
};

// Either a fixed value or an expression.
template <class T>
struct LiveValue {
  std::variant<T, LiveExpr> value;

  LiveValue() : value(T{}) {}
  LiveValue(T fixed) : value(std::move(fixed)) {}
  LiveValue(LiveExpr e) : value(std::move(e)) {}

  bool is_fixed() const { return value.index() == 0; }
  const T* fixed() const { return std::get_if<0>(&value); }
  const LiveExpr* expr() const { return std::get_if<1>(&value); }
};

using LiveNumber = LiveValue<float>;
using LiveBool = LiveValue<bool>;
using LiveColor = LiveValue<Vec4>;
using LiveVec3 = std::array<LiveNumber, 3>;

}  // namespace vesk3d
