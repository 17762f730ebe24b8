// The console host of vorara-run.
#include "console_host.h"

#include <cstdio>
#include <filesystem>

#include "session.h"
#include "vesk-pal/text.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/modules.h"

using vorara_max::HostResult;
using vorara_max::HostValue;

namespace {

constexpr const char* kNoHost = "RuntimeError: 没有宿主";

}  // namespace

// The machine's own rule, so that the hook and the import machinery agree on what may become
// a path.
bool is_dotted_module_name(const std::string& name) { return vorara_max::is_dotted_identifier(name); }

void ConsoleHost::debug_line_hook(vorara_max::Machine& m, const std::string& reason) {
  write_stderr(vesk_pal::cat("stopped: ", reason, " line ", std::to_string(m.last_stop.line), "\n"));
}

void ConsoleHost::write_output(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

HostResult<HostValue> ConsoleHost::call_function(vorara_max::Machine&, const std::string&, std::vector<HostValue>) {
  return vesk_pal::fail(std::string(kNoHost));
}
HostResult<HostValue> ConsoleHost::get_attribute(vorara_max::Machine&, const vorara_max::HostPath&,
                                                 const std::string&) {
  return vesk_pal::fail(std::string(kNoHost));
}
HostResult<void> ConsoleHost::set_attribute(vorara_max::Machine&, const vorara_max::HostPath&, const std::string&,
                                            HostValue) {
  return vesk_pal::fail(std::string(kNoHost));
}
HostResult<HostValue> ConsoleHost::call_object_method(vorara_max::Machine&, const vorara_max::HostPath&,
                                                      const std::string&, std::vector<HostValue>) {
  return vesk_pal::fail(std::string(kNoHost));
}
HostResult<HostValue> ConsoleHost::call_object_method_kw(vorara_max::Machine&, const vorara_max::HostPath&,
                                                         const std::string&, std::vector<HostValue>,
                                                         std::vector<vorara_max::HostKeyword>) {
  return vesk_pal::fail(std::string(kNoHost));
}
HostResult<std::optional<vorara_max::Value>> ConsoleHost::call_native_method(
    vorara_max::Machine&, const vorara_max::HostPath&, const std::string&, const std::vector<vorara_max::Value>&,
    const std::vector<vorara_max::ValueKeyword>&) {
  return std::optional<vorara_max::Value>();  // not handled: the generic method call answers
}
HostResult<std::optional<vorara_max::Value>> ConsoleHost::resolve_global(vorara_max::Machine&, const std::string&) {
  return vesk_pal::fail(std::string(kNoHost));
}
HostResult<bool> ConsoleHost::assign_form_property(vorara_max::Machine&, const std::string&, const std::string&,
                                                   HostValue) {
  return false;  // no forms here: an ordinary attribute
}

HostResult<uint16_t> ConsoleHost::import_host_module(vorara_max::Machine& m, const std::string& name) {
  const std::string missing = vesk_pal::cat("No module named '", name, "'");
  if (auto it = session_.by_name.find(name); it != session_.by_name.end()) return it->second;
  // Only dotted identifiers become paths, so a name can never leave the script's folder.
  if (!is_dotted_module_name(name)) return vesk_pal::fail(missing);
  std::string relative = name;
  for (char& c : relative)
    if (c == '.') c = '/';
  const std::filesystem::path base = std::filesystem::path(session_.base_dir);
  std::filesystem::path path = base / (relative + ".py");
  std::string source;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    // A folder is a package, as in Python: its __init__.py, or an empty module. `import
    // pkg.inner` binds `pkg`, and `pkg.inner` then imports the file inside.
    const std::filesystem::path folder = base / relative;
    if (!std::filesystem::is_directory(folder, ec)) return vesk_pal::fail(missing);
    path = folder / "__init__.py";
    if (!std::filesystem::is_regular_file(path, ec)) path = folder;
  }
  if (path.extension() == ".py" && !read_text_file(path.string(), source)) return vesk_pal::fail(missing);
  auto loaded = compile_and_load(session_, m, source, path.string(), name);
  if (!loaded) return vesk_pal::fail(loaded.error());
  auto ran = vorara_max::run_module(m, *loaded);
  if (!ran) {
    // A module whose body failed is not imported: the next import runs a fresh copy.
    session_.by_name.erase(name);
    const vorara_max::RunError& e = ran.error();
    return vesk_pal::fail(e.message.empty() ? e.kind : vesk_pal::cat(e.kind, ": ", e.message));
  }
  return *loaded;
}
