# The data modules' shared argument conversions, and the time and datetime modules.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/data_args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/dt_values.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/delta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/dt_methods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/dt_construct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/struct_time.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/time_module.cpp
)
target_link_libraries(vorara-max PRIVATE platform-clock)
