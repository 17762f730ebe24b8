// tolva-vision on the command line: the texts people see for bad files, and a run.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "model_maker.h"
#include "run_program.h"

namespace {

using namespace rizu_test;
using tolva_test::run_program;

// Writes small TFLite models and bundles to temporary files, then runs tolva-vision on them as a
// separate program and checks its exit code and its text. A table covers tflite-info and
// task-list; two tflite-run calls follow, one with an input that is too short and one that
// computes a sum. The files have to be complete on disk before each run, since the program gets
// only their paths.
TEST(Tool, InfoAndRunReportBadInput) {
  // Tensor 1 is a float16 constant: 0x3C00 is 1, 0x7C00 is infinity and 0x0001 is the smallest
  // subnormal, 2^-24, printed as 5.96046448e-08. Tensors 0 and 2 are the input and the sum.
  json half{{"tensors", {tensor({3}), json{{"shape", {3}}, {"type", "float16"}, {"half_bits", {0x3C00, 0x7C00, 0x0001}}}, tensor({3})}},
            {"inputs", {0}},
            {"outputs", {2}},
            {"operators", {op("ADD", {0, 1}, {2})}}};
  json tanh = half;
  tanh["operators"][0]["op"] = "TANH";
  json det{{"tensors", {tensor({1, 192, 192, 3}), tensor({1, 192, 192, 3})}},
           {"inputs", {0}},
           {"outputs", {1}},
           {"operators", {op("RESHAPE", {0}, {1})}}};
  auto m = make_models({{"half", half}, {"tanh", tanh}, {"det", det}});
  std::string half_path = write_file("half.tflite", m["half"]);
  std::string tanh_path = write_file("tanh.tflite", m["tanh"]);
  std::string det_path = write_file("det.tflite", m["det"]);
  std::string tiny = write_file("tiny.tflite", std::vector<uint8_t>(15, 1));
  // One byte less than the 22-byte end record that even an empty ZIP has.
  std::string small_zip = write_file("small.task", std::vector<uint8_t>(21, 0));
  std::string deflated = write_file("deflated.task", make_zip({{"m.tflite", m["half"], 8}}));
  std::string stored = write_file("stored.task", make_zip({{"m.tflite", m["half"]}, {"n.tflite", m["tanh"]}}));

  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string text;  // in stdout on success, stderr on failure
  };
  std::vector<Case> cases = {
      {{"tflite-info", tiny}, 1, "tflite buffer too small\n"},
      {{"tflite-info", tanh_path}, 1, "unsupported TFLite builtin opcode 28 (TANH)\n"},
      {{"tflite-info", small_zip + ":m.tflite"}, 1, "file too small to be a ZIP/.task bundle\n"},
      {{"tflite-info", deflated + ":m.tflite"}, 1, "entry m.tflite uses compression method 8 (expected STORE=0)\n"},
      {{"tflite-info", half_path}, 0, "tensor 1 [3] float const 1 inf 5.96046448e-08\n"},
      {{"tflite-info", stored + ":n.tflite"}, 1, "unsupported TFLite builtin opcode 28 (TANH)\n"},
      {{"task-list", stored}, 0, "m.tflite\nn.tflite\n"},
  };
  for (const auto& c : cases) {
    auto r = run_program("tolva-vision", c.args);
    EXPECT_EQ(r.exit_code, c.exit) << c.args[0] << " " << c.args[1];
    const std::string& text = c.exit == 0 ? r.out : r.err;
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }

  std::string in = temp_dir() + "/short.f32";
  // One float short of 192 * 192 * 3 = 110592. The temporary stream closes the file at the end of
  // the statement, before the program reads it.
  std::ofstream(in, std::ios::binary).write(std::string(110591 * 4, '\0').data(), 110591 * 4);
  auto r = run_program("tolva-vision", {"tflite-run", det_path, in, temp_dir() + "/out.f32"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "input length mismatch: got 110591, expected 110592\n");

  std::vector<float> x{1, 2, 3};
  std::string in3 = temp_dir() + "/three.f32", out3 = temp_dir() + "/three.out";
  std::ofstream(in3, std::ios::binary).write(reinterpret_cast<const char*>(x.data()), 12);
  r = run_program("tolva-vision", {"tflite-run", stored + ":m.tflite", in3, out3});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::ifstream back(out3, std::ios::binary);
  float y[3] = {};
  back.read(reinterpret_cast<char*>(y), 12);
  // The sums are 1 + 1 = 2 and 2 + infinity = infinity.
  EXPECT_EQ(y[0], 2.0f);
  EXPECT_TRUE(std::isinf(y[1]));
}

}  // namespace
