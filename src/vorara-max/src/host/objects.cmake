# Host objects: attributes and methods of forms, controls, boards, devices and equipment, and
# the overlay and frames of Video controls.
target_sources(vorara-max PRIVATE
  src/host/host_objects.cpp
  src/host/object_attributes.cpp
  src/host/program_objects_hook.cpp
  src/host/video/video_overlay.cpp
  src/host/video/video_frames.cpp
)
target_link_libraries(vorara-max PRIVATE vesk-metadata)
