// Datasets: gzip reading with its bound, idx and CIFAR files and their messages, the seeded
// split, the synthetic sets, samples, batches, the shuffle and the leakage guard.
#include "veskai-core/dataset.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "gzip.h"
#include "run_program.h"
#include "temp_dir.h"
#include "veskai-core/random.h"

namespace veskai_core {
namespace {

namespace fs = std::filesystem;

// Big-endian encoding, high byte first, because IDX headers store their numbers that way: 2051 is
// 0x0803 and becomes the bytes 00 00 08 03. Listing four chars fixes the length at four, so zero
// bytes are kept rather than ending the string.
std::string be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// An idx3 file of `count` images; pixel p of image i is (i + p) % 256.
std::string idx_images(uint32_t count, uint32_t rows = 28, uint32_t cols = 28,
                       uint32_t magic = 2051) {
  // Four header words make 16 bytes, so a file of 20 default images is 16 + 20 * 784 = 15696
  // bytes. The size checks in MnistFileErrors depend on this layout.
  std::string out = be32(magic) + be32(count) + be32(rows) + be32(cols);
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t p = 0; p < rows * cols; ++p) out += char((i + p) % 256);
  return out;
}

// An idx1 file whose label i is i % 10.
std::string idx_labels(uint32_t count, uint32_t magic = 2049) {
  // The label header is only two words, 8 bytes, so 100 labels give 108 bytes.
  std::string out = be32(magic) + be32(count);
  for (uint32_t i = 0; i < count; ++i) out += char(i % 10);
  return out;
}

// Compresses without any wrapper, so that gzip() can put its own header and trailer around the
// result and vary them.
std::string raw_deflate(const std::string& data) {
  z_stream zs{};
  // Negative window bits ask zlib for raw deflate data. With a positive value it would add a zlib
  // header, which is not valid inside a gzip member.
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // A buffer of deflateBound size lets the single Z_FINISH call below complete without a loop for
  // more output.
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  // Trims the buffer from the worst-case bound to the bytes really written. Otherwise zero padding
  // would sit between the data and the trailer.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// One gzip member; `header` holds the flag byte's optional fields in order.
std::string gzip(const std::string& data, unsigned char flags = 0, const std::string& header = "",
                 bool good_crc = true) {
  // The fixed ten bytes: the two magic bytes, method 8 for deflate, the flags, four bytes of time,
  // the extra flags and the system byte. Optional fields announced by the flags must follow
  // directly, which is why `header` is appended next.
  std::string out = {char(0x1F), char(0x8B), 8, char(flags), 0, 0, 0, 0, 0, 3};
  out += header + raw_deflate(data);
  uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
  // Flipping one bit is enough to make the stored checksum disagree with the data.
  if (!good_crc) crc ^= 1;
  uint32_t size = uint32_t(data.size());
  // The trailer holds the checksum and then the uncompressed size, both low byte first, the
  // opposite order to be32.
  for (uint32_t v : {crc, size})
    for (int i = 0; i < 4; ++i) out += char(v >> (8 * i));
  return out;
}

// Helpers that write inputs into the test's temporary folder and load them back. Names are
// relative to that folder; path() gives the full form that the error messages contain.
class Datasets : public veskai_test::TempDirTest {
 protected:
  // Folds both outcomes into one string, so a test can compare success and failure alike: a file
  // that inflates to 108 bytes gives "read 108", and a refused one gives its message.
  std::string read_error(const std::string& name, const std::string& bytes,
                         uint64_t limit = kMaxInflatedBytes) {
    write(name, bytes);
    Result<std::string> r = detail::read_data_file(path(name), limit);
    return r ? "read " + std::to_string(r->size()) : r.error();
  }

  // A folder of MNIST files: `train` and `test` images with labels i % 10.
  std::string mnist_dir(const std::string& name, uint32_t train, uint32_t test, bool gz = false,
                        bool dot = false) {
    // The folder must exist before the first write, and `name` may be reused as a relative prefix
    // for the four files.
    fs::create_directories(dir_ / name);
    // Picks one of the two accepted spellings and adds ".gz" when compressed, so one flag pair
    // covers the four naming schemes for the same bytes.
    auto put = [&](const std::string& dash, const std::string& dot_name, const std::string& bytes) {
      std::string file = name + "/" + (dot ? dot_name : dash) + (gz ? ".gz" : "");
      write(file, gz ? gzip(bytes) : bytes);
    };
    put("train-images-idx3-ubyte", "train-images.idx3-ubyte", idx_images(train));
    put("train-labels-idx1-ubyte", "train-labels.idx1-ubyte", idx_labels(train));
    put("t10k-images-idx3-ubyte", "t10k-images.idx3-ubyte", idx_images(test));
    put("t10k-labels-idx1-ubyte", "t10k-labels.idx1-ubyte", idx_labels(test));
    return path(name);
  }

  // Runs the generator script to write a batch file of `records` records; `more` passes extra
  // options that shift labels or damage the file. The return type is void because ASSERT_EQ needs
  // it, and a failure here leaves only this helper, not the calling test.
  void cifar(const std::string& name, int records, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {std::string(TOLVA_SOURCE_DIR) + "/tests/ai/make_cifar.py",
                                     path(name), std::to_string(records)};
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_EQ(tolva_test::run_program("/usr/bin/python3", args).exit_code, 0);
  }
};

TEST_F(Datasets, GzipMembers) {
  const std::string data = idx_labels(100);
  // Bytes without the gzip magic come back as they are, so callers need not know whether a file is
  // compressed.
  EXPECT_EQ(read_error("plain", data), "read 108");
  EXPECT_EQ(read_error("g", gzip(data)), "read 108");
  // The optional header fields: extra (2-byte length), name, comment, header CRC.
  EXPECT_EQ(read_error("f", gzip(data, 4 | 8 | 16 | 2,
                                 std::string("\3\0abc", 5) + "n.idx" + std::string(1, '\0') + "c" +
                                     std::string(1, '\0') + "hc")),
            "read 108");
  // Only the first member counts; neither trailer is checked.
  EXPECT_EQ(read_error("two", gzip(data, 0, "", false) + gzip("more")), "read 108");

  // A ten-byte header followed by eight zero bytes, the length of a trailer, with no compressed
  // data between them. The cases below each alter a copy of this smallest member.
  std::string empty = {char(0x1F), char(0x8B), 8, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(read_error("e18", empty),
            "gunzip " + path("e18") + ": unexpected end of deflate stream");
  // One byte less than header plus trailer, 17 instead of 18, is no longer treated as gzip: the
  // bytes are returned unchanged despite the magic at the front.
  EXPECT_EQ(read_error("e17", empty.substr(0, 17)), "read 17");
  std::string method = empty;
  // Byte 2 is the compression method, and only 8 is defined as deflate.
  method[2] = 9;
  EXPECT_EQ(read_error("m", method), "gunzip " + path("m") + ": unsupported compression method 9");
  std::string unnamed = empty;
  unnamed[3] = 8;  // a file name that never ends
  // Replacing the last eight bytes keeps the length at 18, so the data still counts as gzip, but
  // leaves no zero byte to end the name.
  unnamed.replace(10, 8, std::string(8, 'x'));
  EXPECT_EQ(read_error("t", unnamed), "gunzip " + path("t") + ": truncated gzip stream");
  // Half of the member still contains the complete header, so the failure arises while inflating
  // and not while parsing the header.
  std::string cut = gzip(data);
  EXPECT_EQ(read_error("cut", cut.substr(0, cut.size() / 2)),
            "gunzip " + path("cut") + ": unexpected end of deflate stream");
  std::string bad = empty;
  // The lowest three bits of 0xFF are the final-block flag and the two type bits, and type 3 is
  // reserved in deflate.
  bad.insert(10, "\xff\xff");  // block type 3
  EXPECT_EQ(read_error("bad", bad), "gunzip " + path("bad") + ": invalid block type");

  // The output bound: a little compressed data may not expand past the limit.
  const std::string zeros(5000, '\0');
  // The message reports the limit itself, not the size the data would have reached.
  EXPECT_EQ(read_error("bomb", gzip(zeros), 4999),
            "gunzip " + path("bomb") + ": output exceeds 4999 bytes");
  // The limit is inclusive: 5000 bytes pass a limit of 5000, while 4999 refuses the same file.
  EXPECT_EQ(read_error("fits", gzip(zeros), 5000), "read 5000");
  // Pins the default limit at 1 GiB, 2 to the power 30.
  EXPECT_EQ(kMaxInflatedBytes, 1073741824u);
}

TEST_F(Datasets, MnistLoadAndSplit) {
  std::string plain = mnist_dir("plain", 30, 12);
  // The second argument is the split seed. The dereference assumes success, as it does for the
  // other loads in this test that expect data.
  InMemoryDataset d = *load_mnist_0_9(plain, 5);
  EXPECT_EQ(d.id, "mnist_0_9_cnn");
  EXPECT_EQ(d.train_count, 20u);  // round(4.5) = 5, raised to the minimum of 10
  EXPECT_EQ(d.val_count, 10u);
  EXPECT_EQ(d.holdout_test_count, 12u);
  EXPECT_EQ(d.train.inputs.shape(), (Shape{20, 1, 28, 28}));
  EXPECT_EQ(d.train.name, "mnist_0_9_train");
  EXPECT_EQ(d.holdout_test.split, DatasetSplit::HoldoutTest);

  // The split follows the seeded shuffle; the holdout keeps file order.
  std::vector<size_t> order = index_range(30);
  shuffle_indices(order, 5);
  for (size_t k = 0; k < 20; ++k) {
    // File position i has label i % 10, so the label shows which image landed in slot k.
    ASSERT_EQ(d.train.labels[k], order[k] % 10);
    // Pixel 3 of sample k sits at k * 784 + 3. Its byte is (i + 3) % 256 for file position i, and
    // loading scales it to 0..1 by dividing by 255.
    ASSERT_EQ(d.train.inputs.data()[k * 784 + 3], float((order[k] + 3) % 256) / 255.0f);
  }
  // Validation takes the tail of the shuffled order, positions 20 to 29, so it shares no image
  // with training.
  for (size_t k = 0; k < 10; ++k) ASSERT_EQ(d.validation.labels[k], order[20 + k] % 10);
  for (size_t k = 0; k < 12; ++k) ASSERT_EQ(d.holdout_test.labels[k], k % 10);

  // The same seed must repeat the split exactly; another seed may move images between training and
  // validation but must leave the holdout alone.
  InMemoryDataset again = *load_mnist_0_9(plain, 5), other = *load_mnist_0_9(plain, 6);
  EXPECT_EQ(again.train.inputs, d.train.inputs);
  EXPECT_NE(other.train.labels, d.train.labels);
  EXPECT_EQ(other.holdout_test.inputs, d.holdout_test.inputs);

  // Digits 1 … 9 skip the zeros and store label − 1, flat.
  InMemoryDataset nine = *load_mnist_1_9(plain, 5);
  // Of 30 labels, three are zero (positions 0, 10 and 20), which leaves 27.
  EXPECT_EQ(nine.train_count + nine.val_count, 27u);
  // 15 percent of 27 rounds to 4, so the count is raised to 9; the minimum here is nine, not the
  // ten used for digits 0 to 9.
  EXPECT_EQ(nine.val_count, 9u);
  // Positions 0 and 10 of the twelve test images are zeros and drop out.
  EXPECT_EQ(nine.holdout_test_count, 10u);
  // 27 samples less 9 for validation leave 18. The rows are flat, while input_shape still reports
  // the 28 x 28 picture.
  EXPECT_EQ(nine.train.inputs.shape(), (Shape{18, 784}));
  EXPECT_EQ(nine.input_shape, (Shape{28, 28}));
  EXPECT_EQ(nine.holdout_test.labels[0], 0u);  // digit 1
  // The first kept holdout image is file position 1, whose pixel 0 has the byte value 1.
  EXPECT_EQ(nine.holdout_test.inputs.data()[0], 1.0f / 255.0f);

  // The dot-form compressed names are found last and read the same.
  InMemoryDataset gz = *load_mnist_0_9(mnist_dir("gz", 30, 12, true, true), 5);
  EXPECT_EQ(gz.train.inputs, d.train.inputs);
  EXPECT_EQ(gz.holdout_test.labels, d.holdout_test.labels);

  // Training size and expected validation size. 15 percent of 20 is 3, raised to 10; of 70 it is
  // 10.5, rounded up to 11; of 101 it is 15.15, rounded down to 15.
  const std::pair<uint32_t, uint64_t> sizes[] = {{20, 10}, {70, 11}, {101, 15}};
  for (auto [n, val] : sizes) {
    InMemoryDataset s = *load_mnist_0_9(mnist_dir("n" + std::to_string(n), n, 1), 1);
    EXPECT_EQ(s.val_count, val) << n;
    EXPECT_EQ(s.train_count, n - val) << n;
  }
  // Nineteen samples are refused, whereas the table above shows that twenty are accepted.
  EXPECT_EQ(load_mnist_0_9(mnist_dir("n19", 19, 1), 1).error(),
            "MNIST train split has too few 0..=9 samples");
  // 22 labels contain three zeros, so 19 samples remain. The threshold applies after filtering,
  // not to the file's count.
  EXPECT_EQ(load_mnist_1_9(mnist_dir("n22", 22, 1), 1).error(),
            "MNIST train split has too few 1..=9 samples");
}

TEST_F(Datasets, MnistFileErrors) {
  std::string good = mnist_dir("good", 20, 3);
  // One damaged or altered file and the result expected when it replaces its counterpart in a good
  // folder.
  struct Case {
    const char* file;
    std::string bytes;
    std::string message;  // "@" stands for the file's path
  };
  // The numbers follow from the headers: 19 of 20 images give 16 + 784 * 19 = 14912 bytes against
  // 15696, and 19 of 20 labels give 27 against 28. Bytes after the declared content are ignored,
  // so the last case loads.
  const Case cases[] = {
      {"train-images-idx3-ubyte", idx_images(0).substr(0, 15), "IDX images file too short: @"},
      {"train-images-idx3-ubyte", idx_images(1, 28, 28, 2049), "invalid IDX image magic 2049 in @"},
      {"train-images-idx3-ubyte", idx_images(1, 28, 27), "expected 28x28 MNIST images, got 28x27"},
      {"train-images-idx3-ubyte", idx_images(20).substr(0, 16 + 784 * 19),
       "truncated IDX images file: 14912 < 15696"},
      {"train-labels-idx1-ubyte", std::string("\0\0\x08\x01\0\0\0", 7),
       "IDX labels file too short: @"},
      {"train-labels-idx1-ubyte", idx_labels(20, 2051), "invalid IDX label magic 2051 in @"},
      {"train-labels-idx1-ubyte", idx_labels(20).substr(0, 27),
       "truncated IDX labels file: 27 < 28"},
      {"train-labels-idx1-ubyte", idx_labels(21), "MNIST image count 20 != label count 21"},
      {"t10k-images-idx3-ubyte", idx_images(3) + "trailing", "ok"},
  };
  for (const Case& c : cases) {
    // Starting from a fresh copy keeps the damage of one case from reaching the next.
    fs::remove_all(dir_ / "bad");
    fs::copy(good, dir_ / "bad");
    write(std::string("bad/") + c.file, c.bytes);
    std::string expected = c.message;
    // Messages without the marker are compared unchanged, since those errors carry no path.
    if (size_t at = expected.find('@'); at != std::string::npos)
      expected.replace(at, 1, path(std::string("bad/") + c.file));
    Result<InMemoryDataset> r = load_mnist_0_9(path("bad"), 1);
    EXPECT_EQ(r ? "ok" : r.error(), expected);
  }
  // Alters the good folder itself, so it has to come after the loop that copies from it. Twenty
  // labels hold only 18 nonzero digits, too few for this loader, yet the missing file is what gets
  // reported.
  fs::remove(dir_ / "good/t10k-labels-idx1-ubyte");
  EXPECT_EQ(load_mnist_1_9(good, 1).error(),
            "MNIST file not found in " + good +
                " (expected t10k-labels-idx1-ubyte[.gz] or t10k-labels.idx1-ubyte[.gz])");
}

TEST_F(Datasets, Cifar) {
  fs::create_directories(dir_ / "c");
  // There is no batch 1 in this folder, so loading must carry on past a missing training batch.
  // The 2100 records exceed the cap of 2000.
  cifar("c/data_batch_2.bin", 2100);
  write("c/data_batch_3.bin", "never opened: the cap is reached first");
  cifar("c/test_batch.bin", 5, {"--first-label", "4"});
  InMemoryDataset d = *load_cifar10(path("c"), 3);
  EXPECT_EQ(d.train_count + d.val_count, 2000u);
  // 15 percent of 2000, which leaves the 1700 training samples checked below.
  EXPECT_EQ(d.val_count, 300u);
  EXPECT_EQ(d.holdout_test_count, 5u);
  EXPECT_EQ(d.train.inputs.shape(), (Shape{1700, 3, 32, 32}));
  // Labels count up from the --first-label value, and the holdout keeps the file's order.
  EXPECT_EQ(d.holdout_test.labels, (Labels{4, 5, 6, 7, 8}));
  // Record 1: pixels (7 + j) % 256, red plane first.
  EXPECT_EQ(d.holdout_test.inputs.data()[3072 + 1024], float((7 + 1024) % 256) / 255.0f);
  EXPECT_EQ(d.class_labels[9], "truck");

  fs::create_directories(dir_ / "few");
  // Five records in five batches: all of them must be read to reach 25.
  for (int i = 1; i <= 5; ++i) cifar("few/data_batch_" + std::to_string(i) + ".bin", 5);
  cifar("few/test_batch.bin", 1);
  InMemoryDataset all = *load_cifar10(path("few"), 3);
  EXPECT_EQ(all.train_count + all.val_count, 25u);
  // 15 percent of 25 rounds to 4, raised to the minimum of 10.
  EXPECT_EQ(all.val_count, 10u);

  struct Case {
    int records;
    std::vector<std::string> more;
    std::string message;
  };
  const std::string batch = path("e/data_batch_1.bin");
  // A record is one label byte and 3072 pixel bytes, 3073 in all, so 3074 and 3072 bytes are not
  // whole records. Nineteen records are too few; twenty pass that check, and only then does the
  // absent test batch matter.
  const Case cases[] = {
      {1, {"--extra", "1"}, "invalid CIFAR-10 binary batch size 3074 in " + batch},
      {0, {"--extra", "3072"}, "invalid CIFAR-10 binary batch size 3072 in " + batch},
      {30, {"--bad-label-at", "7"}, "invalid CIFAR-10 label 255"},
      {19, {}, "CIFAR-10 data_batch_*.bin not found or too few samples in " + path("e")},
      {20, {}, "read " + path("e/test_batch.bin") + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    // Clears the previous case's batch. No test batch is written here, which the last case relies
    // on.
    fs::remove_all(dir_ / "e");
    fs::create_directories(dir_ / "e");
    cifar("e/data_batch_1.bin", c.records, c.more);
    EXPECT_EQ(load_cifar10(path("e"), 1).error(), c.message);
  }
}

TEST(SyntheticDatasets, ClassByClassAndReproducible) {
  // Two builds from one seed must agree exactly, in training and in holdout.
  InMemoryDataset a = build_synthetic_digits_0_9(0), b = build_synthetic_digits_0_9(0);
  EXPECT_EQ(a.train.inputs, b.train.inputs);
  EXPECT_EQ(a.holdout_test.inputs, b.holdout_test.inputs);
  EXPECT_NE(build_synthetic_digits_0_9(1).train.inputs, a.train.inputs);
  // 24 samples for each of ten classes, with 6 per class for validation.
  EXPECT_EQ(a.train.inputs.shape(), (Shape{240, 1, 28, 28}));
  EXPECT_EQ(a.validation.inputs.shape(), (Shape{60, 1, 28, 28}));
  // Samples stay grouped by class and are not shuffled: 0 to 23 are class 0, 24 to 47 class 1.
  for (size_t i = 0; i < 240; ++i) ASSERT_EQ(a.train.labels[i], i / 24);
  EXPECT_EQ(a.train.name, "syn_mnist_0_9_train");
  for (float v : a.train.inputs.data()) ASSERT_TRUE(v >= 0.0f && v <= 1.0f);

  // The first sample's parameters are the generator's first five draws; its strokes are inked.
  InMemoryDataset nine = build_synthetic_digits_1_9(7);
  // 40 samples for each of nine classes, already flat; the holdout has 12 per class, 108 in all.
  EXPECT_EQ(nine.train.inputs.shape(), (Shape{360, 784}));
  EXPECT_EQ(nine.holdout_test_count, 108u);
  EXPECT_EQ(nine.train.labels[40], 1u);  // the second class is digit 2
  // Sums the first picture only. The bounds rule out a blank image and one that is mostly filled,
  // as 784 full pixels would sum to 784.
  float ink = 0;
  for (size_t p = 0; p < 784; ++p) ink += nine.train.inputs.data()[p];
  EXPECT_GT(ink, 20.0f);
  EXPECT_LT(ink, 200.0f);

  InMemoryDataset pics = build_synthetic_cifar10(2);
  EXPECT_EQ(pics.train.inputs.shape(), (Shape{200, 3, 32, 32}));
  EXPECT_EQ(pics.val_count, 60u);
  // An airplane picture: the corner is sky blue, the centre near white.
  const float* first = pics.train.inputs.data().data();
  // Planes are stored one after another with 1024 values each, so 2 * 1024 is the top left pixel
  // of the blue plane.
  EXPECT_NEAR(first[2 * 1024], 0.85f, 0.2f);
  // Row 16, column 16 of the red plane. The tolerance leaves room for the variation between
  // samples.
  EXPECT_NEAR(first[16 * 32 + 16], 0.92f, 0.2f);

  // Compares the complete text, so key order and spacing matter as well as values. input_shape is
  // the picture's shape even though the rows are flat, and split_seed is the argument given to the
  // builder.
  EXPECT_EQ(
      dataset_descriptor(nine),
      R"({"id":"synthetic_digits_1_9","origin":"synthetic_digits1_to9","input_shape":[28,28],)"
      R"("num_classes":9,"class_labels":["1","2","3","4","5","6","7","8","9"],)"
      R"("train_count":360,"val_count":108,"holdout_test_count":108,"split_seed":7})");
}

TEST(Dataset, SamplesBatchesShuffleGuard) {
  InMemoryDataset d = build_synthetic_digits_1_9(3);
  // The last of 108 validation samples. A single sample keeps a leading batch axis of 1, and its
  // label 8 stands for digit 9, the last class.
  Batch one = *dataset_sample(d.validation, 107);
  EXPECT_EQ(one.inputs.shape(), (Shape{1, 784}));
  EXPECT_EQ(one.labels, Labels{8});
  EXPECT_EQ(dataset_sample(d.validation, 108).error(),
            "sample_idx 108 out of bounds for split size 108");
  // A rank 1 tensor has no axis left for features beside the sample axis, so both ways of taking
  // samples must refuse it.
  SplitData flat{"flat", *tensor_zeros({3}), {0, 1, 2}, DatasetSplit::Train};
  EXPECT_EQ(dataset_sample(flat, 0).error(), "expected rank >= 2 dataset inputs, got [3]");
  EXPECT_EQ(make_batch(flat, std::vector<size_t>{0}).error(),
            "expected rank >= 2 dataset inputs, got [3]");

  // Repeated and unsorted on purpose: a batch follows the given list and may contain a sample
  // twice.
  std::vector<size_t> picks = {5, 0, 5};
  Batch b = *make_batch(d.train, picks);
  EXPECT_EQ(b.inputs.shape(), (Shape{3, 784}));
  // Samples 0 and 5 both fall within the first 40, which are all class 0.
  EXPECT_EQ(b.labels, (Labels{0, 0, 0}));
  // Row 1 of the batch is sample 0 and row 2 is sample 5, compared at feature 100.
  EXPECT_EQ(b.inputs.data()[784 + 100], d.train.inputs.data()[100]);
  EXPECT_EQ(b.inputs.data()[2 * 784 + 100], d.train.inputs.data()[5 * 784 + 100]);

  std::vector<size_t> list = index_range(5), expected = index_range(5);
  shuffle_indices(list, 9);
  SplitMix64 rng{9};
  // The exact algorithm the shuffle must follow: from the last position down to 1, swap with a
  // draw modulo i + 1. Five items use four draws, for i = 4, 3, 2 and 1. Changing the direction or
  // the number of draws would change all seeded splits.
  for (size_t i = 4; i >= 1; --i) std::swap(expected[i], expected[next_u64(rng) % (i + 1)]);
  EXPECT_EQ(list, expected);
  std::vector<size_t> single = {7};
  // A list of one item has nothing to swap and must survive unchanged.
  shuffle_indices(single, 9);
  EXPECT_EQ(single, std::vector<size_t>{7});

  EXPECT_TRUE(guard_split(DatasetSplit::Train));
  EXPECT_TRUE(guard_split(DatasetSplit::Validation));
  // Only the holdout is refused, and the message names the permitted alternatives.
  EXPECT_EQ(guard_split(DatasetSplit::HoldoutTest).error(),
            "data leakage guard: HoldoutTest split cannot be used in training or Taste; use "
            "Validation split or explicit FinalEvaluate");
  EXPECT_STREQ(dataset_split_text(DatasetSplit::HoldoutTest), "HoldoutTest");
}

}  // namespace
}  // namespace veskai_core
