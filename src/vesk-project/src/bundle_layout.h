// The layout of a bundle before its bytes are written: the index, which items travel and how
// long the entry region is. The in-memory writer and the file writer share it, so both write
// the same bundle.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-project/bundle.h"

namespace vesk_project {

struct BundleLayout {
  std::string index;         // the JSON index
  std::vector<size_t> kept;  // the items that travel, in order
  uint64_t region_len = 0;   // their bytes together

  uint64_t payload_len() const { return 4 + uint64_t(index.size()) + region_len; }
  // The index length that starts the payload, and the trailer that follows it.
  std::array<uint8_t, 4> head() const;
  std::array<uint8_t, kBundleTrailerSize> trailer() const;
};

// The digest a bundle of this writer carries as the index's last member, "sha256": the SHA-256
// (lower-case hex) of the index text with that value written as 64 "0", followed by the entry
// region. A reader that knows it finds any changed byte of the index or of an entry; a reader
// that does not skips it as an unknown key.
inline constexpr std::string_view kBundleDigestKey = "sha256";
inline constexpr size_t kBundleDigestLength = 64;
std::string bundle_digest(std::string_view blanked_index, std::span<const std::span<const uint8_t>> region);

// Normalises the items' paths and scrambles the sealed ones in place, leaves AI working data out
// and writes the index; an unsafe path or an index past 4 GiB fails.
vesk_pal::Result<BundleLayout> lay_out_bundle(std::string_view name, std::vector<BundleFile>& files);

}  // namespace vesk_project
