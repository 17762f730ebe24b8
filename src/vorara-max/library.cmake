# The embedded library: the sources lib/NAME.py of the library modules, in table order, become
# a generated table at build time. A name without a source is not embedded.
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
set(_vorara_library_cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/embedded_library.cpp)
string(REPLACE ";" "," _vorara_names_arg "${VORARA_LIBRARY_NAMES}")
add_custom_command(
  OUTPUT ${_vorara_library_cpp}
  COMMAND ${CMAKE_COMMAND} "-DNAMES=${_vorara_names_arg}" -DLIB_DIR=${_vorara_lib_dir}
          -DOUT=${_vorara_library_cpp} -P ${CMAKE_CURRENT_LIST_DIR}/gen_library.cmake
  DEPENDS ${_vorara_lib_sources} ${CMAKE_CURRENT_LIST_DIR}/gen_library.cmake
          ${CMAKE_CURRENT_LIST_DIR}/library.cmake
  COMMENT "Embedding the VoraRa library"
  VERBATIM)
target_sources(vorara-max PRIVATE ${_vorara_library_cpp})
