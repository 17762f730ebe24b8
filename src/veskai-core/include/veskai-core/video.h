// Video frames as model input: a raw frame becomes a normalised input tensor of a requested
// size, and an asynchronous classifier keeps a short queue of frames (the oldest dropped when
// full) that one worker thread converts and classifies with a prebuilt engine.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "veskai-core/engine.h"
#include "veskai-core/tensor.h"

namespace veskai_core {

enum class VideoPixelFormat : uint8_t { Rgb8 = 0, Bgr8 = 1, Rgba8 = 2, Gray8 = 3 };
// 3, 3, 4 (the fourth byte is ignored), 1.
size_t bytes_per_pixel(VideoPixelFormat format);

struct VideoFrame {
  std::string source_id;        // "cam0_digits"
  std::vector<uint8_t> pixels;  // rows of stride_bytes each
  uint64_t frame_id = 0;
  uint64_t timestamp_ns = 0;
  size_t width = 0, height = 0, stride_bytes = 0;
  VideoPixelFormat format = VideoPixelFormat::Rgb8;
};

struct FrameTensorSpec {
  size_t target_channels = 1;  // 1 (grey) or 3 (red, green, blue planes)
  size_t target_height = 0, target_width = 0;
  std::array<float, 3> mean{0, 0, 0};  // one per output channel
  std::array<float, 3> std{1, 1, 1};
  bool flatten = false;  // [1, C·H·W] instead of [1, C, H, W]
};

// Nearest-neighbour resampling, bytes / 255, then (value − mean) / max(std, 1e-6).
Result<Tensor> video_frame_to_tensor(const VideoFrame& frame, const FrameTensorSpec& spec);

struct FrameResult {
  std::string source_id;
  std::vector<float> logits;
  uint64_t frame_id = 0, timestamp_ns = 0;
  size_t class_index = 0;
  double async_ms = 0;  // the worker's time on this frame
  float confidence = 0;
};

// Shared by the feeder and the worker. Two locks, never held together: the input queue's and
// the result queue's.
class FrameQueue {
 public:
  explicit FrameQueue(size_t capacity) : capacity_(capacity) {}

  // Appends the frame, first discarding the oldest ones while the queue is full; true when a
  // frame was dropped.
  bool push(VideoFrame frame);
  // Every queued result, oldest first.
  std::vector<FrameResult> drain_results();
  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  uint64_t processed() const { return processed_.load(std::memory_order_relaxed); }

  // The worker's side: the oldest frame, waiting for one; none once stopped and empty.
  std::optional<VideoFrame> next_frame();
  void add_result(FrameResult result);
  // Wakes every waiter; the worker still classifies the frames left in the queue.
  void stop();

 private:
  std::mutex input_mutex_;
  std::condition_variable frame_ready_;
  std::deque<VideoFrame> input_;
  bool stop_ = false;
  size_t capacity_;
  std::mutex output_mutex_;
  std::deque<FrameResult> output_;
  std::atomic<uint64_t> dropped_{0}, processed_{0};
};

// The classifier of one control: the queue and its worker thread, stopped and joined when the
// worker is dropped or replaced.
class FrameWorker {
 public:
  FrameWorker(std::string control, std::string baseline_sha256, std::shared_ptr<FrameQueue> queue,
              std::thread thread);
  FrameWorker(FrameWorker&&) = default;
  FrameWorker& operator=(FrameWorker&& other);
  ~FrameWorker();

  const std::string& control() const { return control_; }
  const std::string& baseline_sha256() const { return baseline_sha256_; }
  const std::shared_ptr<FrameQueue>& queue() const { return queue_; }
  // False when the thread could not be started: frames then only accumulate and drop.
  bool has_thread() const { return thread_.joinable(); }

 private:
  void stop_and_join();

  std::string control_;
  std::string baseline_sha256_;
  std::shared_ptr<FrameQueue> queue_;
  std::thread thread_;
};

// Starts one worker thread that classifies queued frames with `engine` and the shared weights,
// using each frame's id as the step of the seeded layers. Frames that fail to convert or run
// are skipped without a result.
FrameWorker start_frame_worker(std::string control, std::string baseline_sha256, CpuEngine engine,
                               std::shared_ptr<const TensorMap> weights, FrameTensorSpec spec,
                               size_t capacity = 2);

}  // namespace veskai_core
