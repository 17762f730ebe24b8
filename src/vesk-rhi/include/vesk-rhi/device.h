// The render device: the one GPU device set every window and the 3D renderer draw on, with its
// direct queue, its RGBA8 textures and its fences. The backend here is `soft`, a deterministic
// CPU device: its adapter is a software one (its name ends in " (WARP)"), its textures live in
// CPU memory that callers may read, and its queue finishes each submission before the submit
// returns, so every fence completes at once.
//
// Failures are English texts beginning "D3D12 ", which the desktop body logs as they stand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vesk-pal/result.h"

namespace vesk_rhi {

template <class T>
using Result = vesk_pal::Result<T>;
using Status = vesk_pal::Status;

class RhiDevice;

enum class QueueType : uint8_t { Direct, Copy };

struct CommandQueue {
  RhiDevice* device = nullptr;
  QueueType type = QueueType::Direct;
};

// An RGBA8 2D texture (array size 1). Only its first mip level holds pixels.
struct TextureDesc {
  uint32_t width = 0, height = 0;
  uint32_t mip_levels = 1;
  uint32_t sample_count = 1;
  bool render_target = false;
  bool deny_shader_resource = false;
};

class Texture {
 public:
  Texture(RhiDevice* device, const TextureDesc& desc, std::vector<uint8_t> pixels)
      : device_(device), desc_(desc), pixels_(std::move(pixels)) {}
  RhiDevice* device() const { return device_; }
  const TextureDesc& desc() const { return desc_; }
  // Premultiplied RGBA8 rows of width × 4 bytes. The compositor writes a render target only
  // while a submission runs; between submissions the pixels are the caller's to read.
  std::span<uint8_t> pixels() { return pixels_; }
  std::span<const uint8_t> pixels() const { return pixels_; }

 private:
  RhiDevice* device_;
  TextureDesc desc_;
  std::vector<uint8_t> pixels_;
};
using TextureRef = std::shared_ptr<Texture>;

class RhiDevice {
 public:
  RhiDevice(std::string name, bool warp);
  RhiDevice(const RhiDevice&) = delete;
  RhiDevice& operator=(const RhiDevice&) = delete;

  // The adapter's description; a software adapter's ends in " (WARP)".
  const std::string& name() const { return name_; }
  bool warp() const { return warp_; }
  CommandQueue& queue() { return queue_; }

  // A lost device: every fence then reads as completed at 2^64 − 1 and submissions fail. The
  // soft device is lost only when told so (tests use it to exercise the failure paths).
  void lose() { removed_ = true; }
  bool removed() const { return removed_; }

 private:
  std::string name_;
  bool warp_;
  CommandQueue queue_;
  bool removed_ = false;
};

// The device set: hardware adapters first unless `use_warp` (the desktop body asks for WARP when
// TOLVA_WARP is "1"), else the software adapter. The soft backend only has the software
// adapter, so either value yields it.
Result<std::unique_ptr<RhiDevice>> create_d3d12_device(bool use_warp);

// A transparent texture, or one filled from `initial` (rows `stride` bytes apart, at least
// width × 4 bytes each, premultiplied RGBA8).
Result<TextureRef> create_texture(RhiDevice& device, const TextureDesc& desc,
                                  const uint8_t* initial = nullptr, size_t stride = 0);

// ---- fences -------------------------------------------------------------------------------

// Starts at 0 and grows by one per signal; `last` is the last value asked of the queue.
struct GpuFence {
  RhiDevice* device = nullptr;
  uint64_t last = 0;
  uint64_t completed = 0;
};

Result<GpuFence> d3d12_create_fence_event(RhiDevice& device);
// The new value, or "D3D12 fence value exhausted" at 2^64 − 2.
Result<uint64_t> fence_signal_next(GpuFence& fence, CommandQueue& queue);
// Done at once for 0; at most about 5 seconds otherwise.
Status fence_wait(GpuFence& fence, uint64_t value);
Status fence_wait_idle(GpuFence& fence);
// Without a time limit.
Status fence_wait_value(GpuFence& fence, uint64_t value);
// The fence's completed value, or "D3D12 device was removed".
Result<uint64_t> check_device_removed(const GpuFence& fence);

}  // namespace vesk_rhi
