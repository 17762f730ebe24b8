# Calls, argument binding, attributes and method dispatch, and nested runs from native code.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/attrs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/hash_keys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/keyword_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/lru_calls.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/methods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/native_operators.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/nested.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/object_instrs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/object_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/function_attrs.cpp
)
