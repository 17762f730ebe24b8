// The hand tracker: a worker thread that takes camera frames from a one-slot mailbox, finds a
// hand (palm detector at 192 × 192, then 21 landmarks at 224 × 224 in a rotated crop), names
// a static gesture and sends one result per frame. After a good frame it tracks the hand from
// its landmarks, so the detector only runs when the hand is lost. GestureHoldFilter turns the
// per-frame gestures into one event once a gesture has been held long enough.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "rizudurize/channel.h"
#include "rizudurize/tflite.h"

namespace rizudurize {

// The worker thread's name (the system shows its first 15 bytes).
inline constexpr const char* kHandThreadName = "rizudurize-hand-lm";
inline constexpr const char* kHandDetectorEntry = "hand_detector.tflite";
inline constexpr const char* kHandLandmarkEntry = "hand_landmarks_detector.tflite";
inline constexpr uint8_t kGestureNoHand = 254;  // only from run_hand_landmarks
inline constexpr uint8_t kGestureNone = 255;

struct HandJob {
  std::vector<uint8_t> rgba;  // R, G, B, A per pixel, rows top down, no padding
  uint32_t width = 0, height = 0;
  uint64_t frame_tag = 0, time_stamp = 0;  // the producer's, handed back unchanged
};

struct HandRoi {
  float cx = 0, cy = 0, side = 0;  // frame pixels
  float angle = 0;                 // radians in [−π, π]
};

struct HandPoint {
  float x = 0, y = 0;
};
using HandLandmarks = std::array<HandPoint, 21>;

struct HandResult {
  std::vector<uint8_t> rgba;
  uint64_t frame_tag = 0, time_stamp = 0;
  float confidence = 0;  // 0 without a recognised gesture, else max(presence, 0.85)
  uint8_t landmarks_present = 0;
  uint8_t gesture = kGestureNone;
  uint8_t reserved = 0;
  bool hand_found = false;
  HandLandmarks landmarks{};  // normalised to the frame (x ÷ width, y ÷ height)
  uint32_t width = 0, height = 0;
};

// The producer stores the newest frame (replacing one not yet taken) and wakes the worker.
struct HandMailbox {
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<HandJob> job;

  void post(HandJob job);
};

// Results from the worker (a full or closed channel drops the result).
using HandResultChannel = BoundedChannel<HandResult>;

struct HandModels {
  TfliteInterpreter detector, landmarks;
};
Result<HandModels> load_hand_models(const std::string& bundle_path);

// How a frame is letterboxed into the detector's 192 × 192 input.
struct Letterbox {
  float scale = 0;
  uint32_t width = 0, height = 0;  // the scaled frame
  uint32_t pad_x = 0, pad_y = 0;
};
Letterbox letterbox_for(uint32_t width, uint32_t height);

// The 2,016 detector anchors (x, y) in units of the 192-pixel input.
const std::vector<HandPoint>& palm_anchors();

// The hand's crop from the detector's outputs (18 regressor values and one score logit per
// anchor); none when no anchor scores above 0.5 or the outputs are short.
std::optional<HandRoi> decode_palm(std::span<const float> regressors, std::span<const float> logits,
                                   const Letterbox& box);

uint8_t classify_gesture(const HandLandmarks& pixels);
HandRoi roi_from_landmarks(const HandLandmarks& normalised, uint32_t width, uint32_t height);

struct LandmarkRun {
  HandLandmarks landmarks{};  // normalised
  float presence = 0;
  uint8_t gesture = kGestureNoHand;
};

// One tracker's models, input buffers and tracking state; process() is one frame.
class HandTracker {
 public:
  explicit HandTracker(HandModels models);

  std::optional<HandRoi> detect_palm(std::span<const uint8_t> rgba, uint32_t width, uint32_t height);
  LandmarkRun run_hand_landmarks(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                                 const HandRoi& roi);
  HandResult process(HandJob job);

  bool tracking() const { return tracking_; }
  // How often each model ran (for tests and statistics).
  uint64_t detector_runs() const { return detector_runs_; }
  uint64_t landmark_runs() const { return landmark_runs_; }
  // The presence score of the last landmark run (0 when it failed).
  float last_presence() const { return last_presence_; }

 private:
  HandModels models_;
  std::vector<float> detector_input_, landmark_input_;
  bool tracking_ = false;
  HandRoi roi_{};
  uint64_t detector_runs_ = 0, landmark_runs_ = 0;
  float last_presence_ = 0;
};

// Starts the worker thread: it loads the two models of the bundle (on failure it ends at once
// and closes the channel), then processes frames until `stop` is set.
std::thread spawn_hand_tracker(std::string bundle_path, std::shared_ptr<HandMailbox> mailbox,
                               std::shared_ptr<std::atomic<bool>> stop,
                               std::shared_ptr<HandResultChannel> results);

struct GestureEvent {
  uint64_t frame_tag = 0, time_stamp = 0;
  float confidence = 0;
  uint8_t hand_found = 0, gesture = kGestureNone, suppressed = 0;
};
GestureEvent gesture_event_of(const HandResult& result);

struct GestureHoldFilter {
  uint8_t last = kGestureNone;
  uint64_t since = 0;
  uint64_t hold = 0;
  float min_confidence = 0;
  bool fired = false;

  // The event to deliver, if this one completes a hold.
  std::optional<GestureEvent> update(const GestureEvent& event);
};

}  // namespace rizudurize
