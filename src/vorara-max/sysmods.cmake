# The function modules (math, json entry points, os, os.path, sys, gc), open() and file objects.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/gc_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/json_stub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/math_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/module_functions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/module_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/os_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/os_path_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/path_object_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/sys_module.cpp
)
