// The Vulkan backend's objects. A Context owns the instance, the logical device, its queue and
// the binding layout; every buffer, texture, heap and list holds the Context, so the device
// goes away only after the last object made on it.
#pragma once

#include <vulkan/vulkan.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "vesk-rhi/gpu.h"

namespace vesk_rhi::gpu::vk {

// "vkCreateImage: VK_ERROR_OUT_OF_DEVICE_MEMORY (-2)"
std::string error_text(const char* call, VkResult r);

class VulkanTexture;

// A texture created in a state other than undefined: its layout and first contents are set by
// a small command buffer submitted before the next list that runs.
struct PendingInit {
  uint64_t texture_id = 0;
  VkImage image = VK_NULL_HANDLE;
  VkImageAspectFlags aspect = 0;
  uint32_t mips = 1;
  bool clear = false;
  VkClearColorValue color{};
  ResourceState state = ResourceState::ShaderResource;
};

struct Context {
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  VkPhysicalDeviceProperties properties{};
  VkPhysicalDeviceMemoryProperties memory{};
  bool depth_clamp = false, anisotropy = false;

  VkSampler samplers[3] = {VK_NULL_HANDLE, VK_NULL_HANDLE, VK_NULL_HANDLE};
  VkDescriptorSetLayout constants_layout = VK_NULL_HANDLE;  // set 0
  VkDescriptorSetLayout texture_layout = VK_NULL_HANDLE;  // sets 1…5
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
  VkPipelineCache pipeline_cache = VK_NULL_HANDLE;

  // Queue submissions, pending texture initialisation and the init command buffers.
  std::mutex queue_mutex;
  VkSemaphore serial_semaphore = VK_NULL_HANDLE;  // counts every submission
  uint64_t serial = 0;
  VkCommandPool init_pool = VK_NULL_HANDLE;
  std::vector<PendingInit> pending;
  std::vector<std::pair<VkCommandBuffer, uint64_t>> init_buffers;  // in flight until serial

  // Live textures by id, so that a command list can put back the states it recorded when it is
  // reset without having run.
  std::mutex textures_mutex;
  std::unordered_map<uint64_t, VulkanTexture*> textures;

  std::atomic<uint64_t> next_id{1};
  std::atomic<uint64_t> validation_errors{0};
  std::atomic<bool> abandoned{false};

  ~Context();
  // The first memory type with all of `wanted` (and `preferred` when one has it), or none.
  std::optional<uint32_t> memory_type(uint32_t allowed, VkMemoryPropertyFlags wanted,
                                      VkMemoryPropertyFlags preferred) const;
};
using SharedContext = std::shared_ptr<Context>;

class VulkanBuffer final : public Buffer {
 public:
  VulkanBuffer(SharedContext ctx) : ctx_(std::move(ctx)), id(ctx_->next_id++) {}
  ~VulkanBuffer() override;
  Status init(MemoryKind memory, uint64_t size);

  VkBuffer buffer = VK_NULL_HANDLE;

 private:
  SharedContext ctx_;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;

 public:
  const uint64_t id;
};

class VulkanTexture final : public Texture {
 public:
  VulkanTexture(SharedContext ctx) : ctx_(std::move(ctx)), id(ctx_->next_id++) {}
  ~VulkanTexture() override;
  Status init(const TextureDesc& desc);

  VkImage image = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  VkFormat format = VK_FORMAT_UNDEFINED;
  ResourceState state = ResourceState::ShaderResource;  // as recorded so far

 private:
  SharedContext ctx_;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;

 public:
  const uint64_t id;
};

class VulkanPipeline final : public Pipeline {
 public:
  VulkanPipeline(SharedContext ctx, VkPipeline p) : pipeline(p), ctx_(std::move(ctx)) {}
  ~VulkanPipeline() override;
  VkPipeline pipeline;

 private:
  SharedContext ctx_;
};

class VulkanShaderHeap final : public ShaderHeap {
 public:
  VulkanShaderHeap(SharedContext ctx) : ctx_(std::move(ctx)) {}
  ~VulkanShaderHeap() override;
  Status init(uint32_t slots);
  uint32_t size() const override { return static_cast<uint32_t>(sets.size()); }
  Status set_texture(uint32_t slot, const SharedTexture& texture) override;
  void clear(uint32_t slot) override;

  std::vector<VkDescriptorSet> sets;  // VK_NULL_HANDLE until the slot first holds a texture
  std::vector<SharedTexture> textures;

 private:
  SharedContext ctx_;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
};

class VulkanCommandList final : public CommandList {
 public:
  VulkanCommandList(SharedContext ctx) : ctx_(std::move(ctx)) {}
  ~VulkanCommandList() override;
  Status init();

  Status reset() override;
  Status close() override;
  void transition(Texture& texture, ResourceState to) override;
  void begin_pass(const PassDesc& pass) override;
  void end_pass() override;
  void set_viewport(uint32_t width, uint32_t height) override;
  void set_pipeline(const Pipeline& pipeline) override;
  void set_shader_heap(ShaderHeap& heap) override;
  void set_root_constants(std::span<const float, 56> values) override;
  uint32_t add_draw_block(std::span<const float, 56> values) override;
  uint32_t draw_table_room() const override { return table_bound_ ? table_capacity_ - table_count_ : 0; }
  void set_frame_constants(const Buffer& buffer, uint64_t offset) override;
  void set_texture(uint32_t table, uint32_t slot) override;
  void set_vertex_buffer(uint32_t slot, const Buffer& buffer, uint64_t offset) override;
  void set_index_buffer(const Buffer& buffer, uint64_t offset) override;
  void draw(uint32_t vertices, uint32_t instances) override;
  void draw_indexed(uint32_t indices, uint32_t instances, uint32_t first_instance) override;
  void resolve(Texture& source, Texture& dest) override;
  void copy_buffer_to_texture(const Buffer& source, const Footprint& at, Texture& dest,
                              uint32_t mip) override;
  void copy_texture_to_buffer(Texture& source, Buffer& dest, const Footprint& at) override;

  VkCommandBuffer command_buffer = VK_NULL_HANDLE;
  bool closed = false;
  // Texture states changed by the recording, with the state before; kept once it runs.
  std::vector<std::pair<uint64_t, ResourceState>> changes;

 private:
  // One chunk of the per-draw constants: a mapped uniform buffer and, per frame buffer and b0
  // range bound with it, the set-0 descriptor set.
  struct Chunk {
    std::unique_ptr<VulkanBuffer> buffer;
    std::map<std::pair<uint64_t, uint64_t>, VkDescriptorSet> sets;  // (frame buffer id, range) → set
  };
  // Room for `bytes` at the end of the current chunk (a new chunk when it is full); false on
  // failure.
  bool reserve_constants(uint64_t bytes);
  bool flush_constants();
  void fail(std::string error);

  SharedContext ctx_;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  VkDescriptorPool set_pool_ = VK_NULL_HANDLE;
  uint32_t set_pool_used_ = 0;
  std::vector<Chunk> chunks_;
  size_t chunk_ = 0;
  uint64_t chunk_used_ = 0;
  // Where b0 points: chunk, offset and range.
  size_t draw_chunk_ = 0;
  uint64_t draw_offset_ = 0;
  uint64_t draw_range_ = 0;
  // The table of draw blocks being filled, if any: where it is, its blocks so far and how many
  // fit. Root constants set in between leave it, and the next block brings b0 back to it.
  bool table_bound_ = false;
  size_t table_chunk_ = 0;
  uint64_t table_offset_ = 0;
  uint32_t table_count_ = 0, table_capacity_ = 0;
  bool have_draw_constants_ = false;
  const VulkanBuffer* frame_buffer_ = nullptr;
  uint64_t frame_offset_ = 0;
  bool constants_dirty_ = true;
  VulkanShaderHeap* heap_ = nullptr;
  VkDescriptorSet bound_tables_[5] = {};
  VkPipeline bound_pipeline_ = VK_NULL_HANDLE;
  bool in_pass_ = false;
  std::string error_;
};

class VulkanDevice final : public Device {
 public:
  explicit VulkanDevice(SharedContext ctx);
  ~VulkanDevice() override;

  const AdapterInfo& adapter() const override { return adapter_; }
  std::vector<uint32_t> sample_counts() const override;
  uint32_t max_texture_size() const override { return ctx_->properties.limits.maxImageDimension2D; }
  uint64_t validation_errors() const override { return ctx_->validation_errors.load(); }

  Result<SharedBuffer> create_buffer(MemoryKind memory, uint64_t size) override;
  Result<SharedTexture> create_texture(const TextureDesc& desc) override;
  Result<SharedPipeline> create_pipeline(const PipelineDesc& desc) override;
  Result<std::unique_ptr<ShaderHeap>> create_shader_heap(uint32_t slots) override;
  Result<std::unique_ptr<CommandList>> create_command_list() override;
  std::vector<Footprint> footprints(const TextureDesc& desc, uint32_t levels,
                                    uint64_t& total) const override;
  Status execute(CommandList& list) override;
  Result<uint64_t> fence_create() override;
  void fence_destroy(uint64_t handle) override;
  Status fence_signal(uint64_t handle, uint64_t value) override;
  Result<uint64_t> fence_wait(uint64_t handle, uint64_t value, uint32_t timeout_ms) override;
  Result<uint64_t> fence_completed(uint64_t handle) override;
  void abandon() override { ctx_->abandoned = true; }

  AdapterInfo adapter_;

 private:
  Result<VkPipeline> build_pipeline(const PipelineDesc& desc);
  Status record_inits(VkCommandBuffer& out);

  SharedContext ctx_;
  std::mutex pipelines_mutex_;
  std::map<std::string, std::shared_ptr<VulkanPipeline>> pipelines_;  // description bytes → pipeline
  // Blobs the cached pipelines were made from, so their addresses stay theirs.
  std::vector<SharedShaderBlob> blobs_;
};

VkFormat vk_format(Format f);
VkImageLayout layout_of(ResourceState s);
// A barrier taking `image` from one state to another; between equal states, a dependency
// between two uses (two passes drawing into one target). From undefined: the first use.
void image_barrier(VkCommandBuffer cb, VkImage image, VkImageAspectFlags aspect, uint32_t mips,
                   ResourceState from, ResourceState to, bool from_undefined);

}  // namespace vesk_rhi::gpu::vk
