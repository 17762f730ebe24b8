// The tolva-3d world harness: call replies, frames, picking and inspection as JSON lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "run_program.h"

namespace {

// Splits at newlines, so text ending in one gives no extra empty entry and empty text gives no
// lines at all. The tests rely on this when they count replies.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Runs `tolva-3d world OPS [options]` and gives its output lines.
std::vector<std::string> world(const std::string& ops, std::vector<std::string> options = {}) {
  // The whole call list travels as one argument, with the options after it.
  std::vector<std::string> args = {"world", ops};
  args.insert(args.end(), options.begin(), options.end());
  auto r = tolva_test::run_program("tolva-3d", args);
  // This has to be EXPECT: an ASSERT macro returns without a value, which a function returning a
  // vector cannot do. The lines come back even after a failed run, so callers assert the size
  // before they index.
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  return lines(r.out);
}

TEST(Harness, HierarchyErrors) {
  // "$0" stands for the result of call 0 in the list. Calls are numbered from zero, including
  // those with no useful result.
  auto cycle = world(R"j([{"call":"create_group","args":["g"]},{"call":"add_child","args":["$0","$0"]}])j");
  ASSERT_EQ(cycle.size(), 2u);
  EXPECT_EQ(cycle[0], R"j({"ok":true,"result":{"index":0,"generation":1}})j");
  EXPECT_EQ(cycle[1], R"j({"ok":false,"error":"cycle detected attaching ObjectId(0:1) under ObjectId(0:1)"})j");

  // Disposing $0 takes its child $1 along, so the last call fails on a handle the test never
  // disposed by name.
  auto stale = world(R"j([{"call":"create_group","args":["a"]},{"call":"create_group","args":["b"]},
    {"call":"add_root","args":["$0"]},{"call":"add_child","args":["$0","$1"]},
    {"call":"dispose","args":["$0"]},{"call":"set_position","args":["$1",[1,0,0]]}])j");
  ASSERT_EQ(stale.size(), 6u);
  EXPECT_EQ(stale[5], R"j({"ok":false,"error":"invalid or disposed ObjectId(1:1)"})j");

  // Calls and arguments the harness does not know are answered, not fatal.
  auto odd = world(R"j([{"call":"fly"},{"call":"set_position","args":["$7",[0,0,0]]},5])j");
  // An unknown call, a reference past the results and a bare number where a call belongs: each
  // gets its own reply, and the ones after it still run.
  ASSERT_EQ(odd.size(), 3u);
  for (const std::string& l : odd) EXPECT_EQ(nlohmann::json::parse(l)["ok"], false) << l;
}

TEST(Harness, FramesAndBounds) {
  auto empty = world("[]", {"--frame", "0"});
  ASSERT_EQ(empty.size(), 1u);
  auto f = nlohmann::json::parse(empty[0]);
  EXPECT_EQ(f["draws"], nlohmann::json::array());
  // With nothing to enclose, the frame falls back to a cube of ±1. The raw text is searched, which
  // also fixes how the numbers are printed.
  EXPECT_NE(empty[0].find(R"j("bounds":[[-1,-1,-1],[1,1,1]])j"), std::string::npos) << empty[0];

  auto orbit = world(R"j([{"call":"orbit_apply","args":[[0,0,0],0,0,5]}])j", {"--frame", "1"});
  // One reply for the call, then the frame line.
  ASSERT_EQ(orbit.size(), 2u);
  EXPECT_EQ(nlohmann::json::parse(orbit[1])["camera"]["eye"], nlohmann::json::parse("[0,0,5]"));

  // A particle system bursting and updating, an instanced batch, a transparent box.
  auto scene = world(R"j([
    {"call":"draw_box","args":[[1,1,1],[1,0,0,0.5]]},
    {"call":"instanced_batch_new","args":[{"Box":{"width":1,"height":1,"depth":1}},4]},
    {"call":"add_instanced_batch","args":["$1"]},
    {"call":"set_positions_bytes","args":["$1",0,"AAAgQQAAAAAAAAAA"]},
    {"call":"particle_system_new","args":[{"max_particles":8,"emit_rate":128}]},
    {"call":"add_particle_system","args":["$4"]},
    {"call":"burst","args":["$4",3]}])j",
                     {"--update", "0.015625", "3", "--frame"});
  // Seven replies and the frame.
  ASSERT_EQ(scene.size(), 8u);
  EXPECT_EQ(scene[3], R"j({"ok":true,"result":1})j");
  EXPECT_EQ(scene[6], R"j({"ok":true,"result":3})j");
  auto frame = nlohmann::json::parse(scene[7]);
  // Each update emits 128 × 0.015625 = 2 particles exactly, as both factors are powers of two. The
  // burst of 3 and three updates would make 9, and max_particles stops it at 8. The batch counts
  // all 4 instances, though one position was uploaded.
  EXPECT_EQ(frame["instanced"], nlohmann::json::parse("[4,8]"));  // 3 + 3 × 2, at most 8
  EXPECT_EQ(frame["draws"][0]["transparent"], true);
  EXPECT_EQ(frame["draws"][0]["cast_shadow"], false);
  EXPECT_EQ(frame["bounds"][1][0], 11);
}

TEST(Harness, UploadAndRecordErrors) {
  auto errors = world(R"j([
    {"call":"instanced_batch_new","args":[{"Box":{"width":1,"height":1,"depth":1}},4]},
    {"call":"set_positions_bytes","args":["$0",0,"AAAAAAAAAAAAAAAAAA=="]},
    {"call":"set_scales_bytes","args":["$0",3,"AAAAAAAAAAA="]},
    {"call":"draw_box","args":[[1,1,1],[1,1,1,1]]},
    {"call":"set_texture_rgba","args":["$3","t","AAAAAAAAAAAAAAAAAAAA",2,2]},
    {"call":"skeleton_new"},
    {"call":"add_bone","args":["$5","a",null,[0,0,0]]},
    {"call":"add_bone","args":["$5","b",0,[0,1,0]]},
    {"call":"add_bone","args":["$5","c",1,[0,1,0]]},
    {"call":"set_bone_rotation_euler_deg","args":["$5",5,[0,0,0]]}])j");
  // A failed call still takes its number: draw_box is $3 after two failures, and the skeleton is
  // $5 after the texture error.
  ASSERT_EQ(errors.size(), 10u);
  EXPECT_EQ(errors[1], R"j({"ok":false,"error":"invalid byte buffer length 13: must be a multiple of 12"})j");
  // Eight bytes are two scales; starting at 3 they would end at 5, past the batch's 4 instances.
  EXPECT_EQ(errors[2], R"j({"ok":false,"error":"batch range [3..5) out of bounds for length 4"})j");
  // 2 × 2 pixels of 4 bytes make 16.
  EXPECT_EQ(errors[4], R"j({"ok":false,"error":"invalid RGBA texture buffer: expected 16 bytes for 2x2, got 15"})j");
  EXPECT_EQ(errors[9], R"j({"ok":false,"error":"bone index 5 out of range (len=3)"})j");
}

TEST(Harness, RaycastAndInspect) {
  // The array is left open so that each run can append calls before closing it.
  const std::string box = R"j([{"call":"draw_box","args":[[1,1,1],[1,1,1,1]]},
    {"call":"look_at","args":[[0,0,5],[0,0,0]]})j";
  auto hit = world(box + "]", {"--raycast", "0", "0", "1"});
  ASSERT_EQ(hit.size(), 3u);
  auto h = nlohmann::json::parse(hit[2]);
  EXPECT_EQ(h["hit"], true);
  EXPECT_EQ(h["name"], "box");
  // The ray starts on the near plane at z = 4.9 and meets the box's front face at z = 0.5.
  EXPECT_NEAR(h["distance"].get<double>(), 4.4, 1e-4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(h["point"][i].get<double>(), i == 2 ? 0.5 : 0, 1e-4);
    EXPECT_NEAR(h["normal"][i].get<double>(), i == 2 ? 1 : 0, 1e-4);
  }
  auto miss = world(box + R"j(,{"call":"set_pickable","args":["$0",false]}])j", {"--raycast", "0", "0", "1"});
  ASSERT_EQ(miss.size(), 4u);
  EXPECT_EQ(miss[3], R"j({"hit":false})j");

  auto tree = world(R"j([{"call":"create_group","args":["a"]},{"call":"draw_sphere","args":[1,[1,0,0]]},
    {"call":"add_root","args":["$0"]},{"call":"add_child","args":["$0","$1"]},
    {"call":"set_position","args":["$0",[1,2,3]]},{"call":"set_visible","args":["$1",false]}])j",
                    {"--inspect"});
  ASSERT_EQ(tree.size(), 7u);
  // The id packs the generation above the low 32 bits that hold the index: 1 × 2^32 + 0 for the
  // group, + 1 for the sphere. The sphere is hidden yet listed, takes its position from the group,
  // and left the roots when it was attached.
  EXPECT_EQ(tree[6],
            R"j({"alive_objects":2,"roots":[{"id":4294967296,"name":"a","kind":"Group","visible":true,)j"
            R"j("world_position":[1,2,3],"children":[{"id":4294967297,"name":"sphere","kind":"Mesh",)j"
            R"j("visible":false,"world_position":[1,2,3],"children":[]}]}]})j");
}

}  // namespace
