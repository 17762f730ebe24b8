// Weight files in the safetensors layout, F32 only: an 8-byte little-endian header length, a
// compact JSON header (tensors in name order, "__metadata__" first when given) padded with
// blanks to a multiple of 8, then the tensors' raw little-endian bytes without gaps.
//
// Files are outside input: whatever the header says, reading never touches bytes outside the
// file and never allocates more tensor data than the file holds.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "veskai-core/tensor.h"

namespace veskai_core {

// Metadata members, text to text, in key byte order.
using SafetensorsMetadata = std::map<std::string, std::string>;

struct LoadedSafetensors {
  TensorMap tensors;
  SafetensorsMetadata metadata;  // the "__metadata__" members that are JSON strings
  std::string sha256;            // of the whole file as read
};

// The file's bytes; touches no file.
Result<std::string> safetensors_serialize(
    const TensorMap& tensors, const std::optional<SafetensorsMetadata>& metadata = std::nullopt);

// Reads a file's bytes (already in memory); `sha256` of the result is the digest of `bytes`.
Result<LoadedSafetensors> safetensors_parse(std::string_view bytes);
Result<LoadedSafetensors> safetensors_load(const std::string& path);

// SHA-256 as 64 lowercase hexadecimal characters.
std::string sha256_hex(std::string_view bytes);

}  // namespace veskai_core
