// Command-line dispatch of TolvaRuntime. The first matching step wins; modes whose
// subsystems are not in this build answer with a clear message and exit code 2.
#include "launcher.h"
#include "project_start.h"
#include "publish_command.h"
#include "vp_host.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "vesk-platform/log.h"

namespace tolva_runtime {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::array<std::string_view, 8> kConsoleWords = {
    "--vp-host", "--studio", "--studio-tcp", "--vr-backend",
    "--veskrt-info", "--manager", "--standalone-comp", "--publish"};

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Stand-in for the warning box until the window layer is in this build: the text goes to the
// standard error stream under its title.
void show_warning(std::string_view title, std::string_view text) {
  write_stderr(std::string(title) + "\n" + std::string(text) + "\n");
}

int mode_not_built(std::string_view mode) {
  write_stderr("TolvaRuntime：此构建尚未包含该模式：" + std::string(mode) + "\n");
  return kExitUsage;
}

// The interpreter given after the first "--python", if it has a value.
std::optional<std::string> python_override(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--python") {
      if (i + 1 < args.size()) return args[i + 1];
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

bool is_console_word(const std::string* first) {
  if (!first) return false;
  for (auto w : kConsoleWords)
    if (*first == w) return true;
  return false;
}

int run_runtime_main(const std::vector<std::string>& args) {
  // Before anything else can log: the log state, the header line and the crash filter.
  vesk_platform::launcher_log_startup(args);
  const std::string* first = args.size() > 1 ? &args[1] : nullptr;

  if (first) {
    if (*first == "--veskrt-info") return print_veskrt_info();
    if (*first == "--vp-host") return run_vp_host_mode();
    for (std::string_view dev : {"--vr-backend", "--vr-audit-pe", "--vr-check"}) {
      if (*first == dev) return mode_not_built(dev);
    }
  }

  // No Studio module image is carried by this build yet.
  const auto found = find_own_bundle();
  if (!found) {
    // A published program whose project cannot be read must not pass for the bare runtime.
    show_warning("Tolva 运行时", "这个程序携带的工程发布包已损坏或被拒绝，无法运行：" + found.error());
    return kExitFailure;
  }
  const auto& bundle = *found;
  const bool has_bundle = bundle != nullptr;
  (void)python_override(args);

  if (first) {
    if (*first == "--publish") return run_publish(args);
    for (std::string_view mode : {"--standalone-comp", "--studio-tcp"}) {
      if (*first == mode) return mode_not_built(mode);
    }
    if (*first == "--studio") {
      if (args.size() < 3 && !has_bundle) return kExitUsage;
      return mode_not_built("--studio");
    }
    if (has_bundle) return report_bundled_project(*bundle);
    if (first->rfind("--", 0) == 0) {
      write_stderr("当前 VeskRT 发布模板不包含开发期 CLI 命令: " + *first + "\n");
      return kExitUsage;
    }
    return report_project(*first);
  }
  if (has_bundle) return report_bundled_project(*bundle);

  show_warning("Tolva 运行时",
               "用法：TolvaRuntime <工程目录或 .tv 文件>\n\n发布出来的程序不需要参数。");
  (void)kExitOk;
  return kExitUsage;
}

}  // namespace tolva_runtime
