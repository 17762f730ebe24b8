// tolva-vr: the VeskRust module builder's pieces from the command line, for tests and
// benchmarks: a form's controls and points, a form's event bindings, the generated module
// sources of a project, and one event dispatched into a module library.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "vesk-project/project.h"
#include "vesk-rust/codegen.h"
#include "vesk-rust/event_bindings.h"
#include "vesk-pal/text.h"
#include "vesk-rust/module_abi.h"
#include "vesk-rust/app_resources.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using vesk_rust::VrHostValue;

// Runs one command per process: main matches the command word and argument count, and the chosen
// command's return value becomes the exit code, 0 on success, 1 on failure and 2 for arguments
// that fit no command. The points and bindings commands print JSON, gen writes two source files
// and prints their hash, and res writes a resource file. The call command loads a module library
// and hands it a PrintingHost, so each callback the module makes shows up on stdout ahead of the
// final status line. Load, read and write errors go to stderr, which leaves stdout for results.
constexpr const char* kUsage =
    "usage: tolva-vr points FORM.fm\n"
    "       tolva-vr bindings PROJECT FORM\n"
    "       tolva-vr gen PROJECT OUT_DIR\n"
    "       tolva-vr call MODULE.so FORM OBJECT EVENT HANDLER\n"
    "       tolva-vr res NAME [--icon FILE.ico] [--bundle FILE] OUT.res\n";

// Indent -1 keeps a value on one line, so output can be read line by line. The replace handler
// turns invalid UTF-8 into U+FFFD; with the default handler dump would throw, and names or text
// from a module may hold any bytes.
void print_json(const Json& j) {
  std::cout << j.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
}

// JSON has no NaN or infinity, so a non-finite number becomes null, alone or inside an array:
// [1.5, NaN] prints as [1.5,null]. In the output such a number looks the same as a Null value.
Json value_json(const VrHostValue& v) {
  switch (v.kind) {
    case VrHostValue::Kind::Null: return nullptr;
    case VrHostValue::Kind::Bool: return v.bool_val;
    case VrHostValue::Kind::Int: return v.int_val;
    case VrHostValue::Kind::Float: return std::isfinite(v.float_val) ? Json(v.float_val) : Json();
    case VrHostValue::Kind::Str: return v.str_val;
    case VrHostValue::Kind::F64Array: {
      Json a = Json::array();
      for (double d : v.array_val) a.push_back(std::isfinite(d) ? Json(d) : Json());
      return a;
    }
  }
  // Reached when the kind matches no case above, such as a number outside the enum.
  return nullptr;
}

// Every language other than Rust is reported as "vorara", so a new HandlerLanguage value needs its
// own case here.
Json handler_json(const vesk_rust::HandlerDef& d) {
  return Json{{"language", d.language == vesk_rust::HandlerLanguage::Rust ? "rust" : "vorara"},
              {"function", d.name},
              {"file", d.file},
              {"line", d.line}};
}

int cmd_points(const fs::path& form_path) {
  auto document = vesk_project::read_fm_file(form_path);
  if (!document) {
    std::cerr << "tolva-vr: " << document.error() << "\n";
    return 1;
  }
  const vesk_rust::ControlsAndPoints cp =
      vesk_rust::collect_controls_and_points(document.value().body);
  // Started as arrays so that a form without controls or points prints [] and not null.
  Json controls = Json::array(), points = Json::array();
  for (const auto& c : cp.controls) controls.push_back(Json{{"name", c.name}, {"kind", c.kind}});
  for (const auto& p : cp.points)
    points.push_back(Json{{"object", p.object},
                          {"name", p.name},
                          {"rust_type", p.rust_type},
                          {"writable", p.writable}});
  print_json(Json{{"controls", controls}, {"points", points}});
  return 0;
}

// An absent file gives nullopt while an empty one gives an empty string, so the binding resolver
// can tell a form without a script file from one whose script is empty.
std::optional<std::string> read_optional(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Prints the bindings of the first form whose name matches exactly, then returns from inside the
// loop. Falling out of the loop therefore means that no form matched, which is exit 1 with nothing
// on stdout.
int cmd_bindings(const fs::path& project_path, const std::string& form_name) {
  auto project = vesk_project::load_project(project_path);
  if (!project) {
    std::cerr << "tolva-vr: " << project.error() << "\n";
    return 1;
  }
  for (const vesk_project::ProjectForm& form : project.value().forms) {
    if (form.name != form_name) continue;
    Json events = Json::array();
    for (const vesk_rust::EventBinding& b : vesk_rust::resolve_event_bindings(
             form, vesk_rust::languages_of(project.value().language_mode),
             read_optional(form.py_path), read_optional(form.rs_path))) {
      Json alternates = Json::array();
      for (const auto& a : b.alternates) alternates.push_back(handler_json(a));
      // Stays null unless the binding lacks its handler. The kind and line put into it come from
      // the binding itself, the other fields from b.missing.
      Json missing;
      if (b.missing)
        missing = Json{{"object", b.missing->object},
                       {"event", b.missing->event},
                       {"handler", b.missing->handler},
                       {"kind", int(b.kind)},
                       {"line", b.line}};
      events.push_back(Json{{"form", b.form},
                            {"object", b.object},
                            {"event", b.event},
                            {"explicit", b.explicit_binding},
                            {"target", b.target ? handler_json(*b.target) : Json()},
                            {"alternates", alternates},
                            {"missing", missing}});
    }
    print_json(events);
    return 0;
  }
  std::cerr << "tolva-vr: 项目中没有窗体 " << form_name << "\n";
  return 1;
}

// A failed open leaves the stream in a failed state, so the write does nothing and the result is
// false. The flush comes before the test because a full disk may show up only when buffered bytes
// are written out.
bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out.flush());
}

int cmd_gen(const fs::path& project_path, const fs::path& out_dir) {
  auto project = vesk_project::load_project(project_path);
  if (!project) {
    std::cerr << "tolva-vr: " << project.error() << "\n";
    return 1;
  }
  auto sources = vesk_rust::generate_module_sources(project.value());
  if (!sources) {
    std::cerr << "tolva-vr: " << sources.error() << "\n";
    return 1;
  }
  // The error code is not read here: if the folder cannot be made, the writes below fail to open
  // their files and report it.
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  // The second file is not attempted when the first fails. The hash is printed after both
  // succeeded, so a hash on stdout means both files were written.
  if (!write_text(out_dir / "bindings.rs", sources.value().bindings) ||
      !write_text(out_dir / "lib.rs", sources.value().entry)) {
    std::cerr << "tolva-vr: 写入 " << out_dir.string() << " 失败\n";
    return 1;
  }
  std::cout << vesk_rust::hash_hex(sources.value().hash) << "\n";
  return 0;
}

// A host that prints every callback as one JSON line and keeps written points.
class PrintingHost final : public vesk_rust::ModuleHost {
 public:
  // Accepts every write but stores nothing, so a later get_property still answers not found.
  uint32_t set_property(std::string_view form, std::string_view object, std::string_view prop,
                        const VrHostValue& value) override {
    print_json(Json{{"callback", "set_property"},
                    {"form", form},
                    {"object", object},
                    {"prop", prop},
                    {"value", value_json(value)}});
    return VR_STATUS_OK;
  }
  uint32_t get_property(std::string_view form, std::string_view object, std::string_view prop,
                        VrHostValue&) override {
    print_json(Json{{"callback", "get_property"}, {"form", form}, {"object", object}, {"prop", prop}});
    return VR_STATUS_NOT_FOUND;
  }
  // Answers from what write_point stored during the same call. For a point not yet written, `out`
  // is left untouched and the status is not found.
  uint32_t read_point(std::string_view control, std::string_view point,
                      VrHostValue& out) override {
    print_json(Json{{"callback", "read_point"}, {"control", control}, {"point", point}});
    auto it = points_.find({std::string(control), std::string(point)});
    if (it == points_.end()) return VR_STATUS_NOT_FOUND;
    out = it->second;
    return VR_STATUS_OK;
  }
  uint32_t write_point(std::string_view control, std::string_view point, const VrHostValue& value,
                       std::string_view note) override {
    print_json(Json{{"callback", "write_point"},
                    {"control", control},
                    {"point", point},
                    {"value", value_json(value)},
                    {"note", note}});
    // The key copies both views into strings, so the map does not depend on the caller's buffers.
    // A second write to the same control and point replaces the first value.
    points_[{std::string(control), std::string(point)}] = value;
    return VR_STATUS_OK;
  }
  // No export is registered here, so each call fails after being printed. The one trace step is
  // the target's name: module "a" and func "b" give "a::b".
  vesk_pal::Result<VrHostValue, vesk_rust::ModuleCallError> call_export(
      std::string_view module, std::string_view func,
      const std::vector<VrHostValue>& args) override {
    Json a = Json::array();
    for (const auto& v : args) a.push_back(value_json(v));
    print_json(Json{{"callback", "call_export"}, {"module", module}, {"func", func}, {"args", a}});
    const std::string step = vesk_pal::cat(module, "::", func);
    return vesk_pal::fail(vesk_rust::ModuleCallError{
        "E_EXPORT_NOT_FOUND", "未注册的跨语言导出: " + step, {step}, std::nullopt, std::nullopt});
  }
  uint32_t print(uint32_t code, std::string_view text) override {
    print_json(Json{{"callback", "print"}, {"code", code}, {"text", text}});
    return 0;
  }
  uint32_t message_box(std::string_view title, std::string_view text) override {
    print_json(Json{{"callback", "message_box"}, {"title", title}, {"text", text}});
    return 0;
  }
  void debug_line(std::string_view file, uint32_t line, std::string_view function,
                  std::string_view locals) override {
    print_json(Json{{"callback", "debug_line"},
                    {"file", file},
                    {"line", line},
                    {"function", function},
                    {"locals", locals}});
  }

 private:
  // Values by (control, point). It starts empty for each run of cmd_call, since the host is a
  // local there.
  std::map<std::pair<std::string, std::string>, VrHostValue> points_;
};

int cmd_call(const fs::path& module_path, const std::string& form, const std::string& object,
             const std::string& event, const std::string& handler) {
  auto module = vesk_rust::load_module(module_path, vesk_rust::ModuleOrigin::Preview);
  if (!module) {
    std::cerr << module.error() << "\n";
    return 1;
  }
  // Declared after `module`, so the host is destroyed first; the library stays loaded while its
  // dispatch function runs and calls back.
  PrintingHost host;
  auto result = vesk_rust::call_module_handler(module.value().descriptor().dispatch_event, host,
                                               form, object, event, handler);
  if (result) {
    std::cout << "status 0 Ok\n";
    return 0;
  }
  const vesk_rust::ModuleCallError& e = result.error();
  // Drops the first five characters of the error code to get the status name. The min keeps substr
  // from throwing on a shorter code, which gives an empty name.
  const std::string_view name = std::string_view(e.code).substr(std::min<size_t>(5, e.code.size()));
  const auto status = vesk_rust::vr_status_from_name(name);
  // A name with no known status number prints "?" in its place. A failed handler is a result of
  // this command, so it goes to stdout, unlike a module that could not be loaded.
  std::cout << "status " << (status ? std::to_string(*status) : "?") << " " << name << "\n"
            << e.text() << "\n";
  return 1;
}

std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The resource image of an application name, with an optional icon and bundle.
int cmd_res(int argc, char** argv) {
  // These strings own the file bytes that the spans below point into, so they must live until the
  // image is built.
  std::optional<std::string> icon, bundle;
  std::vector<std::string> plain;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--icon" || a == "--bundle") && i + 1 < argc) {
      // The increment consumes the option's value, so argv[i] in the error message is the file
      // path. A repeated option replaces the earlier file.
      auto bytes = read_whole(argv[++i]);
      if (!bytes) {
        std::cerr << "tolva-vr: cannot read " << argv[i] << "\n";
        return 1;
      }
      (a == "--icon" ? icon : bundle) = std::move(*bytes);
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() != 2) {
    std::cerr << kUsage;
    return 2;
  }
  // The span points into the string and copies nothing, so the string must outlive it.
  auto as_bytes = [](const std::string& s) { return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
  std::optional<std::span<const uint8_t>> icon_bytes;
  if (icon) icon_bytes = as_bytes(*icon);
  // An absent icon is passed as nullopt, but an absent bundle becomes an empty span, the same as
  // an empty bundle file. The temporary from value_or lives until the end of this full expression,
  // which covers the call.
  const std::vector<uint8_t> image =
      vesk_rust::build_res_image(vesk_rust::app_display_name(plain[0]), icon_bytes, as_bytes(bundle.value_or("")));
  std::ofstream out(plain[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  if (!out.flush()) {
    std::cerr << "tolva-vr: cannot write " << plain[1] << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "points" && argc == 3) return cmd_points(argv[2]);
  if (cmd == "bindings" && argc == 4) return cmd_bindings(argv[2], argv[3]);
  if (cmd == "gen" && argc == 4) return cmd_gen(argv[2], argv[3]);
  // No argument count is checked here because the options make it vary; cmd_res counts the plain
  // arguments itself.
  if (cmd == "res") return cmd_res(argc, argv);
  if (cmd == "call" && argc == 7) return cmd_call(argv[2], argv[3], argv[4], argv[5], argv[6]);
  std::cerr << kUsage;
  return 2;
}
