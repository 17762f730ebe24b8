// The Wavefront OBJ reader and its MTL material libraries.
#include <charconv>
#include <map>
#include <set>

#include "reader.h"
#include "vesk-pal/text.h"

namespace vesk3d::import_detail {

namespace {

// One face corner: indices into the positions, texture coordinates and normals read so far.
struct Corner {
  // Always a valid index, since a face whose position can't be resolved ends the import. Texture
  // coordinates and normals may be missing, so those two are signed and use −1 as the marker.
  uint32_t position;
  int64_t uv;  // −1: none
  int64_t normal;
};

struct FaceList {
  // Index into the model's material list; none for faces that come before a usemtl or follow one
  // with an unknown name.
  std::optional<size_t> material;
  std::vector<Corner> corners;  // three per triangle
};

// Faces under one o or g line, split by material; each non-empty list later becomes one primitive
// of the group's node.
struct Group {
  std::string name;
  std::vector<FaceList> lists;
  // Finds the entry of lists for a material, with "no material" as a key of its own. It holds
  // indices rather than pointers, so they stay right when lists grows.
  std::map<std::optional<size_t>, size_t> list_of_material;
};

// A reference k > 0 is element k − 1, k < 0 is element count + k; none when out of range.
std::optional<size_t> resolve_reference(std::string_view text, size_t count) {
  // from_chars takes a minus sign but not a plus.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  int64_t k = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), k);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (k > 0 && static_cast<uint64_t>(k) <= count) return static_cast<size_t>(k - 1);
  // Adding 1 before negating avoids overflow for the smallest int64. With count 5, k = −5 gives 4
  // < 5 and element 0; k = −6 gives 5, which is out of range.
  if (k < 0 && static_cast<uint64_t>(-(k + 1)) < count) return static_cast<size_t>(static_cast<int64_t>(count) + k);
  return std::nullopt;
}

Vec3 unit_or_zero(float x, float y, float z) { return normalize(Vec3{x, y, z}); }

}  // namespace

void read_mtl(std::span<const uint8_t> bytes, Companions& companions,
              std::vector<ModelMaterial>& materials, std::map<std::string, size_t>& by_name,
              std::vector<std::string>& warnings) {
  std::string text = vesk_pal::utf8_lossy(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  // Tracks this library only: materials may already hold entries of an earlier one, and properties
  // ahead of the first newmtl would otherwise alter its last material.
  bool have_material = false;
  for_each_line(text, [&](size_t, std::string_view line) {
    auto [keyword, rest] = keyword_and_rest(vesk_pal::trim(line));
    if (keyword == "newmtl") {
      ModelMaterial m;
      m.name = std::string(vesk_pal::trim(rest));
      // The index is taken before the push, so it is that of the new entry. A repeated name points
      // to the latest definition, while faces already read keep the index they had.
      by_name[m.name] = materials.size();
      materials.push_back(std::move(m));
      have_material = true;
      return true;
    }
    if (!have_material) return true;
    ModelMaterial& m = materials.back();
    if (keyword == "Kd") {
      std::vector<float> v = numbers(rest);
      // Keeps the alpha already set, so Kd and d may come in either order.
      if (v.size() >= 3) m.color = {v[0], v[1], v[2], m.color[3]};
    } else if (keyword == "d" || keyword == "Tr") {
      std::vector<float> v = numbers(rest);
      if (!v.empty()) {
        // Tr is transparency, the inverse of d: Tr 0.3 gives alpha 0.7.
        m.color[3] = keyword == "d" ? v[0] : 1.0f - v[0];
        m.blend = m.color[3] < 0.999f;
      }
    } else if (keyword == "map_Kd") {
      std::vector<std::string_view> w = words(rest);
      if (w.empty()) return true;
      // Options may stand before the file name, so the last word is taken: "-s 2 2 2 wood.png"
      // gives wood.png.
      ModelTexture texture{std::string(w.back()), nullptr};
      auto got = companions.fetch(w.back());
      if (got) {
        texture.bytes = *got;
      } else {
        warnings.push_back(vesk_pal::cat("贴图 ", w.back(), " 读不到，用基础色（", got.error(), "）"));
      }
      // Stored even when the fetch failed; the texture then has its name but null bytes.
      m.base_color_texture = std::move(texture);
    }
    return true;
  });
}

vesk_pal::Result<Model> read_obj(std::span<const uint8_t> bytes, Companions& companions) {
  // A UTF-16 file read as UTF-8 is a NUL between every character: no line would be understood
  // and the file would be refused as if it had no faces. A UTF-8 byte-order mark would make
  // the first line's keyword unknown.
  if (bytes.size() >= 2 && ((bytes[0] == 0xFE && bytes[1] == 0xFF) || (bytes[0] == 0xFF && bytes[1] == 0xFE)))
    return vesk_pal::fail("OBJ 是 UTF-16 编码的，读不了；存成 UTF-8 再导入");
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) bytes = bytes.subspan(3);
  std::string text = vesk_pal::utf8_lossy(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  std::vector<Vec3> positions;
  std::vector<Vec2> uvs;
  std::vector<Vec3> normals;
  Model model;
  std::map<std::string, size_t> by_name;
  // The transparent comparator lets contains take a string_view without building a string.
  std::set<std::string, std::less<>> libraries_read;
  // Starts with one unnamed group, so faces ahead of any o or g line have a place and
  // groups.back() is always valid.
  std::vector<Group> groups(1);
  // Material of the faces that follow. It is kept across o and g lines.
  std::optional<size_t> current;
  std::string error;
  std::vector<Corner> face;
  uint64_t points_and_lines = 0;  // "p" and "l" elements: only faces are imported

  for_each_line(text, [&](size_t number, std::string_view line) {
    auto [keyword, rest] = keyword_and_rest(vesk_pal::trim(line));
    auto fail_line = [&](std::string_view what) {
      error = vesk_pal::cat("OBJ 第 ", number, " 行：", what);
      return false;
    };
    if (keyword == "v") {
      std::vector<float> v = numbers(rest);
      if (v.size() < 3) return fail_line("v 要三个数");
      positions.push_back({v[0], v[1], v[2]});
    } else if (keyword == "vt") {
      std::vector<float> v = numbers(rest);
      if (v.size() < 2) return fail_line("vt 要两个数");
      // Flips the vertical axis: a v of 0.25 is stored as 0.75.
      uvs.push_back({v[0], 1.0f - v[1]});
    } else if (keyword == "vn") {
      std::vector<float> v = numbers(rest);
      if (v.size() < 3) return fail_line("vn 要三个数");
      normals.push_back(unit_or_zero(v[0], v[1], v[2]));
    } else if (keyword == "o" || keyword == "g") {
      std::string name(vesk_pal::trim(rest));
      // A group without faces yet is renamed instead of followed by a new one: "o Car" then "g
      // Door" leaves a single group named Door.
      if (groups.back().lists.empty()) {
        groups.back().name = std::move(name);
      } else {
        groups.push_back(Group{std::move(name), {}, {}});
      }
    } else if (keyword == "mtllib") {
      for (std::string_view file : words(rest)) {
        // A library read before adds nothing new (its materials are already in the name map), and
        // reading it again for every mention would let a short file multiply them without end.
        if (libraries_read.contains(file)) continue;
        auto got = companions.fetch(file);
        if (!got) {
          model.warnings.push_back(
              vesk_pal::cat("材质文件 ", file, " 读不到，用白色（", got.error(), "）"));
          continue;
        }
        // Recorded only after a successful fetch, so a library that failed is tried again at its
        // next mention.
        libraries_read.emplace(file);
        read_mtl(**got, companions, model.materials, by_name, model.warnings);
      }
    } else if (keyword == "p" || keyword == "l") {
      ++points_and_lines;
    } else if (keyword == "usemtl") {
      auto it = by_name.find(std::string(vesk_pal::trim(rest)));
      // An unknown name clears the material rather than leaving the previous one in force.
      current = it == by_name.end() ? std::nullopt : std::optional<size_t>(it->second);
    } else if (keyword == "f") {
      face.clear();
      for (std::string_view word : words(rest)) {
        std::vector<std::string_view> refs = vesk_pal::split(word, '/');
        // Must be resolved while reading: negative references count back from the elements read so
        // far, and that count changes with later v lines.
        std::optional<size_t> p = resolve_reference(refs[0], positions.size());
        if (!p) return fail_line(vesk_pal::cat("面的顶点 ", word, " 不存在"));
        Corner c{static_cast<uint32_t>(*p), -1, -1};
        // Unlike a position, a missing or bad texture or normal reference isn't an error; the
        // field stays −1. "7//3" has an empty middle part and so gets a normal but no uv.
        if (refs.size() > 1)
          if (auto t = resolve_reference(refs[1], uvs.size())) c.uv = static_cast<int64_t>(*t);
        if (refs.size() > 2)
          if (auto n = resolve_reference(refs[2], normals.size())) c.normal = static_cast<int64_t>(*n);
        face.push_back(c);
      }
      if (face.size() < 3) return true;
      Group& g = groups.back();
      // If the material is new to this group, its slot is the current size of lists, which is just
      // where the next line puts the new list.
      auto [slot, added] = g.list_of_material.try_emplace(current, g.lists.size());
      if (added) g.lists.push_back(FaceList{current, {}});
      std::vector<Corner>& corners = g.lists[slot->second].corners;
      // Splits the polygon into a fan around its first corner: corners 0 1 2 3 give 0 1 2 and 0 2
      // 3, so n corners make n − 2 triangles.
      for (size_t i = 1; i + 1 < face.size(); ++i) {
        corners.push_back(face[0]);
        corners.push_back(face[i]);
        corners.push_back(face[i + 1]);
      }
    }
    return true;
  });
  if (!error.empty()) return vesk_pal::fail(std::move(error));

  for (const Group& g : groups) {
    ModelNode node;
    node.name = g.name;
    for (const FaceList& list : g.lists) {
      if (list.corners.empty()) continue;
      // One corner without a normal is enough to send the whole list down the other branch, where
      // the file's normals are not used.
      bool all_normals = true;
      for (const Corner& c : list.corners) all_normals = all_normals && c.normal >= 0;
      Mesh mesh;
      if (all_normals) {
        mesh.positions.reserve(list.corners.size());
        mesh.normals.reserve(list.corners.size());
        for (const Corner& c : list.corners) {
          mesh.positions.push_back(positions[c.position]);
          mesh.normals.push_back(normals[static_cast<size_t>(c.normal)]);
        }
        mesh.indices.resize(list.corners.size());
        // Each corner has its own vertex here, so the indices simply count up from 0.
        for (size_t i = 0; i < mesh.indices.size(); ++i) mesh.indices[i] = static_cast<uint32_t>(i);
      } else {
        std::vector<Vec3> soup;
        soup.reserve(list.corners.size());
        for (const Corner& c : list.corners) soup.push_back(positions[c.position]);
        mesh = mesh_from_triangles(std::move(soup));
      }
      // One entry per corner, in corner order; corners without a texture coordinate get 0, 0.
      mesh.uvs.reserve(list.corners.size());
      for (const Corner& c : list.corners)
        mesh.uvs.push_back(c.uv >= 0 ? uvs[static_cast<size_t>(c.uv)] : Vec2{0, 0});
      node.primitives.push_back({SharedMesh(std::move(mesh)), list.material});
    }
    // Groups that received no faces, such as a trailing g line, leave no node.
    if (!node.primitives.empty()) model.nodes.push_back(std::move(node));
  }
  const std::string skipped =
      points_and_lines == 0 ? std::string() : vesk_pal::cat("有 ", points_and_lines, " 行点或线（p、l），没有导入");
  // Skipped points and lines are only a warning when there are faces too; with no faces the import
  // fails and the message includes their count.
  if (model.nodes.empty())
    return vesk_pal::fail(skipped.empty() ? std::string("OBJ 里没有面") : vesk_pal::cat("OBJ 里没有面：", skipped));
  if (!skipped.empty()) model.warnings.push_back("OBJ 里" + skipped);
  return model;
}

}  // namespace vesk3d::import_detail
