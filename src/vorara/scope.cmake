# The compiler's closures: the cell analysis, nested defs and lambdas.
target_sources(vorara PRIVATE
  src/compiler/scope/closures.cpp
  src/compiler/scope/nested.cpp
  src/compiler/scope/comprehensions.cpp
  src/compiler/scope/class_def.cpp
  src/compiler/scope/reserved_names.cpp
  src/compiler/scope/yield.cpp
  src/compiler/scope/desugar.cpp
  src/compiler/scope/del.cpp
  src/compiler/scope/named_expr.cpp
  src/compiler/scope/match.cpp
  src/compiler/scope/large_displays.cpp
  src/compiler/exc/except_star.cpp
)
