# The script host session's start: project message, mounts, module loading, form modules and
# the session's Host.
target_sources(vorara-max PRIVATE
  src/host/form_modules.cpp
  src/host/module_calls.cpp
  src/host/module_loading.cpp
  src/host/project_message.cpp
  src/host/script_mounts.cpp
  src/host/session_host.cpp
)
target_link_libraries(vorara-max PRIVATE ICU::uc)
