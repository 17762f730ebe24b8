// GJK and EPA for convex pairs that have no dedicated contact routine, in 2D and 3D.
//
// The shapes enter only through the support of their Minkowski difference A − B: for a world
// direction d, on_a is A's farthest point along d, on_b is B's farthest point along −d and
// point = on_a − on_b. GJK decides whether the difference contains the origin; EPA then finds
// how deep and along which normal. The result's normal points from A towards B (moving A by
// −normal·depth separates the pair) and its point is the midpoint of the two witness points.
// Iterations are capped (32 in 2D, 48 in 3D), so degenerate or deep pairs stay bounded; a pair
// whose depth is at most 1e-5, or whose result is not finite, is no contact.
#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "veskgeom/math.h"

namespace veskgeom {

// A non-owning reference to a callable, cheap to pass by value; the callable must outlive it.
template <class Signature>
class FunctionRef;
template <class R, class... Args>
class FunctionRef<R(Args...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> &&
             std::is_invocable_r_v<R, F&, Args...>)
  FunctionRef(F&& f)  // NOLINT: converts implicitly, like a function pointer
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
        call_([](void* o, Args... args) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
        }) {}
  R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

struct SupportPoint2 {
  Vec2 point, on_a, on_b;
};
struct SupportPoint3 {
  Vec3 point, on_a, on_b;
};

// A face of the 3D polytope: vertex indices, outward unit normal and distance normal·point(a).
struct EpaFace {
  uint32_t a = 0, b = 0, c = 0;
  Vec3 normal;
  float distance = 0;
};

template <class V>
struct GjkContact {
  V normal;
  float depth = 0;
  V point;
};

// The Minkowski support of A − B for a world direction.
using Support2 = FunctionRef<SupportPoint2(Vec2)>;
using Support3 = FunctionRef<SupportPoint3(Vec3)>;

std::optional<GjkContact<Vec2>> gjk2_contact(Support2 support);
std::optional<GjkContact<Vec3>> gjk3_contact(Support3 support);

}  // namespace veskgeom
