// Video frames as model input: the conversion, its checks, the drop-oldest queue and the
// classifying worker.
#include "veskai-core/video.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixtures.h"

namespace veskai_core {
namespace {

using namespace veskai_test;

// A frame whose pixel (r, c) has the bytes (r, c, r + c) in red, green, blue, `pad` bytes
// after each row.
VideoFrame frame(size_t w, size_t h, VideoPixelFormat format, size_t pad = 0) {
  // Gray8 differs from the colour formats: its single byte is r * 10 + c, so the row and column
  // can be read off the value in small frames.
  VideoFrame f;
  f.width = w;
  f.height = h;
  f.format = format;
  size_t bpp = bytes_per_pixel(format);
  f.stride_bytes = w * bpp + pad;
  // Padding and the alpha byte keep the filler 0xEE, so a conversion that read them as colour
  // would give visibly different values.
  f.pixels.assign(f.stride_bytes * h, 0xEE);
  for (size_t r = 0; r < h; ++r)
    for (size_t c = 0; c < w; ++c) {
      // Rows are stride_bytes apart and not width times pixel size, so the padding is stepped
      // over.
      uint8_t* p = f.pixels.data() + r * f.stride_bytes + c * bpp;
      uint8_t rgb[3] = {uint8_t(r), uint8_t(c), uint8_t(r + c)};
      switch (format) {
        case VideoPixelFormat::Rgb8:
        case VideoPixelFormat::Rgba8:
          p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2];
          break;
        case VideoPixelFormat::Bgr8:
          p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0];
          break;
        case VideoPixelFormat::Gray8:
          p[0] = uint8_t(r * 10 + c);
          break;
      }
    }
  return f;
}

// The tests compare with this for exact equality, so each channel is divided by 255 before it is
// weighted and the sum runs red, green, blue. Another order could round differently.
float grey(size_t r, size_t c) {
  return 0.299f * (float(r) / 255.0f) + 0.587f * (float(c) / 255.0f) +
         0.114f * (float(r + c) / 255.0f);
}

TEST(VideoFrame, Conversion) {
  // The spec reads channels, height, width, mean, standard deviation and whether to flatten.
  // Flattened, 1 by 28 by 28 becomes one row of 784.
  FrameTensorSpec mnist{1, 28, 28, {0, 0, 0}, {1, 1, 1}, true};
  Tensor t = *video_frame_to_tensor(frame(56, 56, VideoPixelFormat::Rgb8), mnist);
  ASSERT_EQ(t.shape(), (Shape{1, 784}));
  // Halving the size takes the source pixel (2r, 2c) as it is, without averaging its neighbours.
  for (size_t r = 0; r < 28; ++r)
    for (size_t c = 0; c < 28; ++c) ASSERT_EQ(t.data()[r * 28 + c], grey(2 * r, 2 * c) - 0.0f);
  // The same picture stored in reverse channel order, and below it with alpha and 4 bytes of row
  // padding, must give an identical tensor.
  EXPECT_EQ(*video_frame_to_tensor(frame(56, 56, VideoPixelFormat::Bgr8), mnist), t);
  EXPECT_EQ(*video_frame_to_tensor(frame(56, 56, VideoPixelFormat::Rgba8, 4), mnist), t);

  // 10 × 10 to 3 × 3 samples rows and columns 0, 3 and 6; three planes of red, green, blue.
  FrameTensorSpec rgb{3, 3, 3, {0.5f, 0, 0}, {0.5f, 1, 0}, false};
  Tensor small = *video_frame_to_tensor(frame(10, 10, VideoPixelFormat::Rgb8, 2), rgb);
  ASSERT_EQ(small.shape(), (Shape{1, 3, 3, 3}));
  // Index 1 * 3 + 2 is row 1, column 2 of the first plane, which samples source pixel (3, 6) with
  // the bytes 3, 6 and 9. The green and blue planes start 9 and 18 values later.
  EXPECT_EQ(small.data()[1 * 3 + 2], (3.0f / 255.0f - 0.5f) / 0.5f);  // red of (3, 6)
  EXPECT_EQ(small.data()[9 + 1 * 3 + 2], 6.0f / 255.0f);              // green
  EXPECT_EQ(small.data()[18 + 1 * 3 + 2], (9.0f / 255.0f) / 1e-6f);   // blue, std 0 as 1e-6
  // The last blue value comes from pixel (6, 6) and is 12 / 255 / 1e-6, about 47059, so a standard
  // deviation of 0 still gives a finite number.
  EXPECT_TRUE(std::isfinite(small.data()[18 + 8]));

  Tensor g =
      *video_frame_to_tensor(frame(4, 4, VideoPixelFormat::Gray8), {3, 4, 4, {}, {1, 1, 1}, true});
  ASSERT_EQ(g.shape(), (Shape{1, 48}));
  std::vector<float> v = values(g);
  // A grey frame for three channels repeats the same plane of 16 values; the first two planes are
  // compared here.
  EXPECT_EQ(std::vector<float>(v.begin(), v.begin() + 16),
            std::vector<float>(v.begin() + 16, v.begin() + 32));
  // Element 5 is row 1, column 1, whose byte is 1 * 10 + 1 = 11.
  EXPECT_EQ(v[5], 11.0f / 255.0f);

  auto error = [](VideoFrame f, FrameTensorSpec spec) {
    Result<Tensor> r = video_frame_to_tensor(f, spec);
    return r ? "ok" : r.error();
  };
  VideoFrame short_stride = frame(10, 2, VideoPixelFormat::Rgb8);
  // A row of 10 RGB pixels needs 30 bytes, so 29 is one short. The next frame loses one of its 2 *
  // 30 = 60 bytes instead.
  short_stride.stride_bytes = 29;
  VideoFrame short_buffer = frame(10, 2, VideoPixelFormat::Rgb8);
  short_buffer.pixels.pop_back();
  EXPECT_EQ(error(frame(0, 2, VideoPixelFormat::Rgb8), mnist),
            "VideoFrame width and height must be > 0");
  EXPECT_EQ(error(short_stride, mnist), "VideoFrame stride_bytes 29 < min row bytes 30");
  EXPECT_EQ(error(short_buffer, mnist), "VideoFrame buffer len 59 < needed 60");
  EXPECT_EQ(error(frame(2, 2, VideoPixelFormat::Gray8), {2, 2, 2, {}, {1, 1, 1}, false}),
            "unsupported target_channels 2");
  EXPECT_EQ(error(frame(2, 2, VideoPixelFormat::Gray8), {1, 0, 2, {}, {1, 1, 1}, false}),
            "target_height and target_width must be > 0");
}

VideoFrame numbered(uint64_t id) {
  VideoFrame f = frame(2, 2, VideoPixelFormat::Gray8);
  f.frame_id = id;
  f.timestamp_ns = id * 1000;
  f.source_id = "cam0_digits";
  return f;
}

TEST(FrameQueue, DropsTheOldest) {
  FrameQueue q(2);
  EXPECT_FALSE(q.push(numbered(1)));
  EXPECT_FALSE(q.push(numbered(2)));
  // The queue holds two frames, so the third push removes frame 1 and says so by returning true.
  EXPECT_TRUE(q.push(numbered(3)));
  EXPECT_EQ(q.dropped(), 1u);
  EXPECT_EQ(q.next_frame()->frame_id, 2u);
  EXPECT_EQ(q.next_frame()->frame_id, 3u);
  q.stop();
  EXPECT_FALSE(q.next_frame());
  EXPECT_TRUE(q.drain_results().empty());
}

TEST(FrameWorker, ClassifiesQueuedFramesUntilStopped) {
  // Zero weights: every logit is equal, so class 0 with confidence 1/3.
  ModelGraph g = chain(op::Input{4}, {{"fc", op::Linear{4, 3}}});
  // The weight matrix is outputs by inputs, so a layer from 4 to 3 values takes {3, 4}.
  auto weights = std::make_shared<const TensorMap>(
      TensorMap{{"fc.weight", *tensor_zeros({3, 4})}, {"fc.bias", *tensor_zeros({3})}});
  // One channel of 2 by 2, flattened, gives the 4 features the graph's input expects.
  FrameTensorSpec spec{1, 2, 2, {}, {1, 1, 1}, true};
  // The queue is kept outside the block so that the results can be read after the worker is gone.
  std::shared_ptr<FrameQueue> queue;
  {
    // Room for 4 frames is more than the 3 pushed, so nothing is dropped however slowly the worker
    // runs.
    FrameWorker worker = start_frame_worker("cam", "digest", engine_of(g), weights, spec, 4);
    ASSERT_TRUE(worker.has_thread());
    EXPECT_EQ(worker.control(), "cam");
    EXPECT_EQ(worker.baseline_sha256(), "digest");
    queue = worker.queue();
    queue->push(numbered(7));
    VideoFrame bad = numbered(8);
    // A width of 0 fails the conversion. The worker must carry on with frame 9, and the processed
    // count further down leaves this frame out.
    bad.width = 0;  // skipped without a result
    queue->push(std::move(bad));
    queue->push(numbered(9));
  }  // stopped and joined; the frames still queued were classified first
  std::vector<FrameResult> results = queue->drain_results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(queue->processed(), 2u);
  EXPECT_EQ(queue->dropped(), 0u);
  EXPECT_EQ(results[0].frame_id, 7u);
  EXPECT_EQ(results[1].frame_id, 9u);
  EXPECT_EQ(results[1].timestamp_ns, 9000u);
  EXPECT_EQ(results[0].source_id, "cam0_digits");
  EXPECT_EQ(results[0].logits, std::vector<float>(3, 0.0f));
  EXPECT_EQ(results[0].class_index, 0u);
  // The softmax of three equal logits is 1/3 each, and the tie goes to the lowest class index.
  EXPECT_FLOAT_EQ(results[0].confidence, 1.0f / 3);
  EXPECT_GE(results[0].async_ms, 0.0);
  EXPECT_TRUE(queue->drain_results().empty());

  // An idle worker stops at once; one without a thread only collects frames.
  { FrameWorker idle = start_frame_worker("cam", "d", engine_of(g), weights, spec); }
  FrameWorker none("cam", "d", std::make_shared<FrameQueue>(2), std::thread());
  EXPECT_FALSE(none.has_thread());
}

}  // namespace
}  // namespace veskai_core
