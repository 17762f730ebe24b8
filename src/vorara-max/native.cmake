# The native modules: the call dispatcher and one row file per module.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/native/dispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_collections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_copy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_struct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_random.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_re.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_zlib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_datetime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_pathlib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_urllib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_threading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/native/row_vesk3d.cpp
)
