// The 3D device: what the 3D renderer asks of a GPU and no more. One device with one queue;
// buffers in upload, readback and device memory; 2D textures with mips in three colour formats
// and one depth format; graphics pipelines from compiled HLSL; one fixed binding layout; command
// lists with resource states, passes, draws, resolves and copies; and a fence whose wait gives
// up after 5 seconds. The backend is `vulkan` (Vulkan 1.3 with dynamic rendering); the software
// adapter is the CPU device Mesa's lavapipe provides.
//
// The binding layout every pipeline shares (the root signature of the renderer):
//   b0  `Draw`: 56 floats set per draw (set_root_constants), or a table of such blocks that a
//       draw indexes with its instance number (add_draw_block)
//   b1  `Frame`: a constant block of up to 832 bytes in a buffer (set_frame_constants)
//   t0…t4  one texture each, taken from a slot of the shader heap (set_texture), pixel stage only
//   s0  anisotropic wrap sampler; s1  comparison sampler (less-or-equal, opaque white border)
// Clip space is Direct3D's (y up, depth 0..1) and counter-clockwise triangles face front.
//
// Objects are used from one thread at a time; the device may be shared by several users, each
// with its own command list and fence. A texture's state is tracked by the device, so a
// transition names only the state to go to.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace vesk_rhi::gpu {

template <class T>
using Result = vesk_pal::Result<T>;
using Status = vesk_pal::Status;

enum class Format : uint8_t {
  Unknown,
  RGBA8Unorm,
  RGBA16Float,
  D32Float,  // depth; sampled as one float (the shadow map)
  // vertex attributes only
  RG32Float,
  RGB32Float,
  RGBA32Float,
};

enum class MemoryKind : uint8_t { Upload, Readback, Device };

enum class ResourceState : uint8_t {
  RenderTarget,
  DepthWrite,
  ShaderResource,
  CopySource,
  CopyDest,
  ResolveSource,
  ResolveDest,
};

enum class ShaderStage : uint8_t { Vertex, Pixel };

struct AdapterInfo {
  std::string name;
  bool software = false;  // a CPU device
  bool unified_memory = false;  // an integrated GPU
};

class Buffer {
 public:
  virtual ~Buffer() = default;
  uint64_t size() const { return size_; }
  // Upload and readback buffers stay mapped (coherent memory); device buffers have no bytes.
  std::span<uint8_t> bytes() { return {mapped_, mapped_ ? size_ : 0}; }

 protected:
  uint64_t size_ = 0;
  uint8_t* mapped_ = nullptr;
};
using SharedBuffer = std::shared_ptr<Buffer>;

struct TextureDesc {
  uint32_t width = 1, height = 1;
  uint32_t mip_levels = 1;
  uint32_t sample_count = 1;
  Format format = Format::RGBA8Unorm;
  bool render_target = false;  // colour attachment (colour formats) or depth attachment (D32)
  ResourceState initial_state = ResourceState::ShaderResource;
  // Render targets start cleared to this colour (or depth 1.0), so nothing reads garbage.
  std::array<float, 4> clear_color{0, 0, 0, 1};
};

class Texture {
 public:
  virtual ~Texture() = default;
  const TextureDesc& desc() const { return desc_; }

 protected:
  TextureDesc desc_;
};
using SharedTexture = std::shared_ptr<Texture>;

// Where one mip level sits in a buffer: rows of `row_pitch` bytes from `offset`.
struct Footprint {
  uint64_t offset = 0;
  uint32_t row_pitch = 0;
  uint32_t width = 0, height = 0;
};

// SPIR-V of one entry point compiled from HLSL, with the semantics of its vertex inputs.
struct ShaderBlob {
  ShaderStage stage = ShaderStage::Vertex;
  std::string entry;
  std::vector<uint32_t> code;
};
using SharedShaderBlob = std::shared_ptr<const ShaderBlob>;

// HLSL source → SPIR-V for one entry, with the source name "vesk3d.hlsl", no macros and no
// includes, registers mapped onto the binding layout above. Errors: "着色器编译失败：{状态} {消息}",
// or "着色器编译没有结果" when the compiler gives nothing. Results are kept process-wide by
// source, entry and stage, so the same text is compiled once per process.
Result<SharedShaderBlob> compile_shader(std::string_view source, std::string_view entry,
                                        ShaderStage stage);

struct VertexElement {
  const char* semantic = "POSITION";  // matched with the vertex shader's input semantics
  uint32_t semantic_index = 0;
  Format format = Format::RGB32Float;
  uint32_t slot = 0;
  uint32_t offset = 0;
};

struct VertexSlot {
  uint32_t stride = 0;
  bool per_instance = false;  // step rate 1
};

enum class Blend : uint8_t {
  Off,
  // colour src-alpha / inverse src-alpha, alpha one / inverse src-alpha, both added
  Alpha,
};
enum class CompareOp : uint8_t { Never, Less, LessEqual, Always };
enum class Cull : uint8_t { None, Back };
enum class Topology : uint8_t { Triangles, Lines };

struct PipelineDesc {
  SharedShaderBlob vertex;
  SharedShaderBlob pixel;  // none: depth only
  std::vector<VertexElement> elements;
  std::vector<VertexSlot> slots;
  Blend blend = Blend::Off;
  bool depth_test = false, depth_write = false;
  CompareOp depth_func = CompareOp::Less;
  Cull cull = Cull::None;
  bool front_clockwise = false;
  bool depth_clip = true;
  int32_t depth_bias = 0;
  float slope_bias = 0, bias_clamp = 0;
  bool wireframe = false;
  Topology topology = Topology::Triangles;
  Format color_format = Format::Unknown;  // Unknown: no colour target
  Format depth_format = Format::Unknown;  // Unknown: no depth
  uint32_t sample_count = 1;
  // Values of the pixel shader's specialization constants 0, 1, … (32 bits each); constants
  // not given keep the defaults the shader declares. A variant so fixed leaves out the work
  // its values rule out, which a software device would otherwise do on every pixel.
  std::vector<uint32_t> pixel_constants;
};

class Pipeline {
 public:
  virtual ~Pipeline() = default;
};
using SharedPipeline = std::shared_ptr<const Pipeline>;

// Slots of shader views of textures; a draw's t0…t4 each name one slot.
class ShaderHeap {
 public:
  virtual ~ShaderHeap() = default;
  virtual uint32_t size() const = 0;
  // The GPU must be done with every submission that used the slot.
  virtual Status set_texture(uint32_t slot, const SharedTexture& texture) = 0;
  virtual void clear(uint32_t slot) = 0;
};

// One render pass: the targets (already in RenderTarget / DepthWrite) and what to clear.
struct PassDesc {
  Texture* color = nullptr;
  Texture* depth = nullptr;
  std::optional<std::array<float, 4>> clear_color;
  std::optional<float> clear_depth;
};

class CommandList {
 public:
  virtual ~CommandList() = default;
  // Starts recording afresh; the GPU must be done with the list's last submission.
  virtual Status reset() = 0;
  virtual Status close() = 0;

  virtual void transition(Texture& texture, ResourceState to) = 0;
  virtual void begin_pass(const PassDesc& pass) = 0;
  virtual void end_pass() = 0;
  // Viewport (depth 0..1) and scissor of the rectangle (0, 0, width, height).
  virtual void set_viewport(uint32_t width, uint32_t height) = 0;
  // The pipeline carries its topology.
  virtual void set_pipeline(const Pipeline& pipeline) = 0;
  virtual void set_shader_heap(ShaderHeap& heap) = 0;
  virtual void set_root_constants(std::span<const float, 56> values) = 0;
  // Adds a 56-float block to the table of draw blocks bound at b0 and gives its index there
  // (0 when the block starts a new table: the last one was full or b0 held root constants).
  // A shader declaring b0 as an array of kDrawTableBlocks such blocks reads the block of
  // instance n at index first_instance + n, so one table serves many draws, and draws sharing
  // a mesh and a pipeline become one instanced draw, without rebinding b0 between them.
  virtual uint32_t add_draw_block(std::span<const float, 56> values) = 0;
  // Blocks the current table still takes; 0 when the next add_draw_block starts a new one.
  virtual uint32_t draw_table_room() const = 0;
  virtual void set_frame_constants(const Buffer& buffer, uint64_t offset) = 0;
  virtual void set_texture(uint32_t table, uint32_t slot) = 0;  // table 0…4 = t0…t4
  virtual void set_vertex_buffer(uint32_t slot, const Buffer& buffer, uint64_t offset) = 0;
  virtual void set_index_buffer(const Buffer& buffer, uint64_t offset) = 0;  // u32 indices
  virtual void draw(uint32_t vertices, uint32_t instances) = 0;
  virtual void draw_indexed(uint32_t indices, uint32_t instances, uint32_t first_instance = 0) = 0;
  // Multisampled source (ResolveSource) into a one-sample texture (ResolveDest) of its format.
  virtual void resolve(Texture& source, Texture& dest) = 0;
  // One mip level of a CopyDest texture from a buffer, and a CopySource texture's level 0 into
  // a buffer (made visible to the CPU once the fence passes).
  virtual void copy_buffer_to_texture(const Buffer& source, const Footprint& at, Texture& dest,
                                      uint32_t mip) = 0;
  virtual void copy_texture_to_buffer(Texture& source, Buffer& dest, const Footprint& at) = 0;
};

// Blocks in one table of draw blocks (the shader's array size); a device whose uniform
// blocks are smaller holds fewer per table.
inline constexpr uint32_t kDrawTableBlocks = 256;

class Device;

// The fence of one user of the device: a counter the queue sets as work finishes.
struct Fence {
  std::shared_ptr<Device> device;
  uint64_t handle = 0;  // the backend's
  uint64_t last = 0;  // the last value asked of the queue
};

class Device {
 public:
  virtual ~Device() = default;
  virtual const AdapterInfo& adapter() const = 0;
  // Of [4, 2] in that order, the multisample counts both RGBA8 colour and D32 depth support.
  virtual std::vector<uint32_t> sample_counts() const = 0;
  virtual uint32_t max_texture_size() const = 0;
  // Errors a validation layer reported so far (0 without one).
  virtual uint64_t validation_errors() const = 0;

  virtual Result<SharedBuffer> create_buffer(MemoryKind memory, uint64_t size) = 0;
  virtual Result<SharedTexture> create_texture(const TextureDesc& desc) = 0;
  // Pipelines are kept by the device for its life: the same description gives the same one.
  virtual Result<SharedPipeline> create_pipeline(const PipelineDesc& desc) = 0;
  virtual Result<std::unique_ptr<ShaderHeap>> create_shader_heap(uint32_t slots) = 0;
  virtual Result<std::unique_ptr<CommandList>> create_command_list() = 0;

  // Footprints of mip levels 0…levels−1 of an RGBA8 texture packed into one buffer; the total
  // byte size in `total`.
  virtual std::vector<Footprint> footprints(const TextureDesc& desc, uint32_t levels,
                                            uint64_t& total) const = 0;

  virtual Status execute(CommandList& list) = 0;

  virtual Result<uint64_t> fence_create() = 0;
  virtual void fence_destroy(uint64_t handle) = 0;
  virtual Status fence_signal(uint64_t handle, uint64_t value) = 0;
  // Waits at most `timeout_ms`; the completed value afterwards.
  virtual Result<uint64_t> fence_wait(uint64_t handle, uint64_t value, uint32_t timeout_ms) = 0;
  virtual Result<uint64_t> fence_completed(uint64_t handle) = 0;

  // Work was left running that may never finish (a fence timed out): from now on the device
  // neither waits for the GPU nor frees its objects when it goes, so the process can still end.
  virtual void abandon() = 0;
};
using SharedDevice = std::shared_ptr<Device>;

// The device of the software adapter when `software` (or when TOLVA_WARP is "1"), else the
// first discrete GPU, integrated GPU or other device, in that order of preference. A device is
// made once per process and adapter and shared, so its pipelines outlive every view.
Result<SharedDevice> create_device(bool software);

// ---- fences (the texts are those callers log and show) --------------------------------------

Result<Fence> create_fence(const SharedDevice& device);
// Asks the queue for last + 1 and remembers it; "D3D12 fence value exhausted" at the top.
Result<uint64_t> fence_signal_next(Fence& fence);
// Done at once when nothing was signalled; otherwise waits up to 5 s for the last value:
// "D3D12 fence did not complete within 5 seconds", or "D3D12 device was removed".
Status fence_wait_idle(Fence& fence);
void drop_fence_event(Fence& fence);

inline constexpr const char* kFenceTimeout = "D3D12 fence did not complete within 5 seconds";
inline constexpr const char* kDeviceRemoved = "D3D12 device was removed";

}  // namespace vesk_rhi::gpu
