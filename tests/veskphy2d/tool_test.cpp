// tolva-game on the physics fixtures: the texts it prints and the files it refuses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using tolva_test::run_program;

// Runs the tolva-game program on JSON worlds and checks its exit code, its output and its error
// text. Each test builds an argument list, hands it to game() and compares the result as text.
// Where a snapshot holds several bodies, body_block() first cuts out one body's lines, so that a
// match can't come from a neighbour. The refusal test writes its own worlds to a temporary
// directory instead of reading the fixtures.
const std::string kFixtures = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/physics/";

tolva_test::ProgramResult game(std::vector<std::string> args) {
  return run_program("tolva-game", args);
}

// The lines of `text` from the head line of body `name` to the next head line.
std::string body_block(const std::string& text, const std::string& name) {
  // The colon and newline are part of the key, so asking for "box" can't match a body called
  // "box2".
  auto at = text.find("    Body " + name + ":\n");
  if (at == std::string::npos) return "";
  // The search starts after the newline that ends the head line, so that newline is not itself
  // taken for the end of the block.
  auto end = text.find("\n    ", text.find('\n', at) + 1);
  // Field lines are indented by eight spaces and so also match the four-space search. They are
  // stepped over until a line with a smaller indent turns up.
  while (end != std::string::npos && text.compare(end + 1, 8, "        ") == 0)
    end = text.find("\n    ", end + 1);
  // The newline before the next head line stays in the block, so a search for a field with its
  // "\n" also works on the last field. The last block runs to the end of the text.
  return text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

TEST(TolvaGame, EmptyWorldAndInvalidTimeSteps) {
  const std::string header =
      "Physics2DSnapshot:\n    frame = 0\n    time = 0.0000\n    bodies = 0\n    contacts = 0\n";
  auto r = game({"phys2d", kFixtures + "empty.json", "--steps", "0"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, header);
  // Three steps are asked for, yet the frame count must stay 0, just as in the run with no steps.
  for (const char* dt : {"0", "-1", "nan"}) {
    r = game({"phys2d", kFixtures + "empty.json", "--steps", "3", "--dt", dt});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, header) << dt;
  }
}

TEST(TolvaGame, Collide2dBoxes) {
  auto r = game({"collide2d", kFixtures + "box_a.json", kFixtures + "box_b.json"});
  EXPECT_EQ(r.exit_code, 0);
  // rfind with position 0 can match only at the start, which makes this a prefix test. The pattern
  // stops after 0.1 so that further digits of the depth don't matter.
  EXPECT_EQ(r.out.rfind("{\"normal\":[1,0],\"points\":[{\"point\":[0.45,-0.5],\"depth\":0.1", 0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("{\"point\":[0.45,0.5],\"depth\":0.1"), std::string::npos);
  // Two boxes in the same place have no direction between their centres, but they must still give
  // a contact.
  r = game({"collide2d", kFixtures + "box_a.json", kFixtures + "box_a.json"});
  EXPECT_NE(r.out, "null\n");
}

TEST(TolvaGame, RestingBoxSleepsAndAnImpulseWakesIt) {
  auto r = game({"phys2d", kFixtures + "resting_box.json", "--steps", "60"});
  ASSERT_EQ(r.exit_code, 0);
  std::string box = body_block(r.out, "box");
  EXPECT_NE(box.find("        sleeping = True\n"), std::string::npos) << r.out;
  auto pos = box.find("pos = [0.000, ");
  ASSERT_NE(pos, std::string::npos);
  // "pos = [0.000, " is 14 characters long, so the substring starts at y, and stof stops at the
  // closing bracket.
  float y = std::stof(box.substr(pos + 14));
  EXPECT_GE(y, 0.490f);
  EXPECT_LE(y, 0.500f);

  r = game({"phys2d", kFixtures + "resting_box.json", "--steps", "61", "--impulse", "box,0,5,60"});
  ASSERT_EQ(r.exit_code, 0);
  box = body_block(r.out, "box");
  EXPECT_EQ(box.find("sleeping"), std::string::npos) << r.out;
  auto vel = box.find("vel = [0.000, ");
  ASSERT_NE(vel, std::string::npos);
  EXPECT_GT(std::stof(box.substr(vel + 14)), 0);
}

TEST(TolvaGame, VelocitySpikeAndUnnamedBodies) {
  auto r = game({"phys2d", kFixtures + "velocity_spike.json"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("    Warning w0:\n        kind = velocity_spike\n        body = rocket\n"
                       "        value = 200.0000\n"),
            std::string::npos)
      << r.out;
  // A body without a name is printed as body_ and its index, counted from 0.
  EXPECT_NE(r.out.find("    Body body_3:\n"), std::string::npos);
}

TEST(TolvaGame, PairsThatNeverPush) {
  auto r = game({"phys2d", kFixtures + "no_contact.json", "--steps", "60"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("    contacts = 0\n"), std::string::npos);
  const std::string crate = body_block(r.out, "crate");
  EXPECT_NE(crate.find("pos = [10.000, 0.200]"), std::string::npos) << r.out;
  EXPECT_NE(crate.find("vel = [0.000, 0.000]"), std::string::npos);
  // The ghost's mask leaves out the floor's layer: it falls through.
  const std::string ghost = body_block(r.out, "ghost");
  // The pattern ends at the minus sign: it asks only that y is below zero, not how far the ghost
  // fell.
  EXPECT_NE(ghost.find("pos = [20.000, -"), std::string::npos) << ghost;
}

TEST(TolvaGame, Move2dCharacter) {
  auto r = game({"move2d", kFixtures + "character.json", "hero", "0", "-1"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "{\"touched\":[\"ground\"],\"position\":[0,0.5],\"velocity\":[0,0],"
            "\"ground_normal\":[0,1],\"on_ground\":true,\"on_ceiling\":false,\"on_wall\":false}\n");
  // An unknown body is an answer here, null with exit code 0, whereas --impulse on an unknown body
  // exits with 2.
  r = game({"move2d", kFixtures + "character.json", "nobody", "0", "-1"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "null\n");
}

TEST(TolvaGame, RefusesMalformedInput) {
  // mkdtemp writes the final name over the six X's, so it needs a writable string of its own.
  std::string pattern = (std::filesystem::temp_directory_path() / "tolva-game-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(pattern.data());
  struct Case {
    const char* json;
    const char* message;
  } cases[] = {
      {"[1, 2]", "expected an object"},
      {"{\"bodies\": [{\"shape\": {\"circle\": 1}}]}", "bodies[0]: missing field \"position\""},
      {"{\"bodies\": [{\"position\": [0, 0]}]}", "bodies[0]: missing field \"shape\""},
      {"{\"bodies\": [{\"shape\": {\"circle\": 1}, \"position\": [0, 0]},"
       " {\"shape\": {\"cube\": 1}, \"position\": [0, 0]}]}",
       "bodies[1].shape: expected one of"},
      {"{\"bodies\": [{\"shape\": {\"box\": [1]}, \"position\": [0, 0]}]}",
       "bodies[0].shape.box: expected [x, y]"},
      {"{\"bodies\": [{\"shape\": {\"polygon\": [[0, 0], [1]]}, \"position\": [0, 0]}]}",
       "bodies[0].shape.polygon[1]: expected [x, y]"},
      {"{\"bodies\": [{\"shape\": {\"circle\": 1}, \"position\": [0, 0], \"frction\": 1}]}",
       "bodies[0]: unknown field \"frction\""},
      {"{\"bodies\": [{\"shape\": {\"circle\": 1}, \"position\": [0, 0], \"kind\": \"solid\"}]}",
       "bodies[0].kind: expected \"static\", \"dynamic\" or \"kinematic\""},
      {"{\"bodies\": [{\"shape\": {\"circle\": 1}, \"position\": [0, 0], \"mask\": -1}]}",
       "bodies[0].mask: expected an integer from 0 to 4294967295"},
      {"{\"bodies\": [{\"shape\": {\"circle\": 1}, \"position\": [0, 0], \"ccd\": 1}]}",
       "bodies[0].ccd: expected true or false"},
      {"{\"substeps\": 1000000}", "substeps: expected an integer from 0 to 1000"},
      {"{\"gravity\": [0]}", "gravity: expected [x, y]"},
      {"{\"bodies\": [], \"bodies\": []}", "not valid JSON"},
      {"{\"bodies\": [", "not valid JSON"},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / "world.json").string();
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the program opens it. Opening it again truncates the previous case.
    std::ofstream(path) << c.json;
    auto r = game({"phys2d", path});
    EXPECT_EQ(r.exit_code, 2) << c.json;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("tolva-game: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // The first newline must also be the last character. An empty text would pass this line alone,
    // but the prefix test above rules it out.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
  }
  EXPECT_EQ(game({"phys2d", (dir / "missing.json").string()}).exit_code, 2);
  EXPECT_EQ(game({"phys2d", kFixtures + "empty.json", "--impulse", "nobody,1,1"}).exit_code, 2);
  EXPECT_EQ(game({"phys2d", kFixtures + "empty.json", "--steps", "x"}).exit_code, 2);
  EXPECT_EQ(game({"bounce"}).exit_code, 2);
  // The checks above are EXPECTs, which carry on after a failure, so the directory is still
  // removed.
  std::filesystem::remove_all(dir);
}

}  // namespace
