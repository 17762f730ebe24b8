// Weight snapshots: shared immutable tensor maps identified by the SHA-256 of their canonical
// safetensors bytes (two weight sets are equal exactly when their digests are), the working
// copy a model or run changes, and the crash-safe file write every stored file goes through.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "veskai-core/safetensors.h"
#include "veskai-core/tensor.h"

namespace veskai_core {

// Cloning shares the map; it is never changed while shared. Snapshots made here always hold
// a map.
struct WeightsSnapshot {
  std::string sha256;
  std::shared_ptr<const TensorMap> weights;
};

// Consumes the map either way.
Result<WeightsSnapshot> weights_snapshot_new(TensorMap map);
WeightsSnapshot weights_snapshot_clone(const WeightsSnapshot& snapshot);
// The digest of a shared map's serialisation without metadata.
Result<std::string> weights_digest(const TensorMap& map);

// A snapshot plus a private copy made on the first change; the base never changes.
class WorkingWeights {
 public:
  explicit WorkingWeights(WeightsSnapshot base) : base_(std::move(base)) {}

  const WeightsSnapshot& base() const { return base_; }
  bool is_edited() const { return edited_.has_value(); }
  // The map as it stands: the private copy when there is one, else the base's.
  const TensorMap& current() const { return edited_ ? *edited_ : *base_.weights; }
  // The private copy, made from the base on first use.
  TensorMap& make_mut();
  // The base again when nothing changed, else a new snapshot of a copy of the changes.
  Result<WeightsSnapshot> to_snapshot() const;

 private:
  WeightsSnapshot base_;
  std::optional<TensorMap> edited_;
};

// Serialises, hashes and writes with write_file_atomic; returns the digest of the bytes.
Result<std::string> save_weights_file(
    const std::string& path, const TensorMap& map,
    const std::optional<SafetensorsMetadata>& metadata = std::nullopt);

// Writes `bytes` to path + ".tmp" beside the target (creating missing folders), flushes it
// to the disk and renames it over the target, so the target is always either the old or the
// new content. On failure the temporary file is left with the new content.
Status write_file_atomic(const std::string& path, std::string_view bytes);

}  // namespace veskai_core
