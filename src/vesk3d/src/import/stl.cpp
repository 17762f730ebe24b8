// The STL reader: binary when the size fits the facet count, else text.
#include <bit>
#include <cstring>

#include "reader.h"
#include "vesk-pal/text.h"

namespace vesk3d::import_detail {

// read_stl copies three vertices of a facet with one 36-byte memcpy, so padding inside Vec3 would
// shift the coordinates after the first vertex.
static_assert(sizeof(Vec3) == 12, "vertices are packed f32 triples");

namespace {

inline float f32_at(const uint8_t* p) {
  uint32_t bits = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

Model one_mesh_model(std::vector<Vec3> vertices) {
  Model model;
  ModelNode node;
  node.primitives.push_back({SharedMesh(mesh_from_triangles(std::move(vertices))), std::nullopt});
  model.nodes.push_back(std::move(node));
  return model;
}

}  // namespace

vesk_pal::Result<Model> read_stl(std::span<const uint8_t> bytes) {
  // The binary layout starts with an 80-byte header and a 4-byte little-endian facet count;
  // shorter input can only be tried as text.
  if (bytes.size() >= 84) {
    uint64_t count = uint64_t{bytes[80]} | uint64_t{bytes[81]} << 8 | uint64_t{bytes[82]} << 16 |
                     uint64_t{bytes[83]} << 24;
    // The exact size decides, not the header's words, so a binary file whose header begins with
    // "solid" is still read as binary. Two facets need 84 + 100 = 184 bytes. The 32-bit count
    // times 50 cannot overflow 64 bits.
    if (bytes.size() == 84 + 50 * count) {
      if (count == 0) return vesk_pal::fail("STL 里没有三角形");
      std::vector<Vec3> vertices(3 * count);
      const uint8_t* record = bytes.data() + 84;
      for (uint64_t f = 0; f < count; ++f, record += 50) {
        if constexpr (std::endian::native == std::endian::little) {
          // Skips the 12-byte facet normal; the 2 attribute bytes after the vertices are passed
          // over by the 50-byte step.
          std::memcpy(&vertices[3 * f], record + 12, 36);  // three packed f32 triples
          continue;
        }
        for (int v = 0; v < 3; ++v) {
          const uint8_t* p = record + 12 + 12 * v;
          vertices[3 * f + static_cast<uint64_t>(v)] = {f32_at(p), f32_at(p + 4), f32_at(p + 8)};
        }
      }
      return one_mesh_model(std::move(vertices));
    }
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!vesk_pal::is_valid_utf8(text)) {
    return vesk_pal::fail("STL 既不是二进制的（大小对不上），也不是文本的");
  }
  std::vector<Vec3> vertices;
  std::string error;
  for_each_line(text, [&](size_t, std::string_view line) {
    std::vector<std::string_view> w = words(line);
    if (w.empty() || w[0] != "vertex") return true;
    Vec3 p{};
    size_t kept = 0;
    for (size_t i = 1; i < w.size() && i <= 3; ++i) {
      // A word that is not a number leaves kept behind, so the test below catches missing and
      // malformed coordinates alike. Words after the third coordinate are ignored.
      if (auto v = parse_f32(w[i])) p[kept++] = *v;
    }
    if (kept != 3) {
      error = vesk_pal::cat("STL 的这一行读不懂：", vesk_pal::trim(line));
      return false;
    }
    vertices.push_back(p);
    return true;
  });
  if (!error.empty()) return vesk_pal::fail(std::move(error));
  // Triangles are formed from consecutive vertices alone; the facet and loop lines are not
  // checked.
  if (vertices.size() % 3 != 0) return vesk_pal::fail("STL 的顶点数不是 3 的倍数");
  if (vertices.empty()) return vesk_pal::fail("STL 里没有三角形");
  return one_mesh_model(std::move(vertices));
}

}  // namespace vesk3d::import_detail
