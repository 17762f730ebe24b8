// The pieces of a safetensors file, so that a digest can be formed without building the
// whole file: the prefix (header length and padded header) followed by each tensor's bytes in
// name order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "veskai-core/safetensors.h"

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace veskai_core {

Result<std::string> safetensors_prefix(const TensorMap& tensors,
                                       const std::optional<SafetensorsMetadata>& metadata);
std::string_view tensor_bytes(const Tensor& t);

// SHA-256 fed piece by piece.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void update(std::string_view bytes);
  std::string hex();  // once, at the end

 private:
  EVP_MD_CTX* ctx_;
};

}  // namespace veskai_core
