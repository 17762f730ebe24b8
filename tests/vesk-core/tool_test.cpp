// tolva-objects on the plant fixtures: describing and acting on pumps, a simulated tank and
// sine, and a file with broken blocks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "equipment_fixture.h"
#include "peers.h"
#include "run_program.h"

namespace {

using equipment_test::Json;
using equipment_test::TempFolder;
using comm_test::lines_of;
using tolva_test::run_program;

// Ends with a slash, so that a fixture folder's name can be appended directly.
const std::string kPlant = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/plant/";

// The keys come in the order they are stored, and Json keeps the order of insertion. Comparing
// these lists therefore fixes the order of fields in the output, not just their presence.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

// One run carries out its commands from left to right on the same model and prints a line for
// each, so lines[0] to lines[3] match describe, write, act and read.
TEST(ObjectsTool, PumpsDescribeWriteAndAct) {
  TempFolder dir;
  const std::string audit = (dir.path() / "audit.jsonl").string();
  auto r = run_program("tolva-objects", {kPlant + "pumps", "--audit", audit, "describe", "pump1",
                                         "write", "plc.run", "2", "act", "pump1", "start", "--origin", "2",
                                         "read", "pump1.state"});
  // The refused write and the refused act still end with exit code 0 and an empty error stream: a
  // refusal is a result on the output, not a failure of the tool.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(keys_of(lines[0]), (std::vector<std::string>{"名称", "设备", "类型", "状态", "值", "单位", "故障",
                                                         "报警", "工艺", "上游", "下游", "操作", "报警说明"}));
  EXPECT_EQ(lines[1]["result"], "拒绝：值 2 不是布尔值");
  // With --origin 2 the act is treated as a suggestion from an AI, which needs the user's
  // confirmation before it is carried out.
  EXPECT_EQ(lines[2]["result"], "拒绝：AI 只能提出建议，执行需要用户确认");
  // Neither the write nor the start went through, so the pump is still stopped.
  EXPECT_EQ(lines[3], Json("stopped"));
  std::ifstream in(audit);
  size_t count = 0;
  for (std::string line; std::getline(in, line); ++count)
    EXPECT_EQ(keys_of(Json::parse(line)),
              (std::vector<std::string>{"time", "user", "permission", "ai_session", "object", "reason",
                                        "action", "before", "after", "result", "source"}));
  // Both refused attempts are recorded, one line each; describe and read leave no record.
  EXPECT_EQ(count, 2u);
  // An equipment name that is not known gives exit code 1, while a poll count that is not a number
  // gives 2.
  EXPECT_EQ(run_program("tolva-objects", {kPlant + "pumps", "--audit", audit, "describe", "nobody"}).exit_code, 1);
  EXPECT_EQ(run_program("tolva-objects", {kPlant + "pumps", "poll", "x"}).exit_code, 2);
}

// An action written with the Chinese boolean opens the valve.
TEST(ObjectsTool, ChineseBooleanInAnAction) {
  TempFolder dir;
  std::filesystem::create_directories(dir.path() / "objects");
  // The stream is a temporary and is closed at the end of this statement, so the file is complete
  // before the tool starts. A named stream could still hold unwritten text at that point.
  std::ofstream(dir.path() / "objects" / "objects.fm") << "Objects:\n"
                                                          "    Simulator Tank1:\n"
                                                          "        points:\n"
                                                          "            \"valve\":\n"
                                                          "                type = bool\n"
                                                          "                writable = true\n"
                                                          "    Equipment tank:\n"
                                                          "        running_point = \"Tank1.valve\"\n"
                                                          "        actions:\n"
                                                          "            \"open\":\n"
                                                          "                write = \"Tank1.valve = 真\"\n";
  // The tool is given the folder that holds objects/objects.fm, not the file itself. Without
  // --origin the act is carried out, unlike the one with origin 2 on the pumps.
  auto r = run_program("tolva-objects", {dir.path().string(), "--audit", (dir.path() / "a.jsonl").string(), "act",
                                         "tank", "open", "read", "Tank1.valve"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0]["result"], "成功") << r.out;
  // 真 is stored as the boolean true, not as text, and the read in the same run sees it without a
  // poll.
  EXPECT_EQ(lines[1], Json(true));
}

TEST(ObjectsTool, SimulatedTankAndSine) {
  TempFolder dir;
  // Ten polls of 0.2 s bring the tank to 2 s with its pump off. The write then starts the pump for
  // the five polls that follow.
  auto r = run_program("tolva-objects", {kPlant + "sim", "--audit", (dir.path() / "a.jsonl").string(), "poll",
                                         "10", "--dt", "0.2", "write", "sim.pump", "true", "poll", "5", "--dt",
                                         "0.2"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<double> level, wave;
  for (const Json& line : lines_of(r.out)) {
    // The output also holds lines about tank1, its updates and events; just the simulator's own
    // points are collected.
    if (line.value("object", "") != "sim") continue;
    (line["point"] == "level" ? level : wave).push_back(line["value"].get<double>());
  }
  // Ten steps of +0.02 lead to 50.2, then five of -0.04 back to 50.0. The comparison is exact, so
  // a rounding error building up from step to step would fail here.
  const std::vector<double> expected_level = {50.02, 50.04, 50.06, 50.08, 50.1, 50.12, 50.14, 50.16, 50.18,
                                              50.2,  50.16, 50.12, 50.08, 50.04, 50.0};
  EXPECT_EQ(level, expected_level);
  // The wave changes at each of the 10 + 5 polls, so none is missing, and index 9 is the tenth
  // poll.
  ASSERT_EQ(wave.size(), 15u);
  EXPECT_EQ(wave[9], 10.0);  // t = 2 s
  // Writing sim.pump turns tank1 from stopped to running. The search text starts at the opening
  // brace and so fixes the order of the first four fields.
  EXPECT_NE(r.out.find(R"({"object":"tank1","event":"on_start","state":"running","previous_state":"stopped")"),
            std::string::npos);
}

TEST(ObjectsTool, BrokenBlocksAreReportedOnceEach) {
  // The audit goes to /dev/null, so the run leaves no file behind. Broken blocks do not change the
  // exit code.
  auto r = run_program("tolva-objects", {kPlant + "broken", "--preview", "--audit", "/dev/null", "names"});
  ASSERT_EQ(r.exit_code, 0);
  // good1 is listed although a block of that name is reported below: the repeated block is refused
  // and the first one stays. The names go to the output and the reports to the error stream, so a
  // reader of the output gets clean JSON.
  EXPECT_EQ(r.out, "[\"good1\",\"good2\"]\n");
  // The comm block without a driver comes first and has no line number; the equipment follows in
  // file order. The last entry shows that equipment cannot take the name of a comm object either,
  // as both kinds share one set of names.
  const std::string expected =
      "对象 line1 的类型 VeskBusPlc 在本阶段还没有驱动\n"
      "设备对象 bad1（objects.fm 第 5 行）：bad1 的操作 go：要写 write = \"对象.点位 = 值\"\n"
      "设备对象 bad2（objects.fm 第 9 行）：bad2.value_point：“plc”要写成 对象.点位\n"
      "设备对象 bad3（objects.fm 第 11 行）：bad3：fault_point 写的 nope.x，没有对象 nope\n"
      "设备对象 bad4（objects.fm 第 20 行）：bad4：操作 on 要写的 plc.di 是只读的\n"
      "设备对象 bad5（objects.fm 第 24 行）：bad5：规则 r 管的操作 go 没有声明（有：on）\n"
      "设备对象 bad6（objects.fm 第 32 行）：bad6 的报警 a：要写 when = \"对象.点位\"\n"
      "设备对象 good1（objects.fm 第 36 行）：good1：已经有叫这个名字的对象\n"
      "设备对象 plc（objects.fm 第 38 行）：plc：已经有叫这个名字的对象\n";
  EXPECT_EQ(r.err, expected);
}

}  // namespace
