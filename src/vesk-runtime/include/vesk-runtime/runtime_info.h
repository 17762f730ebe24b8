// What the scripts learn of a project's special controls and of this build: the ports of each
// VoraRa controller, the devices of each Scene3D scene with typed parameters and states, and the
// runtime's feature words.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "vesk-runtime/body_events.h"

namespace vesk3d {
class SceneFileSource;
struct ParamDecl;
}  // namespace vesk3d
namespace vesk_fm {
struct FmBody;
}
namespace vesk_project {
struct Project;
struct ProjectForm;
struct PublishBundle;
}  // namespace vesk_project

namespace vesk_runtime {

// Scene part files and assets by project-relative path: the run's bundle entries when it has
// one, else the files below the project root (paths that lead out of it read as missing).
std::unique_ptr<vesk3d::SceneFileSource> run_scene_file_source(
    std::shared_ptr<const vesk_project::PublishBundle> bundle, const std::filesystem::path& root);

// Adds {"events": {port: [params]}, "outputs": {port: [params]}} under the name of every VoraRa
// controller in the tree, in document order; a controller whose contract cannot be loaded is
// left out.
void vorara_port_descriptions(const vesk_project::Project& project, const vesk_project::ProjectForm& form,
                              const vesk_fm::FmBody& tree, Json& out);
// Adds {"tag", "object", "source", "params", "states", "ports"} under the name of every device of
// every Scene3D scene in the tree (devices inside nested parts, whose names hold "/", are left out).
void scene3d_device_descriptions(const vesk3d::SceneFileSource& files, const vesk_fm::FmBody& tree, Json& out);
// {name: {"type", "default", "unit", "min", "max"}} in declaration order.
Json parameter_schema(const std::vector<vesk3d::ParamDecl>& params);
// What this build offers the scripts.
Json runtime_feature_list();

}  // namespace vesk_runtime
