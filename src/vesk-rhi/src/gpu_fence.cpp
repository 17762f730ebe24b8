// Fences of the 3D device: a counter the queue sets as work finishes, waited on for at most five
// seconds, as the callers' error texts say.
#include <limits>

#include "vesk-rhi/gpu.h"

namespace vesk_rhi::gpu {

namespace {
constexpr uint32_t kWaitMs = 5000;
}

Result<Fence> create_fence(const SharedDevice& device) {
  if (!device) return vesk_pal::fail(kDeviceRemoved);
  Fence f;
  f.device = device;
  f.handle = VESK_TRY(device->fence_create());
  return f;
}

Result<uint64_t> fence_signal_next(Fence& fence) {
  if (!fence.device) return vesk_pal::fail(kDeviceRemoved);
  if (fence.last >= std::numeric_limits<uint64_t>::max() - 1)
    return vesk_pal::fail("D3D12 fence value exhausted");
  VESK_TRY(fence.device->fence_signal(fence.handle, fence.last + 1));
  fence.last += 1;
  return fence.last;
}

Status fence_wait_idle(Fence& fence) {
  if (fence.last == 0) return {};
  if (!fence.device) return vesk_pal::fail(kDeviceRemoved);
  uint64_t done = VESK_TRY(fence.device->fence_completed(fence.handle));
  if (done == std::numeric_limits<uint64_t>::max()) return vesk_pal::fail(kDeviceRemoved);
  if (done >= fence.last) return {};
  done = VESK_TRY(fence.device->fence_wait(fence.handle, fence.last, kWaitMs));
  if (done == std::numeric_limits<uint64_t>::max()) return vesk_pal::fail(kDeviceRemoved);
  if (done < fence.last) return vesk_pal::fail(kFenceTimeout);
  return {};
}

void drop_fence_event(Fence& fence) {
  if (fence.device && fence.handle) fence.device->fence_destroy(fence.handle);
  fence.handle = 0;
  fence.device.reset();
}

}  // namespace vesk_rhi::gpu
