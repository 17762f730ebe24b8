# The debugger's inspection, expression evaluation and setVariable over a stopped machine, and
# the script host's debugger protocol and stop.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/evaluate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/inspect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/set_variable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../host/debug_protocol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../../host/session_debug.cpp
)
