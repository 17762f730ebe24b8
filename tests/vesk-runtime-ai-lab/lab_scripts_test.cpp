// The lab scripts of tests/ai/lab run through `tolva-ai lab`: each reply line is matched against
// the expected line (same keys in the same order; "*" stands for any value and "<sha256>" for a
// digest), then the files the script left are checked.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "run_program.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

const std::string kScripts = std::string(TOLVA_SOURCE_DIR) + "/tests/ai/lab/";

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string sha256_of(const fs::path& p) {
  std::string bytes = read(p);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  char buf[3];
  for (unsigned char c : digest) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    hex += buf;
  }
  return hex;
}

std::vector<Json> json_lines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

bool is_digest(const Json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Empty when `actual` matches `expected`, else where it does not.
std::string mismatch(const Json& expected, const Json& actual, const std::string& at = "$") {
  if (expected == "*") return "";
  if (expected == "<sha256>") return is_digest(actual) ? "" : at + ": not a digest";
  if (expected.is_object()) {
    if (!actual.is_object()) return at + ": not an object";
    std::vector<std::string> want, got;
    for (const auto& [k, v] : expected.items()) want.push_back(k);
    for (const auto& [k, v] : actual.items()) got.push_back(k);
    if (want != got) return at + ": keys " + Json(got).dump() + " instead of " + Json(want).dump();
    for (const auto& [k, v] : expected.items())
      if (std::string m = mismatch(v, actual[k], at + "." + k); !m.empty()) return m;
    return "";
  }
  if (expected.is_array()) {
    if (!actual.is_array() || actual.size() != expected.size()) return at + ": array size";
    for (size_t i = 0; i < expected.size(); ++i)
      if (std::string m = mismatch(expected[i], actual[i], at + "[" + std::to_string(i) + "]");
          !m.empty())
        return m;
    return "";
  }
  if (expected.is_number_float() && actual.is_number()) {
    double e = expected.get<double>(), a = actual.get<double>();
    return std::fabs(e - a) <= 1e-6 * std::max(1.0, std::fabs(e)) ? "" : at + ": " + actual.dump();
  }
  return expected == actual ? "" : at + ": " + actual.dump() + " instead of " + expected.dump();
}

class LabScript : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ai_lab_test::fresh_temp_folder("ai_lab_");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the script on the project folder root/p and matches every reply.
  std::vector<Json> run_script(const std::string& name) {
    auto result = tolva_test::run_program(
        "tolva-ai", {"lab", project().string(), kScripts + name + ".jsonl", "--search-root",
                     (root_ / "search").string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<Json> replies = json_lines(result.out);
    std::vector<Json> expected = json_lines(read(kScripts + name + ".expected.jsonl"));
    EXPECT_EQ(replies.size(), expected.size());
    for (size_t i = 0; i < std::min(replies.size(), expected.size()); ++i)
      EXPECT_EQ(mismatch(expected[i], replies[i]), "") << name << " line " << i + 1 << ": "
                                                       << replies[i].dump();
    return replies;
  }
  fs::path project() const { return root_ / "p"; }
  fs::path model(const std::string& id) const { return project() / "ai" / "models" / id; }

  fs::path root_;
};

TEST_F(LabScript, BootstrapWritesTheFirstRevision) {
  std::vector<Json> replies = run_script("bootstrap");
  ASSERT_EQ(replies.size(), 1u);
  const Json& value = replies[0]["value"];
  EXPECT_EQ(value["dataset"]["origin"], "synthetic_digits1_to9");
  fs::path dir = model("m1");
  for (const char* file : {"manifest.fm", "weights/w_rev_0001.safetensors", "recipes/rev_0001.fm"})
    EXPECT_TRUE(fs::is_regular_file(dir / file)) << file;
  std::string manifest = read(dir / "manifest.fm");
  EXPECT_EQ(manifest.substr(0, manifest.find('\n')), "ModelManifest m1:");
  std::string digest = sha256_of(dir / "weights/w_rev_0001.safetensors");
  EXPECT_EQ(value["baseline_sha256"], digest);
  EXPECT_NE(manifest.find("baseline_weights_sha256 = \"" + digest + "\""), std::string::npos)
      << manifest;
}

TEST_F(LabScript, TrainAndPollCommitTheWeightsOnce) {
  std::vector<Json> replies = run_script("train_poll");
  ASSERT_GE(replies.size(), 5u);
  fs::path weights = model("m1") / "weights" / "w_rev_0001_sess_0001.safetensors";
  ASSERT_TRUE(fs::is_regular_file(weights));
  EXPECT_EQ(replies[3]["value"]["weights_sha256"], sha256_of(weights));
  EXPECT_EQ(replies[4]["value"]["weights_sha256"], sha256_of(weights));
  std::string manifest = read(model("m1") / "manifest.fm");
  EXPECT_NE(manifest.find("baseline_weights_file = \"weights/w_rev_0001_sess_0001.safetensors\""),
            std::string::npos)
      << manifest;
  // Cancelled and unfinished runs commit nothing.
  EXPECT_FALSE(fs::exists(model("m1") / "weights" / "w_rev_0001_sess_0002.safetensors"));
}

TEST_F(LabScript, RefusalsTouchNothingOutsideTheProject) {
  run_script("errors");
  // Only m1 was ever created, inside the project.
  std::vector<std::string> models;
  for (const auto& entry : fs::directory_iterator(project() / "ai" / "models"))
    models.push_back(entry.path().filename().string());
  EXPECT_EQ(models, std::vector<std::string>{"m1"});
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(root_)) top.push_back(entry.path().filename().string());
  EXPECT_EQ(top, std::vector<std::string>{"p"});
  EXPECT_FALSE(fs::exists(project() / "ai" / "x"));
  // The failed bootstrap after the good one kept the model as it was.
  EXPECT_TRUE(fs::is_regular_file(model("m1") / "recipes" / "rev_0001.fm"));
  EXPECT_FALSE(fs::exists(model("m1") / "recipes" / "rev_0002.fm"));
}

TEST_F(LabScript, ShapeMakesANewRevision) {
  run_script("shape");
  std::string recipe = read(model("m1") / "recipes" / "rev_0002.fm");
  EXPECT_NE(recipe.find("    parent_rev = rev_0001\n"), std::string::npos) << recipe;
  EXPECT_NE(recipe.find("summary = \"Network Shaping -> 784->[128, 64]->9\""), std::string::npos);
  EXPECT_NE(recipe.find("invalidated_param_nodes = [fc1, fc2, head]"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(model("m1") / "weights" / "w_rev_0002.safetensors"));
  std::string third = read(model("m1") / "recipes" / "rev_0003.fm");
  EXPECT_NE(third.find("    parent_rev = rev_0002\n"), std::string::npos);
  EXPECT_NE(read(model("m1") / "manifest.fm").find("current_rev = rev_0003"), std::string::npos);
}

TEST_F(LabScript, PadAndVideo) {
  std::vector<Json> replies = run_script("pad_video");
  ASSERT_GE(replies.size(), 2u);
  double sum = 0;
  for (const Json& p : replies[1]["value"]["probabilities"]) sum += p["prob"].get<double>();
  EXPECT_NEAR(sum, 1.0, 1e-5);
}

}  // namespace
