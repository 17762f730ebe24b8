# The function modules (math, json entry points, os, os.path, sys, gc), open() and file objects.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/gc_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/math_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/module_functions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/module_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/os_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/os_path_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/sys_module.cpp
)
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/file_errors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/file_object.cpp
)
target_link_libraries(vorara-max PUBLIC platform-hostfs)
