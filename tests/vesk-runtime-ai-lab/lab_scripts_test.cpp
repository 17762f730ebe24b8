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

// Ends in a slash because script names are appended to it directly.
const std::string kScripts = std::string(TOLVA_SOURCE_DIR) + "/tests/ai/lab/";

// Reads the bytes unchanged, as the digests need. A file that cannot be opened gives an empty
// string, not an exception.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives 64 lowercase hex digits, the form the program writes in replies and manifests. A byte of
// 10 becomes "0a": the zero padding keeps two digits per byte.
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

// Every line has to be a JSON value; parse throws on a blank or broken one, which fails the test.
// A newline at the end of the text adds no extra line.
std::vector<Json> json_lines(const std::string& text) {
  std::vector<Json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(Json::parse(line));
  return lines;
}

// Capital letters are refused, so this also fixes how the program spells its digests.
bool is_digest(const Json& v) {
  if (!v.is_string()) return false;
  const std::string& s = v.get_ref<const std::string&>();
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Empty when `actual` matches `expected`, else where it does not.
std::string mismatch(const Json& expected, const Json& actual, const std::string& at = "$") {
  // The wildcard is tested before any type, so "*" also accepts objects, arrays and null.
  if (expected == "*") return "";
  if (expected == "<sha256>") return is_digest(actual) ? "" : at + ": not a digest";
  if (expected.is_object()) {
    if (!actual.is_object()) return at + ": not an object";
    // ordered_json keeps keys in the order they were written, so comparing the two lists checks
    // the order as well: {a, b} does not match {b, a}.
    std::vector<std::string> want, got;
    for (const auto& [k, v] : expected.items()) want.push_back(k);
    for (const auto& [k, v] : actual.items()) got.push_back(k);
    if (want != got) return at + ": keys " + Json(got).dump() + " instead of " + Json(want).dump();
    // The key lists are equal here, so actual[k] is sure to exist; on a const object a missing key
    // would be undefined behaviour. The first mismatch is returned with its path, such as
    // $.value.nodes[3].is_head.
    for (const auto& [k, v] : expected.items())
      if (std::string m = mismatch(v, actual[k], at + "." + k); !m.empty()) return m;
    return "";
  }
  if (expected.is_array()) {
    // Equal sizes are required first, which keeps the index into `actual` within bounds.
    if (!actual.is_array() || actual.size() != expected.size()) return at + ": array size";
    for (size_t i = 0; i < expected.size(); ++i)
      if (std::string m = mismatch(expected[i], actual[i], at + "[" + std::to_string(i) + "]");
          !m.empty())
        return m;
    return "";
  }
  // The tolerance is relative above 1 and absolute below: an expected 250.0 allows a difference of
  // 0.00025, an expected 0.5 allows 0.000001. It applies only where the expected number is written
  // as a float; an expected integer is compared exactly below.
  if (expected.is_number_float() && actual.is_number()) {
    double e = expected.get<double>(), a = actual.get<double>();
    return std::fabs(e - a) <= 1e-6 * std::max(1.0, std::fabs(e)) ? "" : at + ": " + actual.dump();
  }
  return expected == actual ? "" : at + ": " + actual.dump() + " instead of " + expected.dump();
}

// Each test gets its own temporary root, with the project in "p" and the search root in "search".
// SetUp creates neither of the two, so what is found there later came from the test or the
// program. Scripts run in a separate process, so tests see only its replies and the files it
// leaves.
class LabScript : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ai_lab_test::fresh_temp_folder("ai_lab_");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Runs the script on the project folder root/p and matches every reply.
  std::vector<Json> run_script(const std::string& name, const std::string& verb = "lab") {
    // The search root is set to a folder under root_, so books found through it are those a test
    // has put there.
    auto result = tolva_test::run_program(
        "tolva-ai", {verb, project().string(), kScripts + name + ".jsonl", "--search-root",
                     (root_ / "search").string()});
    // A failed exit is recorded but does not stop the comparison, so the replies that did arrive
    // are still checked line by line.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::vector<Json> replies = json_lines(result.out);
    std::vector<Json> expected = json_lines(read(kScripts + name + ".expected.jsonl"));
    EXPECT_EQ(replies.size(), expected.size());
    // Goes only as far as the shorter list. A missing or extra reply is reported by the size check
    // above, and the lines both sides have are still compared.
    for (size_t i = 0; i < std::min(replies.size(), expected.size()); ++i)
      EXPECT_EQ(mismatch(expected[i], replies[i]), "") << name << " line " << i + 1 << ": "
                                                       << replies[i].dump();
    // Returned so that a test can check what a fixed expected line cannot, such as a digest
    // against a file or one reply against another.
    return replies;
  }
  // Runs the lines as a script without expected replies.
  std::vector<Json> run_script_lines(const std::vector<std::string>& lines) {
    const fs::path script = root_ / "lines.jsonl";
    {
      // The inner block closes the stream, so the whole script is on disk before the program opens
      // it.
      std::ofstream out(script);
      for (const std::string& l : lines) out << l << "\n";
    }
    auto result = tolva_test::run_program(
        "tolva-ai", {"lab", project().string(), script.string(), "--search-root",
                     (root_ / "search").string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // Removed again so that only the program's own files stay under the root.
    fs::remove(script);
    return json_lines(result.out);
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
  // The reply, the manifest and the file on disk have to agree on one digest, which is computed
  // here from the file itself.
  EXPECT_EQ(value["baseline_sha256"], digest);
  EXPECT_NE(manifest.find("baseline_weights_sha256 = \"" + digest + "\""), std::string::npos)
      << manifest;
}

TEST_F(LabScript, TrainAndPollCommitTheWeightsOnce) {
  std::vector<Json> replies = run_script("train_poll");
  ASSERT_GE(replies.size(), 5u);
  fs::path weights = model("m1") / "weights" / "w_rev_0001_sess_0001.safetensors";
  // An assertion, because the digests below are read from this file and would mean nothing without
  // it.
  ASSERT_TRUE(fs::is_regular_file(weights));
  // Replies 3 and 4 both name the digest of this one file, so polling again after the commit
  // reports the same weights.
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
  // Directory order is unspecified, but with a single expected entry it does not matter.
  EXPECT_EQ(models, std::vector<std::string>{"m1"});
  std::vector<std::string> top;
  for (const auto& entry : fs::directory_iterator(root_)) top.push_back(entry.path().filename().string());
  // Checks the level above the project: even the search root named on the command line must not
  // have been created.
  EXPECT_EQ(top, std::vector<std::string>{"p"});
  EXPECT_FALSE(fs::exists(project() / "ai" / "x"));
  // The failed bootstrap after the good one kept the model as it was.
  EXPECT_TRUE(fs::is_regular_file(model("m1") / "recipes" / "rev_0001.fm"));
  // A second recipe here would mean that the failed bootstrap had still made a revision.
  EXPECT_FALSE(fs::exists(model("m1") / "recipes" / "rev_0002.fm"));
}

TEST_F(LabScript, ShapeMakesANewRevision) {
  run_script("shape");
  std::string recipe = read(model("m1") / "recipes" / "rev_0002.fm");
  // The indentation and the newline are part of the text searched for, so the whole line must
  // match. With the check on rev_0003 below, this shows that revisions form a chain, each naming
  // the one before it.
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
  // The sum may be off by 0.00001, which leaves room for rounding in single precision.
  for (const Json& p : replies[1]["value"]["probabilities"]) sum += p["prob"].get<double>();
  EXPECT_NEAR(sum, 1.0, 1e-5);
}

}  // namespace

namespace {

// The search goes on one byte after each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
size_t count_of(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST_F(LabScript, LoadChecksTheBaselineDigestAndKeepsTheWeightsOnMismatch) {
  std::vector<Json> r = run_script("save_load");
  // The replies are picked by position below, so the count is asserted first. A step added to the
  // script shifts these numbers.
  ASSERT_EQ(r.size(), 17u);
  const std::string trained = r[3]["value"]["weights_sha256"];
  EXPECT_EQ(r[7]["value"]["baseline_sha256"], trained);
  // The whole message is compared, so it must name the model and both digests, the manifest's and
  // the one computed from the file.
  EXPECT_EQ(r[9]["error"], "baseline weights SHA-256 mismatch for 'm1': manifest=" +
                               std::string(64, '0') + " disk=" + trained);
  // The refused load left the weights in place; the accepted one switched to the first file.
  EXPECT_EQ(r[10]["value"]["probabilities"], r[5]["value"]["probabilities"]);
  const std::string first = sha256_of(model("m1") / "weights" / "w_rev_0001.safetensors");
  EXPECT_EQ(r[14]["value"]["baseline_sha256"], first);
  // The first file's weights must also predict differently from the trained ones; otherwise the
  // equality above could hold whichever weights were loaded.
  EXPECT_NE(r[15]["value"]["probabilities"], r[5]["value"]["probabilities"]);
}

TEST_F(LabScript, SelectBackendRecordsOnlyAvailableChoices) {
  run_script("backend");
  std::string manifest = read(model("m1") / "manifest.fm");
  // The newline at the end rules out a longer backend name that merely begins the same way.
  EXPECT_NE(manifest.find("    backend = native_cpu_f32\n"), std::string::npos) << manifest;
}

TEST_F(LabScript, TasteRunsOneChangeAndLeavesTheBaselineAlone) {
  std::vector<Json> r = run_script("taste");
  ASSERT_EQ(r.size(), 12u);
  const Json baseline = r[0]["value"]["baseline_sha256"];
  // The variant has the baseline's digest as well: these experiments act on the running network
  // and leave its weights unchanged.
  for (size_t i : {1u, 2u, 3u, 11u}) {
    EXPECT_EQ(r[i]["value"]["baseline_sha256"], baseline) << i;
    EXPECT_EQ(r[i]["value"]["variant_sha256"], baseline) << i;
  }
  fs::path exps = model("m1") / "experiments";
  std::string noise = read(exps / "exp_0001.fm");
  EXPECT_NE(noise.find("Intervention iv_noise:\n        node_id = act2\n"), std::string::npos);
  EXPECT_NE(noise.find("std = 0.8\n"), std::string::npos) << noise;
  EXPECT_NE(read(exps / "exp_0002.fm").find("ratio = 0.95\n"), std::string::npos);
  EXPECT_NE(read(exps / "exp_0003.fm").find("factor = -2\n"), std::string::npos);
  // The second cut replaced the first; boost and patch joined it.
  std::string patched = read(exps / "exp_0007.fm");
  EXPECT_EQ(count_of(patched, "Intervention cut_act1_3:"), 1u);
  // The three are the cut, the boost and the patch. The leading spaces limit the count to indented
  // blocks.
  EXPECT_EQ(count_of(patched, "    Intervention "), 3u) << patched;
  EXPECT_EQ(count_of(read(exps / "exp_0008.fm"), "    Intervention "), 0u);
  // No folder may be left behind for a model that was never bootstrapped.
  EXPECT_FALSE(fs::exists(model("m9")));
}

TEST_F(LabScript, SubModelsAndRevisions) {
  std::vector<Json> r = run_script("submodels");
  ASSERT_EQ(r.size(), 15u);
  const Json& rows = r[9]["value"]["nodes"];
  ASSERT_EQ(rows.size(), 4u);
  // Only the last of the four rows is the head.
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i]["is_head"], i == 3) << i;
  std::string recipe = read(model("m1") / "recipes" / "rev_0002.fm");
  // The Chinese block name has to reach the recipe as plain UTF-8, not escaped or replaced.
  EXPECT_NE(recipe.find("隐藏块1"), std::string::npos) << recipe;
}

TEST_F(LabScript, RemixIsAuditedAndRolledBack) {
  std::vector<Json> r = run_script("remix");
  ASSERT_EQ(r.size(), 13u);
  const Json& audit = r[7]["value"]["audit"];
  // The audit must show equal digests before and after the probe, and the next line ties them to
  // the baseline reported one reply earlier. Two equal but unrelated digests would not pass.
  EXPECT_EQ(audit["baseline_sha256_before"], audit["baseline_sha256_after"]);
  EXPECT_EQ(audit["baseline_sha256_before"], r[6]["value"]["baseline_sha256"]);
  std::string recipe = read(model("m1") / "recipes" / "rev_0003.fm");
  EXPECT_NE(recipe.find("remix_probe_0001"), std::string::npos) << recipe;
  EXPECT_NE(recipe.find("e_remix_0001"), std::string::npos);
  std::string log = read(model("m1") / "audit" / "remix_0001.fm");
  EXPECT_EQ(log.substr(0, log.find('\n')), "AuditLog remix_0001:");
  EXPECT_NE(log.find("rolled_back = true"), std::string::npos) << log;
  EXPECT_NE(log.find("approved_by_user = true"), std::string::npos);
  EXPECT_FALSE(fs::exists(model("m1") / "audit" / "remix_0002.fm"));
  // The probe left a recipe for rev_0003, yet the manifest still points to rev_0002: the rollback
  // keeps the record without making it current.
  EXPECT_NE(read(model("m1") / "manifest.fm").find("current_rev = rev_0002\n"),
            std::string::npos);
}

TEST_F(LabScript, RemixTakesTheFirstFreeAuditNumber) {
  fs::create_directories(model("m1") / "audit");
  // The temporary stream closes at the end of this statement, so the log is on disk before the
  // program looks for a free number.
  std::ofstream(model("m1") / "audit" / "remix_0001.fm") << "AuditLog remix_0001:\n";
  std::vector<Json> r = run_script_lines(
      {R"({"control":"m1","action":"bootstrap"})", R"({"control":"m1","action":"propose_remix"})",
       R"({"control":"m1","action":"approve_remix","args":["prop_0001"]})"});
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2]["value"]["audit"]["audit_id"], "remix_0002") << r[2].dump();
  // The log that was there first must be unchanged to the byte, not only still present.
  EXPECT_EQ(read(model("m1") / "audit" / "remix_0001.fm"), "AuditLog remix_0001:\n");
}

TEST_F(LabScript, AnalysisFollowsTheRecordAndFinalEvaluationIsAudited) {
  std::vector<Json> r = run_script("analyze");
  ASSERT_EQ(r.size(), 12u);
  const std::string final_text = r[6]["value"]["text"];
  // Asking again returns the same text.
  EXPECT_EQ(r[7]["value"]["text"], final_text);
  char loss[32];
  // The analysis prints four decimals, so the loss from the evaluation reply is rounded the same
  // way before the search: 0.69314 becomes 0.6931. Baseline and variant are expected to show the
  // same figure.
  std::snprintf(loss, sizeof loss, "%.4f", r[5]["value"]["loss"].get<double>());
  EXPECT_NE(final_text.find(std::string("Loss：Baseline = ") + loss + " → Variant = " + loss),
            std::string::npos)
      << final_text;
  char acc[32];
  // The reply gives accuracy as a fraction and the text as a percentage with two decimals: 0.875
  // becomes 87.50.
  std::snprintf(acc, sizeof acc, "%.2f", 100 * r[5]["value"]["acc"].get<double>());
  EXPECT_NE(final_text.find(std::string("准确率：Baseline = ") + acc + "%"), std::string::npos);
  EXPECT_NE(final_text.find("未控制因素：audited_by=tolva-runtime-user reason=用户在 Demo 窗体显式触发 "
                            "HoldoutTest 最终评估"),
            std::string::npos);
  // An audited final evaluation must carry no warning, while the next check wants the text to
  // admit that no complete node trace was collected.
  EXPECT_EQ(final_text.find("警告"), std::string::npos);
  EXPECT_NE(final_text.find("未采集完整 Baseline/Variant 节点 Trace"), std::string::npos);

  const std::string digest = r[2]["value"]["baseline_sha256"];
  const std::string student = r[9]["value"]["text"];
  EXPECT_EQ(student.substr(0, student.find('\n')), "=== AI 实验分析（学生视图 · exp_0002）===");
  // The student view shows only the first 12 of the digest's 64 digits.
  EXPECT_NE(student.find("SHA-256 前缀 " + digest.substr(0, 12) + "）"), std::string::npos);
  EXPECT_NE(student.find("在 `m1` 的第一层激活后插入 `GaussianNoise(std=0.2)` 做一次 QuickTaste"),
            std::string::npos)
      << student;
  const std::string dev = r[10]["value"]["text"];
  EXPECT_EQ(dev.substr(0, dev.find('\n')), "=== AI 实验分析（开发者视图 · exp_0002）===");
  // The count follows from the layer sizes 784, 16, 64, 16 and 9, weights plus biases: 12,560 +
  // 1,088 + 1,040 + 153 = 14,841.
  EXPECT_NE(dev.find("当前参数量 14841）"), std::string::npos) << dev;
  // The student view comes back word for word after the developer view was shown.
  EXPECT_EQ(r[11]["value"]["text"], student);
}

TEST_F(LabScript, EnvironmentAndImportStayInsideTheProject) {
  fs::create_directories(project() / "ext" / "vit_local");
  fs::create_directories(project() / "ext" / "plain");
  fs::create_directories(project() / "ext" / "empty");
  // The architectures list mixes a string with the number 3, so reading it must cope with an entry
  // that is not a string.
  std::ofstream(project() / "ext" / "vit_local" / "config.json")
      << R"({"model_type":"ViT","architectures":["ViTForImageClassification",3],"license":"apache-2.0"})";
  fs::copy_file(std::string(TOLVA_SOURCE_DIR) + "/tests/ai/w_mlp8.st",
                project() / "ext" / "vit_local" / "model.safetensors");
  // This folder has a configuration but no weights, which is the case that reply 24 reports as a
  // failed smoke test, with the full path of the missing file.
  std::ofstream(project() / "ext" / "plain" / "config.json") << "{}";
  // A link inside the project that leads out of it, so a path can look local and still resolve
  // elsewhere.
  fs::create_directory_symlink("/etc", project() / "link_out");
  std::vector<Json> r = run_script("env");
  ASSERT_EQ(r.size(), 38u);
  EXPECT_EQ(r[21]["value"]["source"], (project() / "ext" / "vit_local").string());
  EXPECT_EQ(r[24]["value"]["log_tail"][1],
            "Smoke test failed: missing weights file " +
                (project() / "ext" / "plain" / "model.safetensors").string());
  EXPECT_EQ(r[33]["value"]["path"], (project() / "ext" / "vit_local").string());
}

}  // namespace

namespace {

TEST_F(LabScript, AWorkerScriptIsNeverStartedSoTheWorkerStaysUnavailable) {
  fs::create_directories(project() / "ai");
  // The script would print a line if it were run. Its presence alone must not make the torch
  // backend available.
  std::ofstream(project() / "ai" / "worker.py") << "print('never run')\n";
  ::setenv("TOLVA_PYTHON", "/bin/sh", 1);
  // The child process inherits TOLVA_PYTHON, which is set just before this call and unset just
  // after it, so later tests in this process do not see it.
  std::vector<Json> r = run_script_lines(
      {R"({"control":"m1","action":"bootstrap"})",
       R"({"control":"m1","action":"select_backend","args":["torch"]})",
       R"({"control":"m1","action":"select_backend"})"});
  ::unsetenv("TOLVA_PYTHON");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[1]["value"]["reason"], "PyTorch Worker unavailable in configured Python interpreter.");
  EXPECT_EQ(r[1]["value"]["available"], false);
  // Asked without a choice, the action reports the current backend: the refused request for torch
  // left the native one selected.
  EXPECT_EQ(r[2]["value"]["selected"], "native_cpu_f32");
}

}  // namespace

namespace {

const std::string kBooks = std::string(TOLVA_SOURCE_DIR) + "/tests/ai/books/";

// Language-model scripts: the project's books folder holds gpl3.txt, and the search root's
// holds a.txt, b_zh.txt (the Chinese fixture) and two short books.
class LmScript : public LabScript {
 protected:
  void SetUp() override {
    // Must come first, because the base creates root_ and every path below is built from it.
    LabScript::SetUp();
    const fs::path project_books = project() / "ai" / "datasets" / "books";
    fs::create_directories(project_books);
    fs::copy_file("/usr/share/common-licenses/GPL-3", project_books / "gpl3.txt");
    books_ = root_ / "search" / "ai" / "datasets" / "books";
    fs::create_directories(books_);
    std::ofstream(books_ / "a.txt") << "Pumps, valves and tanks keep the plant running all day.\n";
    fs::copy_file(kBooks + "sample_zh.txt", books_ / "b_zh.txt");
    // The two short books differ by a single character: 31 and 32 once the blank margin is
    // trimmed, 39 and 40 bytes with it. Counting the margin would therefore give other lengths.
    std::ofstream(books_ / "short.txt") << "\n\n  " << std::string(31, 'q') << "  \n\n";
    std::ofstream(books_ / "ok32.txt") << "\n\n  " << std::string(32, 'q') << "  \n\n";
  }
  fs::path books_;
};

TEST_F(LmScript, BootstrapChoosesTheBookAndTheShape) {
  std::vector<Json> r = run_script("lm_bootstrap");
  ASSERT_EQ(r.size(), 13u);
  // The first two bootstraps start from identical weights, while the one behind reply 3 must not.
  // This shows that the start is repeatable and still depends on what was asked for.
  EXPECT_EQ(r[0]["value"]["baseline_sha256"], r[1]["value"]["baseline_sha256"]);
  EXPECT_NE(r[0]["value"]["baseline_sha256"], r[3]["value"]["baseline_sha256"]);
}

TEST_F(LmScript, TrainPollAndStop) {
  std::vector<Json> r = run_script("lm_train");
  ASSERT_EQ(r.size(), 7u);
  // The poll after completion shows the weights the run published last.
  EXPECT_NE(r[3]["value"]["weights_sha256"], r[0]["value"]["baseline_sha256"]);
}

TEST_F(LmScript, PredictSaveAndLoad) {
  std::vector<Json> r = run_script("lm_predict");
  ASSERT_EQ(r.size(), 12u);
  // The same request gives the same text twice, without which the comparison after loading would
  // prove nothing.
  EXPECT_EQ(r[1]["value"]["text"], r[2]["value"]["text"]);
  // The saved digest, the loaded digest and the file itself must agree; the text comparison
  // further down then shows that the loaded weights also behave the same.
  EXPECT_EQ(r[5]["value"]["baseline_sha256"], r[6]["value"]["baseline_sha256"]);
  EXPECT_EQ(r[5]["value"]["baseline_sha256"],
            sha256_of(model("lm") / "weights" / "transformer.safetensors"));
  // The same prompt after the round trip continues the same way.
  EXPECT_EQ(r[7]["value"]["text"], r[1]["value"]["text"]);
  std::string vocab = read(model("lm") / "vocab.txt");
  EXPECT_NE(vocab.find("锅"), std::string::npos);
  EXPECT_EQ(vocab.find("锅炉"), std::string::npos);  // one entry per character, in code order
  // The last entry has no newline after it, so splitting the file at newlines gives no empty entry
  // at the end.
  EXPECT_NE(vocab.back(), '\n');
}

// The observer's budgets, labels and the language model's layers, as handed to the builder.
TEST_F(LmScript, ObserverPlans) {
  // The verb "observer" takes the place of "lab"; the replies are matched line by line in the same
  // way.
  std::vector<Json> r = run_script("observer", "observer");
  ASSERT_EQ(r.size(), 18u);
  for (size_t i : {1u, 2u, 3u}) EXPECT_EQ(r[i]["value"]["max_lines"], 100) << i;
  EXPECT_EQ(r[4]["value"]["max_lines"], 20000);
  const Json& two = r[5]["value"];
  // 600 is the limit of lines for one pair of neighbouring layers, and the loop below holds each
  // of the two links to it.
  EXPECT_EQ(two["per_pair"], 600);
  ASSERT_EQ(two["links"].size(), 2u);
  for (const Json& c : two["links"]) EXPECT_LE(c["lines"].get<int>(), 600);
  EXPECT_EQ(r[12]["value"]["layers"].back()["labels"],
            Json::parse(R"(["1","2","3","4","5","6","7","8","9","10"])"));
  // A language model is shown even when the target names a graph model.
  EXPECT_EQ(r[15]["value"]["model"], "lm");
  const Json& lm = r[17]["value"];
  std::vector<std::string> names;
  for (const Json& l : lm["layers"]) names.push_back(l["name"]);
  // The order matters: the tokens first, then each block's qkv before its ffn, and the head last.
  // Two blocks therefore make six layers.
  EXPECT_EQ(names, (std::vector<std::string>{"tokens", "b0.qkv", "b0.ffn", "b1.qkv", "b1.ffn",
                                             "lm_head"}));
  EXPECT_EQ(lm["layers"][0]["count"], 8);
  EXPECT_EQ(lm["attention_lines"], 0);
  // The expected value is 1/sqrt(32), about 0.176777, and may differ by at most 0.000001.
  EXPECT_NEAR(lm["layers"][1]["values"][0].get<double>(), 1 / std::sqrt(32.0), 1e-6);
}

}  // namespace
