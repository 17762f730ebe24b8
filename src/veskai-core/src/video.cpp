// Frames to tensors, the drop-oldest frame queue and the classifying worker.
#include "veskai-core/video.h"

#include <chrono>
#include <cmath>
#include <system_error>

#include "elapsed.h"
#include "vesk-pal/text.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

size_t bytes_per_pixel(VideoPixelFormat format) {
  switch (format) {
    case VideoPixelFormat::Rgb8:
    case VideoPixelFormat::Bgr8:
      return 3;
    case VideoPixelFormat::Rgba8:
      return 4;
    case VideoPixelFormat::Gray8:
      return 1;
  }
  // Reached only when the value matches none of the cases above.
  return 3;
}

namespace {

// An overflowing size becomes UINT64_MAX, so the buffer checks refuse it instead of comparing
// against a small wrapped number.
uint64_t mul_sat(uint64_t a, uint64_t b) {
  uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

}  // namespace

// Picks one source pixel for each target pixel, without averaging, and writes separate channel
// planes. The checks come first because the loops read the pixel buffer without further bounds
// tests.
Result<Tensor> video_frame_to_tensor(const VideoFrame& frame, const FrameTensorSpec& spec) {
  if (frame.width == 0 || frame.height == 0) return fail("VideoFrame width and height must be > 0");
  const size_t bpp = bytes_per_pixel(frame.format);
  const uint64_t row_bytes = mul_sat(frame.width, bpp);
  if (frame.stride_bytes < row_bytes)
    return fail(
        cat("VideoFrame stride_bytes ", frame.stride_bytes, " < min row bytes ", row_bytes));
  // Rows may be padded, and the last one must be present at full stride too: 480 rows with a
  // stride of 2048 need 983040 bytes, even if only 1920 of each row are pixels.
  const uint64_t needed = mul_sat(frame.stride_bytes, frame.height);
  if (frame.pixels.size() < needed)
    return fail(cat("VideoFrame buffer len ", frame.pixels.size(), " < needed ", needed));
  if (spec.target_channels != 1 && spec.target_channels != 3)
    return fail(cat("unsupported target_channels ", spec.target_channels));
  if (spec.target_height == 0 || spec.target_width == 0)
    return fail("target_height and target_width must be > 0");

  const uint64_t ch = spec.target_channels, th = spec.target_height, tw = spec.target_width;
  Shape shape = spec.flatten ? Shape{1, ch * th * tw} : Shape{1, ch, th, tw};
  // The value is dropped; the call is there to stop on a failure before the tensor is allocated.
  VESK_TRY(numel({ch, th, tw}));
  Tensor out = VESK_TRY(tensor_zeros(std::move(shape)));
  std::span<float> dst = out.data();
  // Where red, green and blue sit within a pixel.
  size_t r_at = 0, g_at = 1, b_at = 2;
  // Rgba8 keeps the default positions and its fourth byte is never read. Gray8 reads its single
  // byte for all three colours.
  if (frame.format == VideoPixelFormat::Bgr8) std::swap(r_at, b_at);
  if (frame.format == VideoPixelFormat::Gray8) r_at = g_at = b_at = 0;
  float divisor[3], mean[3];
  for (int c = 0; c < 3; ++c) {
    // A zero or negative deviation is raised to 1e-6, so the division below cannot hit zero or
    // flip the sign.
    divisor[c] = std::max(spec.std[c], 1e-6f);
    mean[c] = spec.mean[c];
  }
  // The offset between channel planes. For a 28 x 28 target it is 784, so green starts at 784 and
  // blue at 1568. The flattened shape uses the same layout.
  const uint64_t plane = th * tw;
  for (uint64_t oy = 0; oy < th; ++oy) {
    // (oy · height) / th < height, so the source row always exists.
    const uint64_t sy =
        static_cast<uint64_t>((static_cast<unsigned __int128>(oy) * frame.height) / th);
    for (uint64_t ox = 0; ox < tw; ++ox) {
      // Rounds down: with a source width of 640 and a target of 28, column 27 reads 27 * 640 / 28
      // = 617. The 128-bit product cannot overflow.
      const uint64_t sx =
          static_cast<uint64_t>((static_cast<unsigned __int128>(ox) * frame.width) / tw);
      const uint8_t* px = frame.pixels.data() + sy * frame.stride_bytes + sx * bpp;
      float r = static_cast<float>(px[r_at]) / 255.0f;
      float g = static_cast<float>(px[g_at]) / 255.0f;
      float b = static_cast<float>(px[b_at]) / 255.0f;
      const uint64_t at = oy * tw + ox;
      if (ch == 1) {
        // The weights add up to 1, so a gray pixel keeps its value up to rounding. Only the first
        // mean and deviation apply here.
        dst[at] = (0.299f * r + 0.587f * g + 0.114f * b - mean[0]) / divisor[0];
      } else {
        dst[at] = (r - mean[0]) / divisor[0];
        dst[plane + at] = (g - mean[1]) / divisor[1];
        dst[2 * plane + at] = (b - mean[2]) / divisor[2];
      }
    }
  }
  return out;
}

// Makes room instead of waiting for the worker, and returns whether this call dropped anything.
// With capacity 2 and frames 1 and 2 queued, pushing 3 drops 1. With capacity 0 the newest frame
// is still kept, because the loop ends once the queue is empty.
bool FrameQueue::push(VideoFrame frame) {
  bool dropped = false;
  {
    std::lock_guard lock(input_mutex_);
    while (!input_.empty() && input_.size() >= capacity_) {
      input_.pop_front();
      dropped_.fetch_add(1, std::memory_order_relaxed);
      dropped = true;
    }
    input_.push_back(std::move(frame));
  }
  frame_ready_.notify_one();
  return dropped;
}

// Hands over each result once, oldest first. Results have their own mutex, so collecting them does
// not hold up push.
std::vector<FrameResult> FrameQueue::drain_results() {
  std::lock_guard lock(output_mutex_);
  std::vector<FrameResult> out(std::make_move_iterator(output_.begin()),
                               std::make_move_iterator(output_.end()));
  output_.clear();
  return out;
}

// The predicate covers spurious wake-ups and frames pushed before the wait began. After stop,
// frames still queued are handed out first; none is returned only once the queue is empty, which
// ends the worker's loop.
std::optional<VideoFrame> FrameQueue::next_frame() {
  std::unique_lock lock(input_mutex_);
  frame_ready_.wait(lock, [&] { return !input_.empty() || stop_; });
  if (input_.empty()) return std::nullopt;
  VideoFrame frame = std::move(input_.front());
  input_.pop_front();
  return frame;
}

void FrameQueue::add_result(FrameResult result) {
  {
    std::lock_guard lock(output_mutex_);
    output_.push_back(std::move(result));
  }
  processed_.fetch_add(1, std::memory_order_relaxed);
}

void FrameQueue::stop() {
  {
    std::lock_guard lock(input_mutex_);
    // Set under the mutex the waiter uses. Otherwise the worker could test the flag, miss the
    // notification and then sleep for good.
    stop_ = true;
  }
  frame_ready_.notify_all();
}

FrameWorker::FrameWorker(std::string control, std::string baseline_sha256,
                         std::shared_ptr<FrameQueue> queue, std::thread thread)
    : control_(std::move(control)),
      baseline_sha256_(std::move(baseline_sha256)),
      queue_(std::move(queue)),
      thread_(std::move(thread)) {}

// The current thread must be joined before thread_ is replaced, since assigning over a joinable
// std::thread terminates the program. The self-assignment test keeps a worker from stopping
// itself.
FrameWorker& FrameWorker::operator=(FrameWorker&& other) {
  if (this != &other) {
    stop_and_join();
    control_ = std::move(other.control_);
    baseline_sha256_ = std::move(other.baseline_sha256_);
    queue_ = std::move(other.queue_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

FrameWorker::~FrameWorker() {
  stop_and_join();
}

// Stopping comes first, or join would wait forever on a worker blocked in next_frame. The join
// lasts until the queued frames are worked off. Both tests allow for a moved-from object or one
// without a thread, and a second call does no harm.
void FrameWorker::stop_and_join() {
  if (queue_) queue_->stop();
  if (thread_.joinable()) thread_.join();
}

namespace {

// Classifies one frame: the first largest softmax value and its share of the sum.
std::optional<FrameResult> classify(const CpuEngine& engine, const TensorMap& weights,
                                    const FrameTensorSpec& spec, const VideoFrame& frame) {
  // Timing covers conversion, the forward pass and the softmax, but not the wait in the queue.
  auto start = std::chrono::steady_clock::now();
  Result<Tensor> input = video_frame_to_tensor(frame, spec);
  if (!input) return std::nullopt;
  Result<EngineForward> f = forward_eval(engine, *input, weights, frame.frame_id, TraceMode::Off);
  if (!f) return std::nullopt;
  FrameResult r;
  r.source_id = frame.source_id;
  std::span<const float> logits = f->output.data();
  r.logits.assign(logits.begin(), logits.end());
  r.frame_id = frame.frame_id;
  r.timestamp_ns = frame.timestamp_ns;
  if (!logits.empty()) {
    // Subtracting the maximum keeps each exponent at or below 0, so exp cannot overflow. Logits 2,
    // 4, 4 give 0.135, 1, 1: the strict comparison keeps index 1, and the confidence is 1 / 2.135,
    // about 0.47.
    float m = logits[0];
    for (float v : logits) m = std::max(m, v);
    float sum = 0, best = -1;
    for (size_t i = 0; i < logits.size(); ++i) {
      float e = std::exp(logits[i] - m);
      sum += e;
      if (e > best) {
        best = e;
        r.class_index = i;
      }
    }
    r.confidence = best / std::max(sum, 1e-12f);
  }
  r.async_ms = detail::elapsed_ms(start);
  return r;
}

}  // namespace

FrameWorker start_frame_worker(std::string control, std::string baseline_sha256, CpuEngine engine,
                               std::shared_ptr<const TensorMap> weights, FrameTensorSpec spec,
                               size_t capacity) {
  auto queue = std::make_shared<FrameQueue>(capacity);
  std::thread thread;
  try {
    // The closure owns the engine and spec and shares the weights and queue, so the thread does
    // not depend on the caller's variables. A frame that cannot be classified yields no result,
    // and the loop goes on to the next.
    thread = std::thread([queue, engine = std::move(engine), weights = std::move(weights), spec] {
      while (std::optional<VideoFrame> frame = queue->next_frame())
        if (std::optional<FrameResult> r = classify(engine, *weights, spec, *frame))
          queue->add_result(std::move(*r));
    });
  } catch (const std::system_error&) {
    // Kept without a thread: frames accumulate up to the capacity and no results appear.
  }
  return FrameWorker(std::move(control), std::move(baseline_sha256), std::move(queue),
                     std::move(thread));
}

}  // namespace veskai_core
