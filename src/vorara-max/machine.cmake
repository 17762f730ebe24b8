# The interpreter: program loading, the run loop, frames, extended instructions, exceptions.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/extended.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/inline_builtins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/native_stack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/object_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/raise.cpp
)
target_link_libraries(vorara-max PUBLIC vorara)
