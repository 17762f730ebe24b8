// tolva-3d: prints meshes, triangulations and imported models as JSON lines.
//   tolva-3d mesh KEY.json|'JSON' [--obj OUT.obj]
//   tolva-3d triangulate '{"outline":[[x,y],…],"holes":[[[x,y],…],…]}'
//   tolva-3d import FILE [--root DIR]
//   tolva-3d world OPS.json|'[…]' [--frame [ASPECT]] [--inspect] [--raycast NDCX NDCY [ASPECT]]
//                  [--update DT N]
//   tolva-3d action 'JSON' | --lines FILE.jsonl
//   tolva-3d neural INPUT.json [--layout] [--frame] [--out OUT.png --size WxH]
//   tolva-3d probe
//   tolva-3d render OPS.json|'[…]' OUT.png [--size WxH] [--quality 0|1|2] [--frames N] [--stats]
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "action_verbs.h"
#include "key_json.h"
#include "render_verbs.h"
#include "world_ops.h"
#include "vesk-pal/allocator.h"
#include "vesk-pal/text.h"
#include "vesk3d/geom/mesh_key.h"
#include "vesk3d/geom/triangulate.h"
#include "vesk3d/import/import.h"

namespace {

using nlohmann::json;
using vesk3d::operator+;
using vesk3d::operator-;

// Goes to stderr together with exit status 2, so stdout stays free for results. The option loops
// of the commands decide what is accepted, so a new option has to be added there and here.
constexpr const char* kUsage =
    "usage: tolva-3d mesh KEY.json|JSON [--obj OUT.obj]\n"
    "       tolva-3d triangulate JSON\n"
    "       tolva-3d import FILE [--root DIR]\n"
    "       tolva-3d world OPS.json [--frame [ASPECT]] [--inspect] [--raycast NDCX NDCY [ASPECT]]\n"
    "                      [--update DT N]\n"
    "       tolva-3d action JSON | --lines FILE.jsonl\n"
    "       tolva-3d neural INPUT.json [--layout] [--frame] [--out OUT.png --size WxH]\n"
    "       tolva-3d probe\n"
    "       tolva-3d render OPS.json OUT.png [--size WxH] [--quality 0|1|2] [--frames N] [--stats]\n";

std::string number(float v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string vec3(const vesk3d::Vec3& v) {
  return "[" + number(v[0]) + "," + number(v[1]) + "," + number(v[2]) + "]";
}

// A box around nothing has no corners worth printing, so it becomes null instead of [min,max].
std::string bounds(const vesk3d::Aabb& box) {
  if (box.empty()) return "null";
  return "[" + vec3(box.min) + "," + vec3(box.max) + "]";
}

bool read_file(const std::string& path, std::string& out) { return tolva3d::read_text(path, out); }

// A JSON argument is either the text itself or the name of a file holding it.
bool parse_argument(const std::string& arg, json& out) {
  // Only a first character of { marks inline JSON; with a blank before it the argument is taken as
  // a file name. An empty argument skips the file and then fails in the parser.
  std::string text = arg;
  if (!arg.empty() && arg[0] != '{' && !read_file(arg, text)) {
    std::cout << "读不到 " << arg << "\n";
    return false;
  }
  // With exceptions turned off, bad text gives a discarded value instead of a throw, so the error
  // can be printed as one line and the command can end with status 1.
  out = json::parse(text, nullptr, false);
  if (out.is_discarded()) {
    std::cout << "JSON 读不懂：" << arg << "\n";
    return false;
  }
  return true;
}

// True when every triangle winds counter-clockwise around the sum of its vertex normals.
bool winds_ccw(const vesk3d::Mesh& mesh) {
  for (size_t t = 0; t < mesh.triangle_count(); ++t) {
    uint32_t i0 = mesh.indices[3 * t], i1 = mesh.indices[3 * t + 1], i2 = mesh.indices[3 * t + 2];
    auto [a, b, c] = vesk3d::mesh_triangle(mesh, t);
    vesk3d::Vec3 sum = mesh.normals[i0] + mesh.normals[i1] + mesh.normals[i2];
    // Written as a negated "greater than" so that NaN and triangles without area fail as well. For
    // (0,0,0), (1,0,0), (0,1,0) with normals along +z the cross product is (0,0,1) and the sum
    // (0,0,3), giving 3, which passes; swapping two corners gives -3.
    if (!(vesk3d::dot(vesk3d::cross(b - a, c - a), sum) > 0.0f)) return false;
  }
  return true;
}

bool write_obj(const vesk3d::Mesh& mesh, const std::string& path) {
  std::ofstream out(path);
  for (const auto& p : mesh.positions) out << "v " << number(p[0]) << ' ' << number(p[1]) << ' ' << number(p[2]) << '\n';
  for (const auto& n : mesh.normals) out << "vn " << number(n[0]) << ' ' << number(n[1]) << ' ' << number(n[2]) << '\n';
  for (size_t t = 0; t < mesh.triangle_count(); ++t) {
    out << 'f';
    for (int k = 0; k < 3; ++k) {
      // OBJ counts from 1, and position and normal share one index because the mesh keeps them
      // side by side. Triangle 0,1,2 becomes "f 1//1 2//2 3//3"; the empty middle part says that
      // no texture coordinate is given.
      uint32_t i = mesh.indices[3 * t + static_cast<size_t>(k)] + 1;
      out << ' ' << i << "//" << i;
    }
    out << '\n';
  }
  // A file that could not be opened leaves the stream failed, the writes above then do nothing,
  // and the caller learns it from this result.
  return static_cast<bool>(out);
}

int mesh_command(int argc, char** argv) {
  // The comma prints the usage and then yields 2 as the return value. The commands here use 2 for
  // a wrong command line, 1 for input that cannot be used and 0 for success.
  if (argc < 3) return std::cerr << kUsage, 2;
  std::string obj_path;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--obj" && i + 1 < argc) {
      obj_path = argv[++i];
    } else {
      return std::cerr << kUsage, 2;
    }
  }
  json j;
  if (!parse_argument(argv[2], j)) return 1;
  auto key = tolva3d::mesh_key_from_json(j);
  if (!key) return std::cout << key.error() << "\n", 1;
  // The structured binding holds shared until the function ends, which keeps the reference taken
  // next valid for the printing and for the OBJ file.
  auto [hash, shared] = vesk3d::mesh_cache_get(*key);
  const vesk3d::Mesh& mesh = *shared;
  std::cout << "{\"variant\":\"" << vesk3d::mesh_key_variant_name(*key) << "\",\"hash\":" << hash
            << ",\"positions\":" << mesh.positions.size() << ",\"triangles\":" << mesh.triangle_count()
            << ",\"uvs\":" << mesh.uvs.size() << ",\"bounds\":" << bounds(mesh.bounds())
            << ",\"ccw\":" << (winds_ccw(mesh) ? "true" : "false") << "}\n";
  // The statistics line is already out at this point, so a failed OBJ still leaves it on stdout,
  // followed by the error and status 1.
  if (!obj_path.empty() && !write_obj(mesh, obj_path)) {
    std::cout << "写不了 " << obj_path << "\n";
    return 1;
  }
  return 0;
}

int triangulate_command(int argc, char** argv) {
  if (argc != 3) return std::cerr << kUsage, 2;
  json j;
  if (!parse_argument(argv[2], j)) return 1;
  // value() on anything but an object throws, so the type is checked before the two lookups.
  // Missing members then come back as null, which the ring readers take as empty lists.
  if (!j.is_object()) return std::cout << "要写成 {\"outline\":…,\"holes\":…}\n", 1;
  auto outline = tolva3d::ring_from_json(j.value("outline", json()));
  if (!outline) return std::cout << outline.error() << "\n", 1;
  auto holes = tolva3d::rings_from_json(j.value("holes", json()));
  if (!holes) return std::cout << holes.error() << "\n", 1;
  auto triangles = vesk3d::triangulate_polygon(*outline, *holes);
  if (!triangles) return std::cout << triangles.error() << "\n", 1;
  std::string out = "{\"triangles\":[";
  for (size_t t = 0; t < triangles->size(); ++t) {
    const auto& tri = (*triangles)[t];
    out += vesk_pal::cat(t ? "," : "", "[", tri[0], ",", tri[1], ",", tri[2], "]");
  }
  std::cout << out << "]}\n";
  return 0;
}

// The model's companions are asked as the name's directory plus the name in the model; the
// folder loader wants them relative to its root, so the directory is replaced by the model
// folder's place below the root. Its refusals still quote the path the importer asked for.
vesk3d::Loader tool_loader(const std::string& file, const std::string& root_arg) {
  // The slash stays part of the directory, so cutting that prefix off a request leaves a bare
  // relative name. Both separators are searched; a name without either gives an empty directory,
  // and "." is used as the folder.
  size_t slash = file.find_last_of("/\\");
  std::string directory = slash == std::string::npos ? "" : file.substr(0, slash + 1);
  std::string folder = directory.empty() ? "." : directory;
  std::string root = root_arg.empty() ? folder : root_arg;
  std::error_code ec;
  // Both sides are made canonical first, so that links and ".." do not spoil the comparison. For
  // models/car/a.gltf with root models this gives "car", base becomes "car/", and a request for
  // models/car/skin.png is asked of the folder loader as car/skin.png. Without a root the result
  // is "." and base stays empty.
  std::filesystem::path rel = std::filesystem::relative(std::filesystem::weakly_canonical(folder, ec),
                                                        std::filesystem::weakly_canonical(root, ec), ec);
  std::string base = rel.empty() || rel == "." ? "" : rel.generic_string() + "/";
  vesk3d::Loader inner = vesk3d::import::folder_loader(root);
  // Captures by value, because the loader is called after this function has returned and its
  // locals are gone.
  return [=](const std::string& request) -> vesk_pal::Result<vesk3d::Bytes> {
    std::string mapped = request.starts_with(directory) ? base + request.substr(directory.size()) : request;
    auto got = inner(mapped);
    // The inner error would speak of the mapped name, so it is replaced by one with the requested
    // path.
    if (!got) return vesk_pal::fail(vesk_pal::cat("找不到 ", request));
    return got;
  };
}

int import_command(int argc, char** argv) {
  if (argc < 3) return std::cerr << kUsage, 2;
  std::string file = argv[2], root;
  for (int i = 3; i < argc; ++i) {
    if (std::string(argv[i]) == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else {
      return std::cerr << kUsage, 2;
    }
  }
  std::string bytes;
  if (!read_file(file, bytes)) {
    // Formats that are refused by their extension are refused whether the file exists or not.
    std::string ext = vesk_pal::ascii_lower(file.substr(file.rfind('.') + 1));
    // For these four the missing file is the real trouble and is reported as such. With another
    // extension the empty bytes go on to the importer, so that its answer about the format is what
    // the user sees. A name without a dot is compared whole, since npos + 1 is 0.
    if (ext == "stl" || ext == "obj" || ext == "gltf" || ext == "glb") {
      return std::cout << "找不到 " << file << "\n", 1;
    }
  }
  auto model = vesk3d::import::read(
      file, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      tool_loader(file, root));
  if (!model) return std::cout << model.error() << "\n", 1;
  size_t primitives = 0, triangles = 0;
  std::vector<vesk3d::Mat4> world(model->nodes.size());
  vesk3d::Aabb box;
  for (size_t i = 0; i < model->nodes.size(); ++i) {
    const vesk3d::ModelNode& node = model->nodes[i];
    // A node's matrix is built on its parent's finished one, so this loop relies on parents
    // standing before their children in the list. A child at index 3 with parent 1 reads world[1],
    // filled two turns earlier.
    world[i] = node.parent ? vesk3d::mat4_mul(world[*node.parent], node.local) : node.local;
    for (const vesk3d::ModelPrimitive& p : node.primitives) {
      ++primitives;
      triangles += p.mesh->triangle_count();
      // The mesh's own box is carried into world space instead of each vertex. That is cheap, but
      // for a rotated node the box can be larger than the tightest one around the geometry.
      box = vesk3d::aabb_union(box, vesk3d::aabb_transform(p.mesh->bounds(), world[i]));
    }
  }
  // Warnings may quote names taken from the model, so they go through the JSON writer for
  // escaping; the replace handler swaps invalid UTF-8 for a replacement character where the
  // default would throw.
  std::cout << "{\"nodes\":" << model->nodes.size() << ",\"primitives\":" << primitives
            << ",\"triangles\":" << triangles << ",\"materials\":" << model->materials.size()
            << ",\"animations\":" << model->animations.size() << ",\"skins\":" << model->skins.size()
            << ",\"bounds\":" << bounds(box)
            << ",\"warnings\":" << json(model->warnings).dump(-1, ' ', false, json::error_handler_t::replace)
            << "}\n";
  return 0;
}

// The whole text has to be a number: "1.5" is taken, while "1.5x" and "" are not. world_command
// leans on this to tell an optional aspect from the next option.
std::optional<float> number_arg(const char* text) {
  char* end = nullptr;
  float v = std::strtof(text, &end);
  if (end == text || *end != '\0') return std::nullopt;
  return v;
}

// Plays the calls of OPS (one reply line each), then the updates, then prints the frame, the
// inspection and the hit that were asked for, in that order.
int world_command(int argc, char** argv) {
  if (argc < 3) return std::cerr << kUsage, 2;
  std::optional<float> frame_aspect, ray_x, ray_y;
  float ray_aspect = 1;
  bool inspect = false;
  float update_dt = 0;
  long update_n = 0;
  for (int i = 3; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt == "--frame") {
      // The value doubles as the sign that a frame was asked for. The aspect after it is optional:
      // in "--frame 1.6" it is consumed by ++i, in "--frame --inspect" the next word is no number,
      // the aspect stays 1 and --inspect is handled on the next turn.
      frame_aspect = 1.0f;
      if (i + 1 < argc) {
        if (auto a = number_arg(argv[i + 1])) frame_aspect = *a, ++i;
      }
    } else if (opt == "--inspect") {
      inspect = true;
    } else if (opt == "--raycast" && i + 2 < argc) {
      // The coordinates are read by position, so a negative one such as -0.5 is not mistaken for
      // an option. Either both are set or the command ends here, which is why testing ray_x alone
      // is enough further down.
      ray_x = number_arg(argv[i + 1]);
      ray_y = number_arg(argv[i + 2]);
      if (!ray_x || !ray_y) return std::cerr << kUsage, 2;
      i += 2;
      if (i + 1 < argc) {
        if (auto a = number_arg(argv[i + 1])) ray_aspect = *a, ++i;
      }
    } else if (opt == "--update" && i + 2 < argc) {
      auto dt = number_arg(argv[i + 1]);
      char* end = nullptr;
      update_n = std::strtol(argv[i + 2], &end, 10);
      if (!dt || *end != '\0' || update_n < 0) return std::cerr << kUsage, 2;
      update_dt = *dt;
      i += 2;
    } else {
      return std::cerr << kUsage, 2;
    }
  }
  json ops;
  // Options are checked before OPS is read, so a wrong command line costs no file access and runs
  // no calls.
  if (!tolva3d::read_ops(argv[2], ops)) return 1;
  tolva3d::WorldOps session;
  tolva3d::run_world_ops(ops, session);
  // Without --update the count is 0 and this does nothing. It comes after the calls and before the
  // reports, so the reports show the world as the updates left it.
  session.update(update_dt, update_n);
  auto print = [](const tolva3d::OrderedJson& j) {
    std::cout << j.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
  };
  if (frame_aspect) print(session.frame_json(*frame_aspect));
  if (inspect) print(session.inspect_json());
  if (ray_x) print(session.raycast_json(*ray_x, *ray_y, ray_aspect));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As TolvaRuntime does at start, so that frames cost here what they cost there: the
  // driver's per-frame vertex and bin memory stays in the heap.
  vesk_pal::keep_freed_blocks();
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "mesh") return mesh_command(argc, argv);
  if (verb == "triangulate") return triangulate_command(argc, argv);
  if (verb == "import") return import_command(argc, argv);
  if (verb == "world") return world_command(argc, argv);
  // These two verbs only return their status and leave the usage text to main, unlike the commands
  // above, which print it themselves.
  for (auto [name, command] : {std::pair{"action", &tolva3d::action_command}, std::pair{"neural", &tolva3d::neural_command}}) {
    if (verb != name) continue;
    int status = command(argc, argv);
    if (status == 2) std::cerr << kUsage;
    return status;
  }
  // The verb takes no arguments; with extra words the test fails and control falls through to the
  // usage text.
  if (verb == "probe" && argc == 2) return tolva3d::probe_command();
  if (verb == "render") {
    int status = tolva3d::render_command(argc, argv);
    if (status == 2) std::cerr << kUsage;
    return status;
  }
  std::cerr << kUsage;
  return 2;
}
