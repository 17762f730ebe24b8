# pathlib: path objects of both flavours, their file-system methods, globbing and the module's
# constructors.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/path_pure.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_methods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_fs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_glob.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_module.cpp
)
