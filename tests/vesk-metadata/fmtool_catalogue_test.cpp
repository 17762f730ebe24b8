// fmtool catalogue: the whole catalogue and single types as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "run_program.h"

namespace {

// Runs the fmtool program as a separate process and checks the JSON it prints, for the whole
// catalogue and then for single types. The totals are exact, so adding or removing a catalogue
// entry means changing them here.
TEST(FmtoolCatalogue, WholeCatalogueCounts) {
  tolva_test::ProgramResult r = tolva_test::run_program("fmtool", {"catalogue"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  nlohmann::json c = nlohmann::json::parse(r.out);
  EXPECT_EQ(c["types"].size(), 80u);
  EXPECT_EQ(c["enums"].size(), 60u);
  EXPECT_EQ(c["models"].size(), 12u);
  EXPECT_EQ(c["aliases"].size(), 6u);
  size_t totals[4] = {0, 0, 0, 0};
  const char* keys[4] = {"properties", "events", "methods", "behaviors"};
  for (const auto& [name, t] : c["types"].items()) {
    // Sums each kind of member over all the types, in the order of keys.
    for (int k = 0; k < 4; ++k) totals[k] += t[keys[k]].size();
  }
  EXPECT_EQ(totals[0], 638u);
  EXPECT_EQ(totals[1], 155u);
  EXPECT_EQ(totals[2], 256u);
  EXPECT_EQ(totals[3], 3u);
}

TEST(FmtoolCatalogue, OneTypeWithInheritedMembers) {
  tolva_test::ProgramResult r = tolva_test::run_program("fmtool", {"catalogue", "Memo"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  nlohmann::json t = nlohmann::json::parse(r.out);
  // The chain runs from the root type down to the requested one.
  EXPECT_EQ(t["chain"],
            nlohmann::json({"Object", "Component", "Control", "TextControl", "TextBox", "Memo"}));
  EXPECT_EQ(t["properties"][0]["name"], "name");
  EXPECT_EQ(t["events"].size(), 4u);

  r = tolva_test::run_program("fmtool", {"catalogue", "Edit"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Edit is an alias, and the output carries the real type's name.
  EXPECT_EQ(nlohmann::json::parse(r.out)["name"], "TextBox");

  r = tolva_test::run_program("fmtool", {"catalogue", "Nope"});
  // An unknown type must fail with a message on the error stream.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "没有 Type Nope\n");
}

}  // namespace
