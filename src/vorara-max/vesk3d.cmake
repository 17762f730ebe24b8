# The vesk3d module: 3D worlds for scripts over the engine's world, meshes, importers and API
# catalogue, and its JSON actions (which bring the software renderer for their captures).
target_sources(vorara-max PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/action_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/args.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/batch_classes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/helper_classes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/mixer_class.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/module.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/object_id.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/particle_class.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/rig_classes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/world_class.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/world_looks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/world_models.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/modules/vesk3d/world_scene.cpp
)
target_link_libraries(vorara-max PRIVATE vesk3d vesk3d-actions)
