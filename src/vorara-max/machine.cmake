# The interpreter: program loading, the run loop, frames, extended instructions, exceptions.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/extended.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/field_methods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/frames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/inline_builtins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/loop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/native_stack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/object_ops.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/out_of_memory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/raise.cpp
)
target_link_libraries(vorara-max PUBLIC vorara)
# Every handler of the run loop ends in its own dispatch jump; GCC's cross-jumping would merge
# those tails into one shared (and badly predicted) jump, and its global CSE spills the loop's
# state around the computed gotos. -O3's extra unrolling and inlining make the loop's one big
# function slower, so it stays at -O2 in every optimised build. Calls that push arguments
# would move the stack pointer inside the loop, and GCC would then keep a frame pointer,
# one register fewer for the loop's state; with the outgoing arguments' room reserved once
# in the frame, the stack pointer stays put.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/src/machine/loop.cpp
    PROPERTIES COMPILE_OPTIONS "-fno-gcse;-fno-crossjumping;-maccumulate-outgoing-args;--param=max-goto-duplication-insns=32;$<$<CONFIG:Release,RelWithDebInfo>:-O2>")
endif()
# A link that optimises the VM as a whole (cmake/Lto.cmake) lets the rest of the VM inline far
# more than a file alone would; the run loop keeps GCC's usual bound. With the larger one its
# function grew from 125 to 152 KB of helpers' paths, and call-heavy programs lost the 11-19 %
# the link gives them.
if(_tolva_lto)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/src/machine/loop.cpp APPEND PROPERTY
    COMPILE_OPTIONS "$<$<CONFIG:Release,RelWithDebInfo>:--param=inline-unit-growth=40>")
endif()
