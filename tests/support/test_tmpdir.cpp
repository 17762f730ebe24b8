// Every test process gets a temporary folder of its own: GoogleTest's TempDir() is /tmp/ unless
// TEST_TMPDIR says otherwise, and tests that write fixed names there ("alarm.raw", "form.fm")
// would overwrite each other's files when ctest runs them in parallel, or when several build
// trees on one machine run their tests at once. The folder is removed when the process ends.
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class ProcessTempDir {
 public:
  ProcessTempDir() {
    // A folder given from outside (a CI runner's own) is kept as it is.
    if (const char* given = std::getenv("TEST_TMPDIR"); given && *given) return;
    std::string pattern = "/tmp/tolva-test-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    path_ = pattern;
    owner_ = getpid();
    setenv("TEST_TMPDIR", path_.c_str(), 1);
  }
  ~ProcessTempDir() {
    // A forked child that ends through exit() runs this too: only the creator removes.
    if (path_.empty() || getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ProcessTempDir(const ProcessTempDir&) = delete;
  ProcessTempDir& operator=(const ProcessTempDir&) = delete;

 private:
  std::string path_;
  pid_t owner_ = 0;
};

const ProcessTempDir process_temp_dir;

}  // namespace
