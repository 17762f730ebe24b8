// libFuzzer target: bytes as a published program's tail. Each input is read as it is, through
// the file reader (trailer, magic probe, executable resources) and from memory, and once more as
// a payload under a trailer that agrees with it, so that mutations reach the index and the
// entries. A bundle that reads is loaded as a project: project file, forms, objects, and the
// extension controls its forms embed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vesk-project/bundle.h"
#include "vesk-project/control_packing.h"
#include "vesk-project/project.h"

namespace {

void exercise(const vesk_project::PublishBundle& bundle) {
  for (const auto& [path, entry] : bundle.index) (void)vesk_project::bundle_read_entry(bundle, path);
  auto project = vesk_project::load_project_from_bundle(bundle, "/nonexistent/app");
  if (!project) return;
  std::vector<vesk_project::ControlInstance> instances;
  std::vector<vesk_project::InstanceError> errors;
  std::map<std::string, std::string> scripts;
  for (const auto& form : project->forms) {
    std::set<std::string> in_progress;
    vesk_project::instantiate_published_controls(form.name.empty() ? form.folder_name : form.name,
                                                 form.document.body, bundle, in_progress, 0, instances,
                                                 errors, scripts);
  }
}

// The bytes as a file of their own, read the way a published program reads itself.
void read_as_file(std::span<const uint8_t> bytes) {
  const int fd = ::memfd_create("fuzz_bundle", MFD_CLOEXEC);
  if (fd < 0) return;
  if (::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())) {
    auto read = vesk_project::read_bundle_from_file_checked("/proc/self/fd/" + std::to_string(fd));
    if (read && *read) exercise(**read);
  }
  ::close(fd);
}

void put_le(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  read_as_file(bytes);
  if (auto bundle = vesk_project::read_bundle_from_memory(bytes)) exercise(*bundle);

  std::vector<uint8_t> sealed(data, data + size);
  sealed.insert(sealed.end(), vesk_project::kBundleMagic.begin(), vesk_project::kBundleMagic.end());
  put_le(sealed, vesk_project::kBundleVersion, 4);
  put_le(sealed, size, 8);
  if (auto bundle = vesk_project::read_bundle_from_memory(sealed)) exercise(*bundle);
  return 0;
}
