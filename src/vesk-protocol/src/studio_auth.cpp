// Judging a Studio client's first line.
#include "vesk-protocol/studio_auth.h"

#include <algorithm>

#include "vesk-pal/text.h"
#include "vesk-protocol/json_line.h"

namespace vesk_protocol {

AuthLineStep take_auth_byte(std::string& line, char byte) {
  // The newline is tested before the size, so a line of exactly 4096 bytes can still end; one more
  // ordinary byte is refused and not stored.
  if (byte == '\n') return AuthLineStep::Line;
  if (line.size() >= kMaxAuthLineBytes) return AuthLineStep::TooLong;
  line.push_back(byte);
  return AuthLineStep::More;
}

bool auth_line_accepted(std::string_view line, std::string_view token) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.size() > kMaxAuthLineBytes || !vesk_pal::is_valid_utf8(line)) return false;
  // Text that is not JSON comes back as an object of kind "raw", so the kind check below turns it
  // away.
  const Json first = frame_json_line(line);
  if (!first.is_object()) return false;
  auto kind = first.find("kind");
  auto given = first.find("token");
  if (kind == first.end() || !kind->is_string() || *kind != "auth") return false;
  if (given == first.end() || !given->is_string()) return false;
  return session_token_matches(token, given->get_ref<const std::string&>());
}

bool session_token_matches(std::string_view expected, std::string_view given) {
  if (expected.empty()) return false;
  // The length flag is needed because the shorter text is padded with zeros below: "ab" and "ab"
  // plus a zero byte would otherwise compare equal.
  unsigned diff = expected.size() == given.size() ? 0u : 1u;
  const size_t n = std::max(expected.size(), given.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char a = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0;
    const unsigned char b = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    // Differences accumulate without an early exit, so the position of a mismatch does not change
    // the number of steps.
    diff |= static_cast<unsigned>(a ^ b);
  }
  return diff == 0;
}

}  // namespace vesk_protocol
