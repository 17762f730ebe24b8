# The str methods with str.format, and the bytes layer: construction, methods and the codecs.
find_package(ICU REQUIRED COMPONENTS uc)
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/str_chars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/str_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cont/str_methods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/bytes/codecs.cpp
)
target_link_libraries(vorara-max PRIVATE platform-codepage ICU::uc)
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/bytes/bytes_methods.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/bytes/construct.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/bytes/conversions.cpp
)
