// Model nodes: the import settings, the process-wide cache of imported model files, the import
// transform (unit, up axis, origin), and the model's node tree as scene nodes under the Model.
#include <unicode/uchar.h>

#include <mutex>
#include <unordered_map>

#include "compiler.h"
#include "vesk-pal/text.h"
#include "vesk3d/geom/hash.h"
#include "vesk3d/import/import.h"

namespace vesk3d::scene {

namespace {

using vesk_pal::cat;

constexpr size_t kModelCacheEntries = 64;
// A threshold for a warning, not a limit: a larger model is still imported.
constexpr size_t kTriangleBudget = 200000;

// `lock` guards `models`; cached_model and cache_model hold it for the whole of their access.
struct ModelCache {
  std::mutex lock;
  std::unordered_map<uint64_t, std::shared_ptr<const Model>> models;
};

ModelCache& model_cache() {
  static ModelCache cache;
  return cache;
}

// Returns its own shared pointer, so a model in use survives when another thread clears the cache.
std::shared_ptr<const Model> cached_model(uint64_t key) {
  ModelCache& cache = model_cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  auto it = cache.models.find(key);
  return it == cache.models.end() ? nullptr : it->second;
}

void cache_model(uint64_t key, std::shared_ptr<const Model> model) {
  ModelCache& cache = model_cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  // The test runs before the insert, so the map can grow to 65 entries; the next insert drops them
  // all and starts again with one.
  if (cache.models.size() > kModelCacheEntries) cache.models.clear();
  cache.models[key] = std::move(model);
}

// The path is part of the key, so equal bytes under two paths are two entries. The byte 0xff never
// occurs in UTF-8 and so marks where the path ends and the size begins.
uint64_t model_key(std::string_view source, const Bytes& bytes) {
  SipHasher13 h;
  h.write(source.data(), source.size());
  h.write_u8(0xff);
  h.write_u64(bytes.size());
  h.write(bytes);
  return h.finish();
}

// Letters and digits kept, everything else "_"; a name of nothing but "_" becomes the Model's
// name with the index, one that begins with a digit gets "_" in front.
std::string generated_name(std::string_view written, std::string_view model, size_t index) {
  // Examples: "Body 01" gives Body_01, "3-way" gives _3_way, and "--" as node 4 of Model pump
  // gives pump_4. Letters of any script are kept.
  std::string_view text = vesk_pal::trim_unicode(written);
  std::string out;
  bool meaningful = false;
  for (size_t pos = 0; pos < text.size();) {
    char32_t ch = vesk_pal::utf8_next(text, pos);
    if (u_isalnum(static_cast<UChar32>(ch))) {
      vesk_pal::utf8_append(out, ch);
      meaningful = true;
    } else {
      out.push_back('_');
    }
  }
  // Also catches an empty name, so out[0] on the next line exists.
  if (!meaningful) return cat(model, "_", index);
  if (out[0] >= '0' && out[0] <= '9') out.insert(out.begin(), '_');
  return out;
}

// Appends one Group node that takes line, device, scope and pickability from the Model node, and
// returns its index. The append may move c.nodes, so callers must not keep references into it
// across this call.
size_t add_model_node(SceneCompiler& c, size_t model_node, size_t parent, std::string name, const std::string& prefix) {
  // Paths are flat: prefix and name, without the parents inside the model file. Two nodes called
  // bolt in different branches would therefore collide, and the loop below renames the second to
  // bolt_2, the third to bolt_3.
  auto path_of = [&](const std::string& n) { return prefix.empty() ? n : cat(prefix, "/", n); };
  std::string base = name;
  for (int k = 2; c.path_index.count(path_of(name)); ++k) name = cat(base, "_", k);
  const SceneNode& m = c.nodes[model_node];
  SceneNode node;
  node.kind = NodeKind::Group;
  node.name = name;
  node.path = path_of(name);
  node.parent = parent;
  node.line = m.line;
  node.owner_device = m.owner_device;
  node.scope = m.scope;
  // Makes placement_matrix skip its up-axis conversion; the import transform has already turned
  // the model.
  node.in_scene_space = false;
  node.pickable = m.pickable;
  const size_t index = c.nodes.size();
  c.path_index.emplace(node.path, index);
  c.nodes.push_back(std::move(node));
  c.nodes[parent].children.push_back(index);
  return index;
}

// Null when the material has no such texture or the image holds no bytes.
SharedTexture model_texture(const std::optional<ModelTexture>& t) {
  if (!t || !t->bytes || t->bytes->empty()) return nullptr;
  auto texture = std::make_shared<TextureRef>();
  texture->name = t->name;
  texture->content_hash = siphash13(*t->bytes);
  texture->bytes = t->bytes;
  return texture;
}

// Gives one node the geometry and look of one primitive. For color, metalness and roughness a
// property written on the Model wins over the file's material; `props` tells whether it was
// written, `m` holds the value. Opacity, emissive, shading and shadows come from the Model alone.
void dress_mesh_node(SceneNode& node, const SceneNode& m, const PropIndex& props, const Model& model,
                     const ModelPrimitive& prim, uint64_t key) {
  node.shape = MeshKey(MeshKey::Imported{key, prim.mesh});
  const ModelMaterial* mat = prim.material ? &model.materials[*prim.material] : nullptr;
  node.color = props.count("color") ? m.color : LiveColor(mat ? mat->color : Vec4{1, 1, 1, 1});
  node.opacity = m.opacity;
  // Any one of three makes it transparent: the Model's setting, the material's blend flag, or a
  // base alpha below 0.999. Alpha 0.95 counts as transparent, 0.9995 as opaque.
  node.transparent = m.transparent || (mat && (mat->color[3] < 0.999f || mat->blend));
  if (mat) {
    node.map = model_texture(mat->base_color_texture);
    node.normal_map = model_texture(mat->normal_texture);
    node.metal_rough_map = model_texture(mat->metallic_roughness_texture);
    node.occlusion_map = model_texture(mat->occlusion_texture);
  }
  node.metalness = !props.count("metalness") && mat && mat->metallic_roughness ? mat->metallic_roughness->first : m.metalness;
  node.roughness = !props.count("roughness") && mat && mat->metallic_roughness ? mat->metallic_roughness->second : m.roughness;
  node.emissive = m.emissive;
  node.shading = m.shading;
  node.cast_shadow = m.cast_shadow;
  node.receive_shadow = m.receive_shadow;
}

// Identifies a primitive by model key and both indices, so two Models of the same file and bytes
// get equal keys for equal geometry.
uint64_t primitive_key(uint64_t model, size_t node, size_t primitive) {
  SipHasher13 h;
  h.write_u64(model);
  h.write_u64(node);
  h.write_u64(primitive);
  return h.finish();
}

}  // namespace

// Reads the settings, fetches the file or its cached import, measures the whole model once, then
// adds its nodes below the Model. A missing or unreadable file ends the import with an error and
// no child nodes; a bad unit, up or origin is reported and the import goes on.
void import_model_node(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node,
                       const NodeContext& ctx) {
  PropertySite at{c.problems, def, props};
  std::optional<std::string> source = read_text(at, "source");
  if (!source) {
    if (!props.count("source"))
      report_scene_error(c.problems, ProblemCode::Model001, def,
                         cat("Model ", def.name, " 要写 source（模型文件，比如 models/pump.glb）"));
    return;
  }
  float unit = 1;
  if (std::optional<std::string> u = read_text(at, "unit")) {
    // Factors to metres: 500 in a file in mm becomes 0.5. An unknown word is reported and leaves
    // the factor at 1.
    static constexpr std::pair<std::string_view, float> kUnits[] = {{"m", 1}, {"cm", 0.01f}, {"mm", 0.001f}, {"in", 0.0254f}};
    bool known = false;
    for (const auto& [word, scale] : kUnits)
      if (*u == word) unit = scale, known = true;
    if (!known) report_value_problem(c.problems, def, "unit", "要写成 m、cm、mm 或 in，得到 " + *u);
  }
  Mat4 up = kIdentity;
  if (std::optional<std::string> u = read_text(at, "up")) {
    if (*u == "z") {
      up = axis_matrix(UpAxis::Z);
    } else if (*u != "y") {
      report_value_problem(c.problems, def, "up", "要写成 y 或 z，得到 " + *u);
    }
  }
  int origin = 0;  // bottom, center, file
  if (std::optional<std::string> o = read_text(at, "origin")) {
    if (*o == "center") {
      origin = 1;
    } else if (*o == "file") {
      origin = 2;
    } else if (*o != "bottom") {
      report_value_problem(c.problems, def, "origin", "要写成 bottom、center 或 file，得到 " + *o);
      // An unknown word leaves the model where the file puts it, while leaving `origin` out means
      // bottom.
      origin = 2;
    }
  }
  auto bytes = c.file_source.read_asset_bytes(*source);
  if (!bytes) {
    report_scene_error(c.problems, ProblemCode::Model001, def, cat("Model ", def.name, "（", *source, "）：", bytes.error()));
    return;
  }
  // Hashed from the bytes just read, so an edited file gets a new key and is imported again.
  const uint64_t key = model_key(*source, *bytes);
  std::shared_ptr<const Model> model = cached_model(key);
  if (!model) {
    const SceneFileSource& files = c.file_source;
    Loader companions = [&files](const std::string& path) { return files.read_asset_bytes(path); };
    auto imported = import::read(*source, *bytes, companions);
    if (!imported) {
      report_scene_error(c.problems, ProblemCode::Model001, def,
                         cat("Model ", def.name, "（", *source, "）：", imported.error()));
      return;
    }
    model = std::make_shared<const Model>(std::move(*imported));
    cache_model(key, model);
  }
  // Warnings are kept in the model, so a cache hit reports them again for this Model node.
  for (const std::string& w : model->warnings)
    report_scene_problem(c.problems, ProblemCode::Model002, Severity::Warning, def,
                         cat("Model ", def.name, "（", *source, "）：", w));
  // Counted per use: a mesh that ten nodes share counts ten times.
  size_t triangles = 0;
  for (const ModelNode& n : model->nodes)
    for (const ModelPrimitive& p : n.primitives)
      if (p.mesh) triangles += p.mesh->triangle_count();
  if (triangles > kTriangleBudget)
    report_scene_problem(c.problems, ProblemCode::Model003, Severity::Warning, def,
                         cat("Model ", def.name, "（", *source, "）有 ", triangles, " 个三角面，没有显卡的电脑上会很卡"),
                         "在建模软件里减面（Blender：Decimate），或者只导入看得见的部分");

  // The right-hand matrix acts first: turn the axes, then scale to metres.
  const Mat4 base = mat4_mul(mat4_scale({unit, unit, unit}), up);
  std::vector<Mat4> world(model->nodes.size(), kIdentity);
  Aabb bounds;
  for (size_t i = 0; i < model->nodes.size(); ++i) {
    const ModelNode& n = model->nodes[i];
    // Reads the parent's finished matrix, so a parent must stand before its children in the
    // model's list. The second loop needs the same order for `made`.
    world[i] = mat4_mul(n.parent ? world[*n.parent] : base, n.local);
    for (const ModelPrimitive& p : n.primitives)
      if (p.mesh && !p.mesh->bounds().empty()) bounds = aabb_union(bounds, aabb_transform(p.mesh->bounds(), world[i]));
  }
  Vec3 offset{0, 0, 0};
  if (!bounds.empty() && origin != 2) {
    Vec3 mid = (bounds.min + bounds.max) * 0.5f;
    // Bottom centres x and z and puts the lowest point at y = 0. Bounds (0,1,0) to (4,3,2) have
    // the middle (2,2,1), so the offset is (-2,-1,-1) and the model then spans (-2,0,-1) to
    // (2,2,1).
    offset = origin == 0 ? Vec3{-mid[0], -bounds.min[1], -mid[2]} : mid * -1.0f;
  }
  // The offset was measured after the turn and the scaling, so it has to act last.
  const Mat4 placed = mat4_mul(mat4_translation(offset), base);
  // Without a context prefix the paths start with the Model's own, as in pump/Body; with one, the
  // nodes stand directly under that prefix and the Model's name is left out.
  const std::string prefix = ctx.path_prefix.empty() ? c.nodes[node].path : ctx.path_prefix;
  std::vector<size_t> made(model->nodes.size(), node);
  for (size_t i = 0; i < model->nodes.size(); ++i) {
    const ModelNode& n = model->nodes[i];
    std::string name = generated_name(n.name, def.name, i);
    size_t parent = n.parent ? made[*n.parent] : node;
    size_t index = add_model_node(c, node, parent, name, prefix);
    made[i] = index;
    // Only nodes without a parent carry the import transform; the others inherit it, and giving it
    // to them too would apply it twice.
    c.nodes[index].correction = n.parent ? n.local : mat4_mul(placed, n.local);
    // A copy, because add_model_node below may move c.nodes.
    const std::string own = c.nodes[index].name;
    for (size_t k = 0; k < n.primitives.size(); ++k) {
      // The first primitive sits on the node itself. Further ones become children named Body_2,
      // Body_3 and so on, without a correction, so they share the node's place.
      size_t target = k == 0 ? index : add_model_node(c, node, index, cat(own, "_", k + 1), prefix);
      SceneNode& mesh_node = c.nodes[target];
      dress_mesh_node(mesh_node, c.nodes[node], props, *model, n.primitives[k], primitive_key(key, i, k));
    }
  }
}

}  // namespace vesk3d::scene
