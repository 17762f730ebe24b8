# The format layer of the object model: format specs, float text, % formatting and
# the number conversions of int(), float() and round().
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/format/conversions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/format/float_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/format/format_spec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/format/format_value.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/format/number_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/format/percent.cpp
)
