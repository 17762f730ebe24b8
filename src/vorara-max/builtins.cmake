# The builtin functions: native argument binding and the native module table, error texts and
# host values, the interpreter support routines, the call_builtin pipeline with its bodies,
# and compile().
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/binding/native_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/binding/signature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/builtins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/builtins_numeric.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/builtins_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/compile_builtin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ops/error_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ops/host_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ops/support.cpp
)
