# The data modules: random, _collections (deque and array's item access), copy, struct and
# base64.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/data_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/collections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/decimal_core.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/array_items.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/csv_records.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/pprint_repr.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/percent_record.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/combinatorics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/copy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/random.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/structs.cpp
)
