# A shown form's life: event wait and delivery, form start, host functions and modal waits.
target_sources(vorara-max PRIVATE
  src/host/event_delivery.cpp
  src/host/event_wait.cpp
  src/host/form_start.cpp
  src/host/host_functions.cpp
  src/host/modal_wait.cpp
)
