# The value layer of the object model: numbers, text forms, comparison, operators, builtin
# names, indices, slices and keys.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/binding/builtin_names.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/index.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ops/binary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ops/collect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ops/compare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ops/contains.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ops/inplace.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ops/num.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ops/special.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ops/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ops/unary.cpp
)
target_link_libraries(vorara-max PRIVATE vorara)
