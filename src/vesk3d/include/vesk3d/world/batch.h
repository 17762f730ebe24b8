// Batches draw many copies of one mesh, or many lines, in one draw call, and take bulk updates as
// little-endian f32 byte records, so that a script can move thousands of instances per frame
// without building objects. A wrong byte length or range fails whole, never as a partial write.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk3d/geom/mesh_key.h"

namespace vesk3d {

// The 32-byte packed instance: also the byte format of packed uploads and of a frame's
// instanced draws. Instances are opaque, so no alpha.
struct InstanceRecord {
  Vec3 position;
  float scale;
  Vec3 color;
  float emissive;
};
static_assert(sizeof(InstanceRecord) == 32);

// The 28-byte line vertex: also the byte format of line uploads and of a frame's line buffers.
struct LineVertex {
  Vec3 position;
  Vec4 color;
};
static_assert(sizeof(LineVertex) == 28);

using SharedInstances = std::shared_ptr<const std::vector<InstanceRecord>>;
using SharedLineVertices = std::shared_ptr<const std::vector<LineVertex>>;

struct BatchError {
  enum class Kind : uint8_t { InvalidByteLength, RangeOutOfBounds };
  Kind kind = Kind::InvalidByteLength;
  size_t byte_length = 0, record_size = 0;  // InvalidByteLength
  size_t offset = 0, count = 0, length = 0;  // RangeOutOfBounds

  static BatchError invalid_byte_length(size_t byte_length, size_t record_size);
  static BatchError range_out_of_bounds(size_t offset, size_t count, size_t length);
  // "invalid byte buffer length 13: must be a multiple of 12",
  // "batch range [3..5) out of bounds for length 4".
  std::string text() const;
};

template <class T>
using BatchResult = vesk_pal::Result<T, BatchError>;

// Instances (or line segments) beyond this many are not created: a batch of them already holds
// over half a gigabyte, and a script asking for more must get an error rather than abort the
// program. Callers refuse larger counts; the batches clamp to it.
constexpr size_t kMaxBatchInstances = size_t{1} << 24;

class InstancedBatch {
 public:
  InstancedBatch() = default;
  // `count` instances (at most kMaxBatchInstances) at the origin, scale 1, white, not emissive,
  // visible.
  InstancedBatch(MeshKey shape, size_t count);
  // Takes lists a builder has already filled, all visible, without a second pass over them. The
  // lists are cut to the shortest of them and to kMaxBatchInstances.
  static InstancedBatch from_lists(MeshKey shape, std::vector<Vec3> positions, std::vector<float> scales,
                                   std::vector<Vec4> colors, std::vector<float> emissive);

  size_t count() const { return positions_.size(); }
  const MeshKey& shape() const { return shape_; }
  const std::vector<Vec3>& positions() const { return positions_; }
  const std::vector<float>& scales() const { return scales_; }
  const std::vector<Vec4>& colors() const { return colors_; }
  const std::vector<float>& emissive() const { return emissive_; }
  const std::vector<uint8_t>& visible() const { return visible_; }
  bool dirty() const { return dirty_; }

  // Shortens the lists or extends them with default instances (at most kMaxBatchInstances).
  void resize(size_t count);
  BatchResult<void> set_instance(size_t index, const Vec3& position, float scale, const Vec4& color,
                                 float emissive);
  // Marks the batch changed only when the flag changes.
  BatchResult<void> set_visible(size_t index, bool visible);
  size_t visible_count() const;
  // Every instance takes this scale, or this glow.
  void fill_scales(float scale);
  void fill_emissive(float emissive);
  // Makes the next packed_instances() repack.
  void mark_changed() { dirty_ = true; }

  // Bulk updates from `offset` (in records): each returns the number of records written.
  BatchResult<size_t> set_positions_bytes(size_t offset, std::span<const uint8_t> bytes);  // 12 B
  BatchResult<size_t> set_colors_bytes(size_t offset, std::span<const uint8_t> bytes);  // 16 B
  BatchResult<size_t> set_scales_bytes(size_t offset, std::span<const uint8_t> bytes);  // 4 B
  BatchResult<size_t> set_emissive_bytes(size_t offset, std::span<const uint8_t> bytes);  // 4 B
  // InstanceRecord layout, 32 B: writes all four lists, colour alpha 1.
  BatchResult<size_t> set_packed_instances_bytes(size_t offset, std::span<const uint8_t> bytes);

  // The visible instances in index order, repacked only when the batch changed; frames share it.
  const SharedInstances& packed_instances();

  // The union of position ± max(|scale|, 0.01) over the visible instances.
  Aabb bounds() const;

 private:
  std::vector<Vec3> positions_;
  std::vector<float> scales_;
  std::vector<Vec4> colors_;
  std::vector<float> emissive_;
  std::vector<uint8_t> visible_;  // 1 visible, 0 hidden
  SharedInstances packed_;
  MeshKey shape_;
  bool dirty_ = true;
};

inline InstancedBatch instanced_batch_new(MeshKey shape, size_t count) {
  return InstancedBatch(std::move(shape), count);
}

// An instanced batch drawn as points of one world-space size (the instance scales still apply).
struct PointBatch {
  InstancedBatch batch;
  float point_size = 1;
  // Every point takes the size as its scale.
  void set_point_size(float size);
  // Point `index` at `position` with the point size as scale, `color` and the points' glow.
  BatchResult<void> set_point(size_t index, const Vec3& position, const Vec4& color);
};

constexpr float kPointEmissive = 0.35f;

// Unit boxes of scale `point_size`, emissive 0.35: the point batches scripts make.
PointBatch point_batch_new(size_t count, float point_size);

class LineBatch {
 public:
  LineBatch() = default;
  // 2 × segments white vertices at the origin (at most kMaxBatchInstances segments).
  explicit LineBatch(size_t segments);
  // Takes vertices a builder has already filled, two per segment, without a second pass over
  // them. An unpaired last vertex is dropped; at most kMaxBatchInstances segments are kept.
  static LineBatch from_vertices(std::vector<LineVertex> vertices);

  const std::vector<LineVertex>& vertices() const { return vertices_; }
  size_t segment_count() const { return vertices_.size() / 2; }
  bool dirty() const { return dirty_; }
  bool on_top = false;

  BatchResult<void> set_segment(size_t index, const Vec3& from, const Vec3& to, const Vec4& color);
  void push_segment(const Vec3& from, const Vec3& to, const Vec4& color);
  // No vertices; the storage is kept for the next fill.
  void clear();
  // 28-byte LineVertex records from `vertex_offset`.
  BatchResult<size_t> set_vertices_bytes(size_t vertex_offset, std::span<const uint8_t> bytes);
  // 12-byte positions or 16-byte colours into the vertices from `vertex_offset`; the other part
  // of each vertex stays.
  BatchResult<size_t> set_positions_bytes(size_t vertex_offset, std::span<const uint8_t> bytes);
  BatchResult<size_t> set_colors_bytes(size_t vertex_offset, std::span<const uint8_t> bytes);

  // The shared copy of the vertices, made afresh only when the batch changed since the last call.
  const SharedLineVertices& shared_vertices();

 private:
  std::vector<LineVertex> vertices_;
  SharedLineVertices shared_ = std::make_shared<const std::vector<LineVertex>>();
  bool dirty_ = true;
};

inline LineBatch line_batch_new(size_t segments) { return LineBatch(segments); }

}  // namespace vesk3d
