// The launcher's build report and the executable's own bundle.
#include "project_start.h"

#include <cstdio>
#include <string_view>

#include "platform-pe/pe_resources.h"
#include "vesk-project/bundle.h"
#include "veskrt-model/build_manifest.h"
#include "veskrt-model/embedded_manifest.h"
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
