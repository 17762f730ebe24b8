// time.sleep and time.monotonic on a machine that runs on a fake clock: the wait is capped at
// an hour and the clock the script reads is the machine's.
#include <gtest/gtest.h>

#include <memory>

#include "console_host.h"
#include "session.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/clock.h"
#include "vorara-max/machine/load.h"

namespace {

using vorara_max::FakeClock;
using vorara_max::Machine;

TEST(Sleep, RunsOnTheMachineClockAndIsCappedAtAnHour) {
  Session s;
  s.profile = vorara::find_compile_profile("max");
  Machine m;
  m.host = std::make_shared<ConsoleHost>(s);
  auto clock = std::make_shared<FakeClock>();
  m.clock = clock;
  const char* code =
      "import time\n"
      "a = time.monotonic()\n"
      "time.sleep(5000)\n"
      "b = time.monotonic()\n"
      "time.sleep(0.25)\n"
      "time.sleep(0)\n"
      "c = time.monotonic()\n"
      "if b - a != 3600.0 or c - b != 0.25:\n"
      "    raise ValueError((a, b, c))\n";
  auto mod = compile_and_load(s, m, code, "<sleep>", "__main__");
  ASSERT_TRUE(mod) << mod.error();
  auto ran = vorara_max::run_module(m, *mod);
  ASSERT_TRUE(ran) << ran.error().kind << ": " << ran.error().message;
  EXPECT_EQ(clock->slept_ns(), 3600'250'000'000u);
}

}  // namespace
