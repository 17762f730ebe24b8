// A control folder becomes a project in memory: one form from the control's definition and
// script, and a start-up script that shows it. Nothing is written into the folder; the run's
// data goes to a folder of its own under the system's temporary folder.
#include "standalone_comp.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>

#include "vesk-fm/document.h"
#include "vesk-pal/text.h"
#include "vesk-platform/native.h"
#include "vesk-project/control_check.h"
#include "vesk-project/project.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/project_files.h"
#include "vesk-runtime/project_run.h"

namespace tolva_runtime {

namespace fs = std::filesystem;

namespace {

// Runs one control folder as if it were a whole project. standalone_project checks the folder,
// parses its form file and returns the project together with the start-up text, or an error that
// run_standalone_comp reports before exiting with 2. The text stays apart from the project because
// it has no file: it reaches run_project_in_memory as an overlay entry under the project's
// startup_script path.
struct StandaloneProject {
  vesk_project::Project project;
  std::string startup_text;
};

vesk_pal::Result<StandaloneProject> standalone_project(const fs::path& folder) {
  const vesk_project::CheckLimits limits{4194304, 8, 16, 512};
  const vesk_project::ControlReport report =
      vesk_project::check_extension_control(folder, vesk_project::ControlSource::Unspecified, limits, {});
  // A control with warnings still runs; any other status ends here, before the form file is read.
  if (report.status != vesk_project::ControlStatus::Ok && report.status != vesk_project::ControlStatus::Warning) {
    std::string why = "控件检查未通过";
    // The first diagnostic of Error severity gives the reason; without one the general text above
    // stays.
    for (const auto& d : report.diagnostics)
      if (d.severity == vesk_project::DiagnosticSeverity::Error) {
        why = d.message;
        break;
      }
    return vesk_pal::fail("控件 " + report.name + " 无法独立运行：" + why);
  }
  auto bytes = vesk_runtime::read_project_file(report.fm_path);
  if (!bytes) return vesk_pal::fail("读取 " + report.fm_path.string() + " 失败：" + bytes.error());
  auto document = vesk_fm::fm_parse_document({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  if (!document) return vesk_pal::fail("解析 " + report.fm_path.string() + " 失败：" + document.error());

  const std::string module = report.name;
  // The class name falls back to the module name: module "dial" with definition name "Dial" gives
  // "from dial import Dial", without a definition name "from dial import dial".
  const std::string cls = report.definition && !report.definition->name.empty() ? report.definition->name : module;
  StandaloneProject out;
  vesk_project::Project& p = out.project;
  p.root = folder;
  // Neither this path nor startup_script is created here; they only give the in-memory project its
  // names.
  p.project_file = folder / "__tolva_standalone__.tv";
  p.startup_script = folder / "__tolva_standalone_startup__.py";
  p.entry_form = module;
  vesk_project::ProjectForm form;
  form.folder_name = module;
  form.name = cls;
  form.dir = folder;
  form.fm_path = report.fm_path;
  form.py_path = report.py_path;
  form.rs_path = folder / (module + ".rs");
  form.debug_path = folder / (module + ".debug");
  form.document = std::move(*document);
  std::tie(form.breakpoints, form.watches) = vesk_project::read_form_debug(form.debug_path);
  p.forms.push_back(std::move(form));
  out.startup_text = "from " + module + " import " + cls + "\n\napp = Application()\nmain = " + cls +
                     "()\napp.run(main)\n";
  return out;
}

}  // namespace

int run_standalone_comp(const std::vector<std::string>& args) {
  // An option in the folder's place counts as a missing folder, so "--standalone-comp --live"
  // prints the usage.
  if (args.size() < 3 || args[2].rfind("--", 0) == 0) {
    vesk_platform::attach_parent_console();
    std::fputs("用法：TolvaRuntime --standalone-comp <控件目录> [--live]\n", stderr);
    return 2;
  }
  const fs::path folder = args[2];
  bool live = false;
  for (const auto& a : args)
    if (a == "--live") live = true;
  auto made = standalone_project(folder);
  if (!made) {
    vesk_runtime::report_open_error(false, made.error());
    return 2;
  }
  // A path ending in a separator has an empty filename, so "/c/dial/" takes "dial" from its
  // parent; "/" has no name at all and ends as "tolva-comp-run-comp".
  std::string last = vesk_pal::utf8_lossy(folder.filename().string());
  if (last.empty()) last = vesk_pal::utf8_lossy(folder.parent_path().filename().string());
  std::error_code ec;
  const fs::path data = fs::temp_directory_path(ec) / ("tolva-comp-run-" + (last.empty() ? "comp" : last));
  fs::create_directories(data, ec);

  vesk_runtime::BodyOptions options;
  options.data_folder = data;
  options.live = live;
  options.host_in_child = false;
  // The key must equal the project's startup_script, since that path is what ties the text to the
  // project.
  std::map<fs::path, std::string> overlay{{made->project.startup_script, made->startup_text}};
  return static_cast<int>(vesk_runtime::run_project_in_memory(made->project, std::move(options), std::move(overlay)));
}

}  // namespace tolva_runtime
