# Green tasks, the scheduler, the threading module and the debugger line hook.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/tasks/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/tasks/debug_hook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/tasks/scheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/tasks/slice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/threading/locks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/threading/threads.cpp
)
