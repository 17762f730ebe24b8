// libFuzzer target: bytes through decode_image (every format branch, APNG splitting, GIF and
// WebP animations, the BMP and icon parser). An accepted picture must be consistent: frames of
// the picture's size, within the pixel limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "vesk2d/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = vesk2d::decode_image({data, size});
  if (!image) return 0;
  const uint64_t bytes = uint64_t{image->width} * image->height * 4;
  if (image->frames.empty() || bytes == 0 || bytes > vesk2d::kMaxDecodedBytes) std::abort();
  for (const vesk2d::ImageFrame& f : image->frames)
    if (f.rgba.size() != bytes || f.delay_ms < 10) std::abort();
  return 0;
}
