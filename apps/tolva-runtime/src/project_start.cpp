// The launcher's build report and the executable's own bundle.
#include "project_start.h"

#include <cstdio>
#include <string_view>

#include "platform-pe/pe_resources.h"
#include "vesk-project/bundle.h"
#include "veskrt-model/build_manifest.h"
#include "vesk-rust/app_resources.h"

namespace tolva_runtime {

namespace {

void write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::span<const uint8_t>& embedded_resources() {
  static std::span<const uint8_t> image;
  return image;
}

}  // namespace

void use_embedded_resources(std::span<const uint8_t> resource_image) { embedded_resources() = resource_image; }

int print_veskrt_info() {
  // What this program was built as, from its own constants: the stored descriptor is for the
  // publisher's scan of an executable's bytes, which may have been altered since.
  write(stdout, veskrt_model::veskrt_info_json(veskrt_model::runtime_build_manifest()) + "\n");
  return 0;
}

vesk_pal::Result<std::shared_ptr<const vesk_project::PublishBundle>> find_own_bundle() {
  using Found = std::shared_ptr<const vesk_project::PublishBundle>;
  if (const std::span<const uint8_t> image = embedded_resources(); !image.empty()) {
    const auto raw = vesk_rust::find_res_entry(image, vesk_rust::kResRcdata, vesk_rust::kResBundleName);
    if (!raw) return Found();
    auto bundle = vesk_project::read_bundle_from_memory(*raw);
    if (!bundle) return vesk_pal::fail("程序内嵌的工程发布包无法读取");
    return Found(std::make_shared<const vesk_project::PublishBundle>(std::move(*bundle)));
  }
  auto self = platform_pe::running_executable_path();
  if (self.empty()) return Found();
  std::optional<vesk_project::PublishBundle> bundle = VESK_TRY(vesk_project::read_bundle_from_file_checked(self));
  if (!bundle) return Found();
  return Found(std::make_shared<const vesk_project::PublishBundle>(std::move(*bundle)));
}

}  // namespace tolva_runtime
