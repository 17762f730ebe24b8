// Camera capture on Video4Linux2: a capture thread opens a /dev/video* device, streams through
// four memory-mapped buffers and offers every frame as top-down RGBA on a channel until its
// stop flag is set. YUYV frames are converted here; any other format (MJPEG and the rest) is
// turned into RGB24 by libv4l2 first.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rizudurize/channel.h"
#include "vesk-pal/result.h"

namespace rizudurize {

struct CameraFrame {
  std::vector<uint8_t> rgba;  // rows top down, no padding, alpha 255
  uint32_t width = 0, height = 0;
};
using CameraChannel = BoundedChannel<CameraFrame>;

struct CameraConfig {
  std::shared_ptr<std::atomic<bool>> stop;
  uint32_t device_index = 0;
  std::optional<uint32_t> width, height;  // used only when both are given and non-zero
  bool mirror = false;
  std::shared_ptr<CameraChannel> frames;
};

// The video-capture devices (/dev/video* nodes reporting video capture), in name order.
std::vector<std::string> list_cameras(const std::string& dev_dir = "/dev");

// The capture thread's body: returns when the stop flag is seen, when set-up fails (with the
// reason) or after 250 reads in a row failed (an unplugged camera); the channel is closed then.
vesk_pal::Status open_camera(CameraConfig config, const std::string& dev_dir = "/dev");

// How a captured sample lays out its pixels.
enum class SampleLayout : uint8_t {
  Bgrx32,  // blue, green, red and an ignored byte
  Rgb24,
  Yuyv,  // Y0 U Y1 V per two pixels (BT.601, video range)
};
// One sample to a top-down RGBA frame; a negative stride means the rows are stored bottom-up.
// None when the sample is shorter than height × |stride| (or its rows are too short).
std::optional<std::vector<uint8_t>> sample_to_rgba(std::span<const uint8_t> sample, uint32_t width,
                                                   uint32_t height, int64_t stride, SampleLayout layout,
                                                   bool mirror);
// YUYV (2 bytes per pixel, rows `width` × 2 bytes) to RGBA, the conversion capture uses.
void yuyv_to_rgba(const uint8_t* yuyv, uint32_t width, uint32_t height, uint8_t* rgba);

}  // namespace rizudurize
