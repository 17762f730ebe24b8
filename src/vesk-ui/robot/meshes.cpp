// Robot meshes: the VRM1 reader (a zlib stream of seven quantised parts), the built-in models
// embedded in the program, the folder of seven binary STL files, the order in which a control's
// model is looked up, and where each part sits on the kinematic chain for a pose.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "rotations.h"
#include "vesk-ui/robot.h"

namespace vesk_ui {

namespace robot_meshes {
// These give the compressed bytes of the embedded models, to be unpacked by read_robot_mesh.
std::string_view fanuc_vrm1();
std::string_view abb_vrm1();
std::string_view yaskawa_vrm1();
std::string_view kuka_vrm1();
}  // namespace robot_meshes

namespace {

// A small model inflates to a few hundred kilobytes; anything past this is refused so that a
// tiny crafted stream cannot demand gigabytes.
constexpr size_t kMaxInflated = size_t{64} << 20;

// All or nothing: bytes come back only if the stream reached its proper end, and partial output is
// thrown away.
std::optional<std::vector<uint8_t>> inflate_all(std::span<const uint8_t> in) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  std::vector<uint8_t> out;
  uint8_t chunk[1 << 15];
  // zlib declares its input pointer without const, but inflate only reads through it.
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT32_MAX));
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    // avail_out is the space left over, so the difference is what this pass produced.
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    // The size is tested after each chunk, so the output passes the limit by at most one chunk of
    // 32 KiB before the loop stops and the result is refused.
    if (out.size() > kMaxInflated) rc = Z_MEM_ERROR;
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) rc = Z_BUF_ERROR;  // truncated stream
  }
  // Reached on success and on failure alike, so zlib's internal memory is released either way.
  inflateEnd(&z);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

// Assembles the little-endian bytes by shifting, so the result does not depend on the machine's
// byte order or on alignment. None of these readers checks bounds; the caller must have done so.
float f32_at(const uint8_t* p) {
  uint32_t u = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
uint32_t u32_at(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

Vec3 vec_at(const uint8_t* p) { return {f32_at(p), f32_at(p + 4), f32_at(p + 8)}; }

// Gives nothing both when the file cannot be opened and when reading fails midway. An empty file
// gives an empty string.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return s;
}

// The triangles of a binary STL file; no triangle is skipped.
RobotPart read_stl(std::string_view bytes) {
  RobotPart part;
  // A binary STL starts with an 80-byte header and a 4-byte triangle count.
  if (bytes.size() < 84) return part;
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  // The stated count is capped by the records that really fit: 284 bytes hold (284 − 84) / 50 = 4
  // triangles, even if the header claims 1000.
  const uint64_t count = std::min<uint64_t>(u32_at(b + 80), (bytes.size() - 84) / 50);
  part.triangles.reserve(count);
  part.normals.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    // Each 50-byte record holds the stored normal, three corners and two attribute bytes, which
    // are not read.
    const uint8_t* r = b + 84 + 50 * i;
    const Vec3 stored = vec_at(r), a = vec_at(r + 12), bb = vec_at(r + 24), c = vec_at(r + 36);
    const Vec3 n = veskgeom::cross(bb - a, c - a);
    const float len = veskgeom::length(n);
    part.triangles.push_back({a, bb, c});
    // The normal is computed from the corners; the stored one serves only when the triangle has
    // almost no area. Either way one normal is added per triangle, so both lists stay the same
    // length.
    part.normals.push_back(len > 1e-6f ? n / len : veskgeom::vec3_normalize_or_zero(stored));
  }
  return part;
}

}  // namespace

// True only when none of the parts has a triangle, which is also how read_robot_mesh reports
// failure.
bool RobotModel::empty() const {
  return std::all_of(parts.begin(), parts.end(), [](const RobotPart& p) { return p.triangles.empty(); });
}

// Any damage to the layout gives an empty model, even if earlier parts were read correctly.
RobotModel read_robot_mesh(std::span<const uint8_t> compressed) {
  auto data = inflate_all(compressed);
  // The size test comes first so that the signature and the part count can be read. The count must
  // be 7, the number of parts the loop fills.
  if (!data || data->size() < 5 || std::memcmp(data->data(), "VRM1", 4) != 0 || (*data)[4] != 7) return {};
  const uint8_t* b = data->data();
  const uint64_t size = data->size();
  uint64_t pos = 5;
  RobotModel model;
  for (RobotPart& part : model.parts) {
    // pos never passes size, because each advance is checked beforehand; the unsigned subtraction
    // therefore cannot wrap.
    if (size - pos < 32) return {};
    const Vec3 lo = vec_at(b + pos), hi = vec_at(b + pos + 12);
    // Counts in 64 bits: 6 × (V + T) of two crafted u32 values must not wrap.
    const uint64_t v = u32_at(b + pos + 24), t = u32_at(b + pos + 28);
    pos += 32;
    // A vertex and a triangle take 6 bytes each, so 100 vertices and 50 triangles need 900 bytes.
    // Testing before the allocations ties their size to data that is really there.
    if (size - pos < 6 * (v + t)) return {};
    std::vector<Vec3> vertices(v);
    // Coordinates are stored as 16-bit steps across the part's box: 0 lands on lo and 65535 on hi.
    const Vec3 step = (hi - lo) / 65535.0f;
    for (uint64_t i = 0; i < v; ++i, pos += 6)
      vertices[i] = {lo.x + step.x * u16_at(b + pos), lo.y + step.y * u16_at(b + pos + 2),
                     lo.z + step.z * u16_at(b + pos + 4)};
    part.triangles.reserve(t);
    part.normals.reserve(t);
    for (uint64_t i = 0; i < t; ++i, pos += 6) {
      const uint32_t ia = u16_at(b + pos), ib = u16_at(b + pos + 2), ic = u16_at(b + pos + 4);
      // A triangle pointing outside the vertex list is dropped alone. The loop header still moves
      // pos on, so the next one is read from the right place.
      if (ia >= v || ib >= v || ic >= v) continue;
      const Vec3 a = vertices[ia], bb = vertices[ib], c = vertices[ic];
      const Vec3 n = veskgeom::cross(bb - a, c - a);
      const float n2 = veskgeom::length_squared(n);
      // Unlike the STL reader, this drops triangles without area, as there is no stored normal to
      // fall back on. The negated test drops NaN too.
      if (!(n2 > 1e-12f)) continue;
      part.triangles.push_back({a, bb, c});
      part.normals.push_back(n / std::sqrt(n2));
    }
  }
  return model;
}

// The result is one of the four embedded names; "custom" and unknown brands share the kuka model.
std::string robot_model_stem(std::string_view brand) {
  if (brand == "fanuc" || brand == "abb" || brand == "yaskawa") return std::string(brand);
  return "kuka";
}

std::span<const uint8_t> builtin_robot_mesh_bytes(std::string_view stem) {
  std::string_view bytes;
  if (stem == "fanuc") bytes = robot_meshes::fanuc_vrm1();
  else if (stem == "abb") bytes = robot_meshes::abb_vrm1();
  else if (stem == "yaskawa") bytes = robot_meshes::yaskawa_vrm1();
  else if (stem == "kuka") bytes = robot_meshes::kuka_vrm1();
  // The span only points at the embedded bytes and owns nothing. An unknown stem gives an empty
  // one.
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

SharedRobotModel builtin_robot_model(std::string_view stem) {
  static const std::string_view kStems[4] = {"fanuc", "abb", "yaskawa", "kuka"};
  static std::once_flag once[4];
  static SharedRobotModel models[4];
  const size_t i = static_cast<size_t>(std::find(kStems, kStems + 4, stem) - kStems);
  // find returns the end position, 4, for an unknown stem; the caller then gets an empty model,
  // not a null pointer.
  if (i >= 4) return std::make_shared<const RobotModel>();
  // Each model is unpacked on its first request and shared afterwards. Threads asking for the same
  // one meanwhile wait for it to finish.
  std::call_once(once[i], [&] { models[i] = std::make_shared<const RobotModel>(read_robot_mesh(builtin_robot_mesh_bytes(stem))); });
  return models[i];
}

SharedRobotModel load_robot_model_folder(const std::filesystem::path& folder) {
  static std::mutex mutex;
  static std::map<std::string, SharedRobotModel> cache;
  const std::string key = folder.string();
  {
    std::lock_guard lock(mutex);
    // The cached entry may be null: a folder that failed to load is remembered as well and is not
    // read again.
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  static const char* const kFiles[7] = {"base_link.stl", "link_1.stl", "link_2.stl", "link_3.stl",
                                        "link_4.stl",    "link_5.stl", "link_6.stl"};
  auto load = [&]() -> SharedRobotModel {
    auto model = std::make_shared<RobotModel>();
    for (size_t i = 0; i < 7; ++i) {
      auto bytes = read_file(folder / kFiles[i]);
      // All seven files are needed; one that is missing, unreadable or without triangles rejects
      // the whole folder.
      if (!bytes) return nullptr;
      model->parts[i] = read_stl(*bytes);
      if (model->parts[i].triangles.empty()) return nullptr;
    }
    return model;
  };
  // Loading runs without the lock, so a slow disk does not hold up other folders. Two threads may
  // read the same folder, but emplace keeps the first result and both get that one.
  SharedRobotModel result = load();
  std::lock_guard lock(mutex);
  return cache.emplace(key, std::move(result)).first->second;
}

// The control's own folder comes first, then models/<stem> in the project, then the embedded
// model. A folder that fails to load just passes the turn to the next.
ResolvedRobotModel resolve_robot_model(const std::optional<std::filesystem::path>& project,
                                       std::string_view model_dir, std::string_view brand) {
  ResolvedRobotModel r;
  r.stem = robot_model_stem(brand);
  auto trimmed = [](std::string_view s) {
    const auto a = s.find_first_not_of(" \t\r\n\f\v");
    if (a == std::string_view::npos) return std::string_view{};
    return s.substr(a, s.find_last_not_of(" \t\r\n\f\v") - a + 1);
  };
  auto try_folder = [&](const std::filesystem::path& path) {
    if (auto model = load_robot_model_folder(path)) {
      r.model = std::move(model);
      r.source = "ext:" + path.string();
      return true;
    }
    return false;
  };
  if (const std::string_view dir = trimmed(model_dir); !dir.empty()) {
    std::filesystem::path path{std::string(dir)};
    // Without a project, a relative folder is left as it is and resolves against the working
    // directory.
    if (project && path.is_relative()) path = *project / path;
    if (try_folder(path)) return r;
  }
  if (project && try_folder(*project / "models" / r.stem)) return r;
  // The stem is one of the embedded names, so this last step finds an entry for it.
  r.model = builtin_robot_model(r.stem);
  r.source = "builtin:" + r.stem;
  return r;
}

std::array<RobotPartPlacement, 7> robot_part_placements(std::string_view brand, const KinematicPreset& k,
                                                        const RobotPose& pose) {
  // The brand's standard lengths are the reference: a link at its standard length gets the scale
  // 1.
  const KinematicPreset own = robot_kinematic_preset(brand);
  // A link of 1400 against a standard of 700 stretches the part by 2; 3500 would give 5 and is
  // held at 2.5.
  auto ratio = [](float v, float base, float lo) { return std::clamp(v / base, lo, 2.5f); };
  const float r_d1 = ratio(k.d1, own.d1, 0.4f);
  const float r_a1 = std::fabs(own.a1) > 1 && k.a1 > 1 ? ratio(k.a1, own.a1, 0.4f) : 1;
  const float r_a2 = ratio(k.a2, own.a2, 0.4f), r_d4 = ratio(k.d4, own.d4, 0.4f);
  const float r_d6 = ratio(k.d6, own.d6, 0.5f);
  // An offset that is small or negative cannot serve as a stretch factor, so the part keeps its
  // size.
  const float r_a3 = own.a3 > 1 && k.a3 > 0.4f * own.a3 ? ratio(k.a3, own.a3, 0.4f) : 1;
  // The kinematics work in mm, the placements in metres.
  const Vec3 B = pose.base * 0.001f, S = pose.shoulder * 0.001f, E = pose.elbow * 0.001f;
  const Vec3 W = pose.wrist * 0.001f, F = pose.flange * 0.001f;
  const auto& R = pose.frames;
  const Mat3 I{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  const float a3 = k.a3 * 0.001f, d4 = k.d4 * 0.001f;
  std::array<RobotPartPlacement, 7> p;
  // Part i turns with frame i − 1, and the base does not turn. p[4] is missing here because every
  // branch below sets it.
  p[0] = {{0, 0, 0}, I, {1, 1, r_d1}};
  p[1] = {B, R[0], {r_a1, 1, r_d1}};
  p[2] = {S, R[1], {1, 1, r_a2}};
  p[3] = {E, R[2], {1, 1, r_a3}};
  p[5] = {W, R[4], {r_d6, 1, 1}};
  p[6] = {W, R[5], {r_d6, 1, 1}};
  if (brand == "fanuc") {
    p[4] = {E + mat3_mul_vec3(R[2], {0, 0, a3}), R[3], {r_d4, 1, 1}};
    // The last part hangs on the flange here, so its position already contains d6 and it is not
    // stretched.
    p[6] = {F, R[5], {1, 1, 1}};
  } else if (brand == "abb") {
    p[0].scale = {1, 1, 1};
    // The base keeps its size, and part 1 starts at the floor instead of at height d1, so a
    // changed d1 stretches part 1 alone.
    p[1].position = {0, 0, 0};
    p[4] = {E + mat3_mul_vec3(R[2], {0.258f * r_d4, 0, a3}), R[3], {r_d4, 1, 1}};
    p[6] = {F, R[5], {1, 1, 1}};
  } else if (brand == "yaskawa") {
    float k_d4 = r_d4;
    if (k.a3 >= 0.4f * own.a3) {
      p[3] = {E, R[2], {r_d4, 1, std::clamp(k.a3 / own.a3, 0.4f, 2.5f)}};
    } else {
      // The link 3 mesh carries a 0.265 m forward, 0.2 m up elbow offset: a short or negative a3
      // turns and scales it so that its end still meets the wrist.
      const float L = 0.265f * r_d4, h = std::sqrt(L * L + a3 * a3);
      const float r = std::clamp(h / std::sqrt(0.265f * 0.265f + 0.2f * 0.2f), 0.4f, 2.5f);
      // With L = 0.265 and a3 = 0.2 the arctangent is about 0.6465, so the turn is practically 0
      // and the scale 1. A smaller a3 gives a larger turn, tipping the part forward and down.
      const float phi = 0.646513f - std::atan2(a3, L);
      p[3] = {E, mat3_mul(R[2], robot_rotations::rot_y(phi)), {r, 1, r}};
      // The forearm covers what is left of d4 after the elbow offset, so its stretch is worked out
      // again instead of using r_d4.
      k_d4 = std::clamp((d4 - std::max(L - 0.048f, 0.05f)) / 0.375f, 0.4f, 2.5f);
    }
    p[4] = {W, R[3], {k_d4, 1, 1}};
  } else {
    // The quarter turn points the mesh's x axis up along the upper arm, which is why a2 scales x
    // here and not z as in the other brands.
    p[2] = {S, mat3_mul(R[1], robot_rotations::rot_y(-1.5707964f)), {r_a2, 1, 1}};
    p[3] = {E, R[2], {r_d4, 1, 1}};
    p[4] = {W, R[3], {r_d4, 1, 1}};
  }
  return p;
}

}  // namespace vesk_ui
