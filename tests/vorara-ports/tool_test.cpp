// vorara-tool over the contract fixtures.
#include <gtest/gtest.h>

#include "run_program.h"

namespace {

// Runs vorara-tool as a separate process and checks its output and exit codes. The ports command
// lists a contract, and trace reads one trace line against it. Exit code 0 means the command ran,
// 1 that the contract was refused, with the reason on stdout, and 2 that an argument was missing.
TEST(VoraraTool, PortsAndTrace) {
  const auto ports = tolva_test::run_program("vorara-tool", {"ports", "tests/fixtures/vorara/ports/motor.json"});
  EXPECT_EQ(ports.exit_code, 0) << ports.err;
  // A port is one line of three columns separated by tabs: signature, hash, declaration.
  EXPECT_NE(ports.out.find("vp0|command|motor.start|-|control|(int[rpm],f32)|none\t0xc3945807\t"
                           "command motor.start(speed: int[rpm], ramp: f32) -> none\n"),
            std::string::npos)
      << ports.out;
  // ports[2] counts from 0, so it names the third entry.
  const auto bad = tolva_test::run_program("vorara-tool", {"ports", "tests/fixtures/vorara/ports/bad-id.json"});
  EXPECT_EQ(bad.exit_code, 1);
  EXPECT_EQ(bad.out, "tests/fixtures/vorara/ports/bad-id.json：ports[2]：id 0 不在 1–65535\n");
  const auto v1 = tolva_test::run_program("vorara-tool", {"ports", "tests/fixtures/vorara/ports/v1/ports.FM"});
  EXPECT_EQ(v1.exit_code, 1);
  EXPECT_EQ(v1.out, "tests/fixtures/vorara/ports/v1/ports.FM：第 2 行：不支持的契约版本\n");

  const auto call =
      tolva_test::run_program("vorara-tool", {"trace", "tests/fixtures/vorara/ports/motor.json", "call motor.start 100 2.5"});
  EXPECT_EQ(call.exit_code, 0);
  EXPECT_EQ(call.out, "verb: call\nport: motor.start\narg: int 100\narg: f32 2.5\n");
  const auto raw = tolva_test::run_program("vorara-tool", {"trace", "tests/fixtures/vorara/ports/motor.json", "READ motor.speed"});
  EXPECT_EQ(raw.out, "raw\n");
  EXPECT_EQ(tolva_test::run_program("vorara-tool", {"ports"}).exit_code, 2);
}

}  // namespace
