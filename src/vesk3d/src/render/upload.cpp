// Uploads: buffers in upload memory, GPU meshes read straight from them, synchronous texture
// uploads with their mip chains, and the per-frame rings of instance records and line vertices.
#include <algorithm>
#include <cstring>

#include "vesk-pal/text.h"
#include "view.h"

namespace vesk3d::render {

namespace {

// Twelve levels take a 2048-pixel side all the way down to 1; a 4096-pixel side stops at 2.
constexpr uint32_t kMaxMipLevels = 12;
// A floor for ring_capacity, so a ring's first small writes do not each force a new buffer.
constexpr uint64_t kMinRingBytes = 65536;

// One output pixel from the four input pixels (2x, 2y) … (2x + 1, 2y + 1), coordinates clamped
// to the last column and row; `round` adds 2 before the shift.
std::vector<uint8_t> halve(std::span<const uint8_t> rgba, uint32_t w, uint32_t h, uint32_t round) {
  uint32_t nw = std::max(w / 2, 1u), nh = std::max(h / 2, 1u);
  std::vector<uint8_t> out(size_t{nw} * nh * 4);
  for (uint32_t y = 0; y < nh; ++y) {
    uint32_t y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
    for (uint32_t x = 0; x < nw; ++x) {
      uint32_t x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
      const uint8_t* a = &rgba[(size_t{y0} * w + x0) * 4];
      const uint8_t* b = &rgba[(size_t{y0} * w + x1) * 4];
      const uint8_t* c = &rgba[(size_t{y1} * w + x0) * 4];
      const uint8_t* d = &rgba[(size_t{y1} * w + x1) * 4];
      uint8_t* o = &out[(size_t{y} * nw + x) * 4];
      // The sum is computed as a wide integer and peaks at 4 * 255 + 2 = 1022, which shifts to
      // 255, so the cast loses nothing. Inputs 1, 2, 2, 2 sum to 7: round 0 gives 1, round 2 gives
      // 9 >> 2 = 2.
      for (int k = 0; k < 4; ++k) o[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k] + round) >> 2);
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> halve_truncating(std::span<const uint8_t> rgba, uint32_t w, uint32_t h) {
  return halve(rgba, w, h, 0);
}

std::vector<uint8_t> halve_rounded(std::span<const uint8_t> rgba, uint32_t w, uint32_t h) {
  return halve(rgba, w, h, 2);
}

// Even an empty span yields a real buffer, of at least 4 bytes. The bytes are copied before
// returning, so the caller may free its own at once.
Result<gpu::SharedBuffer> upload_buffer(RenderView& view, std::span<const uint8_t> bytes) {
  Result<gpu::SharedBuffer> b = view.device->create_buffer(gpu::MemoryKind::Upload, std::max<size_t>(bytes.size(), 4));
  if (!b) return b;
  if ((*b)->bytes().size() < bytes.size()) return vesk_pal::fail("upload buffer");
  // memcpy must not be handed a null pointer even for zero bytes, and an empty span may hold one.
  if (!bytes.empty()) std::memcpy((*b)->bytes().data(), bytes.data(), bytes.size());
  return b;
}

// Runs start to finish on the view's own command list and waits for the GPU twice, so it must not
// be called while that list is being recorded. The returned slot indexes both view.textures and
// the shader heap.
Result<uint32_t> texture_upload(RenderView& view, std::span<const uint8_t> pixels, uint32_t width,
                                uint32_t height) {
  uint32_t slot;
  bool from_free_list = !view.texture_free.empty();
  if (from_free_list) {
    slot = view.texture_free.back();
    view.texture_free.pop_back();
  } else {
    // A new slot is only the next index; view.textures does not grow until the upload has
    // succeeded, so a failure has nothing to undo. A slot popped from the free list has to be put
    // back instead.
    slot = static_cast<uint32_t>(view.textures.size());
  }
  auto give_back = [&] {
    if (from_free_list) view.texture_free.push_back(slot);
  };
  if (slot >= kTextureSlots) {
    give_back();
    return vesk_pal::fail(vesk_pal::cat("贴图太多（最多 ", kTextureSlots, " 张）"));
  }
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and match an empty
  // span.
  if (width == 0 || height == 0 || pixels.size() != uint64_t{width} * height * 4) {
    give_back();
    return vesk_pal::fail("贴图的像素数和大小对不上");
  }

  // The mip chain, each level the rounded mean of four pixels of the one above.
  std::vector<std::pair<uint32_t, uint32_t>> sizes = render_testing::mip_chain(width, height);
  std::vector<std::vector<uint8_t>> levels;
  for (size_t l = 1; l < sizes.size(); ++l) {
    // Level 1 is made from the caller's pixels and later ones from the level just stored. The
    // levels vector therefore lacks level 0, and mip l sits at levels[l - 1].
    std::span<const uint8_t> above = l == 1 ? pixels : std::span<const uint8_t>(levels.back());
    levels.push_back(halve_rounded(above, sizes[l - 1].first, sizes[l - 1].second));
  }

  gpu::TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.mip_levels = static_cast<uint32_t>(sizes.size());
  // Created ready to be copied into, so the command list needs just one transition, after the
  // copies.
  desc.initial_state = gpu::ResourceState::CopyDest;
  Result<gpu::SharedTexture> texture = view.device->create_texture(desc);
  if (!texture) {
    give_back();
    return vesk_pal::fail(texture.error());
  }
  uint64_t total = 0;
  std::vector<gpu::Footprint> at = view.device->footprints(desc, desc.mip_levels, total);
  Result<gpu::SharedBuffer> staging = view.device->create_buffer(gpu::MemoryKind::Upload, total);
  if (!staging) {
    give_back();
    return vesk_pal::fail(staging.error());
  }
  uint8_t* dst = (*staging)->bytes().data();
  for (size_t level = 0; level < at.size(); ++level) {
    std::span<const uint8_t> src = level == 0 ? pixels : std::span<const uint8_t>(levels[level - 1]);
    size_t row = size_t{at[level].width} * 4;
    // Source rows are tightly packed while rows in the staging buffer start row_pitch bytes apart,
    // so each row is copied on its own.
    for (uint32_t y = 0; y < at[level].height; ++y)
      std::memcpy(dst + at[level].offset + uint64_t{y} * at[level].row_pitch, src.data() + y * row, row);
  }

  auto fail_with = [&](Status s) -> Result<uint32_t> {
    give_back();
    return vesk_pal::fail(std::move(s).error());
  };
  // The list is shared with the view's other work, which must have finished before the list is
  // reset.
  if (Status s = wait_idle(view); !s) return fail_with(std::move(s));
  if (Status s = view.list->reset(); !s) return fail_with(std::move(s));
  for (uint32_t level = 0; level < at.size(); ++level)
    view.list->copy_buffer_to_texture(**staging, at[level], **texture, level);
  view.list->transition(**texture, gpu::ResourceState::ShaderResource);
  if (Status s = view.list->close(); !s) return fail_with(std::move(s));
  if (Status s = submit(view); !s) return fail_with(std::move(s));
  // The staging buffer is a local and is released on return, so the copy has to be complete by
  // then.
  if (Status s = wait_idle(view); !s) return fail_with(std::move(s));

  // The heap entry is written only once the texels are in place, and with the GPU idle, so a
  // reused slot is not changed under running work.
  if (Status s = view.heap->set_texture(slot, *texture); !s) return fail_with(std::move(s));
  if (slot < view.textures.size()) {
    view.textures[slot] = std::move(*texture);
  } else {
    view.textures.push_back(std::move(*texture));
  }
  view.stats.gpu_textures += 1;
  // Counts the caller's level 0 bytes; the generated mips are left out.
  view.stats.uploaded_bytes += pixels.size();
  return slot;
}

// Positions and normals are paired up to the shorter array. If either buffer upload fails, the
// function returns before taking a slot or touching the cache, so the key keeps whatever entry it
// had.
Result<uint32_t> upload_mesh(RenderView& view, uint64_t key, const Mesh& mesh) {
  const size_t n = std::min(mesh.positions.size(), mesh.normals.size());
  // A mesh without indices, or one whose indices reach past its vertices, is not drawn: the
  // GPU never reads beyond a vertex buffer.
  bool drawable = !mesh.indices.empty() && n > 0 && n <= UINT32_MAX && mesh.indices.size() <= UINT32_MAX &&
                  *std::max_element(mesh.indices.begin(), mesh.indices.end()) < n;
  if (!drawable) {
    // The refusal is recorded under the key just like a slot, and returned as a success value, not
    // an error.
    view.mesh_cache[key] = {kNoMesh, view.frame_number};
    return kNoMesh;
  }
  // Eight floats per vertex: position at 0, normal at 3, uv at 6, so vertex i starts at byte 32 *
  // i. The vector starts zeroed, which leaves uv (0, 0) where the mesh has too few uvs.
  std::vector<float> vertices(n * 8);
  for (size_t i = 0; i < n; ++i) {
    float* v = &vertices[i * 8];
    std::memcpy(v, mesh.positions[i].data(), 12);
    std::memcpy(v + 3, mesh.normals[i].data(), 12);
    if (i < mesh.uvs.size()) std::memcpy(v + 6, mesh.uvs[i].data(), 8);
  }
  std::span<const uint8_t> vbytes(reinterpret_cast<const uint8_t*>(vertices.data()), vertices.size() * 4);
  std::span<const uint8_t> ibytes(reinterpret_cast<const uint8_t*>(mesh.indices.data()), mesh.indices.size() * 4);
  GpuMesh g;
  g.vertices = VESK_TRY(upload_buffer(view, vbytes));
  g.indices = VESK_TRY(upload_buffer(view, ibytes));
  g.index_count = static_cast<uint32_t>(mesh.indices.size());
  g.key = key;
  g.last_frame = view.frame_number;
  g.bounds = mesh.bounds();
  uint32_t slot = put_in_slot(view.meshes, view.mesh_free, std::move(g));
  view.stats.gpu_meshes += 1;
  view.stats.uploaded_bytes += vbytes.size() + ibytes.size();
  view.mesh_cache[key] = {slot, view.frame_number};
  return slot;
}

// Appends bytes without padding and returns the buffer together with the offset. Use the returned
// pointer, not one from an earlier call, because growth switches buffers. The pointer does not own
// the buffer, and nothing here rewinds ring.used.
Result<std::pair<gpu::Buffer*, uint64_t>> ring_write(RenderView& view, Ring& ring,
                                                     std::span<const uint8_t> bytes) {
  uint64_t n = bytes.size();
  if (!ring.buffer || ring.capacity < ring.used + n) {
    // With capacity 65536, used 65000 and n = 1000, the need is 66000 and the new buffer gets
    // 131072 bytes. Old contents are not copied: this write lands at offset 0.
    uint64_t capacity = render_testing::ring_capacity(ring.capacity, ring.used, n);
    Result<gpu::SharedBuffer> b = view.device->create_buffer(gpu::MemoryKind::Upload, capacity);
    if (!b) return vesk_pal::fail(b.error());
    std::memset((*b)->bytes().data(), 0, capacity);
    // Offsets handed out earlier still refer to the old buffer, so it is kept alive in temporaries
    // instead of being released here.
    if (ring.buffer) view.temporaries.push_back(std::move(ring.buffer));
    ring.buffer = std::move(*b);
    ring.capacity = capacity;
    ring.used = 0;
  }
  uint64_t offset = ring.used;
  std::memcpy(ring.buffer->bytes().data() + offset, bytes.data(), n);
  ring.used += n;
  return std::pair<gpu::Buffer*, uint64_t>{ring.buffer.get(), offset};
}

}  // namespace vesk3d::render

namespace vesk3d::render_testing {

// Keeps a non-zero capacity that already fits; otherwise returns the smallest power of two holding
// used + n, but at least kMinRingBytes. A need of 70000 gives 131072. An empty ring asked for 0
// bytes still gets the minimum, because of the capacity > 0 test.
uint64_t ring_capacity(uint64_t capacity, uint64_t used, uint64_t n) {
  if (capacity >= used + n && capacity > 0) return capacity;
  uint64_t need = used + n, p = 1;
  while (p < need) p <<= 1;
  return std::max(render::kMinRingBytes, p);
}

// Halves both sides together until both fit, which roughly keeps the aspect ratio: 4096x1000 with
// limit 1024 becomes 2048x500, then 1024x250. The limit must be at least 1, as sides never drop
// below that.
std::pair<uint32_t, uint32_t> fit_texture_size(uint32_t width, uint32_t height, uint32_t limit) {
  while (width > limit || height > limit) {
    width = std::max(width / 2, 1u);
    height = std::max(height / 2, 1u);
  }
  return {width, height};
}

// 5x3 gives 5x3, 2x1, 1x1. The rounding must stay the same as in halve, because texture_upload
// pairs these sizes with the pixels halve produces.
std::vector<std::pair<uint32_t, uint32_t>> mip_chain(uint32_t width, uint32_t height) {
  std::vector<std::pair<uint32_t, uint32_t>> sizes{{width, height}};
  while ((sizes.back().first > 1 || sizes.back().second > 1) && sizes.size() < render::kMaxMipLevels)
    sizes.push_back({std::max(sizes.back().first / 2, 1u), std::max(sizes.back().second / 2, 1u)});
  return sizes;
}

}  // namespace vesk3d::render_testing
