# The network modules: socket over the platform's sockets, and urllib (parse, request, error)
# with urlopen over the runtime's HTTP client.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/socket/socket_module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/socket/sock_object.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/urllib/parse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/urllib/request.cpp
)
target_link_libraries(vorara-max PRIVATE platform-net platform-http)
