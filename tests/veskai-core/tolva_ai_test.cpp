// tolva-ai end to end: the files it writes, its refusals and its graph steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "run_program.h"
#include "temp_dir.h"
#include "vesk-pal/text.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Ends in a slash, so fixture names are appended to it directly.
const std::string kFixtures = std::string(TOLVA_SOURCE_DIR) + "/tests/ai/";

// Every program call in these tests is a separate process, so results pass from one verb to the
// next only through files. Those files go through path() and write() into the test's own temporary
// folder, dir_.
class TolvaAi : public veskai_test::TempDirTest {
 protected:
  static tolva_test::ProgramResult run(const std::vector<std::string>& args) {
    return tolva_test::run_program("tolva-ai", args);
  }
  // The JSON lines of a graph run.
  static std::vector<Json> lines(const std::string& out) {
    // Each output line has to be a whole JSON document: parse throws on anything else, a blank
    // line included, and that fails the test. Json is the ordered kind, so comparing two objects
    // also compares the order of their keys.
    std::vector<Json> result;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) result.push_back(Json::parse(line));
    return result;
  }
};

TEST_F(TolvaAi, SafetensorsWriteAndDump) {
  auto w = run({"st-write", kFixtures + "w12.json", path("w.st")});
  ASSERT_EQ(w.exit_code, 0) << w.err;
  EXPECT_EQ(w.out, "a06ccadd01057a4ceb1433dfacf4f1fdee9afa1ad6b953de1ef1337ef938fe8f\n");
  // A safetensors file is an 8-byte header length, the header and the data. The two F32 values of
  // w take 8 bytes, which leaves 72 - 8 - 8 = 56 for the header. The empty file below still has a
  // prefix and a header: 8 + 8 = 16.
  EXPECT_EQ(fs::file_size(path("w.st")), 72u);
  auto e = run({"st-write", kFixtures + "empty.json", path("e.st")});
  EXPECT_EQ(e.out, "9bbcbf73561f6bc5d0a17ea6a2081feed2d1304e87602d8c502d9a5c4bd85576\n");
  EXPECT_EQ(fs::file_size(path("e.st")), 16u);

  // Shape [] is a scalar, which still holds one value. 0.1 has no exact F32 form and is stored as
  // about 0.10000000149. The dump prints nine significant digits, so the value read back equals
  // the double 0.100000001 exactly, and fewer or more digits would break that check.
  write("m.json", R"({"__metadata__": {"cfg": "x"}, "b": {"shape": [], "data": [0.1]}})");
  ASSERT_EQ(run({"st-write", path("m.json"), path("m.st")}).exit_code, 0);
  auto dump = run({"st-dump", path("m.st"), "--values"});
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  Json j = Json::parse(dump.out);
  EXPECT_EQ(j["metadata"], Json({{"cfg", "x"}}));
  EXPECT_EQ(j["tensors"]["b"]["data"][0].get<double>(), 0.100000001);
  // Without --values a tensor is dumped as its bare shape. With it, as above, the tensor becomes
  // an object whose values are under "data".
  EXPECT_EQ(Json::parse(run({"st-dump", path("w.st")}).out)["tensors"]["w"], Json::array({2}));

  const std::pair<const char*, const char*> bad[] = {
      {"short7", "safetensors file too short (< 8 bytes)\n"},
      {"f16", "unsupported safetensors dtype 'F16' for tensor 'x' (V1.0 Native supports F32)\n"},
      {"offsets06", "invalid data_offsets [0, 6] for tensor 'x'\n"},
      {"header100", "safetensors header length 100 exceeds file size 50\n"},
  };
  // Standard error must match in full and standard output must stay empty, so the file has to be
  // refused before any part of the dump is printed.
  for (const auto& [name, message] : bad) {
    auto r = run({"st-dump", kFixtures + name + ".safetensors"});
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.out, "");
  }
}

// A hundred and fifty thousand entries are dumped in a second or two (once minutes: each name
// was looked up among all dumped before it).
TEST_F(TolvaAi, DumpOfManyEntries) {
  constexpr int kEntries = 150000;
  std::string header = "{";
  // Entry i claims bytes 4i to 4i + 4, one F32 value, so the entries lie end to end and fill
  // exactly the 4 * kEntries zero bytes appended after the header. A change to the shape or the
  // type has to change both places.
  for (int i = 0; i < kEntries; ++i)
    header += vesk_pal::cat(i ? "," : "", "\"t", i, "\":{\"dtype\":\"F32\",\"shape\":[1],\"data_offsets\":[",
                            4 * i, ",", 4 * i + 4, "]}");
  header += "}";
  std::string bytes(8, '\0');
  const uint64_t n = header.size();
  // The length prefix is little-endian in the format, and this copies the host's own byte order,
  // so the test expects a little-endian machine.
  std::memcpy(bytes.data(), &n, 8);
  bytes += header + std::string(4 * kEntries, '\0');
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // flushed and closed before the program opens it.
  std::ofstream(path("many.st"), std::ios::binary) << bytes;
  const auto started = std::chrono::steady_clock::now();
  auto dump = run({"st-dump", path("many.st")});
  // The limit leaves wide room for slow machines and still catches a return to quadratic time. It
  // covers the whole process, start-up and printing included.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  // Read back with sorted objects: an ordered one would be as slow to fill.
  nlohmann::json j = nlohmann::json::parse(dump.out);
  ASSERT_EQ(j["tensors"].size(), size_t{kEntries});
  EXPECT_EQ(j["tensors"]["t149999"], nlohmann::json::array({1}));
  // A header with no metadata entry is dumped as an empty object, not as null.
  EXPECT_EQ(j["metadata"], nlohmann::json::object());
}

TEST_F(TolvaAi, RngAndMatmul) {
  // These are the first two outputs of SplitMix64 for seed 0. The uniform value below agrees with
  // the top 24 bits of the first one: 0xe220a8 / 2^24 = 0.883310795.
  EXPECT_EQ(run({"rng", "0", "2"}).out, "0xe220a8397b1dcdaf\n0x6e789e6aa1b965f4\n");
  EXPECT_EQ(run({"rng", "0", "1", "--uniform"}).out, "0.883310795\n");
  // Exit code 2 marks a wrong command line, here a seed that is not a number. Well-formed commands
  // that are refused or fail while they work end with 1.
  EXPECT_EQ(run({"rng", "x", "1"}).exit_code, 2);

  // Row by row the product is [1+3, 2+3] and [4+6, 5+6], that is 4, 5, 10, 11. The values are
  // small whole numbers, so the float results are exact and can be compared for equality.
  write("ab.json", R"({"a": {"shape": [2, 3], "data": [1, 2, 3, 4, 5, 6]},
                      "b": {"shape": [3, 2], "data": [1, 0, 0, 1, 1, 1]}})");
  ASSERT_EQ(run({"st-write", path("ab.json"), path("ab.st")}).exit_code, 0);
  // The number of lanes and threads must not change the result. The second round writes c.st again
  // over the first.
  for (std::vector<std::string> extra :
       {std::vector<std::string>{}, {"--lanes", "4", "--threads", "2"}}) {
    std::vector<std::string> args = {"matmul", path("ab.st"), path("c.st")};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(run(args).exit_code, 0);
    Json c = Json::parse(run({"st-dump", path("c.st"), "--values"}).out)["tensors"]["c"];
    EXPECT_EQ(c["shape"], Json::array({2, 2}));
    EXPECT_EQ(c["data"], Json::array({4, 5, 10, 11}));
  }
  // With --nt the second matrix is taken as already transposed, so the column counts of both must
  // agree. Here they are 3 and 2, although the plain product of the same file works.
  auto nt = run({"matmul", path("ab.st"), path("c.st"), "--nt"});
  EXPECT_EQ(nt.exit_code, 1);
  EXPECT_EQ(nt.err, "matmul_2d_nt mismatch: [2, 3] @ [3, 2]^T\n");
}

TEST_F(TolvaAi, GraphSteps) {
  auto mlp = run({"graph", "--preset", "mlp:128"});
  ASSERT_EQ(mlp.exit_code, 0) << mlp.out;
  Json check = lines(mlp.out).at(0);
  // fc1 has 784 * 128 + 128 = 100480 parameters and head has 128 * 9 + 9 = 1161, which add up to
  // 101641. The preset therefore has nine outputs when only the hidden width is given. A null in a
  // shape stands for the batch size, which is not known yet.
  EXPECT_EQ(check["param_count"], 101641);
  EXPECT_EQ(check["order"], Json::array({"input", "fc1", "act1", "head", "output"}));
  EXPECT_EQ(check["shapes"]["input"], Json::array({nullptr, 784}));

  Json cnn = lines(run({"graph", "--preset", "cnn:3,32,32,10:16,32,64"}).out).at(0);
  // 1024 is 64 channels of 4 x 4: the side of 32 is halved once for each of the three convolution
  // widths.
  EXPECT_EQ(cnn["shapes"]["flatten"], Json::array({nullptr, 1024}));
  EXPECT_EQ(cnn["shapes"]["head"], Json::array({nullptr, 10}));
  // The height of 3 is below the minimum of 4. The graph verb reports such errors as a JSON line
  // on standard output, so the test reads out and not err.
  auto small = run({"graph", "--preset", "cnn:1,3,28,10:8"});
  EXPECT_EQ(small.exit_code, 1);
  EXPECT_EQ(lines(small.out).at(0)["error"],
            "cnn_preset requires positive channels/classes, spatial >= 4, and >=1 conv layer");

  // Recipes are written once; initial weights repeat with their seed.
  std::vector<std::string> args = {"graph",
                                   "--preset",
                                   "mlp:16",
                                   "--edit",
                                   kFixtures + "insert_mask.json",
                                   "--recipe",
                                   path("r/rev_0001.fm"),
                                   "--rev",
                                   "rev_0001",
                                   "--init",
                                   "7",
                                   path("w7.st")};
  auto first = run(args);
  ASSERT_EQ(first.exit_code, 0) << first.out;
  std::vector<Json> steps = lines(first.out);
  // The four lines are the check of the graph, the edit, the recipe and the initial weights, in
  // that order. The indices below rely on it.
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[1]["requires_retrain"], false);
  EXPECT_EQ(steps[2]["recipe"], path("r/rev_0001.fm"));
  std::string digest = steps[3]["sha256"];
  // The same arguments meet the recipe file left by the first run, so this run has to stop there,
  // with the error as its last line.
  auto second = run(args);
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(lines(second.out).back()["error"],
            "refusing to overwrite immutable recipe " + path("r/rev_0001.fm"));
  // args[6] is the recipe path, args[10] the seed and the last element the weights file. Inserting
  // an argument above shifts these indices.
  args[6] = path("r/rev_0002.fm");
  args.back() = path("w7b.st");
  EXPECT_EQ(lines(run(args).out).back()["sha256"], digest);
  args[10] = "8";
  // The new recipe path matters as much as the new seed. With an old path the run would end in the
  // refusal, whose line has no digest, and the inequality below would hold without testing the
  // seed.
  args[6] = path("r/rev_0003.fm");
  EXPECT_NE(lines(run(args).out).back()["sha256"], digest);

  write("g.json", R"({"nodes": [{"id": "in", "kind": {"op": "Input", "features": 4}},
                                {"id": "fc", "kind": {"op": "Linear", "in_features": 4, "out_features": 2}},
                                {"id": "out", "kind": {"op": "Output"}}],
                      "edges": [{"id": "e1", "from_node": "in", "to_node": "fc"},
                                {"id": "e2", "from_node": "fc", "to_node": "out"}]})");
  write("w.json", R"({"edit": "ShapeLinearWidth", "node_id": "fc", "new_out_features": 3})");
  write("typo.json", R"({"edit": "MoveLayout", "node_id": "fc", "pos": [1, 2], "poss": 3})");
  std::vector<Json> edited =
      lines(run({"graph", "--graph", path("g.json"), "--edit", path("w.json")}).out);
  // The layer fc has 4 * 2 + 2 = 10 parameters. Widened to three outputs it has 4 * 3 + 3 = 15,
  // and as its old weights no longer fit, it is listed as invalidated.
  EXPECT_EQ(edited.at(0)["param_count"], 10);
  EXPECT_EQ(edited.at(1)["edit"], R"(ShapeLinearWidth { node_id: "fc", new_out_features: 3 })");
  EXPECT_EQ(edited.at(1)["invalidated_param_nodes"], Json::array({"fc"}));
  EXPECT_EQ(edited.at(1)["params_after"], 15);
  auto typo = run({"graph", "--graph", path("g.json"), "--edit", path("typo.json")});
  // An unknown field makes the edit fail and is not ignored, so a misspelt optional field cannot
  // pass unnoticed.
  EXPECT_EQ(lines(typo.out).back()["error"], "edit: unknown field 'poss'");
  EXPECT_EQ(run({"graph"}).exit_code, 2);
}

const std::string kFashion = "/usr/share/datasets/fashion-mnist";

TEST_F(TolvaAi, Datasets) {
  ASSERT_TRUE(fs::exists(kFashion + "/train-images-idx3-ubyte.gz")) << "run scripts/bootstrap";
  Json nine = Json::parse(run({"dataset", "mnist19", kFashion, "--seed", "7"}).out);
  // Training and validation add up to 3600 here and to 2500 for mnist09, and validation is 15 % of
  // each: 540 and 375. The holdout is the test set of 10000 images, less its 1000 images of class
  // 0 for mnist19.
  EXPECT_EQ(nine["train_count"], 3060);
  EXPECT_EQ(nine["val_count"], 540);
  EXPECT_EQ(nine["holdout_test_count"], 9000);
  Json ten = Json::parse(run({"dataset", "mnist09", kFashion, "--seed", "7"}).out);
  EXPECT_EQ(ten["train_count"], 2125);
  EXPECT_EQ(ten["val_count"], 375);
  EXPECT_EQ(ten["holdout_test_count"], 10000);
  EXPECT_EQ(ten["origin"], "mnist_idx0_to9");

  // This has to run before the next write, which puts a file of the expected name into the same
  // folder.
  auto missing = run({"dataset", "mnist19", dir_.string(), "--seed", "7"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "MNIST file not found in " + dir_.string() +
                             " (expected train-images-idx3-ubyte[.gz] or "
                             "train-images.idx3-ubyte[.gz])\n");
  // The length is given because the bytes contain NULs; built from the bare literal, the string
  // would end after three bytes. The file is found by its name and starts like gzip, so the
  // failure comes from unpacking it and not from the search.
  write("train-images-idx3-ubyte.gz",
        std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0", 18));
  EXPECT_EQ(
      run({"dataset", "mnist09", dir_.string(), "--seed", "1"}).err,
      "gunzip " + path("train-images-idx3-ubyte.gz") + ": unexpected end of deflate stream\n");

  auto make = [&](const std::string& name, const std::string& records, const std::string& extra) {
    return tolva_test::run_program("/usr/bin/python3", {kFixtures + "make_cifar.py", path(name),
                                                        records, "--extra", extra})
        .exit_code;
  };
  // A CIFAR-10 record is one label byte and 3072 pixel bytes. One record and one extra byte make
  // 3074, which is not a multiple of 3073.
  ASSERT_EQ(make("data_batch_1.bin", "1", "1"), 0);
  EXPECT_EQ(run({"dataset", "cifar10", dir_.string(), "--seed", "1"}).err,
            "invalid CIFAR-10 binary batch size 3074 in " + path("data_batch_1.bin") + "\n");
  // Replaces the faulty batch of the same name, so that the folder now loads.
  ASSERT_EQ(make("data_batch_1.bin", "40", "0"), 0);
  ASSERT_EQ(make("test_batch.bin", "10", "0"), 0);
  EXPECT_EQ(Json::parse(run({"dataset", "cifar10", dir_.string(), "--seed", "1"}).out)["val_count"],
            10);

  EXPECT_EQ(Json::parse(run({"dataset", "synthcifar", "--seed", "4"}).out)["split_seed"], 4);
  EXPECT_EQ(run({"dataset", "synthetic19", dir_.string(), "--seed", "4"}).err,
            "dataset 'synthetic19' takes no folder\n");
  EXPECT_EQ(run({"dataset", "mnist19"}).exit_code, 2);
}

// The lines of a training run without their elapsed times.
std::vector<Json> untimed(const std::string& out) {
  std::vector<Json> result;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    Json j = Json::parse(line);
    // Elapsed times differ from run to run and would make equal runs compare unequal. Erasing a
    // key that is absent does nothing.
    j.erase("elapsed_ms");
    result.push_back(j);
  }
  return result;
}

TEST_F(TolvaAi, Train) {
  const std::vector<std::string> args = {
      "train",   "--preset", "mlp:16,64,16", "--dataset", "synthetic19", "--epochs", "3",
      "--batch", "32",       "--lr",         "0.015",     "--seed",      "1"};
  auto first = run(args), second = run(args);
  ASSERT_EQ(first.exit_code, 0) << first.err;
  std::vector<Json> a = untimed(first.out), b = untimed(second.out);
  // Three epoch lines and a closing line. Step 36 after three epochs means 12 batches an epoch, so
  // the split holds between 353 and 384 samples at 32 a batch.
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a[2]["step"], 36);
  EXPECT_EQ(a[3]["state"], "completed");
  EXPECT_EQ(a[3]["weights_sha256"].get<std::string>().size(), 64u);
  EXPECT_EQ(a[3]["error"], nullptr);

  std::vector<std::string> cancel = args;
  // Five batches are fewer than the 12 of an epoch, so the run ends inside the first one. No epoch
  // line appears, and the closing line reports step 0 because steps are counted at finished
  // epochs.
  cancel.insert(cancel.end(), {"--cancel-after-batches", "5"});
  EXPECT_EQ(untimed(run(cancel).out),
            std::vector<Json>{Json::parse(
                R"({"state":"cancelled","step":0,"weights_sha256":null,"error":null})")});

  std::vector<std::string> holdout = args;
  holdout.insert(holdout.end(), {"--split", "holdout"});
  auto guarded = run(holdout);
  EXPECT_EQ(guarded.exit_code, 1);
  EXPECT_EQ(guarded.err,
            "data leakage guard: HoldoutTest split cannot be used in training or Taste; use "
            "Validation split or explicit FinalEvaluate\n");

  // A real dataset: Fashion-MNIST without the zeros, far above chance (1 in 9).
  auto fashion = run({"train", "--preset", "mlp:16,64,16", "--dataset", "mnist19:" + kFashion,
                      "--epochs", "5", "--batch", "32", "--lr", "0.015", "--seed", "1"});
  std::vector<Json> epochs = untimed(fashion.out);
  ASSERT_EQ(epochs.size(), 6u) << fashion.err;
  EXPECT_EQ(epochs[5]["state"], "completed");
  EXPECT_GT(epochs[4]["val_acc"].get<double>(), 0.6);
}

TEST_F(TolvaAi, PassesAndFrames) {
  const std::string w = kFixtures + "w_mlp8.st", batch = kFixtures + "batch4.st";
  auto grad = run({"grad", "--preset", "mlp:8", w, batch, path("g.st")});
  ASSERT_EQ(grad.exit_code, 0) << grad.err;
  Json g = Json::parse(run({"st-dump", path("g.st")}).out)["tensors"];
  // Weights are stored as outputs by inputs, and the loss is a scalar. The comparison also fixes
  // the order of the names in the file, since the objects are ordered.
  EXPECT_EQ(g, Json::parse(R"({"grad.fc1.bias":[8],"grad.fc1.weight":[8,784],"grad.head.bias":[9],
                              "grad.head.weight":[9,8],"logits":[4,9],"loss":[]})"));

  // Through a dropout step the gradient is 0 where the mask dropped and doubled (p = 0.5)
  // elsewhere.
  auto dropped = run({"grad", "--graph", kFixtures + "mlp8_dropout.json", w, batch, path("d.st"),
                      "--step", "3", "--trace", "inspect"});
  ASSERT_EQ(dropped.exit_code, 0) << dropped.err;
  Json trace = Json::parse(dropped.out);
  // Node 3 is the dropout and node 2 the activation before it. Gradients flow backwards, so the
  // one at node 2 has already passed through the mask, and 32 is four samples of eight units.
  Json at_drop = trace["node_traces"][3]["gradient"]["sample"];
  Json at_act = trace["node_traces"][2]["gradient"]["sample"];
  ASSERT_EQ(at_act.size(), 32u);
  int zeros = 0;
  for (size_t i = 0; i < 32; ++i) {
    float after = at_act[i].get<float>(), before = at_drop[i].get<float>();
    if (after == 0) {
      ++zeros;
    } else {
      EXPECT_EQ(after, before * 2) << i;
    }
  }
  // About 16 of the 32 are expected to be dropped at p = 0.5. The wide bounds only rule out a mask
  // that drops nearly nothing or nearly everything.
  EXPECT_GT(zeros, 4);
  EXPECT_LT(zeros, 28);
  EXPECT_EQ(trace["step"], 3);

  auto forward =
      run({"forward", "--preset", "mlp:8", w, batch, path("f.st"), "--trace", "inspect"});
  ASSERT_EQ(forward.exit_code, 0) << forward.err;
  Json f = Json::parse(forward.out);
  EXPECT_EQ(f["node_traces"].size(), 5u);
  EXPECT_EQ(f["node_traces"][0]["activation"]["sample"].size(), 784u);
  EXPECT_EQ(f["node_traces"][4]["gradient"], nullptr);
  Json logits = Json::parse(run({"st-dump", path("f.st"), "--values"}).out)["tensors"]["logits"];
  Json grad_logits =
      Json::parse(run({"st-dump", path("g.st"), "--values"}).out)["tensors"]["logits"];
  // Both verbs must give exactly the same logits from the same weights and batch, with no
  // tolerance.
  EXPECT_EQ(logits, grad_logits);
  EXPECT_EQ(run({"forward", "--preset", "mlp:9", w, batch, path("f.st")}).err,
            "weight 'fc1.weight' shape [8, 784] != [9, 784]\n");

  auto adam =
      run({"adam", "--preset", "mlp:8", w, batch, "--lr", "0.01", "--steps", "20", path("a.st")});
  ASSERT_EQ(adam.exit_code, 0) << adam.err;
  std::vector<Json> losses = lines(adam.out);
  ASSERT_EQ(losses.size(), 20u);
  // The steps repeat on one small batch, so the loss must fall to less than half if the updates
  // follow the gradient.
  EXPECT_LT(losses[19]["loss"].get<double>(), losses[0]["loss"].get<double>() * 0.5);

  // A 56 × 56 frame whose pixel (r, c) has red r, green c, blue 0, halved to 28 × 28 grey.
  std::string raw;
  // Values stay below 56, so they fit a char whether or not it is signed. A row takes 56 * 3 = 168
  // bytes, the smallest stride accepted; 167 is refused below.
  for (int r = 0; r < 56; ++r)
    for (int c = 0; c < 56; ++c) raw += {char(r), char(c), 0};
  write("frame.raw", raw);
  ASSERT_EQ(run({"frame-tensor", path("frame.raw"), "--size", "56x56", "--format", "rgb8",
                 "--stride", "168", "--spec", "1,28,28,0,1,flatten", path("x.st")})
                .exit_code,
            0);
  Json x = Json::parse(run({"st-dump", path("x.st"), "--values"}).out)["tensors"]["x"];
  EXPECT_EQ(x["shape"], Json::array({1, 784}));
  // Index 28 + 3 is row 1, column 3 of the result. The expected grey uses red 2 and green 6, the
  // source pixel (2, 6), so halving picks one pixel of each 2 x 2 block; an average would give 2.5
  // and 6.5.
  EXPECT_FLOAT_EQ(x["data"][28 + 3].get<float>(), 0.299f * (2 / 255.0f) + 0.587f * (6 / 255.0f));
  EXPECT_EQ(run({"frame-tensor", path("frame.raw"), "--size", "56x56", "--format", "rgb8",
                 "--stride", "167", "--spec", "1,28,28,0,1", path("x.st")})
                .err,
            "VideoFrame stride_bytes 167 < min row bytes 168\n");
}

// The gradients and Adam steps of tolva-ai beside PyTorch's on the same tiny models.
TEST_F(TolvaAi, MatchesPyTorch) {
  const std::string mlp = R"({"nodes": [
      {"id": "in", "kind": {"op": "Input", "features": 6}},
      {"id": "fc1", "kind": {"op": "Linear", "in_features": 6, "out_features": 5}},
      {"id": "sig", "kind": {"op": "Sigmoid"}},
      {"id": "fc2", "kind": {"op": "Linear", "in_features": 5, "out_features": 4}},
      {"id": "relu", "kind": {"op": "Relu"}},
      {"id": "scale", "kind": {"op": "ActivationScale", "factor": 1.5, "neuron_index": 2}},
      {"id": "head", "kind": {"op": "Linear", "in_features": 4, "out_features": 3}},
      {"id": "out", "kind": {"op": "Output"}}]})";
  // The side goes 6, 6 after conv1, 3 after pool1, 2 after conv2 and 1 after pool2. Four channels
  // of 1 x 1 give the head its four inputs, so changing a kernel, stride or padding means changing
  // in_features too.
  const std::string cnn = R"({"nodes": [
      {"id": "in", "kind": {"op": "InputImage", "channels": 2, "height": 6, "width": 6}},
      {"id": "conv1", "kind": {"op": "Conv2d", "in_channels": 2, "out_channels": 3, "kernel_size": 3, "stride": 1, "padding": 1}},
      {"id": "relu", "kind": {"op": "Relu"}},
      {"id": "pool1", "kind": {"op": "MaxPool2d", "kernel_size": 2, "stride": 2}},
      {"id": "conv2", "kind": {"op": "Conv2d", "in_channels": 3, "out_channels": 4, "kernel_size": 3, "stride": 2, "padding": 1}},
      {"id": "sig", "kind": {"op": "Sigmoid"}},
      {"id": "pool2", "kind": {"op": "AvgPool2d", "kernel_size": 2, "stride": 1}},
      {"id": "flat", "kind": {"op": "Flatten"}},
      {"id": "head", "kind": {"op": "Linear", "in_features": 4, "out_features": 3}},
      {"id": "out", "kind": {"op": "Output"}}]})";
  struct Model {
    const char* name;
    std::string nodes;
    std::vector<uint64_t> x;
  };
  for (const Model& m : {Model{"mlp", mlp, {3, 6}}, Model{"cnn", cnn, {2, 2, 6, 6}}}) {
    SCOPED_TRACE(m.name);
    // The chain's edges in node order.
    Json graph = Json::parse(m.nodes);
    graph["edges"] = Json::array();
    for (size_t i = 1; i < graph["nodes"].size(); ++i)
      graph["edges"].push_back({{"id", vesk_pal::cat("e", i)},
                                {"from_node", graph["nodes"][i - 1]["id"]},
                                {"to_node", graph["nodes"][i]["id"]}});
    write("g.json", graph.dump());
    ASSERT_EQ(run({"graph", "--graph", path("g.json"), "--init", "5", path("w.st")}).exit_code, 0);
    Json x = Json::array();
    uint64_t count = 1;
    for (uint64_t d : m.x) count *= d;
    // A fixed formula instead of random numbers gives both programs the same input on every run,
    // with values of both signs.
    for (uint64_t i = 0; i < count; ++i) x.push_back(std::sin(0.7 * double(i)) + 0.2);
    Json batch = {
        {"x", {{"shape", m.x}, {"data", x}}},
        {"targets", {{"shape", {m.x[0]}}, {"data", m.x[0] == 3 ? Json{0, 2, 1} : Json{2, 0}}}}};
    write("b.json", batch.dump());
    ASSERT_EQ(run({"st-write", path("b.json"), path("b.st")}).exit_code, 0);
    ASSERT_EQ(run({"grad", "--graph", path("g.json"), path("w.st"), path("b.st"), path("g.st")})
                  .exit_code,
              0);
    ASSERT_EQ(run({"adam", "--graph", path("g.json"), path("w.st"), path("b.st"), "--lr", "0.01",
                   "--steps", "3", path("a.st")})
                  .exit_code,
              0);
    // The reference reads the same graph, weights and batch files. Its learning rate and step
    // count are typed again here and must stay equal to those of the adam call above.
    auto ref = tolva_test::run_program(
        "/usr/bin/python3", {std::string(TOLVA_SOURCE_DIR) + "/tests/veskai-core/torch_ref.py",
                             path("g.json"), path("w.st"), path("b.st"), "0.01", "3"});
    // Exit code 3 from the script means that the library is missing. It is checked first so that
    // the failure says what to install.
    ASSERT_NE(ref.exit_code, 3) << "python3-torch is not installed (scripts/bootstrap installs it)";
    ASSERT_EQ(ref.exit_code, 0) << ref.err;
    Json torch = Json::parse(ref.out);
    Json ours = Json::parse(run({"st-dump", path("g.st"), "--values"}).out)["tensors"];
    Json stepped = Json::parse(run({"st-dump", path("a.st"), "--values"}).out)["tensors"];
    // The absolute part of the tolerance covers values near zero and the relative part larger
    // ones: for 0.5 it allows 2e-6 + 5e-6 = 7e-6. A failed size check leaves only this lambda, so
    // the remaining tensors are still compared.
    auto near = [](const Json& a, const Json& b, const std::string& what) {
      ASSERT_EQ(a.size(), b.size()) << what;
      for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i].get<double>(), b[i].get<double>(),
                    2e-6 + 1e-5 * std::fabs(b[i].get<double>()))
            << what << "[" << i << "]";
    };
    EXPECT_NEAR(ours["loss"]["data"][0].get<double>(), torch["loss"].get<double>(), 1e-6);
    near(ours["logits"]["data"], torch["logits"], "logits");
    // The names come from the reference. A tensor that our files lack reads as null with size 0
    // and fails the size check, so it cannot be passed over.
    for (const auto& [name, g] : torch["grads"].items()) {
      near(ours["grad." + name]["data"], g, "grad." + name);
      near(stepped[name]["data"], torch["adam"][name], "adam " + name);
    }
  }
}

}  // namespace

namespace {

// The transformer verb: parameters from a seed, then the loss, logits and gradients of one
// sequence, which agree with the library's own pass.
TEST_F(TolvaAi, TransformerStep) {
  // The first number is the vocabulary size, the third d_model and the fourth the number of heads,
  // as the errors and gradient shapes below show. Later calls must repeat the same numbers to fit
  // the saved weights.
  auto init = run({"transformer", "5,6,8,2,1,16", "--init", "3", path("w.st")});
  ASSERT_EQ(init.exit_code, 0) << init.err;
  auto step = run({"transformer", "5,6,8,2,1,16", path("w.st"), "--tokens", "1,2,3,1", "--grad",
                   path("g.st")});
  ASSERT_EQ(step.exit_code, 0) << step.err;
  Json out = Json::parse(step.out);
  // Four tokens give three rows of logits, because each token but the last predicts the one after
  // it. A row has one value for each of the five vocabulary entries.
  EXPECT_EQ(out["logits"].size(), 3u);
  EXPECT_EQ(out["logits"][0].size(), 5u);
  EXPECT_GT(out["loss"].get<double>(), 0);
  auto dump = run({"st-dump", path("g.st")});
  Json tensors = Json::parse(dump.out)["tensors"];
  EXPECT_EQ(tensors["grad.tok_emb"], Json::parse("[5,8]"));
  EXPECT_EQ(tensors["grad.b0.wq"], Json::parse("[8,8]"));
  EXPECT_FALSE(tensors.contains("grad.ln_f.b"));
  auto bad = run({"transformer", "5,6,48,5,1,16", "--init", "3", path("x.st")});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_NE(bad.err.find("d_model (48) must be > 0 and divisible by n_heads (5)"), std::string::npos);
  // Token ids run from 0 to 4 here, so 5 is the first one out of range.
  auto range = run({"transformer", "5,6,8,2,1,16", path("w.st"), "--tokens", "5,1"});
  EXPECT_EQ(range.exit_code, 1);
  EXPECT_NE(range.err.find("token id 5 >= vocab_size 5"), std::string::npos);
}

}  // namespace
