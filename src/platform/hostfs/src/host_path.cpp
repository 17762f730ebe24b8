// Path texts at the host edge: Windows-style script paths become Linux paths; joins and
// canonical forms.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform-hostfs/hostfs.h"

namespace platform_hostfs {
namespace {

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// "C:\x", "c:" and also "a:b" count as drive paths; "1:" does not.
bool is_drive_path(std::string_view text) {
  if (text.size() < 2 || text[1] != ':') return false;
  const char c = text[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

HostResult<std::string> native_path(std::string_view text) {
  if (is_drive_path(text)) return vesk_pal::fail(host_error_from_errno(EINVAL));
  // Callers hand the result on through c_str(), where a NUL would end the path early and name
  // another file.
  if (text.find('\0') != std::string_view::npos)
    return vesk_pal::fail(host_error_from_errno(EINVAL));
  std::string out(text);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool is_absolute(std::string_view text) {
  return !text.empty() && is_separator(text[0]);
}

// Separators are kept as written: "a\" and "b" give "a\b", to be translated later by native_path.
// An empty `relative` leaves "a/" for the base "a".
std::string join_path(std::string_view base, std::string_view relative) {
  if (is_absolute(relative) || base.empty()) return std::string(relative);
  std::string out(base);
  if (!is_separator(out.back())) out.push_back('/');
  out.append(relative);
  return out;
}

HostResult<std::string> canonical_path(std::string_view text) {
  HostResult<std::string> path = native_path(text);
  if (!path) return path;
  // Given null, realpath allocates the result with malloc, so it is copied and then released with
  // free.
  char* resolved = realpath(path->c_str(), nullptr);
  if (!resolved) return vesk_pal::fail(host_error_from_errno(errno));
  std::string out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace platform_hostfs
