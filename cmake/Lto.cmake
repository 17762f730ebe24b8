# Link-time optimisation of the VM (GCC, optimised builds without the sanitizers).
#
# A script's time is spent in the VM's code, and much of it in calls from one of its files to
# another (the run loop into the heap, the dict tables, the object model): with the VM's
# objects carrying GCC's intermediate code as well, the links of the programs that run scripts
# inline and specialise across those files. The objects are fat (machine code too), and every
# other link is told -fno-lto, so the tests and tools that link the VM's libraries link their
# machine code as before, without the link-time pass and its cost (GCC would otherwise run it
# on any link that meets intermediate code). GNU ld 2.40 then takes a fat member twice when a
# link names the VM's library twice, so a target that links vorara-run-core names it before
# vorara-max. Clang 14 has no fat objects: there the VM is compiled as before.
#
# TOLVA_LTO_JOBS is how many processes one such link runs ("auto": one per core).
option(TOLVA_LTO "Link the programs that run scripts with link-time optimisation of the VM (GCC)" ON)
set(TOLVA_LTO_JOBS auto CACHE STRING "Processes of one link-time optimisation (auto: one per core)")
set(TOLVA_LTO_COMPILE_TARGETS vorara-max vorara-run-core)
set(TOLVA_LTO_LINK_TARGETS vorara-run TolvaRuntime)

set(_tolva_lto OFF)
if(TOLVA_LTO AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT TOLVA_SANITIZE AND NOT TOLVA_FUZZ
   AND NOT TOLVA_PGO AND NOT TOLVA_PGO_PHASE)
  set(_tolva_lto ON)
endif()
set(_tolva_lto_optimised "$<CONFIG:Release,RelWithDebInfo>")
if(_tolva_lto)
  # Every target made from here on; the programs named above take it out again.
  add_link_options("$<${_tolva_lto_optimised}:-fno-lto>")
endif()

function(tolva_lto_setup)
  if(NOT _tolva_lto)
    return()
  endif()
  # GCC inlines no function into one compiled with other target options. The run loop is
  # compiled with the outgoing arguments' room reserved in its frame (see machine.cmake); every
  # other object of the VM is too, or the inline functions of the headers, of which the link
  # keeps one copy, could not be inlined across that line (in either direction).
  set(target_flags "")
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
    set(target_flags ";-maccumulate-outgoing-args")
  endif()
  # GCC bounds how much inlining may grow a unit; a file alone is small, and whole, the VM is
  # one unit far larger, where the usual 40 % ran out before the small helpers that each file
  # used to inline (dict keys, attribute lists, the copier's steps), and those programs ran
  # 4-13 % slower than without the link-time pass. The bound is read per caller, so the run loop
  # keeps the usual one (machine.cmake).
  foreach(target IN LISTS TOLVA_LTO_COMPILE_TARGETS)
    target_compile_options(${target} PRIVATE
      "$<${_tolva_lto_optimised}:-flto;-ffat-lto-objects${target_flags};--param=inline-unit-growth=200>")
  endforeach()
  foreach(target IN LISTS TOLVA_LTO_LINK_TARGETS)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(options ${target} LINK_OPTIONS)
    list(REMOVE_ITEM options "$<${_tolva_lto_optimised}:-fno-lto>")
    list(APPEND options "$<${_tolva_lto_optimised}:-flto=${TOLVA_LTO_JOBS}>")
    set_property(TARGET ${target} PROPERTY LINK_OPTIONS "${options}")
  endforeach()
endfunction()
