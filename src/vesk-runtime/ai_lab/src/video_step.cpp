// The simulated camera: frames rendered from the HoldoutTest digits go through the state's one
// frame classifier, and the newest frame is classified once more on the caller's thread.
#include <algorithm>
#include <chrono>
#include <thread>

#include "actions.h"
#include "vesk-pal/text.h"
#include "veskai-core/engine.h"

namespace vesk_runtime::ai_lab::detail {

using namespace veskai_core;
using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// Must stay twice 28: render_frame halves rows and columns, so 0 to 55 map onto 0 to 27.
constexpr size_t kFrameSide = 56;
constexpr uint64_t kMaxFrames = 12;
// At 4 ms a round, a call pauses for about 40 ms at the least before it gives up on the worker's
// result.
constexpr int kCollectRounds = 10;
constexpr auto kCollectPause = std::chrono::milliseconds(4);

// The sample read as a 28-wide image, each source pixel doubled, shifted sideways by `shift`.
VideoFrame render_frame(std::span<const float> sample, const std::string& source, uint64_t k) {
  VideoFrame frame;
  frame.source_id = source;
  frame.frame_id = k;
  // The time stamp follows from the frame number and not from a clock: frame 3 is stamped 99999999
  // ns, about 33 ms after frame 2.
  frame.timestamp_ns = k * 33333333;
  frame.width = frame.height = kFrameSide;
  frame.stride_bytes = kFrameSide * 3;
  frame.format = VideoPixelFormat::Rgb8;
  frame.pixels.resize(frame.stride_bytes * kFrameSide);
  // The shift cycles through -2 to 2: frame 5 gives -2, frame 7 gives 0 and frame 9 gives 2. The
  // cast comes before the subtraction because an unsigned 0 - 2 would wrap around.
  const int64_t shift = static_cast<int64_t>(k % 5) - 2;
  for (size_t r = 0; r < kFrameSide; ++r)
    for (size_t c = 0; c < kFrameSide; ++c) {
      // Columns pushed past the border repeat the edge pixel: column 55 with shift 2 gives 27 + 2
      // = 29, held at 27.
      size_t col = static_cast<size_t>(std::clamp<int64_t>(static_cast<int64_t>(c / 2) + shift, 0, 27));
      size_t at = (r / 2) * 28 + col;
      // A sample with fewer than 784 values leaves the remaining pixels black.
      float v = at < sample.size() ? sample[at] : 0.0f;
      // Clamping first keeps the product within a byte. The cast then truncates, so 0.5 becomes
      // 127.
      auto byte = static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
      uint8_t* px = &frame.pixels[r * frame.stride_bytes + c * 3];
      px[0] = px[1] = px[2] = byte;
    }
  return frame;
}

}  // namespace

Result<Json> video_step(AiModelState& state, const AiModelCall& call, const Derived&) {
  std::string source = arg_text(call, 0).value_or("");
  if (source.empty()) source = "cam0_digits";
  uint64_t frames = std::clamp<uint64_t>(arg_u64(call, 1).value_or(1), 1, kMaxFrames);
  ModelEntry* model = workspace_model_get(state.models, call.control);
  if (!model) return fail(cat("请先初始化模型 '", call.control, "'"));

  const bool image_input = has_digit_image_input(model->graph);
  const std::string& digest = model->manifest.baseline_weights_sha256;
  // The worker is kept while control and weights digest both match. Committing trained weights or
  // reshaping changes the digest, so the next step builds a new worker. There is one worker for
  // the whole state, so switching to another control rebuilds it too.
  if (!state.frame_worker || state.frame_worker->control() != call.control ||
      state.frame_worker->baseline_sha256() != digest) {
    // If the engine cannot be built, the call ends here and the previous worker stays in place.
    CpuEngine engine = VESK_TRY(engine_from_graph(model->graph, model->interventions));
    FrameTensorSpec spec;
    spec.target_channels = 1;
    spec.target_height = spec.target_width = 28;
    spec.flatten = !image_input;
    // The old worker is stopped and joined when it is replaced.
    state.frame_worker = start_frame_worker(call.control, digest, std::move(engine),
                                            model->weights.base().weights, spec, 2);
  }

  if (!state.dataset) return fail("请先加载数据集后再启动视频帧分类");
  std::shared_ptr<const InMemoryDataset> dataset = state.dataset;
  const SplitData& split = dataset->holdout_test;
  // At least 1, because the index below is taken modulo this number and an empty split would
  // divide by zero.
  const uint64_t n = std::max<uint64_t>(split.labels.size(), 1);

  std::optional<VideoFrame> newest;
  std::string newest_truth;
  uint64_t dropped_now = 0;
  FrameQueue& queue = *state.frame_worker->queue();
  for (uint64_t o = 0; o < frames; ++o) {
    // The counter lives in the state, so frame ids keep rising from call to call.
    const uint64_t k = ++state.frame_counter;
    // Within a call the index moves on by 18, 17 from the counter and 1 from the loop: with 100
    // samples, k = 3 and o = 0 pick 51, then k = 4 and o = 1 pick 69.
    Batch sample = VESK_TRY(dataset_sample(split, static_cast<size_t>((k * 17 + o) % n)));
    const uint64_t label = sample.labels.at(0);
    newest_truth = truth_label(*dataset, label);
    VideoFrame frame = render_frame(sample.inputs.data(), source, k);
    // A true answer from push is counted as a dropped frame. The frame is moved into newest only
    // afterwards, since push still needs it.
    if (queue.push(frame)) ++dropped_now;
    newest = std::move(frame);
  }

  // Only the newest finished result is kept, and it may belong to an earlier frame than the last
  // one pushed. It supplies the frame id and timing of the reply; without it these are the frame
  // counter and 0.
  std::optional<FrameResult> result;
  for (int round = 0; round < kCollectRounds; ++round) {
    std::vector<FrameResult> results = queue.drain_results();
    if (!results.empty()) {
      result = std::move(results.back());
      break;
    }
    std::this_thread::sleep_for(kCollectPause);
  }
  if (!newest) return fail("no video frame produced");

  // Always flattened to 28 × 28 = 784 values, even when the worker's own spec keeps the image
  // shape.
  FrameTensorSpec pad_spec;
  pad_spec.target_channels = 1;
  pad_spec.target_height = pad_spec.target_width = 28;
  pad_spec.flatten = true;
  Tensor pixels = VESK_TRY(video_frame_to_tensor(*newest, pad_spec));
  std::span<const float> data = pixels.data();
  Json reply = VESK_TRY(classify_pixels(state, call.control, std::vector<float>(data.begin(), data.end())));
  state.digit_pads[call.control].truth = newest_truth;

  reply["source_id"] = source;
  reply["frame_id"] = result ? result->frame_id : state.frame_counter;
  reply["truth"] = newest_truth;
  reply["dropped_now"] = dropped_now;
  reply["total_dropped"] = queue.dropped();
  reply["total_processed"] = queue.processed();
  reply["async_ms"] = result ? result->async_ms : 0.0;
  return reply;
}

}  // namespace vesk_runtime::ai_lab::detail
