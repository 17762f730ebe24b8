// The soft device set: one software adapter, its direct queue, CPU textures and fences that
// complete when they are signalled (the queue has finished the work by then).
#include <limits>
#include <new>

#include "messages.h"
#include "vesk-rhi/device.h"

namespace vesk_rhi {

RhiDevice::RhiDevice(std::string name, bool warp) : name_(std::move(name)), warp_(warp) {
  queue_.device = this;
  queue_.type = QueueType::Direct;
}

Result<std::unique_ptr<RhiDevice>> create_d3d12_device(bool use_warp) {
  (void)use_warp;  // there is no hardware adapter to prefer
  try {
    return std::make_unique<RhiDevice>(std::string(kSoftAdapterDescription) + " (WARP)", true);
  } catch (const std::bad_alloc&) {
    return vesk_pal::fail(kOutOfMemory);
  }
}

Result<TextureRef> create_texture(RhiDevice& device, const TextureDesc& desc,
                                  const uint8_t* initial, size_t stride) {
  if (desc.width == 0 || desc.height == 0 || desc.width > kMaxTextureSide ||
      desc.height > kMaxTextureSide || desc.mip_levels == 0 || desc.sample_count == 0 ||
      (initial && stride < size_t{desc.width} * 4))
    return vesk_pal::fail(kInvalidArgument);
  try {
    const size_t row = size_t{desc.width} * 4;
    std::vector<uint8_t> pixels(row * desc.height, 0);
    if (initial)
      for (uint32_t y = 0; y < desc.height; ++y)
        std::copy(initial + y * stride, initial + y * stride + row, pixels.data() + y * row);
    return std::make_shared<Texture>(&device, desc, std::move(pixels));
  } catch (const std::bad_alloc&) {
    return vesk_pal::fail(kOutOfMemory);
  }
}

// ---- fences ---------------------------------------------------------------------------------

namespace {

constexpr uint64_t kExhausted = std::numeric_limits<uint64_t>::max() - 1;

std::string not_signalled(uint64_t value) {
  return "D3D12 fence value " + std::to_string(value) + " has not been signalled";
}

}  // namespace

Result<GpuFence> d3d12_create_fence_event(RhiDevice& device) {
  if (device.removed()) return vesk_pal::fail(kDeviceRemovedMessage);
  return GpuFence{&device, 0, 0};
}

Result<uint64_t> fence_signal_next(GpuFence& fence, CommandQueue& queue) {
  if (fence.last == kExhausted) return vesk_pal::fail("D3D12 fence value exhausted");
  if (!queue.device || queue.device->removed()) return vesk_pal::fail(kDeviceRemovedMessage);
  fence.last += 1;
  // The soft queue runs each submission to its end before it returns.
  fence.completed = fence.last;
  return fence.last;
}

Result<uint64_t> check_device_removed(const GpuFence& fence) {
  const uint64_t completed =
      (fence.device && fence.device->removed()) ? std::numeric_limits<uint64_t>::max() : fence.completed;
  if (completed == std::numeric_limits<uint64_t>::max())
    return vesk_pal::fail("D3D12 device was removed");
  return completed;
}

Status fence_wait(GpuFence& fence, uint64_t value) {
  if (value == 0) return {};
  if (value > fence.last) return vesk_pal::fail(not_signalled(value));
  const uint64_t completed = VESK_TRY(check_device_removed(fence));
  if (completed >= value) return {};
  // Nothing signalled on the soft queue is ever still running.
  return vesk_pal::fail("D3D12 fence did not complete within 5 seconds");
}

Status fence_wait_idle(GpuFence& fence) { return fence_wait(fence, fence.last); }

Status fence_wait_value(GpuFence& fence, uint64_t value) {
  const uint64_t completed = VESK_TRY(check_device_removed(fence));
  if (completed >= value) return {};
  // A value never signalled would block for ever; the soft queue has nothing in flight.
  return vesk_pal::fail(not_signalled(value));
}

}  // namespace vesk_rhi
