# The compiler's assignment, loop and exception statements, and store targets.
target_sources(vorara PRIVATE
  src/compiler/stmt/targets.cpp
  src/compiler/stmt/assign.cpp
  src/compiler/stmt/for.cpp
  src/compiler/exc/try.cpp
)
