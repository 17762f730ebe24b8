// objects.fm checked against what its loader reads: the fields, words and values that loading
// would take as defaults without a word, and a tank's pump that names no point; `fmtool check`
// on an objects file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "vesk-core/equipment/loader.h"
#include "vesk-fm/document.h"

namespace {

constexpr const char* kBroken =
    "Objects:\n"
    "    Simulator Boiler:\n"
    "        points:\n"
    "            \"pressure\":\n"
    "                type = float\n"
    "                sim = sinus\n"
    "            \"level\":\n"
    "                typ = float\n"
    "                initial = \"hot\"\n"
    "            \"count\":\n"
    "                type = floaty\n"
    "                max = lots\n"
    "            \"run\":\n"
    "                type = bool\n"
    "                initial = yes\n"
    "                writable = yes\n"
    "            \"tank\":\n"
    "                sim = tank\n"
    "                pump = \"rnu\"\n"
    "    SerialPort Port1:\n"
    "        port = \"COM1\"\n";

std::vector<std::string> problems(const std::string& text) {
  auto doc = vesk_fm::fm_parse_document(text);
  // Without this check a text that fails to parse would satisfy the case that expects no problems,
  // because the empty list returned for it looks the same.
  EXPECT_TRUE(doc) << doc.error();
  return doc ? vesk_core::check_objects_document(*doc) : std::vector<std::string>{};
}

TEST(ObjectsChecks, WhatLoadingWouldTakeAsDefaults) {
  // The whole list is compared, so an extra report fails as well as a missing one, and the reports
  // must come in the order of the lines.
  EXPECT_EQ(problems(kBroken),
            (std::vector<std::string>{
                "第 6 行：点位 pressure 的 sim = sinus 不认识，点位不会自己变化；是不是 sine？",
                "第 8 行：点位 level 没有 typ，这一行不起作用；是不是 type？",
                "第 9 行：点位 level 的 initial = \"hot\" 不是数字，按 min 处理",
                "第 11 行：点位 count 的 type = floaty 不认识，按 float 处理；是不是 float？",
                "第 12 行：点位 count 的 max = lots 不是数字，按默认值处理",
                "第 15 行：点位 run 的 initial = \"yes\" 不是 true 或 false，按 false 处理",
                "第 16 行：点位 run 的 writable = yes 不是 true 或 false，按 false 处理",
                "第 19 行：点位 tank 的 pump = \"rnu\"：这个仿真对象没有点位 rnu，水位不会排出；是不是 run？",
                "第 20 行：对象 Port1 的类型 SerialPort 在本阶段还没有驱动（可以用：Simulator、ModbusTcp、ModbusRtu、Equipment）",
            }));
  // The guide's plant, with every word the loader knows.
  EXPECT_EQ(problems("Objects:\n    Simulator Plant:\n        points:\n            \"temp\":\n                type = INT\n"
                     "                unit = \"°C\"\n                initial = -3\n                sim = sine\n"
                     "                period = 20\n            \"valve\":\n                type = boolean\n"
                     "                writable = TRUE\n                initial = False\n            \"level\":\n"
                     "                sim = tank\n                pump = \"valve\"\n                inflow = .5\n"
                     "            \"name\":\n                type = text\n                initial = \"甲\"\n"),
            std::vector<std::string>{});
}

TEST(ObjectsChecks, FmtoolCheckReportsAndFails) {
  const std::string path = testing::TempDir() + "objects_check.fm";
  // The temporary stream is closed at the end of this statement, so the file is completely written
  // before fmtool opens it.
  std::ofstream(path) << kBroken;
  auto r = tolva_test::run_program("fmtool", {"check", path});
  EXPECT_EQ(r.exit_code, 1);
  // One report is enough here, as the full list is compared in the test above. What this adds is
  // the file's path in front of the message.
  EXPECT_NE(r.err.find(path + ": 第 8 行：点位 level 没有 typ，这一行不起作用；是不是 type？"), std::string::npos) << r.err;
  const std::string good = testing::TempDir() + "objects_good.fm";
  std::ofstream(good) << "Objects:\n    Simulator Plant:\n        points:\n            \"temp\":\n                sim = sine\n";
  EXPECT_EQ(tolva_test::run_program("fmtool", {"check", good}).exit_code, 0);
}

}  // namespace
