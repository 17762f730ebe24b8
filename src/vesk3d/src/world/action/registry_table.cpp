// The API registry: one row per World3D interface entry, in table order. The texts are data and
// stay exactly as written.
#include <span>

#include "vesk3d/world/registry.h"

namespace vesk3d {

namespace {

// The numbers in these names are the ids of the rows that use them. This alias leads to the class
// row alone: no row has "Scene" as its class, so registry_describe falls through to the name
// lookup, while "World3D" returns the whole member list.
constexpr const char* kAliases1[] = {"Scene"};
// Most aliases are the camelCase spelling of a snake_case name. Both "drawBox" and
// "World3D.drawBox" lead registry_describe to the draw_box row, but "drawbox" does not, as its
// comparison is case sensitive; registry_search finds the row by either.
constexpr const char* kAliases2[] = {"drawBox"};
constexpr const char* kAliases3[] = {"drawSphere"};
constexpr const char* kAliases4[] = {"drawGrid"};
constexpr const char* kAliases5[] = {"drawLine"};
// One row can have several aliases of different kinds. In registry_describe "add" has to match as
// a whole, so it gives this row and not add_child; in registry_search it is a substring and also
// hits the light rows and add_child.
constexpr const char* kAliases6[] = {"addRoot", "add"};
constexpr const char* kAliases7[] = {"addChild"};
// The next number after 7 is 10 because rows 8 and 9, remove and dispose, have an empty alias list
// in the table.
constexpr const char* kAliases10[] = {"get_world_position", "getWorldPosition", "worldPosition"};
// This row belongs to CameraDesc, so "CameraDesc.lookAt" and the bare "lookAt" find it, but
// "World3D.lookAt" gives null: with a dot in the query the class has to match as well.
constexpr const char* kAliases11[] = {"lookAt"};
// Names a property of MaterialDesc, not a method, though the lookup treats both alike.
constexpr const char* kAliases12[] = {"castShadow"};
constexpr const char* kAliases13[] = {"receiveShadow"};
// The canonical name has capitals, load_GLTF, so the all-lowercase form needs an alias of its own
// to be found by an exact lookup. For registry_search the two are the same, since it lowers both
// sides.
constexpr const char* kAliases14[] = {"loadGLTF", "load_gltf"};
// A search for "bytes" returns this row, the three after it and load_model_bytes. It does not
// return load_GLTF or set_texture_rgba, which have the word only in their parameters or example,
// and those columns are not searched.
constexpr const char* kAliases15[] = {"setPositionsBytes"};
constexpr const char* kAliases16[] = {"setColorsBytes"};
constexpr const char* kAliases17[] = {"setScalesBytes"};
// Belongs to LineBatch, unlike the three before it, so the qualified form is
// "LineBatch.setVerticesBytes". The row gives 28 bytes for a vertex, which is seven 4-byte floats:
// three for the position and four for the color.
constexpr const char* kAliases18[] = {"setVerticesBytes"};
// Qualified with PointBatch; "World3D.setPointSize" finds nothing.
constexpr const char* kAliases19[] = {"setPointSize"};
// The registry knows the interface names, not those of the JSON actions. The action
// "light.add_point" does the work of this row, but as a query its dot makes "light" the class, and
// the answer is null.
constexpr const char* kAliases20[] = {"addPointLight"};
constexpr const char* kAliases21[] = {"addSpotLight"};
constexpr const char* kAliases22[] = {"setPostProcess"};
constexpr const char* kAliases23[] = {"setCustomShader"};
// A different word for the same operation, not another spelling of raycast, so an exact lookup of
// "pick" depends on this entry.
constexpr const char* kAliases24[] = {"pick"};
// A joined spelling matters to the search too: "drawcapsule" is not a substring of draw_capsule
// because of the underscore, and is found only through this alias.
constexpr const char* kAliases25[] = {"drawCapsule"};
// The numbering jumps from 25 to 29 since rows 26 to 28, for AnimationMixer, ParticleSystem and
// OrbitController, have no aliases.
constexpr const char* kAliases29[] = {"loadModelBytes"};
constexpr const char* kAliases30[] = {"dispatchAction"};
// Number 31 is passed over because the Skeleton row has no aliases.
constexpr const char* kAliases32[] = {"setFog"};
constexpr const char* kAliases33[] = {"setSkybox"};
// The capitals count in an exact lookup: "setTextureRgba" is found and "setTextureRGBA" is not,
// while a search accepts both.
constexpr const char* kAliases34[] = {"setTextureRgba"};
constexpr const char* kAliases35[] = {"setWireframe"};
constexpr const char* kAliases36[] = {"setClearcoat"};
// As with the texture alias, "setUVScale" would be found by a search but not by registry_describe.
constexpr const char* kAliases37[] = {"setUvScale"};

// The columns are filled by position: class, canonical name, aliases, parameters, return type,
// since, summary, example, id, three.js compatibility, kind and the read-only flag. This differs
// from the key order of registry_entry_json. Two neighbouring texts swapped by mistake would still
// compile. Row order is visible to callers, as lookups return the first match and lists follow the
// table; moving Skeleton above AnimationMixer would change what "update" returns. The ids run from
// 1 to 37 in step with the rows.
constexpr RegistryEntry kRegistry[] = {
    {"World3D", "World3D", kAliases1, "()", "World3D", "2.1",
     "Imperative 3D scene container with generational handles and dirty-flag transforms.",
     "world = World3D()\nbox = world.draw_box([1, 1, 1], [1, 0, 0, 1])", 1, "Partial", "class", false},
    {"World3D", "draw_box", kAliases2, "(size: [f32; 3], color: [f32; 4])", "ObjectId", "2.1",
     "L1 shortcut: creates a box mesh and attaches it to the scene root.",
     "box = world.draw_box([2.0, 2.0, 2.0], [1.0, 0.2, 0.2, 1.0])", 2, "Alternative", "method", false},
    {"World3D", "draw_sphere", kAliases3, "(radius: f32, color: [f32; 4])", "ObjectId", "2.1",
     "L1 shortcut: creates a sphere mesh and attaches it to the scene root.",
     "ball = world.draw_sphere(1.0, [0.2, 0.6, 1.0, 1.0])", 3, "Alternative", "method", false},
    {"World3D", "draw_grid", kAliases4, "(half_extent: f32)", "()", "2.1",
     "Adds ground reference grid lines.",
     "world.draw_grid(10.0)", 4, "Alternative", "method", false},
    {"World3D", "draw_line", kAliases5, "(a: [f32; 3], b: [f32; 3], color: [f32; 4], on_top: bool)", "()", "2.1",
     "Adds a line segment to the scene.",
     "world.draw_line([0, 0, 0], [0, 3, 0], [0, 1, 0, 1], False)", 5, "Alternative", "method", false},
    {"World3D", "add_root", kAliases6, "(child: ObjectId)", "Result<(), WorldError>", "2.1",
     "Attaches an object to the scene root.",
     "world.add_root(mesh_id)", 6, "Partial", "method", false},
    {"World3D", "add_child", kAliases7, "(parent: ObjectId, child: ObjectId)", "Result<(), WorldError>", "2.1",
     "Attaches a child object under a parent with cycle detection.",
     "world.add_child(group_id, mesh_id)", 7, "Equivalent", "method", false},
    {"World3D", "remove", {}, "(id: ObjectId)", "Result<(), WorldError>", "2.1",
     "Detaches an object from the scene graph without disposing its handle.",
     "world.remove(mesh_id)", 8, "Equivalent", "method", false},
    {"World3D", "dispose", {}, "(id: ObjectId)", "Result<(), WorldError>", "2.1",
     "Disposes an object and its subtree, safely invalidating its handle.",
     "world.dispose(mesh_id)", 9, "Equivalent", "method", false},
    {"World3D", "world_position", kAliases10, "(id: ObjectId)", "Result<[f32; 3], WorldError>", "2.1",
     "Returns the world-space position of an object after incremental transform update.",
     "pos = world.world_position(box_id)", 10, "Equivalent", "method", true},
    {"CameraDesc", "look_at", kAliases11, "(eye: [f32; 3], target: [f32; 3])", "()", "2.1",
     "Positions the camera at `eye` looking at `target` (Y-up right-handed).",
     "world.camera.look_at([5, 4, 5], [0, 0, 0])", 11, "Equivalent", "method", false},
    {"MaterialDesc", "cast_shadow", kAliases12, "bool", "bool", "2.1",
     "Whether the mesh casts real-time directional shadows.",
     "mat.cast_shadow = True", 12, "Equivalent", "property", false},
    {"MaterialDesc", "receive_shadow", kAliases13, "bool", "bool", "2.1",
     "Whether the mesh receives real-time directional shadows.",
     "mat.receive_shadow = True", 13, "Equivalent", "property", false},
    {"Import", "load_GLTF", kAliases14, "(name: &str, bytes: &[u8])", "Result<Model, String>", "1.0",
     "Loads static glTF/GLB, OBJ+MTL, or STL models with PBR maps and unit/Z-up conversion.",
     "model = import::read(\"pump.glb\", bytes, &loader)", 14, "Partial", "function", true},
    {"InstancedBatch", "set_positions_bytes", kAliases15, "(offset: usize, bytes: &[u8])", "Result<usize, BatchError>", "2.1",
     "Zero-copy bulk update of f32x3 instance positions from a raw little-endian byte buffer.",
     "batch.set_positions_bytes(0, pos_bytes)", 15, "Alternative", "method", false},
    {"InstancedBatch", "set_colors_bytes", kAliases16, "(offset: usize, bytes: &[u8])", "Result<usize, BatchError>", "2.1",
     "Zero-copy bulk update of f32x4 RGBA instance colors from a raw little-endian byte buffer.",
     "batch.set_colors_bytes(0, color_bytes)", 16, "Alternative", "method", false},
    {"InstancedBatch", "set_scales_bytes", kAliases17, "(offset: usize, bytes: &[u8])", "Result<usize, BatchError>", "2.1",
     "Zero-copy bulk update of f32 uniform instance scales from a raw little-endian byte buffer.",
     "batch.set_scales_bytes(0, scale_bytes)", 17, "Alternative", "method", false},
    {"LineBatch", "set_vertices_bytes", kAliases18, "(vertex_offset: usize, bytes: &[u8])", "Result<usize, BatchError>", "2.1",
     "Zero-copy bulk update of packed LineVertex [x,y,z,r,g,b,a] records (28 bytes each).",
     "lines.set_vertices_bytes(0, vertex_bytes)", 18, "Alternative", "method", false},
    {"PointBatch", "set_point_size", kAliases19, "(size: f32)", "()", "2.1",
     "Sets uniform world-space point size for a PointBatch.",
     "points.set_point_size(0.05)", 19, "Alternative", "method", false},
    {"World3D", "add_point_light", kAliases20, "(position: [f32; 3], color: [f32; 3], intensity: f32, range: f32)", "usize", "2.1",
     "Adds a dynamic PointLight (up to 8 evaluated per frame in Lit/PBR).",
     "world.add_point_light([0, 3, 2], [1, 0.9, 0.7], 4.0, 12.0)", 20, "Equivalent", "method", false},
    {"World3D", "add_spot_light", kAliases21, "(position, direction, color, intensity, range, inner_deg, outer_deg)", "usize", "2.1",
     "Adds a dynamic SpotLight with smooth inner/outer cone falloff (up to 4 per frame).",
     "world.add_spot_light([0, 5, 0], [0, -1, 0], [1, 1, 1], 6.0, 20.0, 15.0, 30.0)", 21, "Equivalent", "method", false},
    {"World3D", "set_post_process", kAliases22, "(hdr: bool, tone_mapping: str, exposure: f32, bloom_threshold: f32, bloom_intensity: f32)", "()", "2.1",
     "Configures R16G16B16A16_FLOAT HDR RenderTarget, ACES/Reinhard ToneMapping, and Bloom.",
     "world.set_post_process(True, 'aces', 1.1, 0.9, 0.6)", 22, "Alternative", "method", false},
    {"World3D", "set_custom_shader", kAliases23, "(obj: ObjectId, shader: CustomShader)", "Result<(), WorldError>", "2.1",
     "Attaches a runtime-compiled custom HLSL shader (AI Shader Escape Hatch) to a mesh.",
     "world.set_custom_shader(box_id, vesk3d.CustomShader.from_pixel_body('glow', 'return float4(1,0.5,0,1);'))", 23, "Alternative", "method", false},
    {"World3D", "raycast", kAliases24, "(ndc_x: f32, ndc_y: f32, aspect: f32)", "Option<WorldHit>", "2.1",
     "Casts a picking ray through NDC coordinates and returns nearest pickable ObjectId, point, normal, and distance.",
     "hit = world.raycast(0.0, 0.0, 1.0)", 24, "Equivalent", "method", true},
    {"World3D", "draw_capsule", kAliases25, "(radius: f32, length: f32, color: [f32; 4])", "ObjectId", "2.1",
     "Creates a procedural capsule mesh and attaches it to the scene root.",
     "cap = world.draw_capsule(0.4, 1.2, [0.3, 0.7, 1.0, 1.0])", 25, "Alternative", "method", false},
    {"AnimationMixer", "update", {}, "(dt: f32, world: &mut World3D)", "()", "2.1",
     "Advances active animation actions and applies blended position/rotation/scale/emissive tracks.",
     "mixer.update(1.0 / 60.0, world)", 26, "Equivalent", "method", false},
    {"ParticleSystem", "burst", {}, "(count: usize)", "()", "2.1",
     "Immediately spawns a burst of particles rendered in one GPU instanced draw call.",
     "ps.burst(200)", 27, "Alternative", "method", false},
    {"OrbitController", "apply", {}, "(world: &mut World3D)", "()", "2.1",
     "Applies damped spherical orbit camera state (target, yaw, pitch, distance) to a World3D camera.",
     "orbit.apply(world)", 28, "Equivalent", "method", false},
    {"World3D", "load_model_bytes", kAliases29, "(name: &str, bytes: &[u8])", "Result<ObjectId, String>", "2.1",
     "Imports a .glb/.gltf/.obj/.stl model buffer directly into World3D as a hierarchical node tree.",
     "root = world.load_model_bytes('part.stl', stl_bytes)", 29, "Partial", "method", false},
    {"World3D", "dispatch_action", kAliases30, "(action: JsonValue)", "JsonValue", "2.1",
     "AI-native JSON Action API: inspects, creates, transforms, raycasts, and runs headless WARP capture summaries.",
     "res = world.dispatch_action({'action': 'scene.inspect'})", 30, "Alternative", "method", false},
    {"Skeleton", "update", {}, "()", "()", "2.1",
     "Computes hierarchical bone world matrices and linear blend skinning matrices (world * inverse_bind).",
     "skeleton.update()", 31, "Equivalent", "method", false},
    {"World3D", "set_fog", kAliases32, "(mode: str, color: [f32; 3], near: f32, far: f32, density: f32)", "()", "2.1",
     "Configures scene distance fog ('none', 'linear', 'exp', or 'exp2').",
     "world.set_fog('linear', [0.7, 0.78, 0.88], 5.0, 40.0, 0.04)", 32, "Equivalent", "method", false},
    {"World3D", "set_skybox", kAliases33, "(enabled: bool)", "()", "2.1",
     "Enables or disables the procedural skybox gradient + sun disc background pass.",
     "world.set_skybox(True)", 33, "Alternative", "method", false},
    {"World3D", "set_texture_rgba", kAliases34, "(obj: ObjectId, name: &str, rgba: &[u8], width: u32, height: u32)", "Result<(), String>", "2.1",
     "Uploads a procedural RGBA8 DataTexture with full trilinear GPU mipmapping.",
     "world.set_texture_rgba(floor, 'checker', rgba_bytes, 64, 64)", 34, "Alternative", "method", false},
    {"World3D", "set_wireframe", kAliases35, "(obj: ObjectId, wireframe: bool)", "Result<(), WorldError>", "2.1",
     "Toggles hardware triangle wireframe rendering on a mesh.",
     "world.set_wireframe(ico, True)", 35, "Equivalent", "method", false},
    {"World3D", "set_clearcoat", kAliases36, "(obj: ObjectId, clearcoat: f32)", "Result<(), WorldError>", "2.1",
     "Sets PBR dielectric clearcoat intensity (0..1) on a mesh.",
     "world.set_clearcoat(sphere, 0.9)", 36, "Equivalent", "method", false},
    {"World3D", "set_uv_scale", kAliases37, "(obj: ObjectId, u: f32, v: f32)", "Result<(), WorldError>", "2.1",
     "Sets per-mesh UV repeat scale [u, v] for tiled textures.",
     "world.set_uv_scale(floor, 8.0, 8.0)", 37, "Alternative", "method", false},
};

}  // namespace

// A view of the constant array, with its length taken from the array type, so a new row needs no
// count to be updated. The array lives for the whole run, which is why registry_entry and
// registry_search can hand out pointers into it.
std::span<const RegistryEntry> registry_entries() { return kRegistry; }

}  // namespace vesk3d
