// The quality of a device point's value, shared by every component that caches readings and
// by whoever shows or records them.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk_comm {

// "Good" after a successful read; "Stale" when the latest read failed but an older value is
// kept; "Bad" when it failed and none was ever read; "Unknown" until the first result.
enum class TagQuality : uint8_t { Good, Bad, Stale, Unknown };
std::string_view tag_quality_name(TagQuality quality);

// How far a quality is from a usable reading: Good, then Stale (an old value is still there),
// then Unknown (never read), then Bad. The worst of several points is the one that counts.
constexpr int tag_quality_rank(TagQuality q) {
  switch (q) {
    case TagQuality::Good: return 0;
    case TagQuality::Stale: return 1;
    case TagQuality::Unknown: return 2;
    case TagQuality::Bad: return 3;
  }
  return 3;
}

}  // namespace vesk_comm
