// The run log: where it lives, its line formats, the write-once log state and the crash filter.
#include "vesk-platform/log.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "log_format.h"
#include "platform-crash/crash_handler.h"
#include "vesk-pal/clock.h"
#include "vesk-pal/text.h"

namespace vesk_platform {

namespace {

using detail::FixedText;

constexpr std::string_view kVersion = "0.1.0";

// Options whose value is a secret: the header shows "***" in its place.
constexpr std::string_view kSecretOptions[] = {"--session-token"};

int64_t monotonic_nanos() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The log state. Written once by launcher_log_startup before `published` turns true and only read
// afterwards, so readers need no lock. The crash paths are formatted up front because the crash
// filter may not allocate.
struct LogState {
  std::string file_name;
  int64_t start_nanos = 0;
  char crash_exe_log[PATH_MAX] = {};   // <executable folder>/<file_name>, or empty
  char crash_logs_dir[PATH_MAX] = {};  // <data folder>/Tolva/logs, or empty
  char crash_data_log[PATH_MAX] = {};  // <data folder>/Tolva/logs/<file_name>, or empty
};

LogState g_state;
std::atomic<int> g_state_phase{0};  // 0 unset, 1 being written, 2 published

const LogState* published_state() {
  return g_state_phase.load(std::memory_order_acquire) == 2 ? &g_state : nullptr;
}

std::string executable_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

std::string parent_folder(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The executable's file name without its last extension; empty when there is none.
std::string file_stem(const std::string& path) {
  std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string join_folder(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (folder.back() == '/') return folder + std::string(name);
  return folder + "/" + std::string(name);
}

// mkdir -p; errors are ignored, a failure shows when the file is opened.
void create_folders(const std::string& path, mode_t mode) {
  if (path.empty()) return;
  std::string prefix;
  prefix.reserve(path.size());
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || (path[i] == '/' && i > 0)) {
      prefix.assign(path, 0, i);
      mkdir(prefix.c_str(), mode);
    }
  }
}

// The user's local data folder (not yet joined with "Tolva"): LOCALAPPDATA, XDG_DATA_HOME,
// $HOME/.local/share, then the home folder of the password database. Relative values are
// ignored, as the XDG rules ask.
std::string local_data_folder() {
  for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME"}) {
    const char* v = std::getenv(name);
    if (v && v[0] == '/') return v;
  }
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return join_folder(home, ".local/share");
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return join_folder(found->pw_dir, ".local/share");
  return {};
}

bool append_to(const std::string& path, const std::string& line) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // One write per line keeps lines of concurrent writers whole (O_APPEND).
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t w = write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    p += w;
    left -= static_cast<size_t>(w);
  }
  close(fd);
  return true;
}

// The async-signal-safe counterpart of append_to, for the crash filter.
bool append_raw(const char* path, const char* data, size_t len) {
  if (!path[0]) return false;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  while (len > 0) {
    ssize_t w = write(fd, data, len);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    data += w;
    len -= static_cast<size_t>(w);
  }
  close(fd);
  return true;
}

void mkdir_chain_raw(const char* path) {
  char prefix[PATH_MAX];
  size_t n = std::strlen(path);
  if (n == 0 || n >= sizeof prefix) return;
  std::memcpy(prefix, path, n + 1);
  for (size_t i = 1; i <= n; ++i) {
    if (i == n || prefix[i] == '/') {
      char saved = prefix[i];
      prefix[i] = '\0';
      mkdir(prefix, 0700);
      prefix[i] = saved;
    }
  }
}

void copy_path(char* dst, const std::string& src) {
  if (src.size() >= PATH_MAX) {
    dst[0] = '\0';
    return;
  }
  std::memcpy(dst, src.c_str(), src.size() + 1);
}

std::string masked_command_line(const std::vector<std::string>& args) {
  std::vector<std::string> shown;
  shown.reserve(args.size());
  bool hide_next = false;
  for (const std::string& a : args) {
    if (hide_next) {
      shown.emplace_back("***");
      hide_next = false;
      continue;
    }
    std::string item = a;
    for (std::string_view secret : kSecretOptions) {
      if (a == secret) hide_next = true;
      else if (a.size() > secret.size() && a.compare(0, secret.size(), secret) == 0 &&
               a[secret.size()] == '=')
        item = std::string(secret) + "=***";
    }
    shown.push_back(std::move(item));
  }
  return vesk_pal::join(shown, " ");
}

void on_crash(const platform_crash::CrashInfo& info) { crash_filter(info); }

}  // namespace

std::string app_data_dir() {
  std::string base = local_data_folder();
  if (base.empty()) return {};
  std::string dir = join_folder(base, "Tolva");
  create_folders(dir, 0700);
  return dir;
}

void append_log_file(std::string_view file_name, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  std::string exe_folder = parent_folder(executable_path());
  if (!exe_folder.empty() && append_to(join_folder(exe_folder, file_name), line)) return;
  std::string data = app_data_dir();
  if (data.empty()) return;
  std::string logs = join_folder(data, "logs");
  create_folders(logs, 0700);
  append_to(join_folder(logs, file_name), line);
}

void log_line(std::string_view text) {
  const LogState* state = published_state();
  if (!state) return;
  int64_t elapsed = monotonic_nanos() - state->start_nanos;
  uint64_t ms = detail::whole_millis(elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0);
  append_log_file(state->file_name, vesk_pal::cat("+", std::to_string(ms), "ms ", text));
}

void launcher_log_startup(const std::vector<std::string>& args) {
  int expected = 0;
  if (!g_state_phase.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return;

  std::string exe = executable_path();
  std::string stem = exe.empty() ? std::string() : file_stem(exe);
  g_state.file_name = (stem.empty() ? std::string("Tolva") : stem) + ".log";
  g_state.start_nanos = monotonic_nanos();
  std::string exe_folder = parent_folder(exe);
  if (!exe_folder.empty()) copy_path(g_state.crash_exe_log, join_folder(exe_folder, g_state.file_name));
  std::string base = local_data_folder();
  if (!base.empty()) {
    std::string logs = join_folder(join_folder(base, "Tolva"), "logs");
    copy_path(g_state.crash_logs_dir, logs);
    copy_path(g_state.crash_data_log, join_folder(logs, g_state.file_name));
  }
  g_state_phase.store(2, std::memory_order_release);

  vesk_pal::UnixTime now = vesk_pal::system_time_now_unix();
  int64_t seconds = now.seconds > 0 ? now.seconds : 0;
  append_log_file(g_state.file_name,
                  vesk_pal::cat("==== start, unix time ", std::to_string(seconds), ", pid ",
                                std::to_string(getpid()), ", version ", kVersion, ", ",
                                masked_command_line(args)));
  platform_crash::install_crash_handler(&on_crash);
}

void crash_filter(const platform_crash::CrashInfo& info) {
  const LogState* state = published_state();
  if (!state) return;
  char line[1400];
  FixedText out(line, sizeof line - 1);  // one byte kept for the LF
  int64_t elapsed = monotonic_nanos() - state->start_nanos;
  out.text("+").decimal(detail::whole_millis(elapsed > 0 ? static_cast<uint64_t>(elapsed) : 0));
  out.text("ms ");
  detail::format_crash_text(out, info.code, info.module_path, info.address, info.module_base);
  size_t len = out.size();
  line[len++] = '\n';
  if (append_raw(state->crash_exe_log, line, len)) return;
  mkdir_chain_raw(state->crash_logs_dir);
  append_raw(state->crash_data_log, line, len);
}

}  // namespace vesk_platform
