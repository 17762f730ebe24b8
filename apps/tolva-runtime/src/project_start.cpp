// The launcher's use of the project model until the desktop body exists.
#include "project_start.h"

#include <cstdio>
#include <string_view>

#include "platform-pe/pe_resources.h"
#include "vesk-project/bundle.h"
#include "vesk-project/project.h"
#include "veskrt-model/build_manifest.h"
#include "veskrt-model/embedded_manifest.h"

namespace tolva_runtime {

namespace {

constexpr int kExitUsage = 2;

void write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int report(const vesk_pal::Result<vesk_project::Project>& loaded) {
  if (!loaded) {
    write(stderr, "打不开工程：" + loaded.error() + "\n");
    return kExitUsage;
  }
  const auto& p = *loaded;
  std::string out = "工程：" + p.project_file.string() + "\n";
  if (p.settings.title) out += "标题：" + *p.settings.title + "\n";
  out += "窗体：";
  for (size_t i = 0; i < p.forms.size(); ++i) {
    if (i) out += "、";
    out += p.forms[i].name.empty() ? p.forms[i].folder_name : p.forms[i].name;
  }
  out += p.forms.empty() ? "（无）\n" : "\n";
  write(stdout, out);
  write(stderr, "TolvaRuntime：工程已载入，但此构建尚未包含工程运行。\n");
  return kExitUsage;
}

}  // namespace

int print_veskrt_info() {
  // The stored descriptor is generated from the same record; reading it back shows the bytes in
  // this executable are the ones a publisher's scan will find.
  auto manifest = veskrt_model::find_build_manifest(veskrt_model::embedded_build_manifest());
  write(stdout, veskrt_model::veskrt_info_json(
                    manifest ? *manifest : veskrt_model::runtime_build_manifest()) +
                    "\n");
  return 0;
}

std::shared_ptr<const vesk_project::PublishBundle> find_own_bundle() {
  auto self = platform_pe::running_executable_path();
  if (self.empty()) return nullptr;
  auto bundle = vesk_project::read_bundle_from_file(self);
  if (!bundle) return nullptr;
  return std::make_shared<const vesk_project::PublishBundle>(std::move(*bundle));
}

int report_project(const std::string& path) { return report(vesk_project::load_project(path)); }

int report_bundled_project(const vesk_project::PublishBundle& bundle) {
  auto self = platform_pe::running_executable_path();
  return report(vesk_project::load_project_from_bundle(bundle, self.parent_path()));
}

}  // namespace tolva_runtime
