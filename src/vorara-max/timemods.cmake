# The data modules' shared argument conversions, and the time and datetime modules.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/data_args.cpp
)
