# The compiler's board-program and host-object parts: typed strings, typed builtin calls, calls
# bound to fixed parameter lists, ports and control properties in code, and the pub table.
target_sources(vorara PRIVATE
  src/compiler/strings.cpp
  src/compiler/typed_builtins.cpp
  src/compiler/host_objects.cpp
  src/compiler/ports_code.cpp
  src/compiler/public.cpp
)
