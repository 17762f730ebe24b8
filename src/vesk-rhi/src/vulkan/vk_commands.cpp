// The Vulkan command list: Direct3D-style recording (states, root constants, descriptor tables)
// on one command buffer with dynamic rendering. The 56 root constants of each draw go into a
// slice of a mapped uniform buffer bound as a dynamic uniform buffer, so a shader's
// `cbuffer Draw : register(b0)` reads them unchanged. A table of draw blocks is a window of
// that buffer bound once for up to kDrawTableBlocks draws, so b0 is not rebound for every draw
// and draws that differ only in their constants can be one instanced draw.
#include <algorithm>
#include <cstring>

#include "layout.h"
#include "vk_internal.h"

namespace vesk_rhi::gpu::vk {

namespace {

// Chunks survive reset() and are refilled from the first one, so this size sets how finely
// constant memory grows. With slices aligned to 256 bytes one chunk holds 262144 / 256 = 1024 of
// them.
constexpr uint64_t kChunkBytes = 256 * 1024;
// Capacity of the descriptor pool for constant sets. reset() recycles the pool once more than half
// is used, so a new recording starts with at least 128 sets still free.
constexpr uint32_t kConstantSets = 256;

// Rounds up by division, so the alignment need not be a power of two: 224 with 256 gives 256, and
// 300 with 256 gives 512. An alignment of 0 or 1 returns the value as it is, which also avoids
// dividing by zero.
uint64_t align_up(uint64_t v, uint64_t a) { return a > 1 ? (v + a - 1) / a * a : v; }

}  // namespace

Status VulkanCommandList::init() {
  VkCommandPoolCreateInfo cpci{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  cpci.queueFamilyIndex = ctx_->queue_family;
  if (VkResult r = vkCreateCommandPool(ctx_->device, &cpci, nullptr, &pool_); r != VK_SUCCESS)
    return vesk_pal::fail(error_text("vkCreateCommandPool", r));
  VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  ai.commandPool = pool_;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = 1;
  if (VkResult r = vkAllocateCommandBuffers(ctx_->device, &ai, &command_buffer); r != VK_SUCCESS)
    return vesk_pal::fail(error_text("vkAllocateCommandBuffers", r));
  VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 2 * kConstantSets};
  VkDescriptorPoolCreateInfo dpci{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  dpci.maxSets = kConstantSets;
  dpci.poolSizeCount = 1;
  dpci.pPoolSizes = &size;
  if (VkResult r = vkCreateDescriptorPool(ctx_->device, &dpci, nullptr, &set_pool_); r != VK_SUCCESS)
    return vesk_pal::fail(error_text("vkCreateDescriptorPool", r));
  // A new list counts as closed because its command buffer has not begun. reset() has to run
  // before anything is recorded, and close() fails until then.
  closed = true;
  return {};
}

VulkanCommandList::~VulkanCommandList() {
  if (set_pool_) vkDestroyDescriptorPool(ctx_->device, set_pool_, nullptr);
  if (pool_) vkDestroyCommandPool(ctx_->device, pool_, nullptr);
}

// Recording calls return nothing, so errors are kept here until close() reports them. The first
// one wins, since later ones are often only its consequences.
void VulkanCommandList::fail(std::string error) {
  if (error_.empty()) error_ = std::move(error);
}

// Starts a new recording. The GPU must have finished the list's last submission, because the
// command pool is reset and the constant chunks are written again from their start.
Status VulkanCommandList::reset() {
  if (VkResult r = vkResetCommandPool(ctx_->device, pool_, 0); r != VK_SUCCESS)
    return vesk_pal::fail(error_text("vkResetCommandPool", r));
  // A recording that never ran leaves its textures in the states they had before it.
  if (!changes.empty()) {
    std::lock_guard lock(ctx_->textures_mutex);
    // Undone from newest to oldest, so a texture changed twice ends at its oldest state: after A
    // to B and B to C the entries hold A, B, and the backward walk writes B, then A. Lookup goes
    // by id because the texture may have been destroyed since it was recorded.
    for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
      auto t = ctx_->textures.find(it->first);
      if (t != ctx_->textures.end()) t->second->state = it->second;
    }
    changes.clear();
  }
  // The GPU is done with the last submission, so the constant sets may be recycled.
  if (set_pool_used_ > kConstantSets / 2) {
    vkResetDescriptorPool(ctx_->device, set_pool_, 0);
    set_pool_used_ = 0;
    // The cached handles died with the pool reset, so they must be forgotten in every chunk or
    // flush_constants() would bind freed sets.
    for (Chunk& c : chunks_) c.sets.clear();
  }
  VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  if (VkResult r = vkBeginCommandBuffer(command_buffer, &bi); r != VK_SUCCESS)
    return vesk_pal::fail(error_text("vkBeginCommandBuffer", r));
  closed = false;
  // From here on all recording state goes back to its start. A command buffer that begins anew
  // inherits no bindings, so a remembered pipeline, table or constant set would make a needed bind
  // be skipped. The chunks themselves stay allocated and are filled again from chunk 0.
  chunk_ = 0;
  chunk_used_ = 0;
  draw_chunk_ = 0;
  draw_offset_ = 0;
  draw_range_ = 0;
  table_bound_ = false;
  table_chunk_ = 0;
  table_offset_ = 0;
  table_count_ = table_capacity_ = 0;
  have_draw_constants_ = false;
  frame_buffer_ = nullptr;
  frame_offset_ = 0;
  constants_dirty_ = true;
  heap_ = nullptr;
  std::fill(std::begin(bound_tables_), std::end(bound_tables_), VK_NULL_HANDLE);
  bound_pipeline_ = VK_NULL_HANDLE;
  in_pass_ = false;
  error_.clear();
  return {};
}

Status VulkanCommandList::close() {
  if (closed) return vesk_pal::fail("the command list is not recording");
  end_pass();
  VkResult r = vkEndCommandBuffer(command_buffer);
  // Set before the errors are looked at, so a recording that failed also counts as finished. A
  // recording error is reported ahead of the result of vkEndCommandBuffer, as it is the more
  // likely cause.
  closed = true;
  if (!error_.empty()) return vesk_pal::fail(error_);
  if (r != VK_SUCCESS) return vesk_pal::fail(error_text("vkEndCommandBuffer", r));
  return {};
}

// Moves all mip levels of a texture to another state. Any open pass is ended first, since image
// layouts cannot change inside dynamic rendering, so the caller has to begin a pass again before
// the next draw. The state is tracked while recording, not while the GPU runs, so lists that share
// a texture must be executed in the order they were recorded.
void VulkanCommandList::transition(Texture& texture, ResourceState to) {
  end_pass();
  auto& t = static_cast<VulkanTexture&>(texture);
  if (t.state == to) return;
  image_barrier(command_buffer, t.image, t.aspect, t.desc().mip_levels, t.state, to, false);
  // The old state is noted so that reset() can restore it if the list never runs. execute() drops
  // the notes once the submission has succeeded.
  changes.push_back({t.id, t.state});
  t.state = to;
}

// Opens dynamic rendering on level 0 of a colour target, a depth target or both. If a target is in
// the wrong state the pass is not opened, so the draws that follow are refused and close() reports
// the first error.
void VulkanCommandList::begin_pass(const PassDesc& pass) {
  end_pass();
  VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
  VkRenderingInfo ri{VK_STRUCTURE_TYPE_RENDERING_INFO};
  ri.layerCount = 1;
  auto attach = [&](Texture* texture, ResourceState state, VkRenderingAttachmentInfo& info) {
    auto* t = static_cast<VulkanTexture*>(texture);
    if (t->state != state) {
      fail("a pass target is not in its target state");
      return false;
    }
    // The state stays the same, yet the barrier is needed: it makes this pass wait for attachment
    // writes of an earlier pass on the same target, which would otherwise be unordered.
    image_barrier(command_buffer, t->image, t->aspect, 1, state, state, false);
    info.imageView = t->view;
    info.imageLayout = VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL;
    info.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    info.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // The target attached last sets the render area, so with both targets the depth texture's size
    // is used.
    ri.renderArea.extent = {t->desc().width, t->desc().height};
    return true;
  };
  if (pass.color) {
    if (!attach(pass.color, ResourceState::RenderTarget, color)) return;
    if (pass.clear_color) {
      color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
      std::memcpy(color.clearValue.color.float32, pass.clear_color->data(), 16);
    }
    ri.colorAttachmentCount = 1;
    ri.pColorAttachments = &color;
  }
  if (pass.depth) {
    if (!attach(pass.depth, ResourceState::DepthWrite, depth)) return;
    if (pass.clear_depth) {
      depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
      depth.clearValue.depthStencil = {*pass.clear_depth, 0};
    }
    ri.pDepthAttachment = &depth;
  }
  vkCmdBeginRendering(command_buffer, &ri);
  in_pass_ = true;
}

void VulkanCommandList::end_pass() {
  if (!in_pass_) return;
  vkCmdEndRendering(command_buffer);
  in_pass_ = false;
}

// Covers the whole target from its top left corner. With a height of 720 the origin is 720 and the
// extent -720, so clip y = 1 lands on row 720 - 360 - 360 = 0 and y = -1 on row 720.
void VulkanCommandList::set_viewport(uint32_t width, uint32_t height) {
  // A negative height keeps Direct3D's clip space: y up, row 0 at the top.
  VkViewport vp{0, static_cast<float>(height), static_cast<float>(width),
                -static_cast<float>(height), 0, 1};
  VkRect2D scissor{{0, 0}, {width, height}};
  vkCmdSetViewport(command_buffer, 0, 1, &vp);
  vkCmdSetScissor(command_buffer, 0, 1, &scissor);
}

void VulkanCommandList::set_pipeline(const Pipeline& pipeline) {
  VkPipeline p = static_cast<const VulkanPipeline&>(pipeline).pipeline;
  if (p == bound_pipeline_) return;
  vkCmdBindPipeline(command_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, p);
  bound_pipeline_ = p;
}

// Forgetting the bound tables makes the next set_texture() for each table bind again. Only a
// pointer is kept, so the heap has to outlive its use by this list.
void VulkanCommandList::set_shader_heap(ShaderHeap& heap) {
  heap_ = static_cast<VulkanShaderHeap*>(&heap);
  std::fill(std::begin(bound_tables_), std::end(bound_tables_), VK_NULL_HANDLE);
}

// Takes the next aligned slice of the current chunk and makes it the draw constants. When the
// slice does not fit, it moves to the next chunk, reusing one from an earlier recording or
// creating it. A single request must fit in one chunk. On failure the error is stored and the
// previous draw constants stay selected.
bool VulkanCommandList::reserve_constants(uint64_t bytes) {
  uint64_t slice = align_up(bytes, std::max<uint64_t>(ctx_->properties.limits.minUniformBufferOffsetAlignment, 16));
  if (chunk_ < chunks_.size() && chunk_used_ + slice > kChunkBytes) {
    ++chunk_;
    chunk_used_ = 0;
  }
  if (chunk_ >= chunks_.size()) {
    Chunk c;
    c.buffer = std::make_unique<VulkanBuffer>(ctx_);
    if (Status s = c.buffer->init(MemoryKind::Upload, kChunkBytes); !s) {
      fail(s.error());
      return false;
    }
    chunks_.push_back(std::move(c));
  }
  draw_chunk_ = chunk_;
  draw_offset_ = chunk_used_;
  // The range is the requested size, not the aligned slice, because it becomes the descriptor
  // range and part of the set's cache key.
  draw_range_ = bytes;
  chunk_used_ += slice;
  have_draw_constants_ = true;
  constants_dirty_ = true;
  return true;
}

// Each call writes to a fresh slice, since draws already recorded will read their own slice only
// when the GPU runs. An open draw table is left alone, and add_draw_block() can return to it.
void VulkanCommandList::set_root_constants(std::span<const float, 56> values) {
  if (!reserve_constants(layout::kDrawBytes)) return;
  std::memcpy(chunks_[draw_chunk_].buffer->bytes().data() + draw_offset_, values.data(), layout::kDrawBytes);
}

// Appends one block to the current table and returns its index inside the window. Draws recorded
// earlier with this window need no new bind, as the GPU reads the memory only after submission.
// When the table is full a new window starts and the index begins at 0 again. A failed reservation
// also returns 0, but the stored error keeps later draws from being recorded.
uint32_t VulkanCommandList::add_draw_block(std::span<const float, 56> values) {
  const uint64_t table_bytes = uint64_t{table_capacity_} * layout::kDrawBytes;
  if (!table_bound_ || table_count_ == table_capacity_) {
    uint64_t range = ctx_->properties.limits.maxUniformBufferRange;
    // The window may not exceed the device's uniform range. If a block is 224 bytes (56 floats)
    // and the limit 65536, 292 whole blocks would fit, and kDrawTableBlocks caps that.
    table_capacity_ = static_cast<uint32_t>(
        std::clamp<uint64_t>(range / layout::kDrawBytes, 1, kDrawTableBlocks));
    table_count_ = 0;
    table_bound_ = reserve_constants(uint64_t{table_capacity_} * layout::kDrawBytes);
    if (!table_bound_) return 0;
    table_chunk_ = draw_chunk_;
    table_offset_ = draw_offset_;
  } else if (draw_chunk_ != table_chunk_ || draw_offset_ != table_offset_ || draw_range_ != table_bytes) {
    // set_root_constants() has moved the draw constants elsewhere since the last block, so the
    // table's window is selected again and bound at the next draw.
    draw_chunk_ = table_chunk_;
    draw_offset_ = table_offset_;
    draw_range_ = table_bytes;
    constants_dirty_ = true;
  }
  std::memcpy(chunks_[table_chunk_].buffer->bytes().data() + table_offset_ +
                  uint64_t{table_count_} * layout::kDrawBytes,
              values.data(), layout::kDrawBytes);
  return table_count_++;
}

void VulkanCommandList::set_frame_constants(const Buffer& buffer, uint64_t offset) {
  frame_buffer_ = static_cast<const VulkanBuffer*>(&buffer);
  frame_offset_ = offset;
  constants_dirty_ = true;
}

// Called before every draw to bind the draw and frame constants if either has changed. After any
// recorded error it refuses, so no further draws are recorded. Frame constants are required, while
// missing draw constants are replaced by 56 zeros.
bool VulkanCommandList::flush_constants() {
  if (!error_.empty()) return false;
  if (!frame_buffer_ || frame_buffer_->size() < frame_offset_ + layout::kFrameBytes) {
    fail("a draw needs the frame constants first");
    return false;
  }
  if (!have_draw_constants_) {
    float zeros[56] = {};
    set_root_constants(zeros);
    if (!error_.empty()) return false;
  }
  if (!constants_dirty_) return true;
  Chunk& c = chunks_[draw_chunk_];
  // Only the frame buffer and the draw range are in the key, within the chunk's own map. Offsets
  // are left out because they are dynamic, so all slices of one size in a chunk share one set.
  const std::pair<uint64_t, uint64_t> key{frame_buffer_->id, draw_range_};
  VkDescriptorSet& set = c.sets[key];
  if (!set) {
    VkDescriptorSetAllocateInfo ai{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    ai.descriptorPool = set_pool_;
    ai.descriptorSetCount = 1;
    ai.pSetLayouts = &ctx_->constants_layout;
    if (VkResult r = vkAllocateDescriptorSets(ctx_->device, &ai, &set); r != VK_SUCCESS) {
      // The lookup above inserted an empty entry, which is taken out again. The reference to it
      // must not be used after this.
      c.sets.erase(key);
      fail(error_text("vkAllocateDescriptorSets", r));
      return false;
    }
    ++set_pool_used_;
    VkDescriptorBufferInfo draw{c.buffer->buffer, 0, draw_range_};
    VkDescriptorBufferInfo frame{frame_buffer_->buffer, 0, layout::kFrameBytes};
    VkWriteDescriptorSet writes[2] = {{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET},
                                      {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET}};
    writes[0].dstSet = writes[1].dstSet = set;
    writes[0].dstBinding = layout::kDrawBinding;
    writes[1].dstBinding = layout::kFrameBinding;
    writes[0].descriptorCount = writes[1].descriptorCount = 1;
    writes[0].descriptorType = writes[1].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    writes[0].pBufferInfo = &draw;
    writes[1].pBufferInfo = &frame;
    vkUpdateDescriptorSets(ctx_->device, 2, writes, 0, nullptr);
  }
  // Vulkan takes dynamic offsets in order of binding number, so this order requires kDrawBinding
  // to be lower than kFrameBinding. Both offsets must be multiples of the device's uniform offset
  // alignment, which reserve_constants() ensures for the first and the caller for the second.
  uint32_t offsets[2] = {static_cast<uint32_t>(draw_offset_), static_cast<uint32_t>(frame_offset_)};
  vkCmdBindDescriptorSets(command_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, ctx_->pipeline_layout, 0,
                          1, &set, 2, offsets);
  constants_dirty_ = false;
  return true;
}

// Binds a heap slot's set to one texture table. The texture is checked as well as the set, because
// VulkanShaderHeap::clear() releases the texture but keeps the set for reuse.
void VulkanCommandList::set_texture(uint32_t table, uint32_t slot) {
  if (table >= layout::kTextureTables || !heap_ || slot >= heap_->sets.size() ||
      !heap_->sets[slot] || !heap_->textures[slot]) {
    fail("a texture table names an empty slot");
    return;
  }
  VkDescriptorSet set = heap_->sets[slot];
  if (bound_tables_[table] == set) return;
  vkCmdBindDescriptorSets(command_buffer, VK_PIPELINE_BIND_POINT_GRAPHICS, ctx_->pipeline_layout,
                          layout::kFirstTextureSet + table, 1, &set, 0, nullptr);
  bound_tables_[table] = set;
}

void VulkanCommandList::set_vertex_buffer(uint32_t slot, const Buffer& buffer, uint64_t offset) {
  VkBuffer b = static_cast<const VulkanBuffer&>(buffer).buffer;
  VkDeviceSize o = offset;
  vkCmdBindVertexBuffers(command_buffer, slot, 1, &b, &o);
}

void VulkanCommandList::set_index_buffer(const Buffer& buffer, uint64_t offset) {
  vkCmdBindIndexBuffer(command_buffer, static_cast<const VulkanBuffer&>(buffer).buffer, offset,
                       VK_INDEX_TYPE_UINT32);
}

void VulkanCommandList::draw(uint32_t vertices, uint32_t instances) {
  if (!in_pass_) return fail("a draw outside a pass");
  if (!flush_constants()) return;
  vkCmdDraw(command_buffer, vertices, instances, 0, 0);
}

// The first instance passes through unchanged, so an instanced draw can start at any index, such
// as one returned by add_draw_block().
void VulkanCommandList::draw_indexed(uint32_t indices, uint32_t instances, uint32_t first_instance) {
  if (!in_pass_) return fail("a draw outside a pass");
  if (!flush_constants()) return;
  vkCmdDrawIndexed(command_buffer, indices, instances, 0, 0, first_instance);
}

// Resolves level 0 of a multisampled texture into another one, over the smaller of the two sizes.
// No barrier is issued here: both textures must already have been moved by transition() to the
// states checked below.
void VulkanCommandList::resolve(Texture& source, Texture& dest) {
  end_pass();
  auto& s = static_cast<VulkanTexture&>(source);
  auto& d = static_cast<VulkanTexture&>(dest);
  if (s.state != ResourceState::ResolveSource || d.state != ResourceState::ResolveDest ||
      s.format != d.format)
    return fail("a resolve needs a resolve source and destination of one format");
  VkImageResolve region{};
  region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.extent = {std::min(s.desc().width, d.desc().width), std::min(s.desc().height, d.desc().height), 1};
  vkCmdResolveImage(command_buffer, s.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, d.image,
                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

void VulkanCommandList::copy_buffer_to_texture(const Buffer& source, const Footprint& at,
                                               Texture& dest, uint32_t mip) {
  end_pass();
  auto& d = static_cast<VulkanTexture&>(dest);
  if (d.state != ResourceState::CopyDest) return fail("a copy into a texture needs CopyDest");
  VkBufferImageCopy region{};
  region.bufferOffset = at.offset;
  // Vulkan counts the row length in texels, and the division assumes 4 bytes per texel as
  // footprints() does: a pitch of 1024 bytes gives 256 texels. The pitch must therefore be a
  // multiple of 4.
  region.bufferRowLength = at.row_pitch / 4;
  region.imageSubresource = {d.aspect, mip, 0, 1};
  region.imageExtent = {at.width, at.height, 1};
  vkCmdCopyBufferToImage(command_buffer, static_cast<const VulkanBuffer&>(source).buffer, d.image,
                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

// Copies level 0 into a buffer the CPU will read. The data may be read only after a fence shows
// that the submission has finished.
void VulkanCommandList::copy_texture_to_buffer(Texture& source, Buffer& dest, const Footprint& at) {
  end_pass();
  auto& s = static_cast<VulkanTexture&>(source);
  if (s.state != ResourceState::CopySource) return fail("a copy out of a texture needs CopySource");
  VkBufferImageCopy region{};
  region.bufferOffset = at.offset;
  region.bufferRowLength = at.row_pitch / 4;
  region.imageSubresource = {s.aspect, 0, 0, 1};
  region.imageExtent = {at.width, at.height, 1};
  VkBuffer b = static_cast<VulkanBuffer&>(dest).buffer;
  vkCmdCopyImageToBuffer(command_buffer, s.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, b, 1, &region);
  // Waiting on a fence alone does not make transfer writes visible to the CPU, so this barrier
  // hands them to host reads.
  VkBufferMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2};
  barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
  barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
  barrier.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
  barrier.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
  barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.buffer = b;
  barrier.size = VK_WHOLE_SIZE;
  VkDependencyInfo dep{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
  dep.bufferMemoryBarrierCount = 1;
  dep.pBufferMemoryBarriers = &barrier;
  vkCmdPipelineBarrier2(command_buffer, &dep);
}

}  // namespace vesk_rhi::gpu::vk
