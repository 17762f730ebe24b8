// Weight snapshots and their digests, working copies, and weight files.
#include "veskai-core/weights.h"

#include "safetensors_layout.h"

namespace veskai_core {

// The digest of the serialisation, formed piece by piece instead of from a copy of the file.
Result<std::string> weights_digest(const TensorMap& map) {
  std::string prefix = VESK_TRY(safetensors_prefix(map, std::nullopt));
  Sha256 hash;
  hash.update(prefix);
  for (const auto& entry : map) hash.update(tensor_bytes(entry.second));
  return hash.hex();
}

Result<WeightsSnapshot> weights_snapshot_new(TensorMap map) {
  std::string digest = VESK_TRY(weights_digest(map));
  return WeightsSnapshot{std::move(digest), std::make_shared<const TensorMap>(std::move(map))};
}

WeightsSnapshot weights_snapshot_clone(const WeightsSnapshot& snapshot) { return snapshot; }

TensorMap& WorkingWeights::make_mut() {
  if (!edited_) edited_ = *base_.weights;
  return *edited_;
}

Result<WeightsSnapshot> WorkingWeights::to_snapshot() const {
  if (!edited_) return weights_snapshot_clone(base_);
  return weights_snapshot_new(*edited_);
}

Result<std::string> save_weights_file(const std::string& path, const TensorMap& map,
                                      const std::optional<SafetensorsMetadata>& metadata) {
  std::string bytes = VESK_TRY(safetensors_serialize(map, metadata));
  std::string digest = sha256_hex(bytes);
  VESK_TRY(write_file_atomic(path, bytes));
  return digest;
}

}  // namespace veskai_core
