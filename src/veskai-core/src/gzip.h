// Dataset files as bytes: read whole, and inflated when they are gzip streams.
#pragma once

#include <string>
#include <string_view>

#include "veskai-core/tensor.h"

namespace veskai_core::detail {

// The file's bytes; a file of at least 18 bytes beginning 1F 8B is a gzip stream whose first
// member is inflated, to at most `limit` bytes. The trailer is not checked.
Result<std::string> read_data_file(const std::string& path, uint64_t limit);

// The inflated first member of gzip bytes; `path` names the file in messages.
Result<std::string> gunzip(std::string_view bytes, const std::string& path, uint64_t limit);

}  // namespace veskai_core::detail
