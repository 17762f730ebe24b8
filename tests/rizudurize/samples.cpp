// Seeds for the tflite_load and task_entry fuzzers: one small model per operator kind, a model
// behind DEQUANTIZE, and bundles holding them, written into the corpus folder given.
#include <filesystem>
#include <fstream>

#include "model_maker.h"

int main(int argc, char** argv) {
  using namespace rizu_test;
  // The corpus folder is the one required argument; a wrong argument count exits with 2 before
  // anything is written.
  if (argc != 2) return 2;
  std::filesystem::path out(argv[1]);
  std::filesystem::create_directories(out);
  auto t4 = [] { return tensor({1, 4, 4, 2}); };
  json descs;
  // Input is fixed to tensor 0 and output to tensor 2, so each list needs at least three tensors.
  auto model = [](std::vector<json> tensors, std::vector<json> ops) {
    return json{{"tensors", tensors}, {"inputs", {0}}, {"outputs", {2}}, {"operators", ops}};
  };
  descs["conv"] = model({t4(), floats({2, 3, 3, 2}, std::vector<float>(36, 0.5f)), t4()}, {op("CONV_2D", {0, 1}, {2})});
  descs["dw"] = model({t4(), floats({1, 3, 3, 2}, std::vector<float>(18, 0.5f)), t4()},
                      {op("DEPTHWISE_CONV_2D", {0, 1}, {2}, {{"stride_w", 2}})});
  // Pooling reads one tensor; the one-element tensor only fills index 1 so that the output stays
  // at index 2. The resize model does the same.
  descs["pool"] = model({t4(), tensor({1}), tensor({1, 2, 2, 2})},
                        {op("MAX_POOL_2D", {0}, {2}, {{"filter_width", 2}, {"filter_height", 2}, {"stride_w", 2}, {"stride_h", 2}})});
  descs["mean"] = model({t4(), ints({2}, {1, 2}), tensor({1, 2})}, {op("MEAN", {0, 1}, {2})});
  // One cell is added on both sides of height and width, so 4 becomes 1 + 4 + 1 = 6.
  descs["pad"] = model({t4(), ints({4, 2}, {0, 0, 1, 1, 1, 1, 0, 0}), tensor({1, 6, 6, 2})}, {op("PAD", {0, 1}, {2})});
  descs["resize"] = model({t4(), tensor({1}), tensor({1, 8, 8, 2})}, {op("RESIZE_BILINEAR", {0}, {2})});
  descs["concat"] = model({t4(), floats({1, 4, 4, 1}, std::vector<float>(16, 1)), tensor({1, 4, 4, 3})},
                          {op("CONCATENATION", {0, 1}, {2}, {{"axis", 3}})});
  descs["fc"] = model({tensor({1, 3}), floats({2, 3}, {1, 2, 3, 4, 5, 6}), tensor({1, 2})}, {op("FULLY_CONNECTED", {0, 1}, {2})});
  // DEQUANTIZE turns the float16 constant into tensor 3, which ADD and PRELU read. SOFTMAX and
  // PRELU then overwrite tensor 2 in place.
  descs["mix"] = model({tensor({4}), json{{"shape", {4}}, {"type", "float16"}, {"data", {1, 2, 3, 4}}}, tensor({4}), tensor({4})},
                       {op("DEQUANTIZE", {1}, {3}), op("ADD", {0, 3}, {2}), op("SOFTMAX", {2}, {2}), op("PRELU", {2, 3}, {2})});
  auto models = make_models(descs);
  for (const auto& [name, bytes] : models) {
    std::ofstream(out / (name + ".tflite"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The second entry is marked with compression method 8, which read_task_entry() refuses, so the
  // seed holds both a readable and a refused entry.
  auto zip = make_zip({{"hand_detector.tflite", models["conv"]}, {"hand_landmarks_detector.tflite", models["mix"], 8}}, 3);
  std::ofstream(out / "hand.task", std::ios::binary)
      .write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
  return 0;
}
