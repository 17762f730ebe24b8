// Instanced, point and line batches: bulk little-endian uploads and the shared packed lists.
#include "vesk3d/world/batch.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "vesk-pal/text.h"

namespace vesk3d {

// Keeps editable instance and line data and turns it into shared, read-only lists on request. Byte
// uploads pass through check_upload, which rejects a bad length or range before anything is
// written, and then through copy_f32_le. Edits set dirty_, and packed_instances and
// shared_vertices build a fresh list when it is set, so a list handed out earlier keeps its
// contents. InstancedBatch holds parallel vectors that resize keeps equally long, LineBatch holds
// two vertices per segment, and PointBatch works through an InstancedBatch.
BatchError BatchError::invalid_byte_length(size_t byte_length, size_t record_size) {
  BatchError e;
  e.kind = Kind::InvalidByteLength;
  e.byte_length = byte_length;
  e.record_size = record_size;
  return e;
}

// All three values count records, not bytes.
BatchError BatchError::range_out_of_bounds(size_t offset, size_t count, size_t length) {
  BatchError e;
  e.kind = Kind::RangeOutOfBounds;
  e.offset = offset;
  e.count = count;
  e.length = length;
  return e;
}

std::string BatchError::text() const {
  if (kind == Kind::InvalidByteLength) {
    return vesk_pal::cat("invalid byte buffer length ", byte_length, ": must be a multiple of ",
                         record_size);
  }
  // The end is pinned to SIZE_MAX where the sum would wrap, so the message never shows an end
  // below its start.
  size_t end = count > SIZE_MAX - offset ? SIZE_MAX : offset + count;
  return vesk_pal::cat("batch range [", offset, "..", end, ") out of bounds for length ", length);
}

namespace {

// Checks a bulk upload of `bytes` into a list of `length` records of `size` bytes from `offset`;
// gives the record count.
BatchResult<size_t> check_upload(size_t offset, size_t byte_count, size_t size, size_t length) {
  // An empty upload passes as zero records, even at an offset equal to the length.
  if (byte_count % size != 0) return vesk_pal::fail(BatchError::invalid_byte_length(byte_count, size));
  size_t records = byte_count / size;
  // Compared by subtraction because offset + records could wrap; the first test keeps length -
  // offset from going below zero. With length 10 and offset 8, two records fit and three do not.
  if (offset > length || records > length - offset) {
    return vesk_pal::fail(BatchError::range_out_of_bounds(offset, records, length));
  }
  return records;
}

// Copies little-endian f32 values into `out`; `out` holds `count` floats.
void copy_f32_le(float* out, const uint8_t* in, size_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (count) std::memcpy(out, in, count * sizeof(float));
  } else {
    for (size_t i = 0; i < count; ++i) {
      // Built byte by byte, so neither the machine's byte order nor the alignment of the input
      // matters.
      uint32_t u = uint32_t{in[4 * i]} | uint32_t{in[4 * i + 1]} << 8 |
                   uint32_t{in[4 * i + 2]} << 16 | uint32_t{in[4 * i + 3]} << 24;
      out[i] = std::bit_cast<float>(u);
    }
  }
}

// Copies `bytes` of records of `Field` into that field of each element of `list` from `offset`.
template <class T, class Field>
BatchResult<size_t> upload_field(std::vector<T>& list, Field T::*field, size_t offset,
                                 std::span<const uint8_t> bytes) {
  static_assert(sizeof(Field) % sizeof(float) == 0);
  auto records = check_upload(offset, bytes.size(), sizeof(Field), list.size());
  if (!records) return records;
  const uint8_t* in = bytes.data();
  T* out = list.data() + offset;
  // The input advances by one field and the output by one whole element: the bytes are tightly
  // packed values of this field alone, and the other fields of each element stay as they are.
  for (size_t i = 0; i < *records; ++i, in += sizeof(Field)) {
    copy_f32_le(reinterpret_cast<float*>(&(out[i].*field)), in, sizeof(Field) / sizeof(float));
  }
  return records;
}

template <class T>
BatchResult<size_t> upload(std::vector<T>& list, size_t offset, std::span<const uint8_t> bytes) {
  static_assert(sizeof(T) % sizeof(float) == 0);
  auto records = check_upload(offset, bytes.size(), sizeof(T), list.size());
  if (!records) return records;
  // One copy covers the whole range, so the bytes must match the memory layout of T exactly.
  copy_f32_le(reinterpret_cast<float*>(list.data() + offset), bytes.data(),
              *records * sizeof(T) / sizeof(float));
  return records;
}

constexpr Vec4 kWhite{1, 1, 1, 1};

}  // namespace

// --- InstancedBatch ------------------------------------------------------------------------------

InstancedBatch::InstancedBatch(MeshKey shape, size_t count) : shape_(std::move(shape)) {
  resize(count);
}

InstancedBatch InstancedBatch::from_lists(MeshKey shape, std::vector<Vec3> positions,
                                          std::vector<float> scales, std::vector<Vec4> colors,
                                          std::vector<float> emissive) {
  // The shortest list decides: 5 positions with 3 scales, and no fewer colors or emissive values,
  // make 3 instances, and the surplus is dropped without an error.
  const size_t count = std::min({positions.size(), scales.size(), colors.size(), emissive.size(),
                                 kMaxBatchInstances});
  InstancedBatch b;
  b.shape_ = std::move(shape);
  b.positions_ = std::move(positions);
  b.scales_ = std::move(scales);
  b.colors_ = std::move(colors);
  b.emissive_ = std::move(emissive);
  b.resize(count);  // only shortens: every list holds at least `count`
  return b;
}

// The one place that sets the length of all five lists, on which the shared index check of the
// setters rests. Existing instances keep their values; added ones are at the origin, scale 1,
// white, not emissive and visible. A count above kMaxBatchInstances is cut to it silently.
void InstancedBatch::resize(size_t count) {
  count = std::min(count, kMaxBatchInstances);
  positions_.resize(count, Vec3{0, 0, 0});
  scales_.resize(count, 1.0f);
  colors_.resize(count, kWhite);
  emissive_.resize(count, 0.0f);
  visible_.resize(count, 1);
  dirty_ = true;
}

// Visibility is left alone, so a hidden instance stays hidden after new values are set.
BatchResult<void> InstancedBatch::set_instance(size_t index, const Vec3& position, float scale,
                                               const Vec4& color, float emissive) {
  if (index >= count()) return vesk_pal::fail(BatchError::range_out_of_bounds(index, 1, count()));
  positions_[index] = position;
  scales_[index] = scale;
  colors_[index] = color;
  emissive_[index] = emissive;
  dirty_ = true;
  return {};
}

BatchResult<void> InstancedBatch::set_visible(size_t index, bool visible) {
  if (index >= count()) return vesk_pal::fail(BatchError::range_out_of_bounds(index, 1, count()));
  const uint8_t flag = visible ? 1 : 0;
  // Setting the flag it already has does not mark the batch dirty, which spares a rebuild of the
  // packed list.
  if (visible_[index] != flag) {
    visible_[index] = flag;
    dirty_ = true;
  }
  return {};
}

void InstancedBatch::fill_scales(float scale) {
  std::fill(scales_.begin(), scales_.end(), scale);
  dirty_ = true;
}

void InstancedBatch::fill_emissive(float emissive) {
  std::fill(emissive_.begin(), emissive_.end(), emissive);
  dirty_ = true;
}

size_t InstancedBatch::visible_count() const {
  return static_cast<size_t>(std::count(visible_.begin(), visible_.end(), uint8_t{1}));
}

BatchResult<size_t> InstancedBatch::set_positions_bytes(size_t offset,
                                                        std::span<const uint8_t> bytes) {
  auto n = upload(positions_, offset, bytes);
  // This tests for success, not for a count above zero: a failed upload changes nothing and leaves
  // the packed list valid, while an empty one still causes a rebuild.
  if (n) dirty_ = true;
  return n;
}

BatchResult<size_t> InstancedBatch::set_colors_bytes(size_t offset, std::span<const uint8_t> bytes) {
  auto n = upload(colors_, offset, bytes);
  if (n) dirty_ = true;
  return n;
}

BatchResult<size_t> InstancedBatch::set_scales_bytes(size_t offset, std::span<const uint8_t> bytes) {
  auto n = upload(scales_, offset, bytes);
  if (n) dirty_ = true;
  return n;
}

BatchResult<size_t> InstancedBatch::set_emissive_bytes(size_t offset,
                                                       std::span<const uint8_t> bytes) {
  auto n = upload(emissive_, offset, bytes);
  if (n) dirty_ = true;
  return n;
}

BatchResult<size_t> InstancedBatch::set_packed_instances_bytes(size_t offset,
                                                               std::span<const uint8_t> bytes) {
  auto n = check_upload(offset, bytes.size(), sizeof(InstanceRecord), count());
  if (!n) return n;
  const uint8_t* in = bytes.data();
  Vec3* pos = positions_.data() + offset;
  float* scale = scales_.data() + offset;
  Vec4* color = colors_.data() + offset;
  float* emissive = emissive_.data() + offset;
  for (size_t i = 0; i < *n; ++i, in += sizeof(InstanceRecord)) {
    // The eight floats of a record are position x, y, z, then scale, then red, green, blue, then
    // emissive. A record has no alpha, so the instance's alpha becomes 1 whatever it was before.
    float r[8];
    copy_f32_le(r, in, 8);
    pos[i] = {r[0], r[1], r[2]};
    scale[i] = r[3];
    color[i] = {r[4], r[5], r[6], 1.0f};
    emissive[i] = r[7];
  }
  dirty_ = true;
  return n;
}

// Hidden instances are left out, so a position in the list is not an instance index: with instance
// 1 of 0, 1, 2 hidden, entry 1 is instance 2. The returned reference is to the member, which a
// later rebuild replaces; copy the shared pointer to hold on to one list.
const SharedInstances& InstancedBatch::packed_instances() {
  if (!dirty_ && packed_) return packed_;
  std::vector<InstanceRecord> out;
  out.reserve(visible_count());
  for (size_t i = 0; i < count(); ++i) {
    if (!visible_[i]) continue;
    const Vec4& c = colors_[i];
    out.push_back({positions_[i], scales_[i], {c[0], c[1], c[2]}, emissive_[i]});
  }
  // A new vector is made instead of refilling the old one, since others may still be reading that.
  packed_ = std::make_shared<const std::vector<InstanceRecord>>(std::move(out));
  dirty_ = false;
  return packed_;
}

Aabb InstancedBatch::bounds() const {
  Aabb box;
  for (size_t i = 0; i < count(); ++i) {
    if (!visible_[i]) continue;
    // The scale serves as the half-width of a cube around the position: x = 5 with scale -2 spans
    // 3 to 7. The lower limit keeps an instance of scale 0 from shrinking to a point. With nothing
    // visible the box is returned as constructed.
    float r = std::max(std::fabs(scales_[i]), 0.01f);
    aabb_extend_point(box, positions_[i] - Vec3{r, r, r});
    aabb_extend_point(box, positions_[i] + Vec3{r, r, r});
  }
  return box;
}

// The size is stored as well as filled in, because set_point writes it again with every point.
void PointBatch::set_point_size(float size) {
  point_size = size;
  batch.fill_scales(size);
}

BatchResult<void> PointBatch::set_point(size_t index, const Vec3& position, const Vec4& color) {
  return batch.set_instance(index, position, point_size, color, kPointEmissive);
}

PointBatch point_batch_new(size_t count, float point_size) {
  PointBatch p{InstancedBatch(MeshKey::Box{1, 1, 1}, count), point_size};
  // Both fills replace the defaults of the constructor, which are scale 1 and emissive 0.
  p.batch.fill_scales(point_size);
  p.batch.fill_emissive(kPointEmissive);
  return p;
}

// --- LineBatch -----------------------------------------------------------------------------------

LineBatch::LineBatch(size_t segments)
    : vertices_(2 * std::min(segments, kMaxBatchInstances), LineVertex{{0, 0, 0}, kWhite}) {}

LineBatch LineBatch::from_vertices(std::vector<LineVertex> vertices) {
  LineBatch b;
  b.vertices_ = std::move(vertices);
  // Halving and doubling drops an unpaired last vertex, so 7 vertices become 6, and also applies
  // the segment limit.
  b.vertices_.resize(2 * std::min(b.vertices_.size() / 2, kMaxBatchInstances));
  return b;
}

BatchResult<void> LineBatch::set_segment(size_t index, const Vec3& from, const Vec3& to,
                                         const Vec4& color) {
  if (index >= segment_count()) {
    return vesk_pal::fail(BatchError::range_out_of_bounds(index, 1, segment_count()));
  }
  // Segment i owns vertices 2i and 2i + 1, so segment 3 is vertices 6 and 7.
  vertices_[2 * index] = {from, color};
  vertices_[2 * index + 1] = {to, color};
  dirty_ = true;
  return {};
}

void LineBatch::push_segment(const Vec3& from, const Vec3& to, const Vec4& color) {
  vertices_.push_back({from, color});
  vertices_.push_back({to, color});
  dirty_ = true;
}

void LineBatch::clear() {
  vertices_.clear();
  dirty_ = true;
}

// The offset counts vertices, not segments: to begin at segment 3, pass 6. Colors are untouched.
BatchResult<size_t> LineBatch::set_positions_bytes(size_t vertex_offset,
                                                   std::span<const uint8_t> bytes) {
  auto n = upload_field(vertices_, &LineVertex::position, vertex_offset, bytes);
  if (n) dirty_ = true;
  return n;
}

BatchResult<size_t> LineBatch::set_colors_bytes(size_t vertex_offset, std::span<const uint8_t> bytes) {
  auto n = upload_field(vertices_, &LineVertex::color, vertex_offset, bytes);
  if (n) dirty_ = true;
  return n;
}

BatchResult<size_t> LineBatch::set_vertices_bytes(size_t vertex_offset,
                                                  std::span<const uint8_t> bytes) {
  auto n = upload(vertices_, vertex_offset, bytes);
  if (n) dirty_ = true;
  return n;
}

const SharedLineVertices& LineBatch::shared_vertices() {
  if (dirty_) {
    // Copied, not moved, because vertices_ remains the editable source for later changes.
    shared_ = std::make_shared<const std::vector<LineVertex>>(vertices_);
    dirty_ = false;
  }
  return shared_;
}

}  // namespace vesk3d
