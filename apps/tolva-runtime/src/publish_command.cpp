// Publishing: the project's entries (collected by the runtime library), the runtime image they
// are appended to, and the summary. A Studio image carried by this executable never travels:
// with a runtime length only the runtime's own bytes are copied.
#include "publish_command.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "platform-pe/pe_resources.h"
#include "studio_image.h"
#include "studio_launch.h"
#include "vesk-pal/text.h"
#include "vesk-platform/native.h"
#include "vesk-project/bundle.h"
#include "vesk-project/control_library.h"
#include "vesk-project/project.h"
#include "vesk-project/publish.h"
#include "vesk-runtime/project_files.h"
#include "vesk-runtime/veskrust_host.h"
#include "vesk-rust/app_resources.h"
#include "vesk-rust/release.h"
#include "vesk-rust/static_publish.h"
#include "vesk-rust/toolchain.h"
#include "veskrt-model/build_manifest.h"
#include "vorara/diag.h"
#include "vorara/startup.h"

namespace tolva_runtime {

namespace fs = std::filesystem;

namespace {

void write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

// The first `len` bytes of the file as the runtime image; a shorter file is an error. The bytes
// are copied when the program is written, not read here.
vesk_pal::Result<vesk_project::RuntimeImageFile> runtime_prefix(const fs::path& path, uint64_t len) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return vesk_pal::fail(path.string() + "：" + os_error(errno));
  if (uint64_t(st.st_size) < len) return vesk_pal::fail(path.string() + "：" + os_error(EIO) + "（文件比运行时长度短）");
  return vesk_project::RuntimeImageFile{path, len};
}

// The running executable without a bundle appended to it.
vesk_pal::Result<vesk_project::RuntimeImageFile> whole_runtime(const fs::path& self) {
  struct stat st {};
  if (::stat(self.c_str(), &st) != 0) return vesk_pal::fail(self.string() + "：" + os_error(errno));
  uint64_t len = uint64_t(st.st_size);
  if (auto bundle = vesk_project::read_bundle_from_file(self); bundle && bundle->appended_len <= len)
    len -= bundle->appended_len;
  return vesk_project::RuntimeImageFile{self, len};
}

struct RuntimeTemplate {
  std::vector<uint8_t> bytes;
  std::string build_id;
};

// The smallest file of "templates" beside the executable whose build descriptor offers every
// module of `mask`; the first listed among equal sizes.
std::optional<RuntimeTemplate> pick_template(const fs::path& self, uint64_t mask) {
  if (self.empty() || !self.has_parent_path()) return std::nullopt;
  std::optional<RuntimeTemplate> kept;
  std::error_code ec;
  for (fs::directory_iterator it(self.parent_path() / "templates", ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    std::error_code st;
    if (!it->is_regular_file(st)) continue;
    auto bytes = vesk_runtime::read_project_file(it->path());
    if (!bytes) continue;
    auto manifest = veskrt_model::find_build_manifest(*bytes);
    if (!manifest || (manifest->available_modules & mask) != mask) continue;
    if (!kept || bytes->size() < kept->bytes.size()) kept = RuntimeTemplate{std::move(*bytes), manifest->build_id};
  }
  return kept;
}

std::string one_decimal(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

// Where a VeskRust project's module comes from: the release library built for the bundle, or
// (with a source workspace) the statically linked program built from it.
struct VeskRustPlan {
  fs::path sdk;
  std::optional<fs::path> workspace;
  std::vector<uint8_t> module;  // the audited release library, without a workspace
};

vesk_pal::Result<std::optional<VeskRustPlan>> plan_veskrust(const vesk_project::Project& project,
                                                             const fs::path& project_path) {
  const bool rust = project.language_mode == vesk_project::ProjectLanguageMode::Rust ||
                    project.language_mode == vesk_project::ProjectLanguageMode::Mixed;
  if (!rust) return std::optional<VeskRustPlan>();
  VeskRustPlan plan;
  auto sdk = vesk_runtime::find_veskrust_sdk(vesk_runtime::SdkSearch::from_environment(project_path));
  if (!sdk) return vesk_pal::fail("发布 VeskRust 工程失败：未找到 vesk-rust-sdk（可设置 TOLVA_RUST_SDK_DIR）");
  plan.sdk = *sdk;
  plan.workspace = vesk_rust::find_workspace_root(project_path);
  if (!plan.workspace) {
    const fs::path module = VESK_TRY(
        vesk_rust::build_release_module(project, vesk_rust::project_build_dir(project_path, false), plan.sdk));
    plan.module = VESK_TRY(vesk_runtime::read_project_file(module));
  }
  return std::optional<VeskRustPlan>(std::move(plan));
}

std::vector<uint8_t> to_bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The published program would stop at a script that does not compile: the project is refused
// here instead, naming the first such script and the line of its first syntax error. Scripts
// of a project run by CPython are that interpreter's to judge.
std::optional<std::string> script_syntax_error(const vesk_project::Project& project,
                                               const std::vector<vesk_project::BundleFile>& entries) {
  if (project.settings.pythonEngine) return std::nullopt;
  for (const vesk_project::BundleFile& e : entries) {
    if (e.kind != vesk_project::EntryKind::Text || !e.path.ends_with(".py")) continue;
    if (!e.path.starts_with("scripts/") && !e.path.starts_with("forms/") && !e.path.starts_with("objects/")) continue;
    std::string_view text(reinterpret_cast<const char*>(e.data.data()), e.data.size());
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const auto error = vorara::first_syntax_error(text);
    if (!error) continue;
    const std::vector<uint32_t> lines = vorara::build_line_starts(text);
    const uint32_t line = vorara::source_line_col(lines, text, error->second).line;
    return vesk_pal::cat("发布失败：", (project.root / e.path).string(), "：第 ", line, " 行语法错误：", error->first,
                         "（改好这个脚本再发布）");
  }
  return std::nullopt;
}

}  // namespace

vesk_pal::Result<std::string> publish_project(const fs::path& project_path, const fs::path& output, bool plain,
                                              std::optional<uint64_t> runtime_len) {
  const fs::path self = platform_pe::running_executable_path();
  std::optional<vesk_project::RuntimeImageFile> runtime;
  if (runtime_len) {
    if (self.empty()) return vesk_pal::fail("找不到运行中的程序：" + os_error(ENOENT));
    runtime = VESK_TRY(runtime_prefix(self, *runtime_len));
  }
  auto project = vesk_project::load_project(project_path);
  if (!project) return vesk_pal::fail(project.error());
  std::optional<VeskRustPlan> rust = VESK_TRY(plan_veskrust(*project, project_path));
  auto collected = VESK_TRY(vesk_runtime::collect_publish_entries(
      *project, plain, vesk_project::global_control_folder(), rust.has_value()));
  if (auto refused = script_syntax_error(*project, collected.entries)) return vesk_pal::fail(std::move(*refused));
  if (rust && !rust->workspace) {
    collected.data_size += rust->module.size();
    collected.entries.insert(collected.entries.begin() + std::ptrdiff_t(collected.module_slot),
                             {std::string(vesk_runtime::kBundledModuleEntry), std::move(rust->module),
                              vesk_project::EntryKind::Binary, false});
  }
  const size_t entry_count = collected.entries.size();
  const uint64_t mask = vesk_runtime::required_module_mask(*project);
  const std::string written_failure = "写 " + output.string() + " 失败：";

  std::string note;
  if (rust && rust->workspace) {
    const std::vector<std::string> features =
        vesk_rust::static_feature_names(vesk_rust::module_flags_for_project(*project));
    auto bundle = vesk_project::build_bundle(collected.app_name, std::move(collected.entries));
    if (!bundle) return vesk_pal::fail("序列化 TOLVAPAK 失败：" + bundle.error());
    const fs::path built = VESK_TRY(vesk_rust::publish_static_app(*project, collected.app_name, *rust->workspace,
                                                                  rust->sdk, features, *bundle));
    std::error_code ec;
    if (output.has_parent_path()) {
      fs::create_directories(output.parent_path(), ec);
      if (ec) return vesk_pal::fail("创建输出目录 " + output.parent_path().string() + " 失败：" + ec.message());
    }
    fs::remove(output, ec);
    fs::copy_file(built, output, ec);
    if (ec) return vesk_pal::fail("写入 " + output.string() + " 失败：" + ec.message());
    note = "，VeskRust 按需静态直链 [" + vesk_pal::join(features, "+") + "] · 零 Overlay";
  } else {
    // This platform's programs carry no resource section: the version block and manifest travel
    // as a resource image inside the bundle, not counted among the project's files.
    const std::vector<uint8_t> resources =
        vesk_rust::build_res_image(vesk_rust::app_display_name(collected.app_name), std::nullopt, {});
    collected.entries.push_back(
        {std::string(vesk_rust::kAppResourceEntry), resources, vesk_project::EntryKind::Binary, false});
    if (auto chosen = pick_template(self, mask)) {
      auto bundle = vesk_project::build_bundle(collected.app_name, std::move(collected.entries));
      if (!bundle) return vesk_pal::fail("序列化 TOLVAPAK 失败：" + bundle.error());
      const vesk_rust::AppResources app = vesk_rust::build_app_resources(collected.app_name);
      const std::vector<uint8_t> manifest = to_bytes(app.manifest);
      if (auto w = vesk_project::write_bundle_resource(output, chosen->bytes, *bundle, app.version_info, manifest); !w)
        return vesk_pal::fail(written_failure + w.error());
      note = "，VeskRT 裁剪模板 " + chosen->build_id + " · 零 Overlay";
    } else {
      if (!runtime) {
        if (self.empty()) return vesk_pal::fail(written_failure + "找不到运行中的程序");
        auto whole = whole_runtime(self);
        if (!whole) return vesk_pal::fail(written_failure + whole.error());
        runtime = std::move(*whole);
      }
      if (auto w = vesk_project::publish_bundle(output, *runtime, collected.app_name, std::move(collected.entries)); !w)
        return vesk_pal::fail(written_failure + w.error());
      note = " · 零 Overlay";
    }
  }

  struct stat st {};
  const uint64_t program_size = ::stat(output.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
  std::string summary = "已发布 " + output.string() + "：" + std::to_string(entry_count) + " 个文件（含 " +
                        std::to_string(collected.packed_controls) + " 个扩展控件" + note + "），工程数据 " +
                        one_decimal(double(collected.data_size) / 1024.0) + " KB，程序共 " +
                        one_decimal(double(program_size) / 1048576.0) + " MB";
  if (!collected.external_dependencies.empty()) {
    summary += "\n注意：检测到外部原生/扩展依赖（未自动打包为自包含）：";
    for (const auto& d : collected.external_dependencies) summary += "\n- " + d;
  }
  return summary;
}

vesk_pal::Result<std::string> studio_publish(const std::string& project, const std::string& output, bool plain) {
  const std::optional<uint64_t> len = studio_runtime_len();
  if (!len) return vesk_pal::fail("Studio Runtime 尚未初始化");
  return publish_project(project, output, plain, len);
}

int run_publish(const std::vector<std::string>& args, bool has_bundle) {
  vesk_platform::attach_parent_console();
  if (args.size() < 4) {
    write(stderr, "用法：TolvaRuntime --publish <工程目录> <输出.exe> [--plain]\n");
    return 2;
  }
  bool plain = false;
  for (const auto& a : args)
    if (a == "--plain") plain = true;
  std::optional<uint64_t> runtime_len;
  if (!has_bundle) {
    const StudioImageLookup found = find_studio_image();
    if (const auto* error = std::get_if<StudioImageError>(&found)) {
      write(stderr, "发布失败：" + error->message + "\n");
      return 1;
    }
    if (const auto* image = std::get_if<StudioImage>(&found)) runtime_len = image->payload_offset;
  }
  auto summary = publish_project(args[2], args[3], plain, runtime_len);
  if (!summary) {
    // Some failures already say that the publish failed (the Studio shows those texts as they
    // are): the line names it once.
    constexpr std::string_view kFailed = "发布失败：";
    const std::string& error = summary.error();
    write(stderr, (error.starts_with(kFailed) ? error : std::string(kFailed) + error) + "\n");
    return 1;
  }
  write(stdout, *summary + "\n");
  return 0;
}

}  // namespace tolva_runtime
