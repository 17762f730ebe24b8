// The runtime manifest of a published bundle (".veskrt/manifest.json"): what runtime modules and
// features the program needs and how its payload was made.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vesk-pal/result.h"

namespace vesk_runtime {

struct ProvenanceEntry {
  std::string module, source_kind, location, symbol, reason;
  bool operator==(const ProvenanceEntry&) const = default;
};

enum class SignatureState { SignedValid, Unsigned, InvalidatedAfterEmbedding };

struct BundleVeskRtManifest {
  uint32_t format_version = 0;
  std::string target_id;
  uint64_t direct_modules = 0;
  uint64_t required_modules = 0;
  std::vector<std::string> required_features;
  std::string template_build_id;
  uint64_t template_available_modules = 0;
  bool exact_trim = false;
  std::string payload_sha256;
  SignatureState signature_state = SignatureState::Unsigned;
  std::vector<std::string> external_dependencies;
  std::vector<ProvenanceEntry> provenance;
};

// The manifest of the entry's bytes: an object (unknown keys skipped, a key twice is an error)
// or an array in field order; the error text names what is wrong.
vesk_pal::Result<BundleVeskRtManifest> read_bundle_manifest(std::span<const uint8_t> bytes);

}  // namespace vesk_runtime
