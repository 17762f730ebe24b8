# Profile-guided optimisation of the VM (GCC only, optimised builds).
#
# With TOLVA_PGO on, the build makes the VM twice. A second tree in <build>/pgo/instrumented
# (the same sources and options, plus -fprofile-generate) builds an instrumented vorara-run;
# that runs the training corpus, ordinary programs that are not the benchmarks (the
# differential cases of tests/diff); then this tree compiles the VM's libraries and vorara-run
# with the counts. The profile is build output in <build>/pgo/profile, never kept in sources.
#
# A changed source rebuilds the instrumented VM, which trains again, and then recompiles the
# libraries here: a profile is never applied to sources it was not made from. GCC's
# coverage-mismatch check stays an error, so a mismatch that slips through breaks the build
# instead of optimising silently with wrong counts.
#
# Functions the training never ran are optimised as without a profile
# (-fprofile-partial-training), not shrunk as cold: programs use parts of the library that no
# corpus covers.
#
# ccache 4.7 does not know -fprofile-partial-training nor -fprofile-update=atomic and runs
# those compiles uncached (it never serves them from its cache, so never with stale counts);
# ninja still recompiles only what changed.

# The VM and the program that runs it: the code whose layout the profile decides. (The
# compiler runs once per module, before the program: a profile buys it little.)
set(TOLVA_PGO_TARGETS vorara-max vorara-run-core vorara-run)

set(TOLVA_PGO_PHASE "" CACHE STRING "generate: the instrumented tree of a TOLVA_PGO build")
set(TOLVA_PGO_PROFILE_DIR "" CACHE PATH "Where the instrumented tree writes its counts")
mark_as_advanced(TOLVA_PGO_PHASE TOLVA_PGO_PROFILE_DIR)

# Adds FLAGS to the compiles (and LINK_FLAGS to the links) of the profiled targets.
function(_tolva_pgo_flags compile_flags link_flags)
  foreach(target IN LISTS TOLVA_PGO_TARGETS)
    if(NOT TARGET ${target})
      message(FATAL_ERROR "TOLVA_PGO: no target ${target}")
    endif()
    target_compile_options(${target} PRIVATE ${compile_flags})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${link_flags})
    endif()
  endforeach()
endfunction()

function(tolva_pgo_setup)
  if(TOLVA_PGO_PHASE STREQUAL "generate")
    # Counts are updated atomically: the VM runs threads (host links, tasks on threads) and
    # torn counters would be wrong hot/cold decisions.
    _tolva_pgo_flags(
      "-fprofile-generate=${TOLVA_PGO_PROFILE_DIR};-fprofile-update=atomic"
      "-fprofile-generate=${TOLVA_PGO_PROFILE_DIR}")
    # Every object of the libraries is linked in, also those vorara-run itself does not need,
    # so that each has its counts (zero where never run) and none is compiled here without
    # them: GCC's missing-profile warning then still means what it says, a stale profile.
    # They come first on the link line: an archive that the linker has already drawn members
    # from would give those twice.
    get_target_property(libraries vorara-run LINK_LIBRARIES)
    set_property(TARGET vorara-run PROPERTY LINK_LIBRARIES
      "-Wl,--whole-archive" vorara-run-core vorara-max "-Wl,--no-whole-archive"
      ${libraries})
    return()
  endif()
  if(NOT TOLVA_PGO)
    return()
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "TOLVA_PGO needs GCC (this is ${CMAKE_CXX_COMPILER_ID})")
  endif()
  if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
    message(FATAL_ERROR "TOLVA_PGO is for optimised builds (CMAKE_BUILD_TYPE Release or RelWithDebInfo)")
  endif()

  include(ExternalProject)
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  set(TOLVA_PGO_JOBS ${cores} CACHE STRING "Compile jobs of the instrumented build")
  set(pgo_dir "${CMAKE_BINARY_DIR}/pgo")
  set(profile_dir "${pgo_dir}/profile")
  set(instrumented_dir "${pgo_dir}/instrumented")
  set(instrumented_run "${instrumented_dir}/bin/vorara-run")
  set(stamp "${pgo_dir}/trained.stamp")

  # The instrumented tree must compile exactly what this tree compiles, or the counts do not
  # fit: same build type, compilers and warnings; tests and benchmarks are not built there.
  ExternalProject_Add(tolva-pgo-instrumented
    SOURCE_DIR "${CMAKE_SOURCE_DIR}"
    BINARY_DIR "${instrumented_dir}"
    CMAKE_GENERATOR "${CMAKE_GENERATOR}"
    CMAKE_ARGS
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
      -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
      -DTOLVA_WERROR=${TOLVA_WERROR}
      -DTOLVA_LINK_JOBS=${TOLVA_LINK_JOBS}
      -DTOLVA_TESTS=OFF
      -DTOLVA_BENCH=OFF
      -DTOLVA_PGO=OFF
      -DTOLVA_PGO_PHASE=generate
      -DTOLVA_PGO_PROFILE_DIR=${profile_dir}
    BUILD_COMMAND ${CMAKE_COMMAND} --build . --target vorara-run -j ${TOLVA_PGO_JOBS}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS "${instrumented_run}"
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)

  # Training runs again whenever the instrumented program was rebuilt, that is whenever a
  # source of the VM changed.
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} -DRUN=${instrumented_run} -DPROFILE_DIR=${profile_dir}
            -DCORPUS=${CMAKE_SOURCE_DIR}/tests/diff -DSTAMP=${stamp}
            -DFROM_TREE=${instrumented_dir} -DTO_TREE=${CMAKE_BINARY_DIR}
            -P "${CMAKE_SOURCE_DIR}/cmake/pgo_train.cmake"
    DEPENDS "${instrumented_run}" tolva-pgo-instrumented "${CMAKE_SOURCE_DIR}/cmake/pgo_train.cmake"
    COMMENT "Training the instrumented VM on the differential corpus"
    USES_TERMINAL)
  add_custom_target(tolva-pgo-profile DEPENDS "${stamp}")

  # The counts move GCC's inlining, and with it the flow analysis behind -Wmaybe-uninitialized,
  # whose GCC 12 false alarms inside std::optional and std::vector then fire on code the
  # ordinary -Werror builds pass. They stay warnings here, printed; those builds keep the check.
  set(use_flags "-fprofile-use=${profile_dir};-fprofile-partial-training;-Wno-error=maybe-uninitialized")
  foreach(target IN LISTS TOLVA_PGO_TARGETS)
    add_dependencies(${target} tolva-pgo-profile)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE "-fprofile-use=${profile_dir}")
    endif()
    # Sources generated into the build tree (the embedded library) are not read with the
    # counts: each tree has its own copy at its own path, and GCC rightly takes counts made for
    # another file as a mismatch. They hold data, not hot code. The others recompile whenever
    # the counts change.
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    list(TRANSFORM sources PREPEND "${source_dir}/" REGEX "^[^/]")
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_BINARY_DIR}/")
    set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS "${use_flags}")
    set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS "${stamp}")
  endforeach()
  # The library's build tool shares the image reader's source with the VM, and with it that
  # source's flags; the instrumented tree never builds the tool, so its copy has no counts.
  if(TARGET vorara-embed-library)
    target_compile_options(vorara-embed-library PRIVATE -Wno-missing-profile)
  endif()
endfunction()
