// The hand tracker. Geometry follows the two models' conventions: the palm detector sees the
// frame letterboxed into 192 × 192 and answers per anchor with a box, seven keypoints and a
// score; the landmark model sees a rotated square crop at 224 × 224 and answers 21 points in
// its own pixels and a presence score.
#include "rizudurize/hand_landmark.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rizudurize {
namespace {

// Follows one hand from frame to frame and turns its 21 points into a gesture number. A worker
// thread takes the newest job from a HandMailbox, runs HandTracker::process on it and sends the
// result to a channel. process() crops around the hand found in the previous frame and falls back
// to the slower route, palm detection, when there is no such hand or it is lost. The crop, the
// tracking flag and the input buffers live in the tracker, so its calls must come one after
// another. GestureHoldFilter then turns a stream of gesture events into one event per held
// gesture.
constexpr uint32_t kDetSize = 192;
constexpr uint32_t kLmSize = 224;
// Must equal what palm_anchors() builds: 24 * 24 * 2 + 12 * 12 * 6 = 1152 + 864 = 2016.
// decode_palm() indexes the anchors up to this count.
constexpr size_t kAnchors = 2016;
// Four box values and seven keypoints of two values: 4 + 7 * 2 = 18. Keypoint k starts at index 4
// + 2k.
constexpr size_t kRegPerAnchor = 18;
constexpr float kPi = std::numbers::pi_v<float>;

// The callers pass an atan2 result plus a quarter turn, so at most one full turn comes off.
float wrap_angle(float a) {
  while (a > kPi) a -= 2 * kPi;
  while (a < -kPi) a += 2 * kPi;
  return a;
}

float dist(HandPoint a, HandPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Moves the pixels out of the job and into the result, so it has to be the last use of job.rgba.
// process() also starts a successful result from it.
HandResult no_hand(HandJob& job) {
  HandResult r;
  r.frame_tag = job.frame_tag;
  r.time_stamp = job.time_stamp;
  r.width = job.width;
  r.height = job.height;
  r.rgba = std::move(job.rgba);
  return r;
}

// The buffer of the model's output k, or empty.
std::span<const float> output(const TfliteInterpreter& m, size_t k) {
  // A missing output becomes an empty span, which the size checks of the callers treat as no
  // answer.
  return k < m.outputs.size() ? m.buffer(m.outputs[k]) : std::span<const float>{};
}

}  // namespace

// There is one slot: a job that the worker has not yet taken is replaced, so a slow tracker skips
// frames and no queue builds up. The lock is released before the notification so the woken worker
// can take it at once.
void HandMailbox::post(HandJob next) {
  {
    std::lock_guard lock(mutex);
    job = std::move(next);
  }
  wake.notify_one();
}

Result<HandModels> load_hand_models(const std::string& bundle_path) {
  auto det = read_task_bundle(bundle_path, kHandDetectorEntry);
  if (!det) return vesk_pal::fail(std::move(det).error());
  auto lm = read_task_bundle(bundle_path, kHandLandmarkEntry);
  if (!lm) return vesk_pal::fail(std::move(lm).error());
  auto detector = load_tflite_model(*det);
  if (!detector) return vesk_pal::fail(std::move(detector).error());
  auto landmarks = load_tflite_model(*lm);
  if (!landmarks) return vesk_pal::fail(std::move(landmarks).error());
  return HandModels{std::move(*detector), std::move(*landmarks)};
}

// Both sizes must be non-zero. A 640 × 480 frame gets scale min(0.3, 0.4) = 0.3, becomes 192 × 144
// and is padded by 24 rows above.
Letterbox letterbox_for(uint32_t width, uint32_t height) {
  Letterbox b;
  b.scale = std::min(static_cast<float>(kDetSize) / static_cast<float>(width),
                     static_cast<float>(kDetSize) / static_cast<float>(height));
  b.width = static_cast<uint32_t>(std::round(b.scale * static_cast<float>(width)));
  b.height = static_cast<uint32_t>(std::round(b.scale * static_cast<float>(height)));
  // Keeps rounding from exceeding the square, where the unsigned subtractions below would wrap.
  b.width = std::min(b.width, kDetSize);
  b.height = std::min(b.height, kDetSize);
  b.pad_x = (kDetSize - b.width) / 2;
  b.pad_y = (kDetSize - b.height) / 2;
  return b;
}

// Built once, on first use. The order (fine grid first, then row, column and repeats within a
// cell) has to match the model's output order, since decode_palm() pairs anchor i with output i.
// Centres are fractions of the square: the first two anchors sit at 0.5 / 24 in both directions,
// and the 12 × 12 grid starts at index 1152.
const std::vector<HandPoint>& palm_anchors() {
  static const std::vector<HandPoint> anchors = [] {
    std::vector<HandPoint> a;
    a.reserve(kAnchors);
    auto grid = [&](int n, int per_cell) {
      for (int row = 0; row < n; ++row)
        for (int col = 0; col < n; ++col)
          for (int k = 0; k < per_cell; ++k)
            a.push_back({(static_cast<float>(col) + 0.5f) / static_cast<float>(n),
                         (static_cast<float>(row) + 0.5f) / static_cast<float>(n)});
    };
    grid(24, 2);
    grid(12, 6);
    return a;
  }();
  return anchors;
}

// Averages the detections that agree with the best one and returns a rotated square in frame
// pixels. There is no result when the outputs are too short or when no score exceeds 0.5.
std::optional<HandRoi> decode_palm(std::span<const float> reg, std::span<const float> logits,
                                   const Letterbox& box) {
  if (logits.size() < kAnchors) return std::nullopt;
  const auto& anchors = palm_anchors();
  std::vector<std::pair<float, size_t>> kept;
  for (size_t i = 0; i < kAnchors; ++i) {
    float l = logits[i];
    // The logistic function, with its argument limited so that exp stays within float range. A
    // score above 0.5 means a logit above 0; a NaN fails the comparison and is dropped.
    float s = l > 80 ? 1.0f : 1.0f / (1.0f + std::exp(-std::max(l, -80.0f)));
    if (s > 0.5f) kept.emplace_back(s, i);
  }
  if (kept.empty()) return std::nullopt;
  for (const auto& k : kept)
    if (reg.size() < (k.second + 1) * kRegPerAnchor) return std::nullopt;
  std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

  auto at = [&](size_t i, size_t k) { return reg[i * kRegPerAnchor + k]; };
  auto centre = [&](size_t i) {
    return HandPoint{anchors[i].x * kDetSize + at(i, 0), anchors[i].y * kDetSize + at(i, 1)};
  };
  size_t best = kept.front().second;
  HandPoint bc = centre(best);
  // Detections within 0.6 of the best box's longer side count as the same palm: 30 pixels for a 50
  // × 40 box, and never less than 9.6.
  float radius = 0.6f * std::max(std::max(at(best, 2), at(best, 3)), 16.0f);

  float total = 0, cx = 0, cy = 0, w = 0, h = 0, k0x = 0, k0y = 0, k2x = 0, k2y = 0;
  for (const auto& [score, i] : kept) {
    HandPoint c = centre(i);
    if (dist(c, bc) > radius) continue;
    total += score;
    cx += score * c.x;
    cy += score * c.y;
    w += score * at(i, 2);
    h += score * at(i, 3);
    k0x += score * (anchors[i].x * kDetSize + at(i, 4));
    k0y += score * (anchors[i].y * kDetSize + at(i, 5));
    k2x += score * (anchors[i].x * kDetSize + at(i, 8));
    k2y += score * (anchors[i].y * kDetSize + at(i, 9));
  }
  float div = std::max(total, 1e-6f);
  float f = box.scale;
  // The sums are still weighted by score, so this divides by the total, then removes the padding
  // and the scale. With the 640 × 480 letterbox an averaged y of 96 becomes (96 - 24) / 0.3 = 240.
  auto mx = [&](float x) { return (x / div - static_cast<float>(box.pad_x)) / f; };
  auto my = [&](float y) { return (y / div - static_cast<float>(box.pad_y)) / f; };
  cx = mx(cx);
  cy = my(cy);
  w = w / div / f;
  h = h / div / f;
  // Image y grows downwards. A keypoint 2 straight above keypoint 0 gives -π/2, and the added
  // quarter turn makes that angle 0, an upright hand.
  float a = wrap_angle(std::atan2(my(k2y) - my(k0y), mx(k2x) - mx(k0x)) + kPi / 2);
  HandRoi roi;
  // Shifts the centre by half the box height along the hand's direction; at angle 0 that is
  // straight up.
  roi.cx = cx + 0.5f * h * std::sin(a);
  roi.cy = cy - 0.5f * h * std::cos(a);
  roi.side = std::max(2.6f * std::max(w, h), 32.0f);
  roi.angle = a;
  return roi;
}

// All distances are compared with B, the distance between points 0 and 9, so the result does not
// depend on the size of the hand. The order of the tests matters: the pinch with three extended
// fingers is tested before a bent index finger ends the search.
uint8_t classify_gesture(const HandLandmarks& L) {
  float B = dist(L[0], L[9]);
  if (B < 1e-5f) return kGestureNone;
  float G = 0.12f * B;
  // Extended means the tip is further from point 0 than the middle joint by 12% of B. With B = 100
  // and the joint at 130, the tip must be beyond 142.
  auto extended = [&](int pip, int tip) { return dist(L[0], L[pip]) + G < dist(L[0], L[tip]); };
  bool index = extended(6, 8), middle = extended(10, 12), ring = extended(14, 16),
       little = extended(18, 20);
  bool thumb = dist(L[4], L[17]) > 0.1f * B + dist(L[3], L[17]) && dist(L[4], L[5]) > 0.35f * B;
  bool pinch = dist(L[4], L[8]) < 0.42f * B;
  if (middle && ring && little && pinch) return 0;
  if (!index) return kGestureNone;
  if (middle && ring && little) return thumb ? 5 : 4;
  if (middle && ring && !little) return 3;
  if (ring || little) return kGestureNone;
  // The number 3 has two forms: index, middle and ring, or thumb, index and middle. An index
  // finger alone is 1 whatever the thumb does.
  if (middle) return thumb ? 3 : 2;
  return 1;
}

// Gives the crop for the next frame. The points go back to pixels first, because angles and
// lengths are distorted in coordinates normalised by different widths and heights. The side is
// twice the longer extent, leaving room for movement: 100 × 80 gives 200.
HandRoi roi_from_landmarks(const HandLandmarks& normalised, uint32_t width, uint32_t height) {
  HandLandmarks px;
  for (size_t k = 0; k < px.size(); ++k)
    px[k] = {normalised[k].x * static_cast<float>(width), normalised[k].y * static_cast<float>(height)};
  float x0 = px[0].x, x1 = px[0].x, y0 = px[0].y, y1 = px[0].y;
  for (const auto& p : px) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  HandRoi roi;
  roi.angle = wrap_angle(std::atan2(px[9].y - px[0].y, px[9].x - px[0].x) + kPi / 2);
  roi.cx = (x0 + x1) / 2;
  roi.cy = (y0 + y1) / 2;
  roi.side = std::max(2 * std::max(x1 - x0, y1 - y0), 48.0f);
  return roi;
}

HandTracker::HandTracker(HandModels models)
    : models_(std::move(models)),
      detector_input_(kDetSize * kDetSize * 3),
      landmark_input_(kLmSize * kLmSize * 3) {}

std::optional<HandRoi> HandTracker::detect_palm(std::span<const uint8_t> rgba, uint32_t width,
                                                uint32_t height) {
  Letterbox box = letterbox_for(width, height);
  // The loops below write the picture area and leave the padding alone, so pixels of an earlier
  // frame with another shape would otherwise remain there.
  std::fill(detector_input_.begin(), detector_input_.end(), 0.0f);
  for (uint32_t r = 0; r < box.height; ++r) {
    // Maps the centre of a target pixel back to the nearest source row: row 0 at scale 0.3 reads
    // row 1 (0.5 / 0.3 = 1.67). The minimum keeps the last rows inside the frame.
    auto sy = static_cast<uint64_t>(std::min((static_cast<float>(r) + 0.5f) / box.scale,
                                             static_cast<float>(height - 1)));
    for (uint32_t c = 0; c < box.width; ++c) {
      auto sx = static_cast<uint64_t>(std::min((static_cast<float>(c) + 0.5f) / box.scale,
                                               static_cast<float>(width - 1)));
      const uint8_t* px = rgba.data() + (sy * width + sx) * 4;
      float* in = detector_input_.data() + ((uint64_t{box.pad_y} + r) * kDetSize + box.pad_x + c) * 3;
      for (int k = 0; k < 3; ++k) in[k] = static_cast<float>(px[k]) / 255.0f;
    }
  }
  ++detector_runs_;
  if (!run_tflite_ops(models_.detector, detector_input_)) return std::nullopt;
  return decode_palm(output(models_.detector, 0), output(models_.detector, 1), box);
}

LandmarkRun HandTracker::run_hand_landmarks(std::span<const uint8_t> rgba, uint32_t width,
                                            uint32_t height, const HandRoi& roi) {
  LandmarkRun run;
  const float ca = std::cos(roi.angle), sa = std::sin(roi.angle);
  const float wl = static_cast<float>(width) - 1, hl = static_cast<float>(height) - 1;
  for (uint32_t r = 0; r < kLmSize; ++r) {
    float v = ((static_cast<float>(r) + 0.5f) / kLmSize - 0.5f) * roi.side;
    for (uint32_t c = 0; c < kLmSize; ++c) {
      float u = ((static_cast<float>(c) + 0.5f) / kLmSize - 0.5f) * roi.side;
      float sx = roi.cx + u * ca - v * sa;
      float sy = roi.cy + u * sa + v * ca;
      float* in = landmark_input_.data() + (uint64_t{r} * kLmSize + c) * 3;
      // The strict upper bounds guarantee that the right and lower neighbours of the bilinear
      // sample exist. Positions outside the frame become black.
      if (sx >= 0 && sx < wl && sy >= 0 && sy < hl) {
        auto x0 = static_cast<uint64_t>(sx), y0 = static_cast<uint64_t>(sy);
        float tx = sx - static_cast<float>(x0), ty = sy - static_cast<float>(y0);
        const uint8_t* p00 = rgba.data() + (y0 * width + x0) * 4;
        const uint8_t* p01 = p00 + 4;
        const uint8_t* p10 = p00 + uint64_t{width} * 4;
        const uint8_t* p11 = p10 + 4;
        for (int k = 0; k < 3; ++k) {
          float top = p00[k] * (1 - tx) + p01[k] * tx;
          float bottom = p10[k] * (1 - tx) + p11[k] * tx;
          in[k] = (top * (1 - ty) + bottom * ty) / 255.0f;
        }
      } else {
        in[0] = in[1] = in[2] = 0;
      }
    }
  }
  ++landmark_runs_;
  // Cleared before the model runs, so that a failed run does not leave the previous presence
  // behind.
  last_presence_ = 0;
  if (!run_tflite_ops(models_.landmarks, landmark_input_)) return run;
  auto points = output(models_.landmarks, 0);
  auto presence = output(models_.landmarks, 1);
  // 21 points of three values make 63; the third value of a point is not used.
  if (presence.empty() || points.size() < 63) return run;
  run.presence = presence[0];
  last_presence_ = run.presence;
  // Written as a negation so that a NaN presence is rejected as well.
  if (!(run.presence >= 0.5f)) return run;
  HandLandmarks px;
  for (size_t k = 0; k < 21; ++k) {
    // Takes the same turn and scaling as the sampling above: a model position of 112 lies at the
    // crop's centre. Points may fall outside 0 to 1 when the crop hangs over the frame.
    float u = (points[3 * k] / kLmSize - 0.5f) * roi.side;
    float v = (points[3 * k + 1] / kLmSize - 0.5f) * roi.side;
    px[k] = {roi.cx + u * ca - v * sa, roi.cy + u * sa + v * ca};
    run.landmarks[k] = {px[k].x / static_cast<float>(width), px[k].y / static_cast<float>(height)};
  }
  // Uses the pixel positions, not the normalised ones, whose distances would be stretched by the
  // frame's aspect ratio.
  run.gesture = classify_gesture(px);
  return run;
}

HandResult HandTracker::process(HandJob job) {
  // Frames this small, or with too few bytes for RGBA, are answered without running a model and
  // leave the tracking state alone.
  if (job.width < 16 || job.height < 16 ||
      job.rgba.size() < uint64_t{job.width} * job.height * 4)
    return no_hand(job);
  std::span<const uint8_t> px(job.rgba);
  bool from_tracking = tracking_;
  std::optional<HandRoi> crop = tracking_ ? std::optional(roi_) : detect_palm(px, job.width, job.height);
  LandmarkRun run;
  if (crop) run = run_hand_landmarks(px, job.width, job.height, *crop);
  // A lost track gets one fresh detection on the same frame. A crop that already came from the
  // detector is not tried again.
  if (crop && run.gesture == kGestureNoHand && from_tracking) {
    crop = detect_palm(px, job.width, job.height);
    if (crop) run = run_hand_landmarks(px, job.width, job.height, *crop);
  }
  if (!crop || run.gesture == kGestureNoHand) {
    tracking_ = false;
    return no_hand(job);
  }
  roi_ = roi_from_landmarks(run.landmarks, job.width, job.height);
  tracking_ = true;
  HandResult r = no_hand(job);
  r.landmarks = run.landmarks;
  r.landmarks_present = 1;
  r.hand_found = true;
  r.gesture = run.gesture;
  // A recognised gesture reports at least 0.85, so a presence of 0.6 becomes 0.85 while 0.93
  // stays; a hand without a known gesture reports 0.
  r.confidence = run.gesture == kGestureNone ? 0.0f : std::max(run.presence, 0.85f);
  return r;
}

std::thread spawn_hand_tracker(std::string bundle_path, std::shared_ptr<HandMailbox> mailbox,
                               std::shared_ptr<std::atomic<bool>> stop,
                               std::shared_ptr<HandResultChannel> results) {
  // The lambda holds its own shared pointers, so mailbox, flag and channel live as long as the
  // thread. Loading happens on the worker, and a failed load shows up to the receiver as a closed
  // channel.
  return std::thread([bundle_path = std::move(bundle_path), mailbox, stop, results] {
    // Linux keeps 15 bytes of a thread's name.
    std::string name(kHandThreadName);
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    auto models = load_hand_models(bundle_path);
    if (!models) {
      results->close();
      return;
    }
    HandTracker tracker(std::move(*models));
    for (;;) {
      std::optional<HandJob> job;
      {
        std::unique_lock lock(mailbox->mutex);
        while (!mailbox->job && !stop->load()) mailbox->wake.wait_for(lock, std::chrono::milliseconds(50));
        if (stop->load()) break;
        job = std::move(mailbox->job);
        // Moving out of an optional leaves it engaged; without the reset the empty job would be
        // taken again.
        mailbox->job.reset();
      }
      results->try_send(tracker.process(std::move(*job)));
      if (stop->load()) break;
    }
    results->close();
  });
}

GestureEvent gesture_event_of(const HandResult& r) {
  return GestureEvent{r.frame_tag, r.time_stamp, r.confidence, static_cast<uint8_t>(r.hand_found ? 1 : 0),
                      r.gesture, r.reserved};
}

// Reports a gesture once it has lasted `hold`, then stays silent until an event fails to qualify.
// With hold = 500 and the same gesture at 1000, 1300 and 1500, the third event fires. A different
// gesture before firing restarts the clock.
std::optional<GestureEvent> GestureHoldFilter::update(const GestureEvent& e) {
  bool qualifies = e.hand_found == 1 && e.suppressed == 0 && e.confidence >= min_confidence &&
                   e.gesture != kGestureNone;
  if (!qualifies) {
    last = kGestureNone;
    since = 0;
    fired = false;
    return std::nullopt;
  }
  if (fired) return std::nullopt;
  if (e.gesture == last) {
    // Time stamps that run backwards count as no time held; the unsigned difference would
    // otherwise wrap to a huge value.
    uint64_t held = e.time_stamp > since ? e.time_stamp - since : 0;
    if (held >= hold) {
      fired = true;
      return e;
    }
  } else {
    last = e.gesture;
    since = e.time_stamp;
  }
  return std::nullopt;
}

}  // namespace rizudurize
