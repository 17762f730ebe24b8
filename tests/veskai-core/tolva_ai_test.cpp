// tolva-ai end to end: the files it writes, its refusals and its graph steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "run_program.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const std::string kFixtures = std::string(TOLVA_SOURCE_DIR) + "/tests/ai/";

class TolvaAi : public veskai_test::TempDirTest {
 protected:
  static tolva_test::ProgramResult run(const std::vector<std::string>& args) {
    return tolva_test::run_program("tolva-ai", args);
  }
  // The JSON lines of a graph run.
  static std::vector<Json> lines(const std::string& out) {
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
  EXPECT_EQ(fs::file_size(path("w.st")), 72u);
  auto e = run({"st-write", kFixtures + "empty.json", path("e.st")});
  EXPECT_EQ(e.out, "9bbcbf73561f6bc5d0a17ea6a2081feed2d1304e87602d8c502d9a5c4bd85576\n");
  EXPECT_EQ(fs::file_size(path("e.st")), 16u);

  write("m.json", R"({"__metadata__": {"cfg": "x"}, "b": {"shape": [], "data": [0.1]}})");
  ASSERT_EQ(run({"st-write", path("m.json"), path("m.st")}).exit_code, 0);
  auto dump = run({"st-dump", path("m.st"), "--values"});
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  Json j = Json::parse(dump.out);
  EXPECT_EQ(j["metadata"], Json({{"cfg", "x"}}));
  EXPECT_EQ(j["tensors"]["b"]["data"][0].get<double>(), 0.100000001);
  EXPECT_EQ(Json::parse(run({"st-dump", path("w.st")}).out)["tensors"]["w"], Json::array({2}));

  const std::pair<const char*, const char*> bad[] = {
      {"short7", "safetensors file too short (< 8 bytes)\n"},
      {"f16", "unsupported safetensors dtype 'F16' for tensor 'x' (V1.0 Native supports F32)\n"},
      {"offsets06", "invalid data_offsets [0, 6] for tensor 'x'\n"},
      {"header100", "safetensors header length 100 exceeds file size 50\n"},
  };
  for (const auto& [name, message] : bad) {
    auto r = run({"st-dump", kFixtures + name + ".safetensors"});
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(TolvaAi, RngAndMatmul) {
  EXPECT_EQ(run({"rng", "0", "2"}).out, "0xe220a8397b1dcdaf\n0x6e789e6aa1b965f4\n");
  EXPECT_EQ(run({"rng", "0", "1", "--uniform"}).out, "0.883310795\n");
  EXPECT_EQ(run({"rng", "x", "1"}).exit_code, 2);

  write("ab.json", R"({"a": {"shape": [2, 3], "data": [1, 2, 3, 4, 5, 6]},
                      "b": {"shape": [3, 2], "data": [1, 0, 0, 1, 1, 1]}})");
  ASSERT_EQ(run({"st-write", path("ab.json"), path("ab.st")}).exit_code, 0);
  for (std::vector<std::string> extra :
       {std::vector<std::string>{}, {"--lanes", "4", "--threads", "2"}}) {
    std::vector<std::string> args = {"matmul", path("ab.st"), path("c.st")};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_EQ(run(args).exit_code, 0);
    Json c = Json::parse(run({"st-dump", path("c.st"), "--values"}).out)["tensors"]["c"];
    EXPECT_EQ(c["shape"], Json::array({2, 2}));
    EXPECT_EQ(c["data"], Json::array({4, 5, 10, 11}));
  }
  auto nt = run({"matmul", path("ab.st"), path("c.st"), "--nt"});
  EXPECT_EQ(nt.exit_code, 1);
  EXPECT_EQ(nt.err, "matmul_2d_nt mismatch: [2, 3] @ [3, 2]^T\n");
}

TEST_F(TolvaAi, GraphSteps) {
  auto mlp = run({"graph", "--preset", "mlp:128"});
  ASSERT_EQ(mlp.exit_code, 0) << mlp.out;
  Json check = lines(mlp.out).at(0);
  EXPECT_EQ(check["param_count"], 101641);
  EXPECT_EQ(check["order"], Json::array({"input", "fc1", "act1", "head", "output"}));
  EXPECT_EQ(check["shapes"]["input"], Json::array({nullptr, 784}));

  Json cnn = lines(run({"graph", "--preset", "cnn:3,32,32,10:16,32,64"}).out).at(0);
  EXPECT_EQ(cnn["shapes"]["flatten"], Json::array({nullptr, 1024}));
  EXPECT_EQ(cnn["shapes"]["head"], Json::array({nullptr, 10}));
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
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[1]["requires_retrain"], false);
  EXPECT_EQ(steps[2]["recipe"], path("r/rev_0001.fm"));
  std::string digest = steps[3]["sha256"];
  auto second = run(args);
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(lines(second.out).back()["error"],
            "refusing to overwrite immutable recipe " + path("r/rev_0001.fm"));
  args[6] = path("r/rev_0002.fm");
  args.back() = path("w7b.st");
  EXPECT_EQ(lines(run(args).out).back()["sha256"], digest);
  args[10] = "8";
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
  EXPECT_EQ(edited.at(0)["param_count"], 10);
  EXPECT_EQ(edited.at(1)["edit"], R"(ShapeLinearWidth { node_id: "fc", new_out_features: 3 })");
  EXPECT_EQ(edited.at(1)["invalidated_param_nodes"], Json::array({"fc"}));
  EXPECT_EQ(edited.at(1)["params_after"], 15);
  auto typo = run({"graph", "--graph", path("g.json"), "--edit", path("typo.json")});
  EXPECT_EQ(lines(typo.out).back()["error"], "edit: unknown field 'poss'");
  EXPECT_EQ(run({"graph"}).exit_code, 2);
}

}  // namespace
