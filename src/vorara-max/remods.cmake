# The data modules zlib and re: their codecs and engines, linked into vorara-max.
find_package(ZLIB REQUIRED)
# ISA-L's checksums run at memory speed with a CPU check of their own; libz still deflates.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/zlib/zlib_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/zlib/zlib_args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/zlib/zlib_streams.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/re/re_parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/re/re_match.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/re/re_subject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/re/re_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/re/re_module.cpp
)
target_link_libraries(vorara-max PRIVATE ZLIB::ZLIB PkgConfig::ISAL)
# The regular-expression engine runs 5-6 % slower at -O3 (its matcher's larger inlined steps) than
# at -O2: it stays at -O2 where the rest of the VM is at -O3. It also stays out of the link-time
# pass (cmake/Lto.cmake): there the header functions it calls come from copies compiled at -O3,
# which GCC inlines into -O2 code only when cheap, and its programs ran 2-6 % slower.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set_property(SOURCE
      ${CMAKE_CURRENT_LIST_DIR}/src/modules/re/re_parse.cpp
      ${CMAKE_CURRENT_LIST_DIR}/src/modules/re/re_match.cpp
      ${CMAKE_CURRENT_LIST_DIR}/src/modules/re/re_subject.cpp
      ${CMAKE_CURRENT_LIST_DIR}/src/modules/re/re_objects.cpp
      ${CMAKE_CURRENT_LIST_DIR}/src/modules/re/re_module.cpp
    APPEND PROPERTY COMPILE_OPTIONS "$<$<CONFIG:Release,RelWithDebInfo>:-O2>"
                    "$<$<AND:$<BOOL:${_tolva_lto}>,$<CONFIG:Release,RelWithDebInfo>>:-fno-lto>")
endif()
