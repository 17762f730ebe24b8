// The hand tracker's geometry, gestures, tracking and worker, with models whose outputs are set
// by the test (a constant, or the crop's mean red level).
#include <gtest/gtest.h>

#include <cmath>

#include "model_maker.h"
#include "rizudurize/hand_landmark.h"

namespace {

using namespace rizudurize;
using namespace rizu_test;

// Describes a mostly zero tensor by its length and a few index and value pairs, so the 2016 × 18 =
// 36288 regressors need not be written out one by one.
json fill(size_t size, std::vector<std::pair<size_t, float>> set) {
  json s = json::array();
  for (auto& [i, v] : set) s.push_back({i, v});
  return json{{"shape", {static_cast<int>(size)}}, {"fill", {{"size", size}, {"value", 0}, {"set", s}}}};
}

// Input [1, n, n, 3] → zeros(3) → + constant outputs.
json constant_model(int n, json out0, int out0_len, json out1, int out1_len) {
  // Tensors are referred to by their place in the list: 0 is the input, 5 and 7 are the constants,
  // 6 and 8 the outputs. The mean is multiplied by 0 before the constants are added, so the
  // picture has no influence on the results. Inserting a tensor shifts the numbers used in inputs,
  // outputs and operators.
  return json{{"tensors",
               {tensor({1, n, n, 3}), ints({2}, {1, 2}), tensor({1, 3}), floats({1}, {0}), tensor({1, 3}),
                out0, tensor({1, out0_len}), out1, tensor({1, out1_len})}},
              {"inputs", {0}},
              {"outputs", {6, 8}},
              {"operators",
               {op("MEAN", {0, 1}, {2}), op("MUL", {2, 3}, {4}), op("ADD", {4, 5}, {6}), op("ADD", {4, 7}, {8})}}};
}

// One palm at anchor 600 (centre (100, 100) of the 192 input), 30 × 30, pointing up.
json detector_model() {
  // Each anchor has 18 regressors: 2 and 3 are width and height, 5 is the y of keypoint 0 and 9
  // the y of keypoint 2. Two anchors share a cell, so anchor 600 lies in cell 300 of the 24-wide
  // grid, column 12 and row 12, with its centre at 12.5 × 8 = 100.
  std::vector<std::pair<size_t, float>> reg = {{600 * 18 + 2, 30}, {600 * 18 + 3, 30},
                                               {600 * 18 + 5, 10}, {600 * 18 + 9, -10}};
  return constant_model(192, fill(2016 * 18, reg), 2016 * 18, fill(2016, {{600, 5.0f}}), 2016);
}
// Zero logits score 0.5 and the boxes have no size; the tracker is expected to see no palm in
// that.
json no_palm_model() { return constant_model(192, fill(2016 * 18, {}), 2016 * 18, fill(2016, {}), 2016); }

// An open hand in the landmark model's 224-pixel space.
const float kOpenHand[21][2] = {{112, 200}, {80, 180}, {60, 160}, {45, 140}, {30, 120}, {90, 120}, {88, 90},
                                {87, 70},   {86, 50},  {112, 115}, {112, 85}, {112, 62}, {112, 40}, {132, 120},
                                {134, 90},  {135, 70}, {136, 52}, {150, 130}, {154, 108}, {156, 92}, {158, 78}};
// Adds a z of 0 to each of the 21 points, which gives the 63 values of the landmark output.
json open_hand_points() {
  std::vector<float> v;
  for (auto& p : kOpenHand) v.insert(v.end(), {p[0], p[1], 0});
  return floats({63}, v);
}
json landmark_model(float presence) {
  return constant_model(224, open_hand_points(), 63, floats({1}, {presence}), 1);
}
// Presence is the crop's mean red level: a white frame keeps the hand, a black one loses it.
json bright_landmark_model() {
  // The points still pass through the multiplication by 0 and stay constant, but output 8 takes
  // the mean itself with weights 1, 0, 0 and so follows its first channel.
  return json{{"tensors",
               {tensor({1, 224, 224, 3}), ints({2}, {1, 2}), tensor({1, 3}), floats({1}, {0}), tensor({1, 3}),
                open_hand_points(), tensor({1, 63}), floats({1, 3}, {1, 0, 0}), tensor({1, 1})}},
              {"inputs", {0}},
              {"outputs", {6, 8}},
              {"operators",
               {op("MEAN", {0, 1}, {2}), op("MUL", {2, 3}, {4}), op("ADD", {4, 5}, {6}),
                op("FULLY_CONNECTED", {2, 7}, {8})}}};
}

// Built on first use and then kept, so the generator runs once for all tests here. Lookups use
// operator[], which adds an empty entry for an unknown name.
std::map<std::string, std::vector<uint8_t>>& models() {
  static auto m = make_models({{"det", detector_model()},
                               {"no_palm", no_palm_model()},
                               {"lm_0.5", landmark_model(0.5f)},
                               {"lm_0.4999", landmark_model(0.4999f)},
                               {"lm_0.7", landmark_model(0.7f)},
                               {"lm_0.95", landmark_model(0.95f)},
                               {"lm_bright", bright_landmark_model()}});
  return m;
}

HandTracker tracker(const std::string& det, const std::string& lm) {
  return HandTracker(HandModels{*load_tflite_model(models()[det]), *load_tflite_model(models()[lm])});
}

// Fills all four channels, alpha included, with one level. The width is widened to 64 bits first
// so that the byte count is not computed in 32 bits.
HandJob frame(uint32_t w, uint32_t h, uint8_t level, uint64_t tag = 0) {
  HandJob j;
  j.rgba.assign(uint64_t{w} * h * 4, level);
  j.width = w;
  j.height = h;
  j.frame_tag = tag;
  j.time_stamp = tag * 33;
  return j;
}

TEST(Hand, LetterboxAndAnchors) {
  // The longer side sets the scale: 192 / 640 = 0.3, so the height becomes 144 and (192 − 144) / 2
  // = 24 rows of padding go above. The tall frame gets 192 / 400 = 0.48 and is padded at the sides
  // instead.
  Letterbox b = letterbox_for(640, 480);
  EXPECT_FLOAT_EQ(b.scale, 0.3f);
  EXPECT_EQ(b.width, 192u);
  EXPECT_EQ(b.height, 144u);
  EXPECT_EQ(b.pad_x, 0u);
  EXPECT_EQ(b.pad_y, 24u);
  Letterbox tall = letterbox_for(100, 400);
  EXPECT_EQ(tall.width, 48u);
  EXPECT_EQ(tall.pad_x, 72u);
  const auto& a = palm_anchors();
  ASSERT_EQ(a.size(), 2016u);
  // The 24 × 24 grid comes first with 2 anchors per cell, 1152 in all, so anchors 0 and 1 share a
  // centre. The 12 × 12 grid supplies the other 864, which is 6 per cell. The order matters
  // because model outputs are matched to anchors by index.
  EXPECT_FLOAT_EQ(a[0].x, 0.5f / 24);
  EXPECT_FLOAT_EQ(a[1].x, 0.5f / 24);
  EXPECT_FLOAT_EQ(a[2].x, 1.5f / 24);
  EXPECT_FLOAT_EQ(a[1152].x, 0.5f / 12);
  EXPECT_FLOAT_EQ(a[2015].y, 11.5f / 12);
}

TEST(Hand, PalmScoresAndMerging) {
  // Scale 1 without padding keeps the decoded numbers in the model's own 192-pixel space.
  Letterbox unit{1.0f, 192, 192, 0, 0};
  std::vector<float> reg(2016 * 18, 0), logits(2016, -100);
  EXPECT_FALSE(decode_palm(reg, logits, unit));  // −100 is read as −80: far below 0.5
  // Anchors 0 and 2 lie 8 pixels apart; the second is moved 2 more to the right. Sizes 40.
  auto logit = [](float p) { return std::log(p / (1 - p)); };
  // The decoder applies a sigmoid, so its inverse is stored here: log(0.9 / 0.1) ≈ 2.197 reads
  // back as 0.9.
  logits[0] = logit(0.9f);
  logits[2] = logit(0.6f);
  for (size_t i : {0u, 2u}) {
    reg[i * 18 + 2] = reg[i * 18 + 3] = 40;
    reg[i * 18 + 5] = 10;  // keypoint 0 below the centre
    reg[i * 18 + 9] = -10;  // keypoint 2 above: the hand points up, angle 0
  }
  reg[2 * 18 + 0] = 2;
  auto roi = decode_palm(reg, logits, unit);
  ASSERT_TRUE(roi);
  // The boxes overlap by 30 × 40 of a union of 2000, a ratio of 0.6, and are merged by score: the
  // centres 4 and 12 + 2 = 14 average to (3.6 + 8.4) / 1.5 = 8. Taking just the better box would
  // give 4.
  float cx = (0.9f * 4 + 0.6f * 14) / 1.5f;
  EXPECT_NEAR(roi->cx, cx, 1e-3);
  EXPECT_NEAR(roi->cy, 4 - 20, 1e-3);  // the centre moves half the height up the hand
  EXPECT_NEAR(roi->angle, 0, 1e-5);
  // The crop is 2.6 times the palm's size: 2.6 × 40 = 104. Its centre may lie outside the picture,
  // as the y of −16 above shows.
  EXPECT_NEAR(roi->side, 104, 1e-3);
  // A logit of 100 scores 1; outputs shorter than the anchors or their regressors are no palm.
  logits[0] = 100;
  EXPECT_TRUE(decode_palm(reg, logits, unit));
  EXPECT_FALSE(decode_palm(reg, std::span<const float>(logits).first(2015), unit));
  // Anchor 2 needs values 36 to 53 and this span ends at 52. The result is no palm, although
  // anchor 0 is complete.
  EXPECT_FALSE(decode_palm(std::span<const float>(reg).first(2 * 18 + 17), logits, unit));
}

TEST(Hand, GesturesFromLandmarkGeometry) {
  HandLandmarks open;
  for (size_t k = 0; k < 21; ++k) open[k] = {kOpenHand[k][0], kOpenHand[k][1]};
  EXPECT_EQ(classify_gesture(open), 5);
  // Takes the hand by value, so calls can be nested to fold several fingers without changing the
  // original. The tip lands halfway between its middle joint and the wrist, nearer to the wrist
  // than the joint is: for 18 and 20 that is (133, 154).
  auto fold = [](HandLandmarks h, int pip, int tip) {
    h[tip] = {h[pip].x * 0.5f + h[0].x * 0.5f, h[pip].y * 0.5f + h[0].y * 0.5f};
    return h;
  };
  HandLandmarks no_thumb = open;
  // Puts the thumb's last two points on the base of the index finger, so it no longer counts as
  // stretched out.
  no_thumb[4] = no_thumb[3] = no_thumb[5];
  EXPECT_EQ(classify_gesture(no_thumb), 4);
  EXPECT_EQ(classify_gesture(fold(no_thumb, 18, 20)), 3);
  EXPECT_EQ(classify_gesture(fold(fold(no_thumb, 18, 20), 14, 16)), 2);
  EXPECT_EQ(classify_gesture(fold(fold(open, 18, 20), 14, 16)), 3);  // thumb out: three
  EXPECT_EQ(classify_gesture(fold(fold(fold(no_thumb, 18, 20), 14, 16), 10, 12)), 1);
  // Four digits are still out here, yet the answer is 255 and not 4: which fingers are out
  // matters, not just how many.
  EXPECT_EQ(classify_gesture(fold(open, 6, 8)), 255);
  HandLandmarks ok = open;
  // Thumb tip and index tip touch, which is read as gesture 0 even though the other three fingers
  // are stretched.
  ok[4] = ok[8] = {88, 100};
  EXPECT_EQ(classify_gesture(ok), 0);
  // With all points in one place there is no hand size to measure against, so no gesture may come
  // out.
  HandLandmarks flat{};
  EXPECT_EQ(classify_gesture(flat), 255);
}

TEST(Hand, PresenceDecidesAndConfidenceHasAFloor) {
  struct Case {
    const char* model;
    uint8_t gesture;
    float confidence;
  };
  // The limit of 0.5 is itself accepted. A hand that is present reports at least 0.85, so 0.5 and
  // 0.7 are both raised while 0.95 passes through.
  for (const Case& c : {Case{"lm_0.5", 5, 0.85f}, Case{"lm_0.4999", 254, 0}, Case{"lm_0.7", 5, 0.85f},
                        Case{"lm_0.95", 5, 0.95f}}) {
    auto t = tracker("det", c.model);
    HandRoi roi{32, 32, 48, 0};
    auto job = frame(64, 64, 128);
    EXPECT_EQ(t.run_hand_landmarks(job.rgba, 64, 64, roi).gesture, c.gesture) << c.model;
    HandResult r = t.process(frame(640, 480, 128));
    EXPECT_EQ(r.hand_found, c.gesture != 254) << c.model;
    // A failed presence check is 254 when the landmark step is called directly, but process()
    // reports it as 255, the same value as an unknown gesture.
    EXPECT_EQ(r.gesture, c.gesture == 254 ? 255 : c.gesture) << c.model;
    EXPECT_FLOAT_EQ(r.confidence, c.confidence) << c.model;
  }
}

TEST(Hand, TracksUntilTheHandIsLost) {
  auto t = tracker("det", "lm_bright");
  HandResult first = t.process(frame(640, 480, 255, 1));
  ASSERT_TRUE(first.hand_found);
  EXPECT_EQ(first.frame_tag, 1u);
  EXPECT_EQ(first.rgba.size(), 640u * 480 * 4);  // the frame travels back
  EXPECT_TRUE(t.tracking());
  // The palm's crop: centre (333.3, 253.3) moved half the 100-pixel height up, side 260.
  float x8 = first.landmarks[8].x * 640, y0 = first.landmarks[0].y * 480;
  // Landmarks come back as fractions of the frame. The palm at 100 maps to x = 100 / 0.3 = 333.33
  // and y = (100 − 24) / 0.3 = 253.33, less 50 = 203.33. Point 8 at crop pixel 86 then lies 30.2
  // pixels left of the centre, near x = 303.2.
  EXPECT_NEAR(x8, 333.33f + (86.0f / 224 - 0.5f) * 260, 0.05f);
  EXPECT_NEAR(y0, 203.33f + (200.0f / 224 - 0.5f) * 260, 0.05f);

  t.process(frame(640, 480, 255, 2));
  EXPECT_EQ(t.detector_runs(), 1u);  // tracked: no detector
  EXPECT_EQ(t.landmark_runs(), 2u);

  // Too small a frame changes nothing and runs nothing.
  HandResult tiny = t.process(frame(15, 100, 255, 3));
  EXPECT_FALSE(tiny.hand_found);
  EXPECT_EQ(tiny.gesture, 255);
  EXPECT_TRUE(t.tracking());
  EXPECT_EQ(t.landmark_runs(), 2u);

  // Dark: the tracked crop fails, the detector runs once more, that crop fails too.
  HandResult lost = t.process(frame(640, 480, 0, 4));
  // The detector model ignores the picture and reports its palm in the black frame too, so a
  // second crop is tried: landmark runs go from 2 to 4.
  EXPECT_FALSE(lost.hand_found);
  EXPECT_FALSE(t.tracking());
  EXPECT_EQ(t.detector_runs(), 2u);
  EXPECT_EQ(t.landmark_runs(), 4u);

  auto none = tracker("no_palm", "lm_bright");
  EXPECT_FALSE(none.process(frame(640, 480, 255)).hand_found);
  // Without a palm there is no crop, so the landmark model must not run at all.
  EXPECT_EQ(none.landmark_runs(), 0u);
}

TEST(Hand, RoiFromLandmarks) {
  HandLandmarks n{};
  for (auto& p : n) p = {0.5f, 0.5f};
  // Points 0 and 9 give the direction of the hand. They are 0.2 × 100 = 20 pixels apart with 9
  // above 0, which is angle 0.
  n[0] = {0.5f, 0.6f};
  n[9] = {0.5f, 0.4f};
  HandRoi roi = roi_from_landmarks(n, 100, 100);
  EXPECT_NEAR(roi.angle, 0, 1e-6);
  EXPECT_FLOAT_EQ(roi.cx, 50);
  EXPECT_FLOAT_EQ(roi.cy, 50);
  EXPECT_FLOAT_EQ(roi.side, 48);  // 2 × 20 below the floor
  n[9] = {0.4f, 0.6f};            // pointing left: −π/2
  EXPECT_NEAR(roi_from_landmarks(n, 100, 100).angle, -std::acos(0.0f), 1e-5);
}

TEST(Hand, HoldFilterDeliversOncePerHold) {
  GestureHoldFilter f;
  f.hold = 500;
  f.min_confidence = 0.5f;
  // The argument order differs from the field order, so the values used most often can come first
  // and the rest keep defaults that qualify.
  auto ev = [](uint8_t g, uint64_t t, float conf = 0.9f, uint8_t found = 1, uint8_t suppressed = 0) {
    return GestureEvent{t, t, conf, found, g, suppressed};
  };
  EXPECT_FALSE(f.update(ev(2, 0)));
  EXPECT_FALSE(f.update(ev(2, 300)));
  // The hold counts from the first event at 0, so 300 is too early and 600 passes the 500 needed.
  auto fired = f.update(ev(2, 600));
  ASSERT_TRUE(fired);
  EXPECT_EQ(fired->time_stamp, 600u);
  EXPECT_FALSE(f.update(ev(2, 1200)));
  EXPECT_FALSE(f.update(ev(3, 1300)));
  // Gesture 3 has been held for 700 by now and still does not fire: after a delivery, a change of
  // gesture alone does not arm the filter again.
  EXPECT_FALSE(f.update(ev(3, 2000)));
  // Anything that does not qualify resets the filter.
  for (GestureEvent reset : {ev(255, 2100), ev(3, 2100, 0.4f), ev(3, 2100, 0.9f, 0), ev(3, 2100, 0.9f, 1, 1)}) {
    // Works on a copy, so each kind of reset starts from the same fired state. Afterwards 2700 −
    // 2200 is exactly 500, which already counts as held.
    GestureHoldFilter g = f;
    EXPECT_FALSE(g.update(reset));
    EXPECT_FALSE(g.fired);
    EXPECT_EQ(g.last, 255);
    EXPECT_FALSE(g.update(ev(3, 2200)));
    EXPECT_TRUE(g.update(ev(3, 2700)));
  }
  // A time stamp before `since` counts as no time held.
  GestureHoldFilter back;
  // The time stamps are unsigned: a plain 50 − 100 would wrap to a huge number and fire at once.
  back.hold = 10;
  EXPECT_FALSE(back.update(ev(1, 100)));
  EXPECT_FALSE(back.update(ev(1, 50)));
}

TEST(Hand, WorkerThreadProcessesTheNewestFrameAndClosesItsChannel) {
  auto bundle = write_file("hand.task", make_zip({{kHandDetectorEntry, models()["det"]},
                                                  {kHandLandmarkEntry, models()["lm_bright"]}}));
  auto mailbox = std::make_shared<HandMailbox>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto results = std::make_shared<HandResultChannel>();
  std::thread worker = spawn_hand_tracker(bundle, mailbox, stop, results);
  mailbox->post(frame(640, 480, 255, 7));
  // The long limit leaves time for the worker to load both models before it handles the frame.
  auto r = results->receive(std::chrono::seconds(20));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->frame_tag, 7u);
  EXPECT_EQ(r->gesture, 5);
  stop->store(true);
  worker.join();
  EXPECT_TRUE(results->closed());

  // A bundle without the models: the worker ends at once and closes the channel.
  auto broken = write_file("broken.task", make_zip({{kHandDetectorEntry, models()["det"]}}));
  auto closed = std::make_shared<HandResultChannel>();
  std::thread w2 = spawn_hand_tracker(broken, std::make_shared<HandMailbox>(),
                                      std::make_shared<std::atomic<bool>>(false), closed);
  // The stop flag is never set for this worker, so the join returns only because the thread ends
  // by itself.
  w2.join();
  EXPECT_TRUE(closed->closed());
  EXPECT_FALSE(closed->receive(std::chrono::milliseconds(1)));
}

TEST(Hand, MailboxKeepsOnlyTheNewestJob) {
  HandMailbox box;
  box.post(frame(16, 16, 0, 1));
  box.post(frame(16, 16, 0, 2));
  ASSERT_TRUE(box.job);
  EXPECT_EQ(box.job->frame_tag, 2u);
  HandResultChannel ch(1);
  EXPECT_TRUE(ch.try_send(HandResult{}));
  EXPECT_FALSE(ch.try_send(HandResult{}));  // full: dropped, never blocks
  ch.close();
  EXPECT_FALSE(ch.try_send(HandResult{}));
  // Closing refuses new results but keeps the one already queued, which can still be received.
  EXPECT_TRUE(ch.receive(std::chrono::milliseconds(1)));
}

}  // namespace
