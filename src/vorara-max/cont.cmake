# The builtin types: item access, iteration, the methods of int, float, list, tuple, dict and
# set, dict views and the sort engine; the collection builtins and the instructions that reach
# them.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/dict_methods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/iterate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/list_methods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/methods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/set_methods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/slices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/sort.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/str_index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/collection_builtins.cpp
)
