# Shared helpers for the component, test and benchmark folders.

# Adds every immediate subfolder of DIR that carries a CMakeLists.txt, in name order.
function(tolva_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true "${dir}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${child}" AND EXISTS "${child}/CMakeLists.txt")
      add_subdirectory("${child}")
    endif()
  endforeach()
endfunction()

# tolva_component(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library whose public headers live in include/.
function(tolva_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                                      PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# ccache caches compiles that use a precompiled header only when told to compare it by content
# rather than by its defines and time stamps.
function(_tolva_cache_with_pch target)
  if(CCACHE_PROGRAM)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER
      "env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
  endif()
endfunction()

# tolva_precompile_headers(TARGET <header> ...)
# Compiles headers that nearly every source of a component includes, and that are costly to
# parse, once for the component instead of once per source. Name them in angle brackets
# (<vesk-ui/form.h>), so that the generated header is the same in every build tree.
function(tolva_precompile_headers target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
  _tolva_cache_with_pch(${target})
endfunction()

# tolva_test(NAME SOURCES ... [DEPS ...] [PREFIX text])
# A GoogleTest binary registered with ctest; tests run from the source tree root so that
# fixture paths are stable. PREFIX is put before every ctest name (ctest -R PREFIX picks them).
function(tolva_test name)
  cmake_parse_arguments(ARG "" "PREFIX" "SOURCES;DEPS" ${ARGN})
  find_package(GTest REQUIRED)
  # Each test process works in a temporary folder of its own (TEST_TMPDIR): one object for
  # the whole tree, linked into every test binary.
  if(NOT TARGET tolva-test-tmpdir)
    add_library(tolva-test-tmpdir OBJECT "${CMAKE_SOURCE_DIR}/tests/support/test_tmpdir.cpp")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tolva-test-tmpdir
                                        GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # Each test binary links the big libraries whole; their debug info made a build tree
  # several gigabytes. Test binaries keep their symbols (backtraces name functions) and drop
  # the rest, unless asked; the sanitizer tree keeps its line tables for the reports. Their own
  # sources are then compiled without debug info too: the link dropped it, and generating it
  # was a good part of their compile time.
  if(NOT TOLVA_TEST_DEBUG_INFO AND NOT TOLVA_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--strip-debug)
    target_compile_options(${name} PRIVATE -g0)
  endif()
  target_compile_definitions(${name} PRIVATE
    TOLVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TOLVA_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  include(GoogleTest)
  # Test names carry a prefix, by default the binary name ("vorara_parser_tests.Lexer.TokenStreams"),
  # so that `ctest -R <component>` selects one component's tests.
  if(NOT DEFINED ARG_PREFIX)
    set(ARG_PREFIX "${name}.")
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${ARG_PREFIX}" WORKING_DIRECTORY "${CMAKE_SOURCE_DIR}"
                       DISCOVERY_TIMEOUT 60)
endfunction()

# tolva_benchmark(NAME SOURCES ... [DEPS ...])
# A Google Benchmark binary named bench_NAME; scripts/bench runs it by NAME.
function(tolva_benchmark name)
  if(NOT TOLVA_BENCH)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support
                                                    ${CMAKE_SOURCE_DIR}/bench/support)
  set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()

# tolva_fuzzer(NAME SOURCES ... [DEPS ...])
# A libFuzzer target (clang only), built when TOLVA_FUZZ is on; scripts/fuzz runs it. The
# whole tree is then compiled with coverage instrumentation (see the root CMakeLists.txt).
function(tolva_fuzzer name)
  if(NOT TOLVA_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_compile_definitions(${name} PRIVATE TOLVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
endfunction()

# tolva_fuzz_samples(NAME SOURCES ... [DEPS ...])
# The seed writer of the fuzz target fuzz_NAME: NAME_samples CORPUS_DIR, in the build's tests
# folder, which scripts/fuzz runs before the target.
function(tolva_fuzz_samples name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_samples ${ARG_SOURCES})
  target_link_libraries(${name}_samples PRIVATE ${ARG_DEPS})
  target_compile_definitions(${name}_samples PRIVATE TOLVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  set_target_properties(${name}_samples PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
endfunction()
