// The file-based datasets: MNIST idx files (two name forms, plain or gzip) and CIFAR-10 binary
// batches, their seeded Train/Validation split, and the access to samples, batches and the
// descriptor every dataset shares.
#include "veskai-core/dataset.h"

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "dataset_impl.h"
#include "file_io.h"
#include "gzip.h"
#include "tensor_access.h"
#include "vesk-pal/text.h"
#include "veskai-core/random.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

// The switch has no default case, so a compiler can warn when a new enumerator is left out. The
// return after it is reached only by a value outside the enumerators.
const char* dataset_split_text(DatasetSplit split) {
  switch (split) {
    case DatasetSplit::Train:
      return "Train";
    case DatasetSplit::Validation:
      return "Validation";
    case DatasetSplit::HoldoutTest:
      return "HoldoutTest";
  }
  return "Train";
}

const char* dataset_origin_text(DatasetOrigin origin) {
  switch (origin) {
    case DatasetOrigin::MnistIdx1To9:
      return "mnist_idx1_to9";
    case DatasetOrigin::SyntheticDigits1To9:
      return "synthetic_digits1_to9";
    case DatasetOrigin::MnistIdx0To9:
      return "mnist_idx0_to9";
    case DatasetOrigin::SyntheticDigits0To9:
      return "synthetic_digits0_to9";
    case DatasetOrigin::Cifar10Bin:
      return "cifar10_bin";
    case DatasetOrigin::SyntheticCifar10:
      return "synthetic_cifar10";
  }
  return "mnist_idx1_to9";
}

// ordered_json keeps the keys in the order written here, where plain json would sort them, so the
// same dataset gives the same text.
std::string dataset_descriptor(const InMemoryDataset& d) {
  nlohmann::ordered_json j = {
      {"id", d.id},
      {"origin", dataset_origin_text(d.origin)},
      {"input_shape", d.input_shape},
      {"num_classes", d.num_classes},
      {"class_labels", d.class_labels},
      {"train_count", d.train_count},
      {"val_count", d.val_count},
      {"holdout_test_count", d.holdout_test_count},
      {"split_seed", d.split_seed},
  };
  // Indent -1 gives one compact line and false leaves non-ASCII text unescaped. The replace
  // handler puts U+FFFD in place of invalid UTF-8, where the default handler would throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Refuses HoldoutTest and accepts every other split. It only reports, so a caller has to return
// the error before it touches the data.
Status guard_split(DatasetSplit split) {
  if (split == DatasetSplit::HoldoutTest)
    return fail(
        "data leakage guard: HoldoutTest split cannot be used in training or Taste; use "
        "Validation split or explicit FinalEvaluate");
  return {};
}

std::vector<size_t> index_range(size_t n) {
  std::vector<size_t> list(n);
  for (size_t i = 0; i < n; ++i) list[i] = i;
  return list;
}

// Fisher-Yates from the back: position i swaps with a j in 0 … i, so for three entries the draws
// are modulo 3, then modulo 2. The same length and seed give the same order; changing the number
// or order of the draws changes every seeded split.
void shuffle_indices(std::vector<size_t>& list, uint64_t seed) {
  // Also keeps size() - 1 below from wrapping around on an empty list.
  if (list.size() < 2) return;
  SplitMix64 rng{seed};
  for (size_t i = list.size() - 1; i >= 1; --i) {
    size_t j = static_cast<size_t>(next_u64(rng) % (uint64_t(i) + 1));
    std::swap(list[i], list[j]);
  }
}

// Copies the listed rows into a new tensor in the order of `indices`; an index listed twice is
// copied twice. With inputs [100, 784] and three indices the batch is [3, 784], and index 5 is
// read from float 5 · 784 = 3920.
Result<Batch> make_batch(const SplitData& split, std::span<const size_t> indices) {
  const Shape& shape = split.inputs.shape();
  if (shape.size() < 2) return fail("expected rank >= 2 dataset inputs, got " + shape_text(shape));
  Shape sample(shape.begin() + 1, shape.end());
  // Floats per sample: the product of every dimension after the sample count.
  uint64_t d = VESK_TRY(numel(sample));
  Shape batch_shape = sample;
  batch_shape.insert(batch_shape.begin(), indices.size());
  uint64_t count = VESK_TRY(numel(batch_shape));
  std::vector<float> values = VESK_TRY(alloc_floats(batch_shape, count));
  Batch batch;
  batch.labels.reserve(indices.size());
  std::span<const float> all = split.inputs.data();
  for (size_t k = 0; k < indices.size(); ++k) {
    size_t i = indices[k];
    // The index is checked against the tensor and the labels separately, since both are read with
    // it and nothing here makes their lengths agree.
    if (i >= shape[0] || i >= split.labels.size())
      return fail(cat("sample_idx ", i, " out of bounds for split size ", shape[0]));
    std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(i * d), d,
                values.begin() + static_cast<std::ptrdiff_t>(k * d));
    batch.labels.push_back(split.labels[i]);
  }
  // The shape and values are moved away here, so this has to stay after the last use of both.
  batch.inputs = TensorAccess::make(std::move(batch_shape), std::move(values));
  return batch;
}

// A batch of one, so the sample keeps a leading dimension of 1. The span points at the local
// `index`, which is enough because make_batch reads it only during the call.
Result<Batch> dataset_sample(const SplitData& split, size_t index) {
  const Shape& shape = split.inputs.shape();
  if (shape.size() < 2) return fail("expected rank >= 2 dataset inputs, got " + shape_text(shape));
  if (index >= shape[0])
    return fail(cat("sample_idx ", index, " out of bounds for split size ", shape[0]));
  return make_batch(split, std::span<const size_t>(&index, 1));
}

namespace {

using detail::DatasetInfo;
using detail::digit_labels;
using detail::gather_split;
using detail::Samples;

// Maps 0 … 255 to 0.0 … 1.0. The step through unsigned char matters where char is signed: byte
// 0xFF would otherwise become -1 / 255 instead of 1.0.
float byte_value(char b) {
  return static_cast<float>(static_cast<unsigned char>(b)) / 255.0f;
}

// Reads four bytes with the highest first, whatever the byte order of the machine: 00 00 08 03
// gives 8 · 256 + 3 = 2051. The caller must have checked that at + 4 bytes exist. Each byte is
// widened to uint32_t before the shift, so a high bit shifted by 24 does not overflow int.
uint32_t be32(std::string_view bytes, size_t at) {
  auto b = [&](size_t i) { return uint32_t(static_cast<unsigned char>(bytes[at + i])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

std::string join(const std::string& dir, const std::string& name) {
  return (std::filesystem::path(dir) / name).string();
}

// --- MNIST -------------------------------------------------------------------------------

constexpr uint64_t kMnistPixels = 784;

// The two spellings of one file's name, with '-' or '.' before "idx"; find_mnist_file adds the
// ".gz" forms itself.
struct MnistFile {
  const char* dash;
  const char* dot;
};
constexpr MnistFile kTrainImages{"train-images-idx3-ubyte", "train-images.idx3-ubyte"};
constexpr MnistFile kTrainLabels{"train-labels-idx1-ubyte", "train-labels.idx1-ubyte"};
constexpr MnistFile kTestImages{"t10k-images-idx3-ubyte", "t10k-images.idx3-ubyte"};
constexpr MnistFile kTestLabels{"t10k-labels-idx1-ubyte", "t10k-labels.idx1-ubyte"};

Result<std::string> find_mnist_file(const std::string& dir, const MnistFile& file) {
  const std::string dash = file.dash, dot = file.dot;
  // The first name that exists wins, so a plain file is preferred to a gzip one when both are in
  // the directory.
  for (const std::string& name : {dash, dot, dash + ".gz", dot + ".gz"}) {
    std::string path = join(dir, name);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return path;
  }
  return fail(
      cat("MNIST file not found in ", dir, " (expected ", dash, "[.gz] or ", dot, "[.gz])"));
}

// One idx file read whole: `count` items of `item_size` bytes from offset `data`.
struct IdxFile {
  // Owns the file's content; `count` and `data` are meaningful only after one of the parse
  // functions has accepted it.
  std::string bytes;
  uint64_t count = 0;
  size_t data = 0;
};

// Checks the 16-byte header (magic, count, rows, columns) and then that the pixels it promises are
// present, so extract_mnist can index without bounds checks. `f` gets its count and offset only on
// success.
Status parse_idx_images(IdxFile& f, const std::string& path) {
  std::string_view bytes = f.bytes;
  if (bytes.size() < 16) return fail("IDX images file too short: " + path);
  uint32_t magic = be32(bytes, 0);
  if (magic != 2051) return fail(cat("invalid IDX image magic ", magic, " in ", path));
  uint64_t count = be32(bytes, 4), rows = be32(bytes, 8), cols = be32(bytes, 12);
  if (rows != 28 || cols != 28)
    return fail(cat("expected 28x28 MNIST images, got ", rows, "x", cols));
  // Computed in 64 bits, since a 32-bit count times 784 can exceed 32 bits. A header count of
  // 60000 needs 60000 · 784 + 16 = 47040016 bytes; bytes beyond that are ignored.
  uint64_t needed = count * kMnistPixels + 16;
  if (bytes.size() < needed)
    return fail(cat("truncated IDX images file: ", bytes.size(), " < ", needed));
  f.count = count;
  f.data = 16;
  return {};
}

// The label header is 8 bytes, magic and count, followed by one byte per label. The label values
// are not checked here; extract_mnist drops those above 9.
Status parse_idx_labels(IdxFile& f, const std::string& path) {
  std::string_view bytes = f.bytes;
  if (bytes.size() < 8) return fail("IDX labels file too short: " + path);
  uint32_t magic = be32(bytes, 0);
  if (magic != 2049) return fail(cat("invalid IDX label magic ", magic, " in ", path));
  uint64_t count = be32(bytes, 4);
  uint64_t needed = count + 8;
  if (bytes.size() < needed)
    return fail(cat("truncated IDX labels file: ", bytes.size(), " < ", needed));
  f.count = count;
  f.data = 8;
  return {};
}

// `images` must match the kind of `file`: the two parsers expect different magic numbers, so a
// mismatch ends in an error.
Result<IdxFile> read_idx(const std::string& dir, const MnistFile& file, bool images) {
  std::string path = VESK_TRY(find_mnist_file(dir, file));
  IdxFile f;
  f.bytes = VESK_TRY(detail::read_data_file(path, kMaxInflatedBytes));
  VESK_TRY(images ? parse_idx_images(f, path) : parse_idx_labels(f, path));
  return f;
}

// Keeps the images whose label the variant keeps (0 … 9, or 1 … 9 stored as label − 1), up to
// `cap` samples.
Result<Samples> extract_mnist(const IdxFile& images, const IdxFile& labels, bool one_to_nine,
                              uint64_t cap) {
  // Image i belongs to label i by position alone, so files of different counts cannot be paired.
  if (labels.count != images.count)
    return fail(cat("MNIST image count ", images.count, " != label count ", labels.count));
  Samples out;
  // The test files come with a cap of UINT64_MAX; the minimum keeps the reservation at the real
  // sample count.
  out.labels.reserve(std::min(images.count, cap));
  out.values.reserve(std::min(images.count, cap) * kMnistPixels);
  // The cap counts kept samples, not file positions, so skipped labels do not use it up.
  for (uint64_t i = 0; i < images.count && out.labels.size() < cap; ++i) {
    unsigned label = static_cast<unsigned char>(labels.bytes[labels.data + i]);
    if (label > 9 || (one_to_nine && label == 0)) continue;
    // In the 1 … 9 variant digit 7 is stored as class 6, and entry 6 of digit_labels(1) is "7"
    // again.
    out.labels.push_back(one_to_nine ? label - 1 : label);
    const char* pixels = images.bytes.data() + images.data + i * kMnistPixels;
    for (uint64_t p = 0; p < kMnistPixels; ++p) out.values.push_back(byte_value(pixels[p]));
  }
  return out;
}

// --- CIFAR-10 ----------------------------------------------------------------------------

constexpr uint64_t kCifarRecord = 3073;
// The limit for all training batches together, as they are appended to the same Samples.
constexpr uint64_t kCifarTrainCap = 2000;

// Appends the records of one file to `into`. A record is one label byte and 3072 pixel bytes, 3 ·
// 32 · 32, so a valid size is a nonzero multiple of 3073. Unlike the MNIST reader, a label above 9
// fails the whole load instead of being skipped.
Status read_cifar_batch(const std::string& path, bool capped, Samples& into) {
  std::string bytes = VESK_TRY(read_file(path));
  if (bytes.size() < kCifarRecord || bytes.size() % kCifarRecord != 0)
    return fail(cat("invalid CIFAR-10 binary batch size ", bytes.size(), " in ", path));
  for (size_t at = 0; at < bytes.size(); at += kCifarRecord) {
    unsigned label = static_cast<unsigned char>(bytes[at]);
    if (label > 9) return fail(cat("invalid CIFAR-10 label ", label));
    into.labels.push_back(label);
    for (size_t i = 1; i < kCifarRecord; ++i) into.values.push_back(byte_value(bytes[at + i]));
    // Tested after the record is complete, so labels and values stay in step. `into` must be below
    // the cap on entry, which load_cifar10's loop condition ensures; otherwise one more record
    // would be added.
    if (capped && into.labels.size() >= kCifarTrainCap) break;
  }
  return {};
}

// --- splits ------------------------------------------------------------------------------

// The training samples shuffled by the seed and divided: round(0.15 · n) in f32, clamped to
// [min_val, n / 2], go to Validation; the test samples are the HoldoutTest split as they are.
Result<InMemoryDataset> split_files(const DatasetInfo& info, const Samples& train,
                                    const Samples& test, uint64_t min_val, uint64_t seed) {
  // n must be at least 2 · min_val, because std::clamp needs its lower bound not to exceed the
  // upper one. The loaders refuse fewer than 20 samples and pass 9 or 10.
  const size_t n = train.labels.size();
  std::vector<size_t> order = index_range(n);
  shuffle_indices(order, seed);
  // 3600 samples give 540 for Validation and 3060 for Train; 20 samples give 3, which the clamp
  // raises to min_val.
  uint64_t val = static_cast<uint64_t>(std::round(0.15f * static_cast<float>(n)));
  val = std::clamp<uint64_t>(val, min_val, n / 2);
  const size_t train_count = n - val;
  InMemoryDataset d = detail::dataset_shell(info, seed);
  std::span<const size_t> all(order);
  // Train takes the front of the shuffled order and Validation the rest, so no sample is in both.
  d.train = VESK_TRY(gather_split(train, all.first(train_count), info.sample_shape, info.train_name,
                                  DatasetSplit::Train));
  d.validation = VESK_TRY(gather_split(train, all.subspan(train_count), info.sample_shape,
                                       info.val_name, DatasetSplit::Validation));
  std::vector<size_t> test_order = index_range(test.labels.size());
  d.holdout_test = VESK_TRY(gather_split(test, test_order, info.sample_shape, info.holdout_name,
                                         DatasetSplit::HoldoutTest));
  d.train_count = train_count;
  d.val_count = val;
  d.holdout_test_count = test.labels.size();
  return d;
}

// Both variants run the same steps: read four files, filter, check the size, split. The training
// cap takes the first matching samples in file order, before the shuffle, so the seed decides only
// how those are divided. The test samples are not capped.
Result<InMemoryDataset> load_mnist(const std::string& dir, uint64_t seed, bool one_to_nine) {
  IdxFile train_images = VESK_TRY(read_idx(dir, kTrainImages, true));
  IdxFile train_labels = VESK_TRY(read_idx(dir, kTrainLabels, false));
  IdxFile test_images = VESK_TRY(read_idx(dir, kTestImages, true));
  IdxFile test_labels = VESK_TRY(read_idx(dir, kTestLabels, false));
  const uint64_t cap = one_to_nine ? 3600 : 2500;
  Samples train = VESK_TRY(extract_mnist(train_images, train_labels, one_to_nine, cap));
  Samples test = VESK_TRY(extract_mnist(test_images, test_labels, one_to_nine, UINT64_MAX));
  if (train.labels.size() < 20)
    return fail(one_to_nine ? "MNIST train split has too few 1..=9 samples"
                            : "MNIST train split has too few 0..=9 samples");
  if (one_to_nine) {
    // The input shape is 28x28 but the tensors hold flat rows of 784 floats; the 0 … 9 variant
    // below keeps [1, 28, 28] in both.
    DatasetInfo info{
        "mnist_1_9",     DatasetOrigin::MnistIdx1To9, {28, 28},        {kMnistPixels},
        digit_labels(1), "mnist_1_9_train",           "mnist_1_9_val", "mnist_1_9_holdout_test"};
    return split_files(info, train, test, 9, seed);
  }
  DatasetInfo info{
      "mnist_0_9_cnn", DatasetOrigin::MnistIdx0To9, {1, 28, 28},     {1, 28, 28},
      digit_labels(0), "mnist_0_9_train",           "mnist_0_9_val", "mnist_0_9_holdout_test"};
  return split_files(info, train, test, 10, seed);
}

}  // namespace

Result<InMemoryDataset> load_mnist_1_9(const std::string& dir, uint64_t seed) {
  return load_mnist(dir, seed, true);
}

Result<InMemoryDataset> load_mnist_0_9(const std::string& dir, uint64_t seed) {
  return load_mnist(dir, seed, false);
}

// Missing training batches are skipped and later ones fill the gap, as long as 20 samples are
// found. The test batch is read without that check, so its absence is an error.
Result<InMemoryDataset> load_cifar10(const std::string& dir, uint64_t seed) {
  Samples train;
  // A first file with 2000 records or more reaches the cap, and the later files are then not
  // opened.
  for (int i = 1; i <= 5 && train.labels.size() < kCifarTrainCap; ++i) {
    std::string path = join(dir, cat("data_batch_", i, ".bin"));
    if (!is_regular_file(path)) continue;
    VESK_TRY(read_cifar_batch(path, true, train));
  }
  if (train.labels.size() < 20)
    return fail("CIFAR-10 data_batch_*.bin not found or too few samples in " + dir);
  Samples test;
  VESK_TRY(read_cifar_batch(join(dir, "test_batch.bin"), false, test));
  DatasetInfo info{"cifar10_cnn", DatasetOrigin::Cifar10Bin, {3, 32, 32},
                   {3, 32, 32},   detail::cifar_labels(),    "cifar10_train",
                   "cifar10_val", "cifar10_holdout_test"};
  return split_files(info, train, test, 10, seed);
}

namespace detail {

// Rows follow the order of `indices`, which is how the shuffle takes effect. There is no bounds
// check: each index must be below samples.labels.size(), and `values` must hold the product of
// `sample_shape` floats for every label.
Result<SplitData> gather_split(const Samples& samples, std::span<const size_t> indices,
                               const Shape& sample_shape, std::string name, DatasetSplit kind) {
  uint64_t d = VESK_TRY(numel(sample_shape));
  Shape shape = sample_shape;
  shape.insert(shape.begin(), indices.size());
  std::vector<float> values;
  values.reserve(indices.size() * d);
  Labels labels;
  labels.reserve(indices.size());
  for (size_t i : indices) {
    auto first = samples.values.begin() + static_cast<std::ptrdiff_t>(i * d);
    values.insert(values.end(), first, first + static_cast<std::ptrdiff_t>(d));
    labels.push_back(samples.labels[i]);
  }
  Tensor inputs = VESK_TRY(tensor_new(std::move(shape), std::move(values)));
  return SplitData{std::move(name), std::move(inputs), std::move(labels), kind};
}

// The position in the list is the class number, so the list must start at the digit stored as
// class 0.
std::vector<std::string> digit_labels(unsigned first) {
  std::vector<std::string> labels;
  for (unsigned d = first; d <= 9; ++d) labels.push_back(std::to_string(d));
  return labels;
}

// The order is that of the label bytes in the CIFAR-10 files: byte 6 is "frog". Reordering it
// would misname the classes.
std::vector<std::string> cifar_labels() {
  return {"airplane", "automobile", "bird", "cat", "deer", "dog", "frog", "horse", "ship", "truck"};
}

// num_classes is taken from the label list, so the two cannot disagree. The caller still has to
// fill in the splits and the counts.
InMemoryDataset dataset_shell(const DatasetInfo& info, uint64_t seed) {
  InMemoryDataset d;
  d.id = info.id;
  d.input_shape = info.input_shape;
  d.class_labels = info.class_labels;
  d.num_classes = info.class_labels.size();
  d.split_seed = seed;
  d.origin = info.origin;
  return d;
}

}  // namespace detail

}  // namespace veskai_core
