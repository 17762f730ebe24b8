// The launcher's use of the project model until the desktop body exists.
#include "project_start.h"

#include <cstdio>
#include <map>
#include <set>
#include <string_view>

#include "platform-pe/pe_resources.h"
#include "vesk-project/bundle.h"
#include "vesk-project/control_library.h"
#include "vesk-project/control_packing.h"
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

// The extension controls the forms embed, as instance ids with their control, and the blocks
// that could not be instantiated.
std::string controls_text(const std::vector<vesk_project::ControlInstance>& instances,
                          const std::vector<vesk_project::InstanceError>& errors) {
  std::string out;
  for (const auto& i : instances)
    out += "扩展控件：" + i.instance_id + " → " + i.component +
           (i.source == vesk_project::ControlSource::Global ? "（全局）" : "（工程）") + "\n";
  for (const auto& e : errors)
    out += "扩展控件错误：" + e.owner + "." + e.object + "：" + e.message + "\n";
  return out;
}

std::string form_owner(const vesk_project::ProjectForm& form) {
  return form.name.empty() ? form.folder_name : form.name;
}

std::string folder_controls(const vesk_project::Project& project) {
  vesk_project::ControlLibrary library;
  library.global_folder = vesk_project::global_control_folder();
  library.project_folder = vesk_project::project_control_folder(project.root);
  vesk_project::load_extension_controls(library, {});
  std::vector<vesk_project::ControlInstance> instances;
  std::vector<vesk_project::InstanceError> errors;
  for (const auto& form : project.forms) {
    std::set<vesk_project::ControlKey> in_progress;
    vesk_project::instantiate_custom_control(form_owner(form), form.document.body, library,
                                             in_progress, 0, instances, errors);
  }
  return controls_text(instances, errors);
}

std::string bundle_controls(const vesk_project::Project& project,
                            const vesk_project::PublishBundle& bundle) {
  std::vector<vesk_project::ControlInstance> instances;
  std::vector<vesk_project::InstanceError> errors;
  std::map<std::string, std::string> scripts;
  for (const auto& form : project.forms) {
    std::set<std::string> in_progress;
    vesk_project::instantiate_published_controls(form_owner(form), form.document.body, bundle,
                                                 in_progress, 0, instances, errors, scripts);
  }
  return controls_text(instances, errors);
}

int report(const vesk_pal::Result<vesk_project::Project>& loaded,
           const vesk_project::PublishBundle* bundle) {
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
  if (bundle) out = "发布包：" + bundle->name + "\n" + out;
  out += bundle ? bundle_controls(p, *bundle) : folder_controls(p);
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

vesk_pal::Result<std::shared_ptr<const vesk_project::PublishBundle>> find_own_bundle() {
  using Found = std::shared_ptr<const vesk_project::PublishBundle>;
  auto self = platform_pe::running_executable_path();
  if (self.empty()) return Found();
  std::optional<vesk_project::PublishBundle> bundle = VESK_TRY(vesk_project::read_bundle_from_file_checked(self));
  if (!bundle) return Found();
  return Found(std::make_shared<const vesk_project::PublishBundle>(std::move(*bundle)));
}

int report_project(const std::string& path) {
  return report(vesk_project::load_project(path), nullptr);
}

int report_bundled_project(const vesk_project::PublishBundle& bundle) {
  auto self = platform_pe::running_executable_path();
  return report(vesk_project::load_project_from_bundle(bundle, self.parent_path()), &bundle);
}

}  // namespace tolva_runtime
