# The object model's classes and method objects: class creation with the C3 order, instances,
# method wrappers, vars/dir/hash, the method objects of builtin values, text through special
# methods, and the bodies of the object builtins.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/binding/method_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/classes/build.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/classes/core_services.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/classes/instances.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/classes/lookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/classes/relations.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/classes/wrappers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/text_special.cpp
)
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/host_builtins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/text_builtins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/type_builtins.cpp
)
