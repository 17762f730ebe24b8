// The synthetic datasets: stroke-drawn digits with a seeded offset, scale, shear and stroke
// width, and CIFAR-like pictures of one coloured shape per class. One generator serves the
// Train, Validation and HoldoutTest splits in that order, class by class, all in f32.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "dataset_impl.h"
#include "veskai-core/random.h"

namespace veskai_core {

namespace {

using detail::DatasetInfo;
using detail::Samples;

// A straight line from (x0, y0) to (x1, y1), without a width; draw_digit supplies the thickness.
struct Stroke {
  float x0, y0, x1, y1;
};

// The strokes of each digit in the unit square, x to the right, y downwards.
const std::array<std::vector<Stroke>, 10> kDigitStrokes = {{
    {{0.28f, 0.2f, 0.72f, 0.2f},
     {0.28f, 0.2f, 0.28f, 0.82f},
     {0.72f, 0.2f, 0.72f, 0.82f},
     {0.28f, 0.82f, 0.72f, 0.82f}},
    {{0.52f, 0.16f, 0.52f, 0.84f}, {0.38f, 0.28f, 0.52f, 0.16f}},
    {{0.26f, 0.2f, 0.74f, 0.2f},
     {0.74f, 0.2f, 0.74f, 0.48f},
     {0.74f, 0.48f, 0.26f, 0.82f},
     {0.26f, 0.82f, 0.76f, 0.82f}},
    {{0.26f, 0.2f, 0.74f, 0.2f},
     {0.74f, 0.2f, 0.74f, 0.5f},
     {0.34f, 0.5f, 0.74f, 0.5f},
     {0.74f, 0.5f, 0.74f, 0.82f},
     {0.26f, 0.82f, 0.74f, 0.82f}},
    {{0.28f, 0.18f, 0.28f, 0.52f}, {0.28f, 0.52f, 0.76f, 0.52f}, {0.66f, 0.18f, 0.66f, 0.84f}},
    {{0.74f, 0.2f, 0.26f, 0.2f},
     {0.26f, 0.2f, 0.26f, 0.5f},
     {0.26f, 0.5f, 0.74f, 0.5f},
     {0.74f, 0.5f, 0.74f, 0.82f},
     {0.74f, 0.82f, 0.26f, 0.82f}},
    {{0.72f, 0.2f, 0.28f, 0.2f},
     {0.28f, 0.2f, 0.28f, 0.82f},
     {0.28f, 0.52f, 0.72f, 0.52f},
     {0.72f, 0.52f, 0.72f, 0.82f},
     {0.28f, 0.82f, 0.72f, 0.82f}},
    {{0.24f, 0.2f, 0.76f, 0.2f}, {0.76f, 0.2f, 0.42f, 0.84f}},
    {{0.28f, 0.2f, 0.72f, 0.2f},
     {0.28f, 0.2f, 0.28f, 0.82f},
     {0.72f, 0.2f, 0.72f, 0.82f},
     {0.28f, 0.5f, 0.72f, 0.5f},
     {0.28f, 0.82f, 0.72f, 0.82f}},
    {{0.28f, 0.2f, 0.72f, 0.2f},
     {0.28f, 0.2f, 0.28f, 0.5f},
     {0.72f, 0.2f, 0.72f, 0.82f},
     {0.28f, 0.5f, 0.72f, 0.5f},
     {0.3f, 0.82f, 0.72f, 0.82f}},
}};

// Distance from a point to the nearest point of the stroke. The projection t is clamped so that
// points beyond an end measure to that end: for the stroke (0.28, 0.2) to (0.72, 0.2), the point
// (0.9, 0.2) gives t = 1.41, clamped to 1, and a distance of 0.18.
float segment_distance(float x, float y, const Stroke& s) {
  float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  // The lower bound on the squared length avoids 0 / 0 for a stroke whose ends coincide; t is then
  // 0 and the distance is to that point.
  float t = ((x - s.x0) * dx + (y - s.y0) * dy) / std::max(dx * dx + dy * dy, 1e-6f);
  t = std::clamp(t, 0.0f, 1.0f);
  float px = x - (s.x0 + t * dx), py = y - (s.y0 + t * dy);
  return std::sqrt(px * px + py * py);
}

// Appends 784 values, row by row. `digit` indexes the stroke table and must be below 10. Five
// uniform draws set the form, then each pixel takes one normal draw, which uses two more: 5 + 784
// * 2 = 1573 generator steps per digit. Adding, removing or reordering a draw changes this sample
// and those after it.
void draw_digit(SplitMix64& rng, unsigned digit, std::vector<float>& out) {
  // Ranges of the five draws: offsets about ±0.07, scale 0.86 to 1.12, shear about ±0.11,
  // thickness 0.055 to 0.08, all in units of the picture's side.
  const float x_offset = (uniform(rng) - 0.5f) * 0.14f;
  const float y_offset = (uniform(rng) - 0.5f) * 0.14f;
  const float scale = uniform(rng) * 0.26f + 0.86f;
  const float shear = (uniform(rng) - 0.5f) * 0.22f;
  const float thickness = uniform(rng) * 0.025f + 0.055f;
  for (int r = 0; r < 28; ++r)
    for (int c = 0; c < 28; ++c) {
      float ry = (static_cast<float>(r) + 0.5f) / 28.0f - 0.5f;
      // The pixel is mapped back into stroke coordinates, so the transform is inverted: subtract
      // the offset, then divide by the scale. A larger scale thus gives a larger digit. With no
      // offset and scale 1.12, row 0 has ry = -0.482 and lands at y = 0.07.
      float y = (ry - y_offset) / scale + 0.5f;
      float rx = (static_cast<float>(c) + 0.5f) / 28.0f - 0.5f;
      // Shear shifts x in proportion to the height above or below the picture's middle, which
      // slants the digit.
      float x = (rx - x_offset - shear * ry) / scale + 0.5f;
      float dist = std::numeric_limits<float>::infinity();
      for (const Stroke& s : kDigitStrokes[digit]) dist = std::min(dist, segment_distance(x, y, s));
      // Full ink up to half the thickness from a stroke, then a linear fall to 0 at one and a half
      // times the thickness. At thickness 0.06 that is 1 up to 0.03, 0.5 at 0.06 and 0 from 0.09
      // on.
      float value = 1.0f - std::clamp((dist - thickness / 2.0f) / thickness, 0.0f, 1.0f);
      // Background pixels get noise too; the clamp keeps the sum in [0, 1], so negative noise on
      // an empty pixel becomes 0.
      out.push_back(std::clamp(value + 0.04f * normal(rng), 0.0f, 1.0f));
    }
}

// Two colours and a test that picks between them for each pixel. The test gets the offset from the
// shape's centre (dx, dy), the position in the picture (fx, fy) and the radius r. As y runs
// downwards, negative dy lies above the centre.
struct ShapeClass {
  std::array<float, 3> background, shape;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  bool (*inside)(float dx, float dy, float fx, float fy, float r);
};

// Indexed by the label that build passes on, so the order of the entries decides which label gets
// which picture.
const std::array<ShapeClass, 10> kCifarShapes = {{
    {{0.15f, 0.45f, 0.85f},
     {0.92f, 0.94f, 0.98f},
     [](float dx, float dy, float, float, float) {
       // Two crossing bars around the centre, the horizontal one the longer; r is not used, so
       // their size is fixed.
       return (std::fabs(dy) < 0.08f && std::fabs(dx) < 0.34f) ||
              (std::fabs(dx) < 0.07f && std::fabs(dy) < 0.28f);
     }},
    {{0.28f, 0.3f, 0.34f},
     {0.88f, 0.18f, 0.22f},
     [](float dx, float dy, float, float, float) {
       return -0.04f < dy && dy < 0.18f && std::fabs(dx) < 0.32f;
     }},
    {{0.35f, 0.68f, 0.9f},
     {0.95f, 0.78f, 0.15f},
     [](float dx, float dy, float, float, float r) {
       // A disc of 0.85 r with its lower part cut off straight just below the centre.
       return std::sqrt(dx * dx + dy * dy) < 0.85f * r && dy < 0.08f;
     }},
    {{0.55f, 0.48f, 0.4f},
     {0.9f, 0.52f, 0.18f},
     [](float dx, float dy, float, float, float r) {
       // A disc with two upright strips above it, mirrored by the absolute value of dx.
       return std::sqrt(dx * dx + dy * dy) < r ||
              (dy < -0.1f && 0.1f < std::fabs(dx) && std::fabs(dx) < 0.22f);
     }},
    {{0.2f, 0.52f, 0.22f},
     {0.68f, 0.44f, 0.22f},
     [](float dx, float dy, float, float, float) {
       return std::fabs(dx) < 0.14f && std::fabs(dy) < 0.28f;
     }},
    {{0.42f, 0.6f, 0.3f},
     {0.85f, 0.78f, 0.66f},
     [](float dx, float dy, float, float, float r) {
       // Weighting dx by 0.6 stretches the disc sideways to a half-width of about 1.29 r.
       return std::sqrt(0.6f * dx * dx + dy * dy) < r;
     }},
    {{0.12f, 0.34f, 0.28f},
     {0.22f, 0.86f, 0.28f},
     [](float dx, float dy, float, float, float r) {
       // Weighting dy by 1.4 flattens the disc to a half-height of about 0.85 r.
       return std::sqrt(dx * dx + 1.4f * dy * dy) < r;
     }},
    {{0.32f, 0.58f, 0.25f},
     {0.42f, 0.22f, 0.12f},
     [](float dx, float dy, float fx, float fy, float) {
       // The last condition uses the position in the picture, so the diagonal cut at the upper
       // left stays in place while the rectangle moves with its centre.
       return std::fabs(dx) < 0.28f && std::fabs(dy) < 0.16f && fx + fy > 0.72f;
     }},
    {{0.08f, 0.28f, 0.62f},
     {0.88f, 0.88f, 0.92f},
     [](float dx, float dy, float, float, float) {
       // A wide band below a narrow column. The column includes dy = 0.06 and the band starts just
       // past it, so no gap opens between them.
       return (0.06f < dy && dy < 0.22f && std::fabs(dx) < 0.34f) ||
              (-0.26f < dy && dy <= 0.06f && std::fabs(dx) < 0.05f);
     }},
    {{0.32f, 0.32f, 0.35f},
     {0.2f, 0.45f, 0.88f},
     [](float dx, float dy, float, float, float) {
       return std::fabs(dx) < 0.34f && std::fabs(dy) < 0.2f;
     }},
}};

// One 3 × 32 × 32 picture in planar order (red, green, blue planes).
void draw_picture(SplitMix64& rng, unsigned cls, std::vector<float>& out) {
  // The centre lies within about 0.09 of the middle on each axis, and r runs from 0.22 to 0.30.
  const float cx = (uniform(rng) - 0.5f) * 0.18f + 0.5f;
  const float cy = (uniform(rng) - 0.5f) * 0.18f + 0.5f;
  const float r = uniform(rng) * 0.08f + 0.22f;
  const ShapeClass& k = kCifarShapes[cls];
  // Earlier pictures stay in front of `base`. The space is made at once because the loop goes
  // pixel by pixel while the planes lie one after another: channel 2, row 1, column 3 goes to base
  // + 2048 + 32 + 3.
  const size_t base = out.size();
  out.resize(base + 3 * 1024);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float fx = (static_cast<float>(x) + 0.5f) / 32.0f,
            fy = (static_cast<float>(y) + 0.5f) / 32.0f;
      const std::array<float, 3>& colour =
          k.inside(fx - cx, fy - cy, fx, fy, r) ? k.shape : k.background;
      // Each channel has its own noise draw, so the noise is coloured. The draws follow pixel
      // order, then channel; looping over planes first would give other pictures for the same
      // seed.
      for (int ch = 0; ch < 3; ++ch)
        out[base + static_cast<size_t>(ch * 1024 + y * 32 + x)] =
            std::clamp(colour[ch] + 0.05f * normal(rng), 0.0f, 1.0f);
    }
}

// What sets one dataset apart from another in build. first_class + classes may not exceed 10, the
// size of both drawing tables.
struct SyntheticKind {
  DatasetInfo info;
  unsigned first_class;  // the digit or class of label 0
  unsigned classes;
  std::array<uint64_t, 3> per_class;  // Train, Validation, HoldoutTest
  bool picture;
};

// Draws the samples of each split, then gathers them into tensors. The three arrays below are
// parallel: entry s of names, splits and into belongs to the same split.
InMemoryDataset build(const SyntheticKind& kind, uint64_t seed) {
  SplitMix64 rng{seed};
  InMemoryDataset d = detail::dataset_shell(kind.info, seed);
  const char* names[3] = {kind.info.train_name, kind.info.val_name, kind.info.holdout_name};
  const DatasetSplit splits[3] = {DatasetSplit::Train, DatasetSplit::Validation,
                                  DatasetSplit::HoldoutTest};
  SplitData* into[3] = {&d.train, &d.validation, &d.holdout_test};
  for (int s = 0; s < 3; ++s) {
    Samples samples;
    for (unsigned label = 0; label < kind.classes; ++label)
      for (uint64_t i = 0; i < kind.per_class[s]; ++i) {
        if (kind.picture) {
          draw_picture(rng, label, samples.values);
        } else {
          // Labels start at 0 whatever the first digit is: with first_class 1, label 0 draws a 1
          // and label 8 draws a 9.
          draw_digit(rng, kind.first_class + label, samples.values);
        }
        samples.labels.push_back(label);
      }
    // Takes each sample in the order drawn, so a split stays grouped by class and is not shuffled
    // here.
    std::vector<size_t> all = index_range(samples.labels.size());
    // The sizes are fixed and small, so building the split cannot fail.
    *into[s] =
        std::move(*detail::gather_split(samples, all, kind.info.sample_shape, names[s], splits[s]));
  }
  d.train_count = d.train.labels.size();
  d.val_count = d.validation.labels.size();
  d.holdout_test_count = d.holdout_test.labels.size();
  return d;
}

}  // namespace

// Nine classes give 360 training, 108 validation and 108 holdout samples; 784 is the 28 × 28
// picture laid flat.
InMemoryDataset build_synthetic_digits_1_9(uint64_t seed) {
  return build({{"synthetic_digits_1_9",
                 DatasetOrigin::SyntheticDigits1To9,
                 {28, 28},
                 {784},
                 detail::digit_labels(1),
                 "synthetic_digits_1_9_train",
                 "synthetic_digits_1_9_val",
                 "synthetic_digits_1_9_holdout_test"},
                1,
                9,
                {40, 12, 12},
                false},
               seed);
}

// Ten classes give 240, 60 and 60 samples, with a channel dimension of 1. The same seed does not
// repeat the 1 to 9 set, since the first draws go to digit 0 here.
InMemoryDataset build_synthetic_digits_0_9(uint64_t seed) {
  return build({{"synthetic_digits_0_9_cnn",
                 DatasetOrigin::SyntheticDigits0To9,
                 {1, 28, 28},
                 {1, 28, 28},
                 detail::digit_labels(0),
                 "syn_mnist_0_9_train",
                 "syn_mnist_0_9_val",
                 "syn_mnist_0_9_holdout_test"},
                0,
                10,
                {24, 6, 6},
                false},
               seed);
}

// Ten classes give 200, 60 and 60 pictures of 3 × 32 × 32 = 3072 values each; the final `true`
// selects draw_picture.
InMemoryDataset build_synthetic_cifar10(uint64_t seed) {
  return build({{"synthetic_cifar10_cnn",
                 DatasetOrigin::SyntheticCifar10,
                 {3, 32, 32},
                 {3, 32, 32},
                 detail::cifar_labels(),
                 "syn_cifar10_train",
                 "syn_cifar10_val",
                 "syn_cifar10_holdout_test"},
                0,
                10,
                {20, 6, 6},
                true},
               seed);
}

}  // namespace veskai_core
