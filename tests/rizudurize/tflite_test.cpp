// Bundles, the model loader and the interpreter's kernels, on models written by the generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "model_maker.h"
#include "ops_internal.h"
#include "rizudurize/tflite.h"

namespace {

using namespace rizudurize;
using namespace rizu_test;

// A string_view made from a literal leaves out the terminating zero, so bytes_of("x") is one byte.
// The offsets computed in the bundle tests count on that.
std::vector<uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// ---- .task bundles ----

TEST(Bundle, FindsStoredEntriesAndRefusesTheRest) {
  auto a = bytes_of("first"), b = bytes_of("second model");
  auto zip = make_zip({{"a.tflite", a}, {"b.tflite", b}});
  EXPECT_EQ(*read_task_entry(zip, "b.tflite", "x.task"), b);
  EXPECT_EQ(read_task_entry(zip, "c.tflite", "x.task").error(), "entry 'c.tflite' not found in x.task");
  EXPECT_EQ(*list_task_entries(zip), (std::vector<std::string>{"a.tflite", "b.tflite"}));

  // The first entry of a name decides, even when a later one of that name is stored.
  auto deflated = make_zip({{"m", a, 8}, {"m", b, 0}});
  EXPECT_EQ(read_task_entry(deflated, "m", "x.task").error(),
            "entry m uses compression method 8 (expected STORE=0)");

  struct Case {
    const char* what;
    std::vector<uint8_t> zip;
    const char* error;
  };
  std::vector<uint8_t> bad_local = zip, short_payload = make_zip({{"a.tflite", a}});
  // Breaks the signature of the first local header only. The central directory is intact, so the
  // name is still found and the failure comes from the header it points to.
  bad_local[0] = 'X';
  // Counted back from the end: 22 bytes of end record, 46 of fixed central record and 8 for the
  // name "a.tflite" lead to the start of the central record. Its compressed size is at offset 20.
  // Setting the low byte to 0xFF claims 255 bytes for a payload of 5, more than the whole file
  // holds.
  auto central_size_at = short_payload.size() - 22 - 46 - 8 + 20;
  short_payload[central_size_at] = 0xFF;
  // The first two rows stand on either side of the length check: 21 bytes is one less than the
  // smallest archive, which the last line of this test pins at 22, while 100 zero bytes are long
  // enough but hold no signature.
  std::vector<Case> cases = {
      {"21 bytes", std::vector<uint8_t>(21, 0), "file too small to be a ZIP/.task bundle"},
      {"no end record", std::vector<uint8_t>(100, 0), "ZIP EOCD signature not found"},
      {"empty archive", make_zip({}), "entry 'a.tflite' not found in x.task"},
      {"local header", bad_local, "invalid ZIP local header"},
      {"payload", short_payload, "truncated ZIP payload"},
  };
  for (const auto& c : cases) {
    auto r = read_task_entry(c.zip, "a.tflite", "x.task");
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
  }
  EXPECT_EQ(make_zip({}).size(), 22u);
}

TEST(Bundle, EndRecordIsSearchedOverTheLongestComment) {
  auto a = bytes_of("model");
  // The comment length is a 16-bit field, so 65535 is the longest comment and the farthest the end
  // record can lie from the end of a valid file.
  EXPECT_TRUE(read_task_entry(make_zip({{"a", a}}, 65535), "a", "x"));
  EXPECT_EQ(read_task_entry(make_zip({{"a", a}}, 65535, 1), "a", "x").error(),
            "ZIP EOCD signature not found");
}

TEST(Bundle, NamesAndFilesAreCheckedBeforeUse) {
  // A central name running past the end of the file is an error, not a read outside it.
  auto zip = make_zip({{"abc", bytes_of("x")}});
  // The name length is at offset 28 of the central record, and "abc" takes 3 bytes. Both bytes
  // become 0xFF, which claims a name of 65535 bytes in a file of little more than a hundred.
  size_t name_len_at = zip.size() - 22 - 46 - 3 + 28;
  zip[name_len_at] = 0xFF;
  zip[name_len_at + 1] = 0xFF;
  EXPECT_FALSE(read_task_entry(zip, "abc", "x"));
  // A name that is not UTF-8 never matches.
  std::string latin = "\xE9t\xE9";
  // The stored and the requested name are the same bytes, so a plain byte comparison would match.
  // 0xE9 opens a three-byte UTF-8 sequence, and the letter t cannot continue it.
  EXPECT_FALSE(read_task_entry(make_zip({{latin, bytes_of("x")}}), latin, "x"));

  auto missing = read_task_bundle("/nonexistent/hand.task", "a");
  // The end of the text is the system's message for a missing file.
  EXPECT_EQ(missing.error(), "failed to read /nonexistent/hand.task: No such file or directory");
  std::string path = write_file("two.task", make_zip({{"hand_detector.tflite", bytes_of("det")}}));
  EXPECT_EQ(*read_task_bundle(path, "hand_detector.tflite"), bytes_of("det"));
}

// ---- loading ----

json add_model() {
  // The smallest useful model: tensor 0 is the input, tensor 1 a constant 10 that is added to
  // every element, tensor 2 the output. Other tests change a few fields of a copy, so an error can
  // be traced to that change.
  return json{{"tensors", {tensor({1, 4}), floats({1}, {10}), tensor({1, 4})}},
              {"inputs", {0}},
              {"outputs", {2}},
              {"operators", {op("ADD", {0, 1}, {2})}}};
}

TEST(Load, ReadsTensorsConstantsAndOperators) {
  json half = add_model();
  // Raw half-float bits for three kinds of value: 0x3C00 is 1.0, 0x7C00 is infinity, and 0x0001 is
  // the smallest subnormal, 2^-24, which has to be normalised when widened to float.
  half["tensors"][1] = json{{"shape", {3}}, {"type", "float16"}, {"half_bits", {0x3C00, 0x7C00, 0x0001}}};
  half["tensors"].push_back(json{{"shape", {-1, 192, 192, 3}}});
  half["tensors"].push_back(ints({2}, {-3, 7}));
  auto m = load_tflite_model(make_model(half));
  ASSERT_TRUE(m) << m.error();
  const auto& c = *m->tensors[1].const_floats;
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], std::numeric_limits<float>::infinity());
  EXPECT_EQ(c[2], std::ldexp(1.0f, -24));
  // An unknown dimension, written as -1, is kept as 0. The element count is then 0 too, so the
  // tensor gets an empty buffer.
  EXPECT_EQ(m->tensors[3].shape, (std::vector<uint32_t>{0, 192, 192, 3}));
  EXPECT_TRUE(m->buffer(3).empty());
  EXPECT_EQ(*m->tensors[4].const_ints, (std::vector<int32_t>{-3, 7}));
  EXPECT_EQ(m->buffer(0).size(), 4u);
  EXPECT_EQ(m->first_input(), 0);
  EXPECT_EQ(m->outputs, (std::vector<int64_t>{2}));
  ASSERT_EQ(m->ops.size(), 1u);
  EXPECT_EQ(m->ops[0].kind, TfliteOpKind::Add);

  // The older one-byte operator code is read when the newer field is absent.
  json old = add_model();
  old["deprecated_codes"] = true;
  EXPECT_TRUE(load_tflite_model(make_model(old)));
}

TEST(Load, OptionsAndDefaults) {
  auto t = [] { return tensor({1, 4, 4, 1}); };
  json d{{"tensors", {t(), floats({1, 1, 1, 1}, {1}), t()}}, {"inputs", {0}}, {"outputs", {2}}};
  // The first operator sets its options and the second has none, so together they show what is
  // read and what is defaulted. A stride of 0 is read as 1, since a step of 0 would never advance
  // over the input.
  d["operators"] = json::array({op("CONV_2D", {0, 1}, {2}, {{"padding", 1}, {"stride_w", 0}, {"stride_h", 3}, {"fused_activation", 3}}),
                    op("CONV_2D", {0, 1}, {2}),
                    op("DEPTHWISE_CONV_2D", {0, 1}, {2}, {{"depth_multiplier", 2}, {"fused_activation", 1}}),
                    op("AVERAGE_POOL_2D", {0}, {2}, {{"filter_width", 3}, {"filter_height", 2}}),
                    op("RESIZE_BILINEAR", {0}, {2}, {{"align_corners", 1}, {"half_pixel_centers", 0}}),
                    op("CONCATENATION", {0}, {2}, {{"axis", -1}})});
  auto m = load_tflite_model(make_model(d));
  ASSERT_TRUE(m) << m.error();
  const auto& ops = m->ops;
  EXPECT_TRUE(ops[0].valid_padding);
  EXPECT_EQ(ops[0].stride_w, 1u);
  EXPECT_EQ(ops[0].stride_h, 3u);
  EXPECT_EQ(ops[0].activation, FusedActivation::Relu6);
  // Without options a convolution gets SAME padding, stride 1 and no activation.
  EXPECT_FALSE(ops[1].valid_padding);
  EXPECT_EQ(ops[1].stride_w, 1u);
  EXPECT_EQ(ops[1].activation, FusedActivation::None);
  EXPECT_EQ(ops[2].depth_multiplier, 2u);
  EXPECT_EQ(ops[2].activation, FusedActivation::Relu);
  // A pool's filter width comes back in depth_multiplier: the 3 here is the filter_width set
  // above. Depthwise convolutions and pools share the field, so a change to it touches both.
  EXPECT_EQ(ops[3].depth_multiplier, 3u);
  EXPECT_EQ(ops[3].filter_height, 2u);
  EXPECT_TRUE(ops[4].align_corners);
  EXPECT_FALSE(ops[4].half_pixel_centers);
  // The axis is kept as written; a negative one still has to be resolved against the tensor's rank
  // when the operator runs.
  EXPECT_EQ(ops[5].axis, -1);
}

TEST(Load, DequantizeOfConstantsIsFolded) {
  json d{{"tensors",
          {tensor({1, 2}), json{{"shape", {2}}, {"type", "float16"}, {"data", {0.5, -2}}}, tensor({2}),
           tensor({1, 2})}},
         {"inputs", {0}},
         {"outputs", {3}},
         {"operators", {op("DEQUANTIZE", {1}, {2}), op("MUL", {0, 2}, {3})}}};
  auto m = load_tflite_model(make_model(d));
  ASSERT_TRUE(m) << m.error();
  // Only MUL is left. The loader has already widened tensor 1 into tensor 2, which then acts as a
  // constant: 4 × 0.5 = 2 and 3 × -2 = -6.
  ASSERT_EQ(m->ops.size(), 1u);
  std::vector<float> in{4, 3};
  ASSERT_TRUE(run_tflite_ops(*m, in));
  EXPECT_EQ(std::vector<float>(m->buffer(3).begin(), m->buffer(3).end()), (std::vector<float>{2, -6}));
}

TEST(Load, BadModelsGiveTheirTexts) {
  json no_graphs = add_model();
  no_graphs["subgraphs"] = false;
  json tanh = add_model();
  tanh["operators"][0]["op"] = "TANH";
  // Every operator the interpreter lacks is named, each once, in the order the model uses them.
  json several = add_model();
  // Builds an operator from its bare builtin number instead of a name.
  auto coded = [](int code) { return json{{"op", code}, {"inputs", {2}}, {"outputs", {2}}}; };
  // Code 19 is used twice but reported once, at its first place, and the supported ADD between
  // them is left out of the text.
  several["operators"] = json::array({op("TANH", {0}, {2}), coded(19), op("CUSTOM:Convolution2DTransposeBias", {2}, {2}),
                                      op("ADD", {0, 1}, {2}), coded(19), coded(117)});
  json past_end = add_model();
  // The model has one operator code, so index 5 points past the table. The loader reports this as
  // opcode -1.
  past_end["operators"][0]["opcode_index"] = 5;
  json int8_dequantize = add_model();
  // The tensor has data, yet it is refused with the text for non-constant input: an int8 constant
  // is not folded the way a float16 one is.
  int8_dequantize["tensors"][1] = json{{"shape", {1}}, {"type", "int8"}, {"data", {3}}};
  int8_dequantize["operators"] = json::array({op("DEQUANTIZE", {1}, {2})});
  json huge = add_model();
  // The shape asks for 2^50 elements. A product kept in 32 bits would wrap to 0 and slip under the
  // limit, so the size has to be counted in a wider type.
  huge["tensors"].push_back(tensor({65536, 65536, 65536, 4}));
  json big = add_model();
  // 2^14 × 2^14 floats of 4 bytes are 2^30 bytes, so this case sits right at the limit, where the
  // one before lies far beyond it.
  big["tensors"].push_back(tensor({16384, 16384}));  // exactly 1 GiB of floats with the rest
  // Constants an operator reads must be in the file, as long as their shapes: a filter without
  // data would run as a zero filter of whatever size its shape claims.
  json no_filter{{"tensors", {tensor({1, 2, 2, 3}), tensor({4, 1, 1, 3}), tensor({1, 2, 2, 4})}},
                 {"inputs", {0}},
                 {"outputs", {2}},
                 {"operators", {op("CONV_2D", {0, 1}, {2})}}};
  json short_filter = no_filter;
  // The shape needs 4 × 1 × 1 × 3 = 12 values and gets 2.
  short_filter["tensors"][1] = floats({4, 1, 1, 3}, {1, 2});
  // Tensor 1 is not listed as a graph input and has no data, so nothing could ever fill it and
  // loading fails. When it is a graph input, as in the run failures further down, the model loads
  // and the run refuses it.
  json no_axes{{"tensors", {tensor({1, 2, 2, 1}), tensor({2}), tensor({1})}},
               {"inputs", {0}},
               {"outputs", {2}},
               {"operators", {op("MEAN", {0, 1}, {2})}}};
  json short_bias = no_filter;
  // The filter gets all its 12 values here, so that the check reaches the bias in tensor 3, which
  // holds 3 values for 4 output channels.
  short_bias["tensors"][1] = floats({4, 1, 1, 3}, std::vector<float>(12, 1));
  short_bias["tensors"].push_back(floats({4}, {1, 2, 3}));
  short_bias["operators"] = json::array({op("CONV_2D", {0, 1, 3}, {2})});
  // A small file whose shapes ask for far more multiply-adds than its size can carry.
  json greedy{{"tensors", {tensor({1, 1024, 1024, 64}), floats({1, 9, 9, 64}, std::vector<float>(5184, 0.5f)),
                           tensor({1, 1024, 1024, 1})}},
              {"inputs", {0}},
              {"outputs", {2}},
              {"operators", {op("CONV_2D", {0, 1}, {2})}}};
  // The greedy model needs 1024 × 1024 outputs × 9 × 9 × 64, about 5.4 billion multiply-adds, from
  // a filter of about 20 KB. Its tensors come to some 260 MiB, below the 1 GiB limit, so it is the
  // work limit that stops it.
  auto models = make_models({{"no_graphs", no_graphs}, {"tanh", tanh}, {"several", several}, {"past_end", past_end},
                             {"int8", int8_dequantize}, {"huge", huge}, {"big", big}, {"no_filter", no_filter},
                             {"short_filter", short_filter}, {"no_axes", no_axes}, {"short_bias", short_bias},
                             {"greedy", greedy}});
  struct Case {
    std::vector<uint8_t> bytes;
    const char* error;
  };
  std::vector<Case> cases = {
      {std::vector<uint8_t>(15, 0), "tflite buffer too small"},
      {models["no_graphs"], "tflite model has no subgraphs"},
      {models["tanh"], "unsupported TFLite builtin opcode 28 (TANH)"},
      {models["several"],
       "unsupported TFLite builtin opcode 28 (TANH), builtin opcode 19 (RELU), custom operator 'Convolution2DTransposeBias', "
       "builtin opcode 117 (HARD_SWISH)"},
      {models["past_end"], "unsupported TFLite builtin opcode -1"},
      {models["int8"], "non-constant DEQUANTIZE not supported"},
      {models["huge"], "tflite tensor buffers exceed 1 GiB"},
      {models["big"], "tflite tensor buffers exceed 1 GiB"},
      {models["no_filter"], "tflite constant tensor 1 of CONV_2D has no data"},
      {models["short_filter"], "tflite constant tensor 1 holds 2 values, its shape 12"},
      {models["no_axes"], "tflite constant tensor 1 of MEAN has no data"},
      {models["short_bias"], "tflite constant tensor 3 holds 3 values, its shape 4"},
      {models["greedy"], "tflite model asks for more work than its size allows (CONV_2D of tensor 2)"},
  };
  for (const auto& c : cases) {
    auto r = load_tflite_model(c.bytes);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(Load, DamagedBytesAreRefusedWithoutReadingOutside) {
  auto good = make_model(add_model());
  // Every truncation and every single-byte change either loads or fails with a text (ASan
  // watches the reads).
  for (size_t n = 16; n < good.size(); n += 3) {
    // A cut model may still load, for instance when the missing bytes are never referred to. The
    // test only asks that a refusal carries a text.
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
    auto r = load_tflite_model(cut);
    if (!r) {
      EXPECT_FALSE(r.error().empty());
    }
  }
  for (size_t i = 0; i < good.size(); ++i) {
    auto bent = good;
    // The mask is not zero, so the byte really changes whatever its value was.
    bent[i] ^= 0xA5;
    auto r = load_tflite_model(bent);
    // A changed byte can leave a model that loads but has other shapes or indices, so it is run as
    // well. The input takes its length from the model's own first input, or the length check would
    // end the run before any kernel. The outcome is ignored: both success and an error are fine.
    if (r) {
      std::vector<float> in(r->buffer(r->first_input().value_or(-1)).size());
      (void)run_tflite_ops(*r, in);
    }
  }
  std::vector<uint8_t> root_far(32, 0);
  // A FlatBuffer starts with the little-endian offset of its root table. 0xF0 is 240, far outside
  // these 32 bytes.
  root_far[0] = 0xF0;
  EXPECT_EQ(load_tflite_model(root_far).error(),
            "tflite model is damaged: an offset or length points outside the buffer");
}

// ---- the interpreter ----

// Runs a model on both kernel paths and returns the first output of each.
struct Ran {
  // Both stay empty when the model does not load, and expect_near() then fails on the size instead
  // of indexing into nothing.
  std::vector<float> plain, fast;
};
// The model is loaded anew for each path, because a run writes into the model's own buffers and
// the second path must not start from the first one's results. The checks are EXPECT_ and not
// ASSERT_, since the latter return without a value and cannot be used in a function that returns
// one.
Ran run_both(const std::vector<uint8_t>& bytes, const std::vector<float>& input) {
  Ran r;
  for (bool fast : {false, true}) {
    auto m = load_tflite_model(bytes);
    EXPECT_TRUE(m) << m.error();
    if (!m) return r;
    auto ran = detail::run_ops(*m, input, fast);
    EXPECT_TRUE(ran) << ran.error();
    // This views memory owned by m, which ends with the loop body, so the values are copied into r
    // before that.
    auto out = m->buffer(m->outputs.at(0));
    (fast ? r.fast : r.plain).assign(out.begin(), out.end());
  }
  return r;
}

// The tolerance is about 1e-4 near zero and grows with the value: for 401 it is about 0.04. The
// sizes are compared first because the loop indexes both vectors. That ASSERT_ leaves only this
// helper, so the calling test goes on to its next case.
void expect_near(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4f * (1 + std::fabs(want[i]))) << what << " [" << i << "]";
}

std::vector<float> iota(size_t n, float start = 1) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = start + static_cast<float>(i);
  return v;
}

// Shorter operands repeat: adding 10, 20, 30, 40 to six values gives 5 + 10 = 15 and 6 + 20 = 26
// at the end. PRELU slopes repeat likewise. SUB ignores a fused activation, so 1 - 5 stays -4,
// while MUL clips its negatives to 0. Softmax has to subtract the largest value before it
// exponentiates, since exp(1000) overflows a float.
TEST(Run, KernelsGiveHandComputedOutputs) {
  struct Case {
    const char* what;
    json desc;
    std::vector<float> input, want;
  };
  // Takes the output's index as an argument, because the number of constants before the output
  // differs from case to case.
  auto one = [](std::vector<json> tensors, std::vector<json> ops, int out) {
    return json{{"tensors", tensors}, {"inputs", {0}}, {"outputs", {out}}, {"operators", ops}};
  };
  // SAME windows count only the cells inside the image. Over 1..9 the corner sees 1, 2, 4 and 5:
  // the average pool gives 12 / 4 = 3, the convolution 12 + 100 = 112. The fully connected filter
  // has two columns, so the 99 is not read; its second output is 3 + 4 + 1 = 8, clipped to 6. With
  // multiplier 2 each depthwise input feeds two neighbouring outputs: 10 × 1, 10 × 2, 100 × 3 and
  // 100 × 4 + 1. The padded 7 lands in row 1, column 2, at index 1 × 6 + 2 = 8.
  std::vector<Case> cases = {
      {"add constant", one({tensor({1, 4}), floats({1}, {10}), tensor({1, 4})}, {op("ADD", {0, 1}, {2})}, 2),
       {1, 2, 3, 4}, {11, 12, 13, 14}},
      {"add wraps the shorter operand",
       one({tensor({6}), floats({4}, {10, 20, 30, 40}), tensor({6})}, {op("ADD", {0, 1}, {2})}, 2),
       {1, 2, 3, 4, 5, 6}, {11, 22, 33, 44, 15, 26}},
      {"mul with relu", one({tensor({3}), floats({1}, {-2}), tensor({3})}, {op("MUL", {0, 1}, {2}, {{"fused_activation", 1}})}, 2),
       {1, -1, 3}, {0, 2, 0}},
      {"sub never activates", one({tensor({2}), floats({1}, {5}), tensor({2})}, {op("SUB", {0, 1}, {2}, {{"fused_activation", 1}})}, 2),
       {1, 9}, {-4, 4}},
      {"softmax without overflow", one({tensor({1, 3}), tensor({1, 3})}, {op("SOFTMAX", {0}, {1})}, 1),
       {-1000, 0, 1000}, {0, 0, 1}},
      {"softmax in groups", one({tensor({2, 2}), tensor({2, 2})}, {op("SOFTMAX", {0}, {1})}, 1),
       {7, 7, 0, std::log(3.0f)}, {0.5f, 0.5f, 0.25f, 0.75f}},
      {"mean over (-3, -2)", one({tensor({1, 2, 2, 3}), ints({2}, {-3, -2}), tensor({1, 3})}, {op("MEAN", {0, 1}, {2})}, 2),
       iota(12), {5.5f, 6.5f, 7.5f}},
      {"mean over the last axis", one({tensor({2, 3}), ints({1}, {1}), tensor({2})}, {op("MEAN", {0, 1}, {2})}, 2),
       {1, 2, 3, 10, 20, 30}, {2, 20}},
      {"prelu", one({tensor({4}), floats({2}, {0.5f, 2}), tensor({4})}, {op("PRELU", {0, 1}, {2})}, 2),
       {-2, -2, 3, -1}, {-1, -4, 3, -2}},
      {"logistic", one({tensor({2}), tensor({2})}, {op("LOGISTIC", {0}, {1})}, 1), {0, std::log(3.0f)}, {0.5f, 0.75f}},
      {"fully connected with bias and relu6",
       one({tensor({1, 3}), floats({2, 2}, {1, 2, 3, 4}), floats({2}, {0.5f, 1}), tensor({1, 2})},
           {op("FULLY_CONNECTED", {0, 1, 2}, {3}, {{"fused_activation", 3}})}, 3),
       {1, 1, 99}, {3.5f, 6}},
      {"average pool, SAME, corner divides by 4",
       one({tensor({1, 3, 3, 1}), tensor({1, 3, 3, 1})},
           {op("AVERAGE_POOL_2D", {0}, {1}, {{"filter_width", 3}, {"filter_height", 3}})}, 1),
       iota(9), {3, 3.5f, 4, 4.5f, 5, 5.5f, 6, 6.5f, 7}},
      {"max pool 2x2 stride 2",
       one({tensor({1, 2, 4, 1}), tensor({1, 1, 2, 1})},
           {op("MAX_POOL_2D", {0}, {1}, {{"padding", 1}, {"stride_w", 2}, {"stride_h", 2}, {"filter_width", 2}, {"filter_height", 2}})}, 1),
       {1, 5, 2, 0, 3, 4, 8, 1}, {5, 8}},
      {"resize 2x2 to 4x4 samples 0, 0.5, 1, 1",
       one({tensor({1, 2, 2, 1}), tensor({1, 4, 4, 1})}, {op("RESIZE_BILINEAR", {0}, {1})}, 1),
       {0, 1, 2, 3}, {0, 0.5f, 1, 1, 1, 1.5f, 2, 2, 2, 2.5f, 3, 3, 2, 2.5f, 3, 3}},
      {"resize with aligned corners",
       one({tensor({1, 1, 2, 1}), tensor({1, 1, 3, 1})}, {op("RESIZE_BILINEAR", {0}, {1}, {{"align_corners", 1}})}, 1),
       {0, 4}, {0, 2, 4}},
      {"pad rows 1 and columns 2",
       one({tensor({1, 1, 2, 1}), ints({4, 2}, {0, 0, 1, 1, 2, 2, 0, 0}), tensor({1, 3, 6, 1})}, {op("PAD", {0, 1}, {2})}, 2),
       {7, 8}, {0, 0, 0, 0, 0, 0, 0, 0, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"concatenation on the last axis",
       one({tensor({2, 1}), floats({2, 2}, {10, 11, 12, 13}), tensor({2, 3})}, {op("CONCATENATION", {0, 1}, {2}, {{"axis", -1}})}, 2),
       {1, 2}, {1, 10, 11, 2, 12, 13}},
      {"reshape copies", one({tensor({2, 2}), tensor({4})}, {op("RESHAPE", {0}, {1})}, 1), {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"conv 3x3 SAME with bias",
       one({tensor({1, 3, 3, 1}), floats({1, 3, 3, 1}, std::vector<float>(9, 1)), floats({1}, {100}), tensor({1, 3, 3, 1})},
           {op("CONV_2D", {0, 1, 2}, {3})}, 3),
       iota(9), {112, 121, 116, 127, 145, 133, 124, 139, 128}},
      {"conv 3x3 VALID stride 2 without bias",
       one({tensor({1, 5, 5, 1}), floats({1, 3, 3, 1}, std::vector<float>(9, 1)), tensor({1, 2, 2, 1})},
           {op("CONV_2D", {0, 1}, {2}, {{"padding", 1}, {"stride_w", 2}, {"stride_h", 2}})}, 2),
       iota(25), {63, 81, 153, 171}},
      {"depthwise, multiplier 2",
       one({tensor({1, 1, 1, 2}), floats({1, 1, 1, 4}, {1, 2, 3, 4}), floats({4}, {0, 0, 0, 1}), tensor({1, 1, 1, 4})},
           {op("DEPTHWISE_CONV_2D", {0, 1, 2}, {3}, {{"depth_multiplier", 2}})}, 3),
       {10, 100}, {10, 20, 300, 401}},
  };
  json all;
  // The key is built from the index, and the loop below rebuilds it to find the model of each
  // case.
  for (size_t i = 0; i < cases.size(); ++i) all["case" + std::to_string(i)] = cases[i].desc;
  auto models = make_models(all);
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    Ran r = run_both(models["case" + std::to_string(i)], c.input);
    expect_near(r.plain, c.want, c.what);
    expect_near(r.fast, c.want, c.what);
  }
}

// A reference convolution in doubles, to hold both paths to on a random-ish layer whose channel
// counts are not multiples of 8 (the lanes' remainders) and whose shapes leave SAME padding.
std::vector<float> reference_conv(const std::vector<float>& x, const std::vector<float>& f,
                                  const std::vector<float>& b, int H, int W, int CI, int CO, int K,
                                  int S, int OH, int OW, bool depthwise) {
  // SAME padding yields ceil(H / S) outputs, and the padding is what their windows need beyond the
  // input. For H = 7, K = 3, S = 2 that is 3 + 2 × 3 - 7 = 2, one row on each side.
  int total_h = K + S * ((H + S - 1) / S - 1) - H, total_w = K + S * ((W + S - 1) / S - 1) - W;
  // An odd total leaves the larger share at the bottom and right: W = 6, K = 3, S = 2 needs 1
  // column, and 1 / 2 gives 0 on the left. A stride larger than the kernel can make the total
  // negative, so it is clamped to 0.
  int pt = std::max(total_h, 0) / 2, pl = std::max(total_w, 0) / 2;
  std::vector<float> out(static_cast<size_t>(OH * OW * CO));
  for (int oy = 0; oy < OH; ++oy)
    for (int ox = 0; ox < OW; ++ox)
      for (int oc = 0; oc < CO; ++oc) {
        // Summing in double keeps the reference's own rounding far below the tolerance used in the
        // comparison.
        double s = b[static_cast<size_t>(oc)];
        for (int ky = 0; ky < K; ++ky)
          for (int kx = 0; kx < K; ++kx) {
            int iy = oy * S - pt + ky, ix = ox * S - pl + kx;
            // Cells in the padding add nothing to the sum.
            if (iy < 0 || iy >= H || ix < 0 || ix >= W) continue;
            if (depthwise) {
              // Output channel oc reads input channel oc, so this branch holds only for CI == CO,
              // a depth multiplier of 1. The channel is the last index of the filter.
              s += double(x[static_cast<size_t>((iy * W + ix) * CI + oc)]) * f[static_cast<size_t>((ky * K + kx) * CO + oc)];
            } else {
              // Here the filter is ordered by output channel, row, column and input channel, so oc
              // is the outermost index.
              for (int ic = 0; ic < CI; ++ic)
                s += double(x[static_cast<size_t>((iy * W + ix) * CI + ic)]) *
                     f[static_cast<size_t>(((oc * K + ky) * K + kx) * CI + ic)];
            }
          }
        out[static_cast<size_t>((oy * OW + ox) * CO + oc)] = static_cast<float>(s);
      }
  return out;
}

// Repeatable values between -1 and 1 that change from one index to the next, so a mixed-up index
// shows in the sums. Different phases keep input, filter and bias from being the same series.
std::vector<float> wave(size_t n, float phase) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::sin(0.37f * static_cast<float>(i) + phase);
  return v;
}

TEST(Run, ConvolutionsAgreeWithAReferenceOnBothPaths) {
  struct Case {
    const char* what;
    int H, W, CI, CO, K, S;
    bool depthwise;
  };
  // Pointwise layers big enough for four threads, general and depthwise ones with odd sizes.
  std::vector<Case> cases = {{"pointwise, threaded", 20, 20, 29, 31, 1, 1, false},
                             {"pointwise, small", 3, 3, 9, 6, 1, 1, false},
                             {"general 3x3 stride 2", 7, 6, 11, 5, 3, 2, false},
                             {"depthwise 3x3, threaded", 48, 48, 21, 21, 3, 1, true},
                             {"depthwise 5x5 stride 2", 9, 8, 13, 13, 5, 2, true}};
  json all;
  std::vector<std::vector<float>> inputs, wants;
  for (const auto& c : cases) {
    // Rounds up, as SAME padding does: height 7 with stride 2 gives 4 rows. It has to agree with
    // the output count that reference_conv() uses for its padding.
    int OH = (c.H + c.S - 1) / c.S, OW = (c.W + c.S - 1) / c.S;
    auto x = wave(static_cast<size_t>(c.H * c.W * c.CI), 0.1f);
    auto f = wave(static_cast<size_t>(c.depthwise ? c.K * c.K * c.CO : c.CO * c.K * c.K * c.CI), 1.3f);
    auto b = wave(static_cast<size_t>(c.CO), 2.0f);
    // The two filter kinds differ in where the output channels stand, first for CONV_2D and last
    // for DEPTHWISE_CONV_2D, matching the two index formulas in reference_conv().
    json filter = floats(c.depthwise ? std::vector<int>{1, c.K, c.K, c.CO} : std::vector<int>{c.CO, c.K, c.K, c.CI}, f);
    json d{{"tensors", {tensor({1, c.H, c.W, c.CI}), filter, floats({c.CO}, b), tensor({1, OH, OW, c.CO})}},
           {"inputs", {0}},
           {"outputs", {3}},
           {"operators", {op(c.depthwise ? "DEPTHWISE_CONV_2D" : "CONV_2D", {0, 1, 2}, {3},
                             {{"stride_w", c.S}, {"stride_h", c.S}})}}};
    // inputs and wants grow in step with cases, and the second loop pairs them by index.
    wants.push_back(reference_conv(x, f, b, c.H, c.W, c.CI, c.CO, c.K, c.S, OH, OW, c.depthwise));
    inputs.push_back(x);
    all[c.what] = d;
  }
  auto models = make_models(all);
  for (size_t i = 0; i < cases.size(); ++i) {
    Ran r = run_both(models[cases[i].what], inputs[i]);
    expect_near(r.plain, wants[i], cases[i].what);
    expect_near(r.fast, wants[i], cases[i].what);
  }
}

TEST(Run, ConvolutionThreadPlans) {
  // A first argument below 32 keeps the layer on one chunk even though the product is 31 million.
  EXPECT_EQ(plan_pointwise(31, 1000, 1000).chunks, 1u);
  // 32 × 110 × 100 = 352,000 is enough work to split, and the 32 are shared out as 4 chunks of 8.
  ChunkPlan p = plan_pointwise(32, 110, 100);
  EXPECT_EQ(p.chunks, 4u);
  EXPECT_EQ(p.per_chunk, 8u);
  EXPECT_EQ(plan_pointwise(32, 110, 99).chunks, 1u);  // 348,480 < 350,000
  // The 112 are divided into 4 chunks of 28. In the last check a first argument of 15 is too small
  // to split, however large the rest is.
  ChunkPlan d = plan_depthwise(112, 3, 112, 32, 3);
  EXPECT_EQ(d.chunks, 4u);
  EXPECT_EQ(d.per_chunk, 28u);
  EXPECT_EQ(plan_depthwise(15, 3, 1000, 1000, 3).chunks, 1u);
}

// These models pass the loader, so the errors come from the run itself. The first expects 192 ×
// 192 × 3 = 110,592 values and is given one fewer.
TEST(Run, FailuresStopTheRunWithTheirTexts) {
  json det{{"tensors", {tensor({1, 192, 192, 3}), tensor({1, 192, 192, 3})}},
           {"inputs", {0}},
           {"outputs", {1}},
           {"operators", {op("RESHAPE", {0}, {1})}}};
  // Axes and paddings given as a graph input are no constants.
  json mean{{"tensors", {tensor({1, 2, 2, 1}), tensor({2}), tensor({1})}},
            {"inputs", {0, 1}},
            {"outputs", {2}},
            {"operators", {op("MEAN", {0, 1}, {2})}}};
  // Keeps the tensors and the input list of the mean model, so the paddings in tensor 1 are again
  // a graph input.
  json pad = mean;
  pad["operators"] = json::array({op("PAD", {0, 1}, {2})});
  // A filter as long as its own shape, but of fewer input channels than the convolution's.
  json short_filter{{"tensors", {tensor({1, 2, 2, 3}), floats({4, 1, 1, 2}, std::vector<float>(8, 1)),
                                 tensor({1, 2, 2, 4})}},
                    {"inputs", {0}},
                    {"outputs", {2}},
                    {"operators", {op("CONV_2D", {0, 1}, {2})}}};
  json bad_index = short_filter;
  // The model has tensors 0 to 2, so operand 9 does not exist.
  bad_index["operators"] = json::array({op("ADD", {0, 9}, {2})});
  json no_output = short_filter;
  no_output["operators"] = json::array({op("LOGISTIC", {0}, {})});
  // Five rows of padding before the image would put its first row at row 5 of an output that has
  // 2.
  json pad_outside{{"tensors", {tensor({1, 2, 2, 1}), ints({4, 2}, {0, 0, 5, 0, 0, 0, 0, 0}), tensor({1, 2, 2, 1})}},
                   {"inputs", {0}},
                   {"outputs", {2}},
                   {"operators", {op("PAD", {0, 1}, {2})}}};
  json concat_axis = short_filter;
  // The tensors have four axes, numbered 0 to 3, so axis 4 is the first one out of range.
  concat_axis["operators"] = json::array({op("CONCATENATION", {0}, {2}, {{"axis", 4}})});
  auto models = make_models({{"det", det}, {"mean", mean}, {"pad", pad}, {"short", short_filter},
                             {"index", bad_index}, {"no_output", no_output}, {"pad_outside", pad_outside},
                             {"concat", concat_axis}});
  struct Case {
    const char* name;
    size_t input;
    const char* error;  // empty: any text
  };
  // Apart from the first row, the input lengths fit the models (2 × 2 × 1 = 4 and 2 × 2 × 3 = 12),
  // so the length check passes and the operator under test is reached.
  std::vector<Case> cases = {{"det", 110591, "input length mismatch: got 110591, expected 110592"},
                             {"mean", 4, "MEAN requires constant axes"},
                             {"pad", 4, "PAD requires constant paddings"},
                             {"short", 12, ""},
                             {"index", 12, ""},
                             {"no_output", 12, ""},
                             {"pad_outside", 4, ""},
                             {"concat", 12, ""}};
  for (const auto& c : cases) {
    for (bool fast : {false, true}) {
      auto m = load_tflite_model(models[c.name]);
      // Loading has to succeed here; a loader that refused one of these models would leave the
      // kernel's own check untested.
      ASSERT_TRUE(m) << c.name << ": " << m.error();
      auto r = detail::run_ops(*m, std::vector<float>(c.input, 1.0f), fast);
      ASSERT_FALSE(r) << c.name;
      // Looks at the first character: an empty text means that any error will do.
      if (*c.error) {
        EXPECT_EQ(r.error(), c.error);
      }
    }
  }
  // Without operators the input comes back unchanged.
  json none{{"tensors", {tensor({3})}}, {"inputs", {0}}, {"outputs", {0}}, {"operators", json::array()}};
  auto m = load_tflite_model(make_model(none));
  ASSERT_TRUE(m);
  std::vector<float> in{1, 2, 3};
  // Tensor 0 is both input and output, so this shows that the run copies the input into the
  // model's buffer even when no operator follows.
  ASSERT_TRUE(run_tflite_ops(*m, in));
  EXPECT_EQ(std::vector<float>(m->buffer(0).begin(), m->buffer(0).end()), in);
}

// Models made elsewhere: MediaPipe's npm packages, unpacked by tests/tools/fetch_mediapipe.sh.
std::filesystem::path mediapipe_dir() {
  const char* dir = std::getenv("TOLVA_MEDIAPIPE_DIR");
  // An empty variable counts as unset, so the default folder is used in both cases.
  return dir && *dir ? dir : "/tmp/tolva-mediapipe";
}

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
  // Stream buffer iterators take the bytes as they are, without skipping whitespace. A file that
  // cannot be opened gives an empty vector, so the caller checks that the files exist first.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Load, RealModelsNameEveryOperatorTheyLack) {
  const std::filesystem::path dir = mediapipe_dir();
  // All three models must be there, so a partly unpacked folder skips the test instead of failing
  // it.
  if (!std::filesystem::exists(dir / "selfie_segmentation/selfie_segmentation.tflite") ||
      !std::filesystem::exists(dir / "face_detection/face_detection_short_range.tflite") ||
      !std::filesystem::exists(dir / "hands/hand_landmark_lite.tflite"))
    GTEST_SKIP() << "no MediaPipe models in " << dir << " (tests/tools/fetch_mediapipe.sh)";
  const std::pair<const char*, const char*> cases[] = {
      {"face_detection/face_detection_short_range.tflite", "unsupported TFLite builtin opcode 19 (RELU)"},
      {"selfie_segmentation/selfie_segmentation.tflite",
       "unsupported TFLite builtin opcode 117 (HARD_SWISH), builtin opcode 19 (RELU), "
       "custom operator 'Convolution2DTransposeBias'"},
  };
  // The texts are compared whole, so the order in which a model uses its operators matters:
  // HARD_SWISH stands before RELU in the segmentation model although its code is higher.
  for (const auto& [name, error] : cases) {
    auto m = load_tflite_model(file_bytes(dir / name));
    ASSERT_FALSE(m) << name;
    EXPECT_EQ(m.error(), error) << name;
  }
  // The counterpart to the refusals: each operator in this model is supported, so it has to load.
  auto hand = load_tflite_model(file_bytes(dir / "hands/hand_landmark_lite.tflite"));
  EXPECT_TRUE(hand) << hand.error();
}

}  // namespace
