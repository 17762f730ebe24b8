// A visitor made of lambdas, for std::visit over the component's variants.
#pragma once

namespace veskai_core {

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace veskai_core
