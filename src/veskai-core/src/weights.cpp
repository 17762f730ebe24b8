// Weight snapshots and their digests, working copies, and weight files.
#include "veskai-core/weights.h"

#include <system_error>
#include <thread>
#include <vector>

#include "file_io.h"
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

WeightsSnapshot weights_snapshot_clone(const WeightsSnapshot& snapshot) {
  return snapshot;
}

TensorMap& WorkingWeights::make_mut() {
  if (!edited_) edited_ = *base_.weights;
  return *edited_;
}

Result<WeightsSnapshot> WorkingWeights::to_snapshot() const {
  if (!edited_) return weights_snapshot_clone(base_);
  return weights_snapshot_new(*edited_);
}

// The file is written straight from the tensors, piece by piece, while another thread hashes
// the same pieces: the bytes hashed are the bytes written, without a copy of the whole file.
Result<std::string> save_weights_file(const std::string& path, const TensorMap& map,
                                      const std::optional<SafetensorsMetadata>& metadata) {
  std::string prefix = VESK_TRY(safetensors_prefix(map, metadata));
  std::vector<std::string_view> pieces{prefix};
  for (const auto& entry : map) pieces.push_back(tensor_bytes(entry.second));
  std::string digest;
  auto hash = [&] {
    Sha256 sha;
    for (std::string_view piece : pieces) sha.update(piece);
    digest = sha.hex();
  };
  std::thread hasher;
  try {
    hasher = std::thread(hash);
  } catch (const std::system_error&) {
    hash();
  }
  Status written = write_file_atomic_pieces(path, pieces);
  if (hasher.joinable()) hasher.join();
  if (!written) return vesk_pal::fail(std::move(written).error());
  return digest;
}

}  // namespace veskai_core
