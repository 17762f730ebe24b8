// Scheme words and the one-pass parse of virtual path texts.
#include "vesk-pal/fs/vfs_path.h"

#include "vesk-pal/text.h"

namespace vesk_pal {

namespace {

// Turns text such as "data:/a/b" into a scheme and a relative path: the text is cut at the first
// ":/", the word before it is looked up without regard to ASCII case, and the rest is rebuilt
// segment by segment. Both word tables are indexed by the numeric VfsScheme value, so their order
// must follow the enum's.
constexpr const char* kWords[kVfsSchemeCount] = {"project", "app", "data", "temp",
                                                  "user",    "mem", "host"};
constexpr const char* kPrefixes[kVfsSchemeCount] = {"project:/", "app:/",  "data:/", "temp:/",
                                                     "user:/",    "mem:/", "host:/"};

constexpr const char* kParseOp = "fs.parse_path";

}  // namespace

// The index found is itself the enum value; an unknown or empty word gives kVfsNoScheme.
std::uint8_t vfs_scheme_of(std::string_view word) {
  for (int i = 0; i < kVfsSchemeCount; ++i) {
    if (ascii_iequals(word, kWords[i])) return static_cast<std::uint8_t>(i);
  }
  return kVfsNoScheme;
}

const char* vfs_scheme_word(VfsScheme scheme) { return kWords[static_cast<int>(scheme)]; }

const char* vfs_scheme_prefix(VfsScheme scheme) { return kPrefixes[static_cast<int>(scheme)]; }

// Looks at the scheme alone: "data:/../x" passes here, yet vfs_parse_path refuses it.
bool is_virtual_path(std::string_view text) {
  std::size_t cut = text.find(":/");
  return cut != std::string_view::npos && vfs_scheme_of(text.substr(0, cut)) != kVfsNoScheme;
}

FsResult<VfsPath> vfs_parse_path(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return fail(fs_error_new(FsErrorKind::InvalidPath, kParseOp, "path contains NUL byte"));
  }
  std::size_t cut = text.find(":/");
  if (cut == std::string_view::npos) {
    return fail(fs_error_new(
        FsErrorKind::InvalidPath, kParseOp,
        cat("missing virtual scheme prefix (expected e.g. data:/...): ", text)));
  }
  std::string_view word = text.substr(0, cut);
  std::uint8_t scheme = vfs_scheme_of(word);
  if (scheme == kVfsNoScheme) {
    return fail(
        fs_error_new(FsErrorKind::InvalidPath, kParseOp, cat("unknown virtual scheme: ", word)));
  }

  VfsPath path;
  path.scheme = static_cast<VfsScheme>(scheme);
  std::string_view rest = text.substr(cut + 2);
  std::size_t pos = 0;
  // After the last segment pos becomes rest.size() + 1, which ends the loop.
  while (pos <= rest.size()) {
    std::size_t end = rest.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view segment = rest.substr(pos, end - pos);
    pos = end + 1;
    // Doubled, leading and trailing separators vanish here, so "data:/a//b\c/" gives "a/b/c".
    if (segment.empty()) continue;
    // Only a whole segment counts, so names like "a..b" stay allowed.
    if (segment == "." || segment == "..") {
      return fail(fs_error_new(
          FsErrorKind::InvalidPath, kParseOp,
          cat("path traversal segment '", segment, "' is forbidden: ", text)));
    }
    if (segment.find(':') != std::string_view::npos) {
      return fail(fs_error_new(FsErrorKind::InvalidPath, kParseOp,
                               cat("invalid ':' inside virtual path segment: ", text)));
    }
    // The slash goes between segments only, so relative neither starts nor ends with one and is
    // empty for "data:/".
    if (!path.relative.empty()) path.relative.push_back('/');
    path.relative.append(segment);
  }
  return path;
}

}  // namespace vesk_pal
