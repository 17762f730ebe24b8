// Image frames for the vision operations, the error every frame operation reports, and the
// small operations vision stations call: morphology of 8-bit masks, halving, locating an edge
// along a grey-level profile, and a 3 × 3 solve.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vesk-pal/result.h"

namespace rizudurize {

enum class PixelFormat : uint8_t { Gray8 = 0, Rgb8 = 1, Bgra8 = 2 };
const char* pixel_format_name(PixelFormat f);
uint32_t bytes_per_pixel(PixelFormat f);

struct FrameError {
  enum Kind : uint8_t {
    ZeroDimension = 0,
    Overflow = 1,
    StrideTooSmall = 2,
    BufferTooSmall = 3,
    EmptyRegion = 4,
    RegionOutside = 5,
    WrongFormat = 6,
    Decode = 7,
    InvalidParameter = 8,  // a matching parameter that is not a number
  };
  FrameError() = default;
  explicit FrameError(Kind k, uint64_t a_ = 0, uint64_t b_ = 0, uint64_t c_ = 0, uint64_t d_ = 0,
                      uint64_t e_ = 0, uint64_t f_ = 0)
      : kind(k), a(a_), b(b_), c(c_), d(d_), e(e_), f(f_) {}

  Kind kind = ZeroDimension;
  uint64_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;  // the variant's figures, in message order
  PixelFormat expected = PixelFormat::Gray8, got = PixelFormat::Gray8;
  std::string text;  // Decode

  std::string message() const;
};

template <class T>
using FrameResult = vesk_pal::Result<T, FrameError>;

// Pixels with their layout. A frame borrows its bytes (`pixels`) or owns them (`owned`, and
// then `pixels` views them).
struct VisionFrame {
  std::span<const uint8_t> pixels;
  uint32_t stride = 0, width = 0, height = 0;
  PixelFormat format = PixelFormat::Gray8;
  std::vector<uint8_t> owned;

  static VisionFrame borrow(std::span<const uint8_t> bytes, uint32_t width, uint32_t height,
                            uint32_t stride, PixelFormat format);
  static VisionFrame gray(std::vector<uint8_t> bytes, uint32_t width, uint32_t height);
  VisionFrame() = default;
  VisionFrame(const VisionFrame& other) { *this = other; }
  VisionFrame& operator=(const VisionFrame& other);
  VisionFrame(VisionFrame&& other) noexcept { *this = std::move(other); }
  VisionFrame& operator=(VisionFrame&& other) noexcept;

  // The checks a valid frame passes: non-zero size, stride ≥ row bytes, every row present.
  vesk_pal::Result<void, FrameError> validate() const;
  const uint8_t* row(uint32_t y) const { return pixels.data() + uint64_t{y} * stride; }
};

struct Roi {
  uint32_t x = 0, y = 0, width = 0, height = 0;
};
// Empty (4), then 32-bit overflow (1), then outside the frame (5).
vesk_pal::Result<void, FrameError> check_roi(const Roi& roi, uint32_t frame_width,
                                             uint32_t frame_height);

// Operation 3 is closing (dilate, then erode); any other value is opening.
FrameResult<VisionFrame> morphology(const VisionFrame& frame, int operation);
inline FrameResult<VisionFrame> morph_open(const VisionFrame& f) { return morphology(f, 2); }
inline FrameResult<VisionFrame> morph_close(const VisionFrame& f) { return morphology(f, 3); }

struct Halved {
  std::vector<uint8_t> pixels;
  uint32_t width = 0, height = 0;
};
Halved downsample_half(std::span<const uint8_t> gray, uint32_t width, uint32_t height);

struct ProfileEdge {
  double position = 0;  // in profile samples
  double gradient = 0;  // signed: positive for a rising edge
};
std::optional<ProfileEdge> find_profile_edge(std::span<const uint8_t> profile);

// Gaussian elimination with partial pivoting; none when the system is singular.
std::optional<std::array<double, 3>> solve3(const std::array<std::array<double, 3>, 3>& m,
                                            const std::array<double, 3>& rhs);

}  // namespace rizudurize
