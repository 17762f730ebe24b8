// Command-line dispatch of TolvaRuntime. The first matching step wins; modes whose
// subsystems are not in this build answer with a clear message and exit code 2.
#include "launcher.h"
#include "project_start.h"
#include "publish_command.h"
#include "standalone_comp.h"
#include "studio_image.h"
#include "studio_launch.h"
#include "vp_host.h"
#include "vr_modes.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>

#include "platform-stdio/line_writer.h"
#include "vesk-platform/log.h"
#include "vesk-platform/native.h"
#include "vesk-runtime/project_run.h"
#include "vesk-runtime/studio_tcp.h"

namespace tolva_runtime {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr std::array<std::string_view, 8> kConsoleWords = {
    "--vp-host", "--studio", "--studio-tcp", "--vr-backend",
    "--veskrt-info", "--manager", "--standalone-comp", "--publish"};

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// The warning box of these two launcher messages. Without a display, and in a scripted run
// (which shows no boxes), the text goes to the standard error stream under its title instead,
// so a console or a test still sees why the program stopped.
void show_warning(std::string_view title, std::string_view text) {
  if (vesk_platform::message_box_shows()) {
    vesk_platform::message_box_warning(title, text);
    return;
  }
  write_stderr(std::string(title) + "\n" + std::string(text) + "\n");
}

// The interpreter given after the first "--python", if it has a value.
std::optional<std::string> python_option(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--python") {
      if (i + 1 < args.size()) return args[i + 1];
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The argument after the first "--overlay", when it has one.
std::optional<std::string> overlay_option(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--overlay") return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
  return std::nullopt;
}

}  // namespace

bool is_console_word(const std::string* first) {
  if (!first) return false;
  for (auto w : kConsoleWords)
    if (*first == w) return true;
  return false;
}

int run_runtime_main(const std::vector<std::string>& args, const VrModuleDescriptor* module) {
  vesk_runtime::set_static_vr_module(module);
  // Before anything else can log: the log state, the header line and the crash filter.
  vesk_platform::launcher_log_startup(args);
  const std::string* first = args.size() > 1 ? &args[1] : nullptr;
  vesk_platform::install_panic_hook(!is_console_word(first));
  platform_stdio::ignore_broken_pipe_signal();

  if (first) {
    if (*first == "--vp-host") return run_vp_host_mode();
    if (*first == "--vr-backend") return run_vr_backend_mode();
    if (*first == "--vr-check") return run_vr_check_mode(args);
    if (*first == "--vr-audit-pe") return run_vr_audit_mode(args);
    if (*first == "--veskrt-info") return print_veskrt_info();
  }

  const auto found = find_own_bundle();
  if (!found) {
    // A published program whose project cannot be read must not pass for the bare runtime.
    show_warning("Tolva 运行时", "这个程序携带的工程发布包已损坏或被拒绝，无法运行：" + found.error());
    return kExitFailure;
  }
  const auto& bundle = *found;
  const bool has_bundle = bundle != nullptr;
  // A plain runtime that carries the Studio becomes the Studio, unless a console word asks for
  // one of the tools.
  if (!has_bundle && !is_console_word(first)) {
    const StudioImageLookup studio = find_studio_image();
    if (const auto* error = std::get_if<StudioImageError>(&studio)) return studio_start_failure(error->message);
    if (const auto* image = std::get_if<StudioImage>(&studio)) return launch_studio(*image, args);
  }
  if (auto python = python_option(args)) vesk_runtime::set_python_override(*python);

  if (first) {
    if (*first == "--publish") return run_publish(args, has_bundle);
    if (*first == "--standalone-comp") return run_standalone_comp(args);
    if (*first == "--studio-tcp") return vesk_runtime::run_studio_tcp(args, bundle);
    if (*first == "--studio") {
      if (args.size() < 3) return has_bundle ? vesk_runtime::run_published_project(bundle, true) : kExitUsage;
      return vesk_runtime::run_project_path(args[2], true, overlay_option(args));
    }
    if (has_bundle) return vesk_runtime::run_published_project(bundle, false);
    if (first->rfind("--", 0) == 0) {
      vesk_platform::attach_parent_console();
      write_stderr("当前 VeskRT 发布模板不包含开发期 CLI 命令: " + *first + "\n");
      return kExitUsage;
    }
    return vesk_runtime::run_project_path(*first, false, std::nullopt);
  }
  if (has_bundle) return vesk_runtime::run_published_project(bundle, false);

  show_warning("Tolva 运行时", "用法：TolvaRuntime <工程目录或 .tv 文件>\n\n发布出来的程序不需要参数。");
  return kExitUsage;
}

}  // namespace tolva_runtime
