// Finding the module and its base for a faulting address.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform-crash/crash_handler.h"

namespace {

// Two files are mapped twice here, a read-only range first and the executable one above it, so an
// address in the second range has a base that is not the start of its own line: 0x55d0c0a03a2b
// falls in the range from 55d0c0a02000, yet its base is 55d0c0a00000.
constexpr char kMaps[] =
    "55d0c0a00000-55d0c0a02000 r--p 00000000 08:01 1234   /opt/tolva/TolvaRuntime\n"
    "55d0c0a02000-55d0c0a08000 r-xp 00002000 08:01 1234   /opt/tolva/TolvaRuntime\n"
    "55d0c1000000-55d0c1021000 rw-p 00000000 00:00 0      [heap]\n"
    "7f0000000000-7f0000028000 r--p 00000000 08:01 99     /usr/lib/libc.so.6\n"
    "7f0000028000-7f00001bd000 r-xp 00028000 08:01 99     /usr/lib/libc.so.6\n"
    "7f0000200000-7f0000300000 rw-p 00000000 00:00 0 \n"
    "7ffc00000000-7ffc00021000 rw-p 00000000 00:00 0      [stack]";  // no final LF

struct Case {
  uintptr_t address;
  bool found;
  const char* path;
  uintptr_t base;
};

TEST(ModuleLookup, FindsTheImageBaseOfEachMapping) {
  const Case cases[] = {
      {0x55d0c0a03a2b, true, "/opt/tolva/TolvaRuntime", 0x55d0c0a00000},
      {0x55d0c0a00000, true, "/opt/tolva/TolvaRuntime", 0x55d0c0a00000},
      {0x7f0000030000, true, "/usr/lib/libc.so.6", 0x7f0000000000},
      {0x55d0c1000010, false, "", 0},  // heap: no module
      {0x7f0000200100, false, "", 0},  // anonymous
      {0x7ffc00000100, false, "", 0},  // stack on the unterminated last line
      {0x10, false, "", 0},
  };
  for (const Case& c : cases) {
    // Path and base start with values that are wrong for a miss, so the not-found cases also check
    // that the path is emptied and the base set to 0.
    char path[256] = "x";
    uintptr_t base = 1;
    // The length leaves out the literal's closing NUL, so the text ends right after "[stack]".
    bool found = platform_crash::find_module_in_maps(kMaps, sizeof kMaps - 1, c.address, path,
                                                     sizeof path, &base);
    EXPECT_EQ(found, c.found) << std::hex << c.address;
    EXPECT_STREQ(path, c.path);
    EXPECT_EQ(base, c.base);
  }
}

TEST(ModuleLookup, CutsALongPathToTheBuffer) {
  // Eight bytes hold seven characters and the NUL; a cut path still counts as found.
  char path[8];
  uintptr_t base = 0;
  ASSERT_TRUE(platform_crash::find_module_in_maps(kMaps, sizeof kMaps - 1, 0x7f0000030000, path,
                                                  sizeof path, &base));
  EXPECT_STREQ(path, "/usr/li");
}

TEST(ModuleLookup, FindsThisProgramInTheLiveMappings) {
  char path[1024];
  uintptr_t base = 0;
  auto here = reinterpret_cast<uintptr_t>(&platform_crash::find_module);
  ASSERT_TRUE(platform_crash::find_module(here, path, sizeof path, &base));
  EXPECT_NE(std::string(path).find("platform_crash_tests"), std::string::npos) << path;
  // The load address can change from run to run, so the base is only bounded by the address looked
  // up.
  EXPECT_LE(base, here);
}

}  // namespace
