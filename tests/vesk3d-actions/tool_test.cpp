// tolva-3d action and neural: one reply line per payload on one world, and the layout line.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "reference_image.h"
#include "run_program.h"

namespace {

using nlohmann::json;

const std::string kTool = "tolva-3d";

TEST(Tool, ActionLinesShareOneWorldAndNeuralPrintsTheLayout) {
  std::string dir = tolva_test::test_output_dir(TOLVA_BIN_DIR "/..");
  std::string file = dir + "/actions.jsonl";
  // The third of these four lines is empty and gets no reply, which is why three replies are
  // expected below, yet it still counts towards line numbers.
  std::ofstream(file) << R"({"action":"object.create","color":[1,0,0,1]})" "\n"
                      << "not json\n\n"
                      << R"({"action":"render.capture_summary","width":4})" "\n";
  auto r = tolva_test::run_program(kTool, {"action", "--lines", file});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::vector<json> lines;
  size_t at = 0;
  // Only text ended by a newline is parsed, and a reply that is not JSON throws and fails the
  // test.
  for (size_t nl; (nl = r.out.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(json::parse(r.out.substr(at, nl - at)));
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[1], json::parse(R"({"ok":false,"error":"第 2 行不是 JSON"})"));
  // The payload asks for a width of 4 and the reply reports 8: a very small width is raised, not
  // refused.
  EXPECT_EQ(lines[2]["result"]["width"], 8);
  // Pixels differ from the background only if the object made by the first line is still there for
  // the last one.
  EXPECT_GT(lines[2]["result"]["non_background_pixels"].get<int>(), 0);

  auto one = tolva_test::run_program(kTool, {"action", R"({"action":"object.create"})"});
  // The id packs both numbers: generation 1 in the upper 32 bits and index 0 in the lower give
  // 4294967296.
  EXPECT_EQ(one.out, "{\"ok\":true,\"result\":{\"id\":4294967296,\"index\":0,\"generation\":1}}\n");

  auto n = tolva_test::run_program(kTool, {"neural", R"({"layers":[{"name":"out","count":2,"kind":2}]})", "--layout"});
  EXPECT_EQ(n.out,
            "{\"nodes\":[{\"name\":\"out\",\"layer\":0,\"index\":0,\"position\":[0,0.22,0],\"size\":0.135},"
            "{\"name\":\"out\",\"layer\":0,\"index\":1,\"position\":[0,-0.22,0],\"size\":0.135}],\"ranges\":[[0,2]]}\n");
}

}  // namespace
