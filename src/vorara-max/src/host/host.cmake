# The script host's link to the runtime, added to the vorara-max library.
find_package(nlohmann_json 3 REQUIRED)
target_sources(vorara-max PRIVATE
  src/host/base64_codec.cpp
  src/host/host_link.cpp
  src/host/host_request.cpp
  src/host/host_value_json.cpp
  src/host/json.cpp
  src/host/line_pump.cpp
  src/host/session.cpp
  src/host/starters.cpp
)
include(${CMAKE_CURRENT_LIST_DIR}/session.cmake)
target_link_libraries(vorara-max PUBLIC nlohmann_json::nlohmann_json Threads::Threads
                                 PRIVATE platform-stdio vesk-platform)
