# Green tasks, the scheduler, the threading module and the debugger line hook.
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/machine/tasks/clock.cpp
)
