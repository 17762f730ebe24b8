// The VeskRust console modes over the builder of src/vesk-rust.
#include "vr_modes.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "vesk-platform/native.h"
#include "vesk-project/project.h"
#include "vesk-rust/backend.h"
#include "vesk-rust/builds.h"
#include "vesk-rust/release.h"

namespace tolva_runtime {

namespace {

// Turns command-line arguments into calls on the vesk_rust builder and maps each result to an exit
// code. The check and the audit attach to the parent's console before they print, then write a
// JSON report to standard output or an error text to standard error. The backend mode hands over
// the standard streams and returns the builder's own code.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void write_to(std::FILE* f, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

// The argument after the first "--sdk", else the SDK in the working folder's crates: a console
// check runs with the SDK its caller names, never one found elsewhere.
std::filesystem::path sdk_option(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--sdk") {
      // A trailing "--sdk" with nothing after it leaves the loop and gets the default folder, just
      // as if the option were absent.
      if (i + 1 < args.size()) return args[i + 1];
      break;
    }
  return "crates/vesk-rust-sdk";
}

}  // namespace

int run_vr_backend_mode() { return vesk_rust::run_build_backend(STDIN_FILENO, stdout); }

int run_vr_check_mode(const std::vector<std::string>& args) {
  vesk_platform::attach_parent_console();
  // The project path is args[2], so fewer than three entries means it was not given.
  if (args.size() < 3) {
    write_to(stderr, "用法: TolvaRuntime --vr-check <工程目录> [--sdk <vesk-rust-sdk路径>]\n");
    return kExitUsage;
  }
  const std::filesystem::path project_path = args[2];
  auto project = vesk_project::load_project(project_path);
  if (!project) {
    write_to(stderr, project.error() + "\n");
    return kExitFailure;
  }
  auto check = vesk_rust::rustc_check_module(*project, project_path / ".runtime" / "veskrust_check",
                                             sdk_option(args));
  if (!check) {
    write_to(stderr, check.error() + "\n");
    return kExitFailure;
  }
  write_to(stdout, vesk_rust::check_report_json(*check) + "\n");
  // The report is already printed here, so a caller gets the full diagnostics with exit code 1
  // too. Diagnostics of other levels leave the code at 0.
  for (const vesk_rust::Diagnostic& d : check->diagnostics)
    if (d.level == "error") return kExitFailure;
  return 0;
}

int run_vr_audit_mode(const std::vector<std::string>& args) {
  vesk_platform::attach_parent_console();
  if (args.size() < 3) {
    write_to(stderr, "用法: TolvaRuntime --vr-audit-pe <exe路径>\n");
    return kExitUsage;
  }
  auto report = vesk_rust::audit_binary(args[2]);
  if (!report) {
    write_to(stderr, "PE 导入表审计失败: " + report.error() + "\n");
    return kExitFailure;
  }
  write_to(stdout, vesk_rust::audit_report_json(*report) + "\n");
  return report->passed ? 0 : kExitFailure;
}

}  // namespace tolva_runtime
