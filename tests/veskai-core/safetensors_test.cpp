// safetensors files: the canonical bytes, reading back, every refusal of a bad file, weight
// snapshots and their digests, and the crash-safe write.
#include "veskai-core/safetensors.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "temp_dir.h"
#include "veskai-core/weights.h"

namespace veskai_core {
namespace {

namespace fs = std::filesystem;

Tensor make(Shape shape, std::vector<float> data) {
  return *tensor_new(std::move(shape), std::move(data));
}

// A file: the header length (the header's own unless given), the header text, the data.
std::string file(const std::string& header, const std::string& data = "",
                 std::optional<uint64_t> length = std::nullopt) {
  std::string out(8, '\0');
  uint64_t n = length.value_or(header.size());
  std::memcpy(out.data(), &n, 8);
  return out + header + data;
}

std::string floats(std::initializer_list<float> values) {
  std::string out(values.size() * 4, '\0');
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

using TempDir = veskai_test::TempDirTest;

TEST(Safetensors, CanonicalBytes) {
  TensorMap w;
  w.emplace("w", make({2}, {1.0f, 2.0f}));
  std::string bytes = *safetensors_serialize(w);
  const std::string header = R"({"w":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})";
  ASSERT_EQ(header.size(), 54u);
  EXPECT_EQ(bytes, file(header + "  ", floats({1.0f, 2.0f}), 56));
  EXPECT_EQ(sha256_hex(bytes), "a06ccadd01057a4ceb1433dfacf4f1fdee9afa1ad6b953de1ef1337ef938fe8f");

  std::string empty = *safetensors_serialize({});
  EXPECT_EQ(empty, file("{}      ", "", 8));
  EXPECT_EQ(sha256_hex(empty), "9bbcbf73561f6bc5d0a17ea6a2081feed2d1304e87602d8c502d9a5c4bd85576");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  // Names in byte order, metadata first and sorted, a scalar with an empty shape; this header
  // is 200 bytes long and gets no padding.
  TensorMap m;
  m.emplace("w1", make({1}, {3}));
  m.emplace("b1", make({1}, {2}));
  m.emplace("W1", make({}, {1}));
  std::string text = *safetensors_serialize(m, SafetensorsMetadata{{"z", "123"}, {"a", "中"}});
  uint64_t n;
  std::memcpy(&n, text.data(), 8);
  EXPECT_EQ(
      text.substr(8, n),
      R"({"__metadata__":{"a":"中","z":"123"},"W1":{"dtype":"F32","shape":[],"data_offsets":[0,4]},)"
      R"("b1":{"dtype":"F32","shape":[1],"data_offsets":[4,8]},)"
      R"("w1":{"dtype":"F32","shape":[1],"data_offsets":[8,12]}})");
  EXPECT_EQ(n, 200u);
  EXPECT_EQ(text.substr(8 + n), floats({1, 2, 3}));

  // Names that could not be read back are refused.
  TensorMap reserved;
  reserved.emplace("__metadata__", make({1}, {0}));
  EXPECT_EQ(safetensors_serialize(reserved).error(),
            "safetensors header encode: tensor name '__metadata__' is reserved");
  TensorMap bad_utf8;
  bad_utf8.emplace("\xff", make({1}, {0}));
  EXPECT_TRUE(safetensors_serialize(bad_utf8).error().starts_with("safetensors json serialize: "));
}

TEST(Safetensors, ReadsWhatItWritesAndLenientHeaders) {
  TensorMap m;
  m.emplace("a", make({2, 2}, {1, -2, 3.5f, 0}));
  m.emplace("s", make({}, {7}));
  std::string bytes = *safetensors_serialize(m, SafetensorsMetadata{{"cfg", "x"}});
  LoadedSafetensors back = *safetensors_parse(bytes);
  EXPECT_EQ(back.tensors, m);
  EXPECT_EQ(back.metadata, (SafetensorsMetadata{{"cfg", "x"}}));
  EXPECT_EQ(back.sha256, sha256_hex(bytes));

  // Another tool's header: no padding, white space inside, the array form of an entry, a
  // number in the metadata (skipped), gaps and overlaps in the data within its size.
  std::string other =
      file(R"( { "__metadata__" : {"n": 3, "s": "t", "s": "u"},  "x" : ["F32", [2], [4, 12]],)"
           R"( "y": {"dtype": "F32", "shape": [1], "data_offsets": [8, 12], "extra": true} } )",
           floats({9, 1, 2, 3}));
  LoadedSafetensors loose = *safetensors_parse(other);
  EXPECT_EQ(loose.tensors.at("x"), make({2}, {1, 2}));
  EXPECT_EQ(loose.tensors.at("y"), make({1}, {2}));
  EXPECT_EQ(loose.metadata, (SafetensorsMetadata{{"s", "u"}}));
  EXPECT_TRUE(safetensors_parse(file(R"({"__metadata__": 5})"))->metadata.empty());
}

// A header of a hundred thousand entries is read whole, and written again for the snapshot's
// digest (each used to take close to a minute: the header object looked every new name up
// among all before it); a name given twice keeps its last entry, as one JSON object would.
TEST(Safetensors, ReadsAndWritesHeadersOfManyEntries) {
  constexpr int kEntries = 100000;
  std::string header = "{";
  for (int i = 0; i < kEntries; ++i)
    header += "\"t" + std::to_string(i) + "\":{\"dtype\":\"F32\",\"shape\":[],\"data_offsets\":[" +
              std::to_string(4 * i) + "," + std::to_string(4 * i + 4) + "]},";
  header += R"("t7":{"dtype":"F32","shape":[1],"data_offsets":[0,4]}})";
  std::string data(4 * kEntries, '\0');
  for (int i = 0; i < kEntries; ++i) {
    const float v = float(i);
    std::memcpy(data.data() + 4 * i, &v, 4);
  }
  Result<LoadedSafetensors> r = safetensors_parse(file(header, data));
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->tensors.size(), size_t{kEntries});
  EXPECT_EQ(r->tensors.at("t99999"), make({}, {99999}));
  EXPECT_EQ(r->tensors.at("t7"), make({1}, {0}));
  const TensorMap read = r->tensors;
  std::string again = *safetensors_serialize(read);
  EXPECT_EQ(safetensors_parse(again)->tensors, read);
  // Three hundred thousand tensors get their digest in well under a second; the old writer
  // needed minutes.
  TensorMap many;
  for (int i = 0; i < 3 * kEntries; ++i) many.emplace("w" + std::to_string(i), make({}, {float(i)}));
  const auto started = std::chrono::steady_clock::now();
  Result<WeightsSnapshot> snapshot = weights_snapshot_new(std::move(many));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_TRUE(snapshot) << snapshot.error();
  EXPECT_EQ(snapshot->sha256, sha256_hex(*safetensors_serialize(*snapshot->weights)));
  // Many bare values are refused at the first, not gathered.
  std::string bare = "{";
  for (int i = 0; i < kEntries; ++i) bare += "\"b" + std::to_string(i) + "\":1,";
  bare += "\"z\":2}";
  EXPECT_EQ(safetensors_parse(file(bare)).error(), "invalid tensor entry 'b0': expected an object or an array, got number");
}

TEST(Safetensors, RefusesBadFiles) {
  const std::string f32x2 = R"({"x":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})";
  std::string deep = std::string(200, '[') + std::string(200, ']');
  struct Case {
    std::string bytes;
    std::string error;
  } cases[] = {
      {std::string(7, '\0'), "safetensors file too short (< 8 bytes)"},
      {file("", "", UINT64_MAX - 7), "safetensors header length overflow"},
      {file("", "", UINT64_MAX), "safetensors header length overflow"},
      {file("{}" + std::string(40, ' '), "", 100),
       "safetensors header length 100 exceeds file size 50"},
      {file(R"({"x":{"dtype":"F16","shape":[2],"data_offsets":[0,4]}})", std::string(4, '\0')),
       "unsupported safetensors dtype 'F16' for tensor 'x' (V1.0 Native supports F32)"},
      {file(R"({"x":{"dtype":"F32","shape":[2],"data_offsets":[0,6]}})", std::string(8, '\0')),
       "invalid data_offsets [0, 6] for tensor 'x'"},
      {file(R"({"x":{"dtype":"F32","shape":[1],"data_offsets":[8,4]}})", std::string(8, '\0')),
       "invalid data_offsets [8, 4] for tensor 'x'"},
      {file(f32x2, std::string(4, '\0')), "invalid data_offsets [0, 8] for tensor 'x'"},
      {file(
           R"({"x":{"dtype":"F32","shape":[1],"data_offsets":[18446744073709551612,18446744073709551615]}})"),
       "invalid data_offsets [18446744073709551612, 18446744073709551615] for tensor 'x'"},
      {file(R"({"x":{"dtype":"F32","shape":[3],"data_offsets":[0,8]}})", std::string(8, '\0')),
       "tensor shape [3] expects 3 elements, got 2"},
      {file(R"({"x":{"dtype":"F32","shape":[8589934592,8589934592],"data_offsets":[0,4]}})",
            std::string(4, '\0')),
       "tensor shape [8589934592, 8589934592] is too large"},
      // Every tensor a view of the whole data section: refused before the copies add up.
      {file(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]},)"
            R"("b":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})",
            std::string(8, '\0')),
       "safetensors tensors overlap: 16 bytes of tensor data in a data section of 8 bytes"},
      {file(R"({"x":{"dtype":"F32","shape":[2]}})"),
       "invalid tensor entry 'x': missing field 'data_offsets'"},
      {file(R"({"x":{"dtype":"F32","dtype":"F32","shape":[0],"data_offsets":[0,0]}})"),
       "invalid tensor entry 'x': duplicate field 'dtype'"},
      {file(R"({"x":{"dtype":"F32","shape":[-1],"data_offsets":[0,0]}})"),
       "invalid tensor entry 'x': 'shape' must be an array of non-negative integers"},
      {file(R"({"x":{"dtype":"F32","shape":[1.0],"data_offsets":[0,4]}})", std::string(4, '\0')),
       "invalid tensor entry 'x': 'shape' must be an array of non-negative integers"},
      {file(R"({"x":{"dtype":"F32","shape":[],"data_offsets":[0]}})"),
       "invalid tensor entry 'x': 'data_offsets' must be an array of 2 non-negative integers"},
      {file(R"({"x":{"dtype":32,"shape":[],"data_offsets":[0,4]}})"),
       "invalid tensor entry 'x': 'dtype' must be a string"},
      {file(R"({"x":["F32",[1]]})"),
       "invalid tensor entry 'x': expected an array of 3 elements, got 2"},
      {file(R"({"x":"F32"})"),
       "invalid tensor entry 'x': expected an object or an array, got string"},
      {file("[]"), "invalid safetensors JSON header: expected an object, got array"},
      {file(R"({"x":[{"a":)" + deep + "}]}"),
       "invalid safetensors JSON header: nesting deeper than 128 levels"},
  };
  for (const Case& c : cases) {
    Result<LoadedSafetensors> r = safetensors_parse(c.bytes);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  // Syntax errors carry the parser's words after the fixed prefix.
  for (std::string header : {std::string("{"), std::string("{} x"), std::string("{\"a\"\0:1}", 8),
                             std::string("\xff")}) {
    Result<LoadedSafetensors> r = safetensors_parse(file(header));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("invalid safetensors JSON header: ")) << r.error();
  }
  // 128 levels are still read.
  std::string levels = std::string(126, '[') + std::string(126, ']');
  EXPECT_TRUE(safetensors_parse(file(R"({"__metadata__":{"a":)" + levels + "}}")));
}

TEST_F(TempDir, LoadFromDisk) {
  EXPECT_TRUE(safetensors_load(path("missing.st"))
                  .error()
                  .starts_with("read " + path("missing.st") + ": "));
  EXPECT_EQ(safetensors_load(dir_.string()).error(), "read " + dir_.string() + ": Is a directory");
  std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(safetensors_load(fifo).error(), "read " + fifo + ": not a regular file");
}

TEST_F(TempDir, SnapshotsAndWeightFiles) {
  TensorMap m;
  m.emplace("fc1.weight", make({2, 3}, {1, 2, 3, 4, 5, 6}));
  m.emplace("fc1.bias", make({2}, {0, 0}));
  WeightsSnapshot snap = *weights_snapshot_new(m);
  std::string digest = *save_weights_file(path("w/a.safetensors"), m);  // folder made on the way
  EXPECT_EQ(snap.sha256, digest);
  EXPECT_EQ(*save_weights_file(path("w/b.safetensors"), m), digest);
  EXPECT_EQ(read(path("w/a.safetensors")), read(path("w/b.safetensors")));
  LoadedSafetensors loaded = *safetensors_load(path("w/a.safetensors"));
  EXPECT_EQ(loaded.sha256, digest);
  EXPECT_EQ(*weights_digest(loaded.tensors), digest);
  // Metadata changes the file, not the snapshot's digest.
  EXPECT_NE(*save_weights_file(path("meta.st"), m, SafetensorsMetadata{{"k", "v"}}), digest);

  WeightsSnapshot clone = weights_snapshot_clone(snap);
  EXPECT_EQ(clone.weights.get(), snap.weights.get());
  WorkingWeights work(clone);
  EXPECT_EQ(work.to_snapshot()->sha256, digest);
  EXPECT_EQ(work.to_snapshot()->weights.get(), snap.weights.get());
  work.make_mut().at("fc1.bias").data()[0] = 0.5f;
  EXPECT_EQ(snap.weights->at("fc1.bias").data()[0], 0.0f);  // the base never changes
  WeightsSnapshot edited = *work.to_snapshot();
  EXPECT_NE(edited.sha256, digest);
  EXPECT_EQ(edited.sha256, *weights_digest(work.current()));
}

TEST_F(TempDir, AtomicWrite) {
  std::string target = path("a/b/file.fm");
  ASSERT_TRUE(write_file_atomic(target, "first"));
  ASSERT_TRUE(write_file_atomic(target, "second"));
  EXPECT_EQ(read(target), "second");
  EXPECT_FALSE(fs::exists(target + ".tmp"));

  // A rename that fails leaves the new content in the temporary file and the target as it was.
  fs::create_directories(path("dir_target"));
  Status s = write_file_atomic(path("dir_target"), "kept");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().starts_with("rename " + path("dir_target.tmp") + " -> " +
                                    path("dir_target") + ": "));
  EXPECT_EQ(read(path("dir_target.tmp")), "kept");

  fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::remove);
  if (::access(dir_.c_str(), W_OK) != 0) {  // root writes anyway
    Status denied = write_file_atomic(path("x"), "y");
    EXPECT_TRUE(denied.error().starts_with("create " + path("x.tmp") + ": ")) << denied.error();
  }
}

}  // namespace
}  // namespace veskai_core
