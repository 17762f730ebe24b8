# The json module: its encoder, decoder and the two module functions.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/json_decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/json_encode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/json_module.cpp
)
