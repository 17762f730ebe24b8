// World3D members that bring model files into the scene (from bytes held by the script or from a
// file, imported by the engine's importer and laid out as a tree of objects under a new root) and
// that run the engine's JSON actions on the world.
#include <string>

#include <nlohmann/json.hpp>

#include "modules/file_object.h"
#include "modules/vesk3d/vesk3d_module.h"
#include "platform-hostfs/hostfs.h"
#include "vesk-pal/fs/mount_table.h"
#include "vesk-pal/fs/virtual_fs.h"
#include "vesk-pal/text.h"
#include "vesk3d/import/import.h"
#include "vesk3d/world/action.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"

namespace vorara_max::vesk3d_module {

namespace {

using vesk3d::ObjectId;

// Model files and their companions above this size are refused before anything is read.
constexpr uint64_t kMaxModelBytes = uint64_t{512} << 20;

PyErr value_error(std::string message) { return pyerr_new("ValueError", std::move(message)); }

std::string read_failure(std::string_view path, std::string_view why) {
  return vesk_pal::cat("failed to read '", path, "': ", why);
}

// The mesh object of one primitive. The importer's mesh is immutable and held by nobody once
// the model is released, so the object takes it over instead of a copy; its key is its own.
ObjectId mesh_object(vesk3d::World3D& world, const vesk3d::Model& model,
                     const vesk3d::ModelPrimitive& primitive, std::string name) {
  vesk3d::SharedMesh mesh = primitive.mesh ? primitive.mesh : vesk3d::SharedMesh(vesk3d::Mesh{});
  const uint64_t key = vesk3d::shared_mesh_key(mesh);
  vesk3d::MeshNode node{vesk3d::material_from_model(model, primitive.material), std::move(mesh), key,
                        true};
  return world.create_object(std::move(name), std::move(node));
}

// The part of the path text after its last separator, or the whole text when nothing follows it.
std::string last_component(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return path;
  if (slash + 1 == path.size()) return path;
  return path.substr(slash + 1);
}

// The importer asks for a companion as the model's directory (as written in the path text)
// followed by the name in the model; the confined loader wants the name alone.
vesk3d::Loader companion_reader(const std::string& path, vesk3d::Loader confined) {
  const size_t slash = path.find_last_of("/\\");
  const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  return [directory, confined = std::move(confined)](const std::string& request) -> vesk_pal::Result<vesk3d::Bytes> {
    std::string_view name = request;
    if (name.starts_with(directory)) name.remove_prefix(directory.size());
    vesk_pal::Result<vesk3d::Bytes> got = confined(std::string(name));
    if (!got) return vesk_pal::fail(read_failure(request, got.error()));
    return got;
  };
}

struct ModelFile {
  std::string bytes;
  vesk3d::Loader companions;
};

// A path as open() resolves it: a scheme path through the script's mounts, any other text as a
// host path (relative to the working directory). Only regular files are read.
VmResult<ModelFile> read_model_file(Machine& m, const std::string& path) {
  if (is_mounted_path(path)) {
    vesk_pal::FsResult<vesk_pal::ResolvedPath> r =
        vesk_pal::vfs_resolve(machine_mounts(m), path, "fs.read");
    auto fs_text = [](const vesk_pal::FsError& e) { return e.text(); };
    if (!r) return vesk_pal::fail(value_error(read_failure(path, fs_text(r.error()))));
    vesk_pal::FsResult<vesk_pal::FsMetadata> meta = r->mount->stat(r->relative);
    if (!meta) return vesk_pal::fail(value_error(read_failure(path, fs_text(meta.error()))));
    if (!meta->is_file) return vesk_pal::fail(value_error(read_failure(path, "not a regular file")));
    if (meta->len > kMaxModelBytes) return vesk_pal::fail(value_error(read_failure(path, "file too large")));
    vesk_pal::FsResult<vesk_pal::Bytes> data = r->mount->read(r->relative);
    if (!data) return vesk_pal::fail(value_error(read_failure(path, fs_text(data.error()))));
    if (data->size() > kMaxModelBytes) return vesk_pal::fail(value_error(read_failure(path, "file too large")));
    const size_t slash = r->relative.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : r->relative.substr(0, slash);
    // The mount belongs to the machine and outlives the import; the loader only borrows it.
    std::shared_ptr<vesk_pal::VirtualFs> mount(r->mount, [](vesk_pal::VirtualFs*) {});
    return ModelFile{std::string(data->begin(), data->end()),
                     vesk3d::import::folder_loader(std::move(mount), std::move(folder), kMaxModelBytes)};
  }
  platform_hostfs::HostResult<std::string> data = platform_hostfs::read_regular_file(path, kMaxModelBytes);
  if (!data) return vesk_pal::fail(value_error(read_failure(path, data.error().text)));
  // The file was read, so its path translates.
  const std::string native = platform_hostfs::native_path(path).value_or(path);
  const size_t slash = native.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string(".") : native.substr(0, slash + 1);
  return ModelFile{std::move(*data), vesk3d::import::folder_loader(std::move(folder), kMaxModelBytes)};
}

VmResult<Value> import_into(Machine& m, Value self, std::string_view file_name,
                            std::span<const uint8_t> bytes, const vesk3d::Loader& loader,
                            std::string root_name) {
  vesk_pal::Result<vesk3d::Model> model = vesk3d::import::read(file_name, bytes, loader);
  if (!model) return vesk_pal::fail(value_error(std::move(model).error()));
  return new_object_id(m.heap, add_model_tree(world_of(m.heap, self), *model, std::move(root_name)));
}

VmResult<Value> load_model_bytes(Machine& m, Value self, const BoundArgs& a) {
  std::string name = VESK_TRY(arg_to_string(a, m.heap, "name"));
  // Read in place: nothing below allocates on the VM's heap before the import is done.
  const std::span<const uint8_t> data = VESK_TRY(arg_bytes(m.heap, a, "data"));
  const vesk3d::Loader loader = &vesk3d::import::memory_only_loader;
  return import_into(m, self, name, data, loader, name);
}

VmResult<Value> load_model_file(Machine& m, Value self, const BoundArgs& a) {
  const std::string path = VESK_TRY(arg_to_string(a, m.heap, "path"));
  ModelFile file = VESK_TRY(read_model_file(m, path));
  const vesk3d::Loader loader = companion_reader(path, std::move(file.companions));
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.bytes.data());
  return import_into(m, self, path, {bytes, file.bytes.size()}, loader, last_component(path));
}

VmResult<Value> dispatch_action(Machine& m, Value self, const BoundArgs& a) {
  const Value action = bound_args_get(a, "action").value_or(Value::none());
  nlohmann::json request = VESK_TRY(json_from_value(m.heap, action));
  return json_value(m, vesk3d::dispatch_action(world_of(m.heap, self), request));
}

constexpr NativeMethod kMethods[] = {
    {"load_model_bytes", "load_model_bytes(name, data)", &load_model_bytes},
    {"load_model_file", "load_model_file(path)", &load_model_file},
    {"dispatch_action", "dispatch_action(action=None)", &dispatch_action},
};

}  // namespace

ObjectId add_model_tree(vesk3d::World3D& world, const vesk3d::Model& model, std::string root_name) {
  const ObjectId root = world.create_group(std::move(root_name));
  (void)world.add_root(root);
  std::vector<ObjectId> made;
  made.reserve(model.nodes.size());
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    const vesk3d::ModelNode& node = model.nodes[i];
    std::string name = node.name.empty() ? vesk_pal::cat("node_", i) : node.name;
    ObjectId obj;
    if (node.primitives.size() == 1) {
      obj = mesh_object(world, model, node.primitives[0], std::move(name));
    } else {
      obj = world.create_group(name);
      for (size_t j = 0; j < node.primitives.size(); ++j)
        (void)world.add_child(obj, mesh_object(world, model, node.primitives[j], vesk_pal::cat(name, "_mesh_", j)));
    }
    (void)world.set_local_matrix(obj, node.local);
    // Only an earlier node can be a parent; any other link leaves the node under the root.
    const ObjectId parent = node.parent && *node.parent < i ? made[*node.parent] : root;
    (void)world.add_child(parent, obj);
    made.push_back(obj);
  }
  return root;
}

std::span<const NativeMethod> world_model_methods() { return kMethods; }

}  // namespace vorara_max::vesk3d_module
