/*
 * Forks a child that fills its own address space and then asks for a message box, while the parent
 * reads the child's error stream through a pipe and checks the text and the exit status.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "platform-dialog/message_box.h"

namespace {

// A box asked for once a script has taken the whole address space (its MemoryError): the
// libraries that draw it cannot start their threads and would end the process.
TEST(MessageBox, ABoxWithTheAddressSpaceFullGoesToTheErrorStream) {
  if (!platform_dialog::display_available()) GTEST_SKIP() << "no display";
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(err[1], 2);
    close(err[0]);
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    // The first field of statm is the total size in pages, so the child may grow by 256 MiB beyond
    // what it already has mapped.
    const rlimit limit{pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + (size_t{256} << 20), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    std::vector<char*> hog;
    // Reserved before memory runs out: at most about 256 blocks of 1 MiB fit, so push_back never
    // has to reallocate when nothing is left.
    hog.reserve(1024);
    while (char* p = new (std::nothrow) char[size_t{1} << 20]) hog.push_back(p);
    platform_dialog::show_message_box(platform_dialog::MessageBoxIcon::Warning, "Tolva", "内存用完了");
    std::fflush(stderr);
    // Leaves without running the exit handlers and stdio flushes inherited from the test process,
    // hence the explicit flush of stderr before it.
    _exit(0);
  }
  // While the parent held its own write end open, the read loop below would never see end of file.
  close(err[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = read(err[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_EQ(said, "Tolva\n内存用完了\n");
}

}  // namespace
