# The embedded library: the sources lib/NAME.py of the library modules, in table order, and the
# images they compile to become a generated table at build time. A name without a source is not
# embedded.
set(VORARA_LIBRARY_NAMES
  _vp_builtins _functools_more _string_more _vpx_copy _vpx_json _vpx_random _vpx_threading
  _vpx_time _vpx_math _vpx_os _vpx_os_path _vpx_sys _collections_abc abc
  argparse atexit codecs configparser difflib errno fnmatch getpass glob graphlib keyword locale
  platform pprint queue reprlib sched shlex shutil signal stat tempfile unittest weakref array
  binascii calendar cmath csv hashlib hmac html secrets uuid
  asyncio collections.abc
  contextlib decimal fractions numbers io logging traceback types typing warnings
  bisect collections dataclasses enum functools heapq itertools operator statistics string
  textwrap)
list(LENGTH VORARA_LIBRARY_NAMES _vorara_library_count)
if(NOT _vorara_library_count EQUAL 71)
  message(FATAL_ERROR "the embedded library lists ${_vorara_library_count} names, not 71")
endif()

set(_vorara_lib_dir ${CMAKE_CURRENT_LIST_DIR}/lib)
# A source added or removed changes the table, so the folder's listing is a configure input.
file(GLOB _vorara_lib_sources CONFIGURE_DEPENDS ${_vorara_lib_dir}/*.py)

# The build tool that writes the table compiles every module, so that a program loads the
# library's images instead of compiling its sources at every start. It links the compiler
# alone (vorara-max is what it builds for).
add_executable(vorara-embed-library
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/library_embed_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/library_image.cpp)
target_include_directories(vorara-embed-library PRIVATE ${CMAKE_CURRENT_LIST_DIR}/include
                                                        ${CMAKE_CURRENT_LIST_DIR}/src)
target_link_libraries(vorara-embed-library PRIVATE vorara)
target_sources(vorara-max PRIVATE ${CMAKE_CURRENT_LIST_DIR}/src/machine/library_image.cpp)

set(_vorara_library_cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_library.cpp)
add_custom_command(
  OUTPUT ${_vorara_library_cpp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/generated
  COMMAND vorara-embed-library ${_vorara_library_cpp} ${_vorara_lib_dir} ${VORARA_LIBRARY_NAMES}
  DEPENDS ${_vorara_lib_sources} vorara-embed-library ${CMAKE_CURRENT_LIST_DIR}/library.cmake
  COMMENT "Embedding and compiling the VoraRa library"
  VERBATIM)
target_sources(vorara-max PRIVATE ${_vorara_library_cpp})
