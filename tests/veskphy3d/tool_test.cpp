// tolva-game phys3d on the physics fixtures.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

// Drives the tolva-game executable from outside and judges it by its exit code and the text it
// writes. The tests go through game(), which hands the arguments to run_program and returns the
// captured output. Checks that expect success stop on a nonzero exit code, since the text after it
// would mean nothing. Input comes from the fixture folder, or from a temporary file written just
// before the run.
const std::string kFixtures = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/physics/";

tolva_test::ProgramResult game(std::vector<std::string> args) {
  return tolva_test::run_program("tolva-game", args);
}

TEST(TolvaGamePhys3D, BoxOnBoxContact) {
  auto r = game({"phys3d", kFixtures + "box_on_box.json", "--steps", "1", "--contacts"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto at = r.out.find("{\"a\":\"ground\",\"b\":\"box\",\"normal\":[0,1,0],\"points\":[");
  ASSERT_NE(at, std::string::npos) << r.out;
  // The first newline at or after the match must also be the last character of the output, so no
  // text can follow the contact line.
  EXPECT_EQ(r.out.find('\n', at), r.out.size() - 1);  // one contact line, the last
  std::regex point(R"(\{"point":\[([-0-9.e]+),([-0-9.e]+),([-0-9.e]+)\],"depth":([-0-9.e]+)\})");
  int points = 0;
  // The regex iterator and its matches point into this string, so it needs a name that outlives
  // the loop; a temporary from substr would dangle.
  std::string line = r.out.substr(at);
  for (std::sregex_iterator it(line.begin(), line.end(), point), end; it != end; ++it) {
    ++points;
    // Group 2 is the y coordinate and group 4 the depth.
    EXPECT_NEAR(std::stof((*it)[2]), 0, 0.001f);
    float depth = std::stof((*it)[4]);
    EXPECT_GT(depth, 0.005f);
    EXPECT_LT(depth, 0.011f);
  }
  EXPECT_EQ(points, 4);
}

TEST(TolvaGamePhys3D, VelocitySpike) {
  auto r = game({"phys3d", kFixtures + "velocity_spike3d.json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("    Warning w0:\n        kind = velocity_spike\n        body = rocket\n"
                       "        value = 151.0000\n"),
            std::string::npos)
      << r.out;
}

TEST(TolvaGamePhys3D, MalformedFilesAreRefused) {
  const std::vector<std::string> bad = {
      R"([])",
      R"({"bodies":[{"shape":{"cone":1}}]})",
      R"({"bodies":[{"shape":{"box":[1,1]}}]})",
      R"({"bodies":[{"rotation":[0,0,1]}]})",
      R"({"bodies":[{"lock_rotation":[true,1,false]}]})",
      R"({"bodies":[{"kind":"Static"}]})",
      R"({"bodies":[{"mass":1}]})",
      R"({"bodies":[{"shape":{"mesh":{"positions":[[0,0,0]],"triangles":[[0,0,-1]]}}}]})",
      R"({"substeps":1001})",
      R"({"gravity":[0,-9.81]})",
  };
  const std::string path = testing::TempDir() + "bad3d.json";
  for (const std::string& text : bad) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), f);
    // The text may still sit in the stdio buffer, so the file is closed before the program reads
    // it. Mode "wb" truncates, so a shorter text keeps no tail of the previous one.
    std::fclose(f);
    auto r = game({"phys3d", path});
    EXPECT_EQ(r.exit_code, 2) << text << "\n" << r.out;
    EXPECT_NE(r.err.find("tolva-game: "), std::string::npos);
  }
  EXPECT_EQ(game({"phys3d", kFixtures + "box_on_box.json", "--steps", "x"}).exit_code, 2);
  EXPECT_EQ(game({"phys3d", kFixtures + "missing.json"}).exit_code, 2);
}

}  // namespace
