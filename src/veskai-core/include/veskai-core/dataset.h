// Labelled image data held wholly in memory, in three fixed splits: Train and Validation
// (divided from the training files by a seeded shuffle) and HoldoutTest (the test files, kept
// out of training by the leakage guard). Six builders: MNIST idx files (plain or gzip), CIFAR-10
// binary batches, and three synthetic sets that stand in when no files are present.
//
// Files are outside input: a truncated or hostile file gives an error text, never a partial
// dataset, and a compressed file is inflated to at most kMaxInflatedBytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "veskai-core/tensor.h"

namespace veskai_core {

enum class DatasetSplit : uint8_t { Train = 0, Validation = 1, HoldoutTest = 2 };
// "Train", "Validation", "HoldoutTest".
const char* dataset_split_text(DatasetSplit split);

enum class DatasetOrigin : uint8_t {
  MnistIdx1To9 = 0,
  SyntheticDigits1To9 = 1,
  MnistIdx0To9 = 2,
  SyntheticDigits0To9 = 3,
  Cifar10Bin = 4,
  SyntheticCifar10 = 5,
};
// "mnist_idx1_to9", "synthetic_digits1_to9", …
const char* dataset_origin_text(DatasetOrigin origin);

using Labels = std::vector<uint64_t>;

struct SplitData {
  std::string name;  // "mnist_1_9_train"
  Tensor inputs;     // rank >= 2, first dimension = sample count
  Labels labels;     // one class index per sample
  DatasetSplit split = DatasetSplit::Train;
};

// Immutable once built; shared read-only between the lab and running jobs.
struct InMemoryDataset {
  std::string id;
  Shape input_shape;  // one sample as the model sees it
  std::vector<std::string> class_labels;
  uint64_t num_classes = 0;
  uint64_t train_count = 0, val_count = 0, holdout_test_count = 0;
  uint64_t split_seed = 0;
  DatasetOrigin origin = DatasetOrigin::MnistIdx1To9;
  SplitData train, validation, holdout_test;
};

// The most bytes a gzip-compressed dataset file may expand to.
inline constexpr uint64_t kMaxInflatedBytes = uint64_t{1} << 30;

Result<InMemoryDataset> load_mnist_1_9(const std::string& dir, uint64_t seed);
Result<InMemoryDataset> load_mnist_0_9(const std::string& dir, uint64_t seed);
Result<InMemoryDataset> load_cifar10(const std::string& dir, uint64_t seed);
InMemoryDataset build_synthetic_digits_1_9(uint64_t seed);
InMemoryDataset build_synthetic_digits_0_9(uint64_t seed);
InMemoryDataset build_synthetic_cifar10(uint64_t seed);

// The JSON object replies carry: "id", "origin", "input_shape", "num_classes",
// "class_labels", "train_count", "val_count", "holdout_test_count", "split_seed" (compact).
std::string dataset_descriptor(const InMemoryDataset& dataset);

// Refuses HoldoutTest (the leakage message); passes Train and Validation.
Status guard_split(DatasetSplit split);

struct Batch {
  Tensor inputs;
  Labels labels;
};
// One sample as a batch of one: shape [1] + the split's sample shape.
Result<Batch> dataset_sample(const SplitData& split, size_t index);
// The listed samples, in list order: shape [count] + the split's sample shape.
Result<Batch> make_batch(const SplitData& split, std::span<const size_t> indices);

// 0, 1, …, n − 1.
std::vector<size_t> index_range(size_t n);
// Fisher–Yates from the end with a generator seeded with `seed`: for i = n − 1 down to 1,
// j = next_u64 mod (i + 1), swap i and j. Lists of 0 or 1 element draw nothing.
void shuffle_indices(std::vector<size_t>& list, uint64_t seed);

}  // namespace veskai_core
