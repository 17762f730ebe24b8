# Imports, module attributes, iteration and generators, and the embedded library.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/gen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/import.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/iter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/module_attrs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/modules_exec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/neighbours.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/library.cmake)
