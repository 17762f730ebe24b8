// Writing a published program: a copy of the runtime image with a bundle appended, written to
// the output file, which is replaced only once the new file is complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-project/bundle.h"

namespace vesk_project {

// Writes the image followed by the payload into a new file beside `output` (created with
// mkstemp, so no other process can own the name), syncs it, marks it executable (0755) and
// renames it over `output`. On any failure the temporary file is removed, an existing output is
// left as it was, and the failed step is named in the error. A PE image would need its
// resource table rewritten, which this build cannot do: it is refused.
vesk_pal::Status write_bundle_resource(const std::filesystem::path& output,
                                       std::span<const uint8_t> runtime_image,
                                       std::span<const uint8_t> payload,
                                       std::optional<std::span<const uint8_t>> version_info = {},
                                       std::optional<std::span<const uint8_t>> manifest = {});

// The runtime image of a program to publish, as the first `len` bytes of a file.
struct RuntimeImageFile {
  std::filesystem::path path;
  uint64_t len = 0;
};

// The bundle of the items appended to the runtime image, written as write_bundle_resource
// writes (same temporary file, checks and errors); a bundle that cannot be laid out writes
// nothing. Neither is held whole: the image is copied from its file and each item is written
// from its own bytes, which are let go once written.
vesk_pal::Status publish_bundle(const std::filesystem::path& output, const RuntimeImageFile& runtime,
                                std::string_view name, std::vector<BundleFile> files);

}  // namespace vesk_project
