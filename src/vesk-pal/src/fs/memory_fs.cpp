// The in-memory mount and its open files.
#include "vesk-pal/fs/memory_fs.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <string>

#include "vesk-pal/text.h"

namespace vesk_pal {

// Shared by the mount and its open files; the last owner to go drops all contents. One thread
// only, and no operation calls out while it works on the state, so no lock is needed.
struct MemoryFsState {
  // Upper limit in bytes on the summed lengths of the files in the mount; nullopt means no limit.
  // Only writes are measured against it, so names, directories and empty files cost nothing.
  std::optional<std::uint64_t> quota;
  // Keyed by the whole mount-relative path: what belongs to a directory is found by comparing path
  // text, not through links between entries. std::less<> allows lookup by string_view without
  // building a string first.
  std::map<std::string, Bytes, std::less<>> files;
  std::set<std::string, std::less<>> dirs{std::string()};  // the root is always there
};

namespace {

// "a/b/c" gives "a/b", and "a" gives the empty string, which stands for the root. The empty path
// gives itself back, so code that lists children has to leave the root out.
std::string_view parent_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view name_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Compares whole components: "a/b" and "a/b/c" lie below "a", while "ab/c" and "a" itself do not.
// The size test comes first, so indexing at dir.size() stays in range. With an empty dir it does
// not mean "below the root", so callers refuse the root before they get here.
bool lies_below(std::string_view path, std::string_view dir) {
  return path.size() > dir.size() + 1 && path.substr(0, dir.size()) == dir &&
         path[dir.size()] == '/';
}

// Stops at the largest value instead of wrapping, so that a huge sum still fails the limit checks
// in write rather than passing them as a small number.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                          : a + b;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out;
  if (__builtin_add_overflow(a, b, &out)) {
    // Two signed values overflow only when they have the same sign, so the sign of b alone tells
    // which end was passed.
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

// An open file keeps its path, not a pointer to the contents, and looks the path up on each call.
// It therefore survives removal of the file, and sees whatever file is stored under that path
// later. The shared state stays alive as long as the handle does, even when the mount is gone.
class MemoryFile final : public VirtualFile {
 public:
  MemoryFile(std::string path, std::shared_ptr<MemoryFsState> state, std::uint64_t position,
             const FsOpenOptions& options)
      : path_(std::move(path)),
        state_(std::move(state)),
        position_(position),
        read_(options.read),
        // Only the write flag lets a memory file take writes: append alone moves where writes
        // go, and a file opened with it but without write refuses them.
        write_(options.write),
        append_(options.append) {}

  FsResult<std::size_t> read(std::span<std::uint8_t> buffer) override {
    if (!read_) {
      return fail(fs_error_new(FsErrorKind::PermissionDenied, "fs.read",
                               "file not opened for reading"));
    }
    auto file = state_->files.find(path_);
    if (file == state_->files.end()) {
      return fail(fs_error_new(FsErrorKind::NotFound, "fs.read", path_));
    }
    const Bytes& content = file->second;
    // A seek may leave the position beyond the end. That reads as end of file, and it has to be
    // caught here because the subtraction below would wrap.
    if (position_ >= content.size()) return std::size_t{0};
    std::size_t n = std::min<std::uint64_t>(buffer.size(), content.size() - position_);
    std::memcpy(buffer.data(), content.data() + position_, n);
    position_ += n;
    return n;
  }

  // Both limits are tested on the length the file would have, before the map is touched, so a
  // write refused by either of them changes nothing. Success stores the whole span; there are no
  // partial writes.
  FsResult<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    if (!write_) {
      return fail(fs_error_new(FsErrorKind::PermissionDenied, "fs.write",
                               "file not opened for writing"));
    }
    auto file = state_->files.find(path_);
    // A file removed since it was opened counts as empty here and is made again further down.
    std::uint64_t current = file == state_->files.end() ? 0 : file->second.size();
    std::uint64_t start = append_ ? current : position_;
    std::uint64_t end = saturating_add(start, bytes.size());
    // Overwriting in the middle does not shorten the file: 3 bytes at position 2 of a 10-byte file
    // give end 5 and new_len 10.
    std::uint64_t new_len = std::max(end, current);
    if (state_->quota) {
      std::uint64_t used = 0;
      for (const auto& [path, content] : state_->files) used += content.size();
      // Replaces this file's old length in the total by its new one. With files of 40 and 60
      // bytes, growing the first to 70 gives 100 - 40 + 70 = 130. The comparison is with the total
      // after the write, so exactly reaching the quota is allowed.
      std::uint64_t total = saturating_add(used > current ? used - current : 0, new_len);
      if (total > *state_->quota) {
        return fail(fs_error_new(
            FsErrorKind::QuotaExceeded, "fs.write",
            cat("write exceeds mount quota (", total, " > ", *state_->quota, " bytes)")));
      }
    }
    // Applies with or without a quota, and keeps a write after a far seek from asking for an
    // enormous buffer.
    if (new_len > MemoryFs::kMaxFileLen) {
      return fail(fs_error_new(FsErrorKind::QuotaExceeded, "fs.write",
                               cat("write exceeds in-memory file size limit (", new_len, " > ",
                                   MemoryFs::kMaxFileLen, " bytes)")));
    }
    if (file == state_->files.end()) file = state_->files.emplace(path_, Bytes()).first;
    Bytes& content = file->second;
    try {
      // Also covers a gap: writing 3 bytes at position 10 of a 4-byte file resizes it to 13, and
      // bytes 4 to 9 are the ones resize adds.
      if (content.size() < new_len) content.resize(new_len);
    } catch (const std::bad_alloc&) {
      return fail(fs_error_new(FsErrorKind::IoError, "fs.write",
                               cat("out of memory growing file to ", new_len, " bytes")));
    }
    // An empty span may carry a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(content.data() + start, bytes.data(), bytes.size());
    // In append mode too the position moves to the end of what was written, so a later read
    // continues from there.
    position_ = end;
    return bytes.size();
  }

  // Works out the target as a signed number and stores it only once it is known not to be
  // negative, so a failed seek leaves the position alone. Targets beyond the end are accepted.
  FsResult<std::uint64_t> seek(SeekOrigin origin) override {
    std::int64_t target = 0;
    switch (origin.tag) {
      case SeekOrigin::Tag::Start:
        // An offset that does not fit the signed type is turned into -1 and so ends in the same
        // error as a negative target.
        target = origin.start_offset > static_cast<std::uint64_t>(
                                           std::numeric_limits<std::int64_t>::max())
                     ? -1
                     : static_cast<std::int64_t>(origin.start_offset);
        break;
      case SeekOrigin::Tag::End: {
        auto file = state_->files.find(path_);
        std::int64_t len =
            file == state_->files.end() ? 0 : static_cast<std::int64_t>(file->second.size());
        // Saturates, so a length of 10 with offset -4 gives 6, while a huge positive offset stops
        // at the largest value instead of turning negative.
        target = saturating_add(len, origin.offset);
        break;
      }
      case SeekOrigin::Tag::Current:
        target = saturating_add(static_cast<std::int64_t>(position_), origin.offset);
        break;
    }
    if (target < 0) {
      return fail(fs_error_new(FsErrorKind::InvalidPath, "fs.seek",
                               "cannot seek before start of file"));
    }
    position_ = static_cast<std::uint64_t>(target);
    return position_;
  }

  FsResult<FsMetadata> metadata() override {
    auto file = state_->files.find(path_);
    if (file == state_->files.end()) {
      return fail(fs_error_new(FsErrorKind::NotFound, "fs.metadata", path_));
    }
    // For an open file, read-only tells how this handle was opened, whereas stat on the mount
    // reports the mount's own flag.
    return FsMetadata{std::nullopt, file->second.size(), true, false, !write_};
  }

 private:
  std::string path_;
  std::shared_ptr<MemoryFsState> state_;
  std::uint64_t position_;  // never above the largest signed 64-bit value
  bool read_;
  bool write_;
  bool append_;
};

}  // namespace

MemoryFs::MemoryFs(std::optional<std::uint64_t> quota, bool read_only)
    : state_(std::make_shared<MemoryFsState>()), read_only_(read_only) {
  state_->quota = quota;
}

MemoryFs::~MemoryFs() = default;

std::optional<std::uint64_t> MemoryFs::quota() const { return state_->quota; }

// Settles first whether the file exists or has to be made, then makes it in one place. The root is
// in dirs, so an empty path is refused as a directory.
FsResult<std::unique_ptr<VirtualFile>> MemoryFs::open(std::string_view path,
                                                      const FsOpenOptions& options) {
  constexpr const char* op = "fs.open";
  MemoryFsState& state = *state_;
  if (state.dirs.contains(path)) {
    return fail(
        fs_error_new(FsErrorKind::InvalidPath, op, cat("cannot open directory as file: ", path)));
  }
  auto file = state.files.find(path);
  bool create = false;
  // create_new takes precedence over create and truncate, and an existing file is an error even
  // when those are set.
  if (options.create_new) {
    if (file != state.files.end()) {
      return fail(fs_error_new(FsErrorKind::AlreadyExists, op, std::string(path)));
    }
    create = true;
  } else if (file != state.files.end()) {
    // Truncation needs the write flag; without it the contents stay. Other handles on the same
    // path see the file emptied at once.
    if (options.write && options.truncate) file->second.clear();
  } else if (options.create) {
    create = true;
  } else {
    return fail(fs_error_new(FsErrorKind::NotFound, op, std::string(path)));
  }
  if (create) {
    // Missing parents are not made here; create_dir_all has to run first. A top-level name has an
    // empty parent, the root, which needs no lookup.
    std::string_view parent = parent_of(path);
    if (!parent.empty() && !state.dirs.contains(parent)) {
      return fail(fs_error_new(FsErrorKind::NotFound, op,
                               cat("parent directory does not exist: ", parent)));
    }
    file = state.files.emplace(std::string(path), Bytes()).first;
  }
  // With append the position starts at the end, so reading such a handle at once yields nothing
  // until it seeks back.
  std::uint64_t position = options.append ? file->second.size() : 0;
  return std::unique_ptr<VirtualFile>(
      std::make_unique<MemoryFile>(std::string(path), state_, position, options));
}

FsResult<FsMetadata> MemoryFs::stat(std::string_view path) {
  auto file = state_->files.find(path);
  if (file != state_->files.end()) {
    return FsMetadata{std::nullopt, file->second.size(), true, false, read_only_};
  }
  if (state_->dirs.contains(path)) return FsMetadata{std::nullopt, 0, false, true, read_only_};
  return fail(fs_error_new(FsErrorKind::NotFound, "fs.stat", std::string(path)));
}

// Returns direct children only, ordered by name because they pass through a map.
FsResult<std::vector<FsDirEntry>> MemoryFs::read_dir(std::string_view path) {
  const MemoryFsState& state = *state_;
  if (!state.dirs.contains(path)) {
    return fail(fs_error_new(FsErrorKind::NotFound, "fs.read_dir", std::string(path)));
  }
  // Gathered by name, files after directories, so a file wins over a directory of its name.
  std::map<std::string, FsDirEntry> by_name;
  for (const std::string& dir : state.dirs) {
    // The root is skipped explicitly: its parent is computed as empty, so listing the root would
    // otherwise include the root itself.
    if (dir.empty() || dir == path || parent_of(dir) != path) continue;
    std::string name(name_of(dir));
    by_name[name] = FsDirEntry{name, 0, false, true};
  }
  for (const auto& [file, content] : state.files) {
    if (parent_of(file) != path) continue;
    std::string name(name_of(file));
    by_name[name] = FsDirEntry{name, content.size(), true, false};
  }
  std::vector<FsDirEntry> out;
  out.reserve(by_name.size());
  for (auto& [name, entry] : by_name) out.push_back(std::move(entry));
  return out;
}

// For "a/b/c" the loop adds "a" and "a/b", and the last emplace adds the full path. Directories
// already present are left as they are, so repeating the call succeeds.
FsStatus MemoryFs::create_dir_all(std::string_view path) {
  if (state_->files.contains(path)) {
    return fail(fs_error_new(FsErrorKind::AlreadyExists, "fs.create_dir_all",
                             cat("file already exists at path: ", path)));
  }
  if (path.empty()) return {};
  for (std::size_t pos = path.find('/'); pos != std::string_view::npos;
       pos = path.find('/', pos + 1)) {
    state_->dirs.emplace(path.substr(0, pos));
  }
  state_->dirs.emplace(path);
  return {};
}

FsStatus MemoryFs::remove_file(std::string_view path) {
  auto file = state_->files.find(path);
  if (file == state_->files.end()) {
    return fail(fs_error_new(FsErrorKind::NotFound, "fs.remove_file", std::string(path)));
  }
  // Handles still open on this path are not told; their next read reports NotFound, and a write
  // makes the file anew.
  state_->files.erase(file);
  return {};
}

FsStatus MemoryFs::remove_dir(std::string_view path) {
  constexpr const char* op = "fs.remove_dir";
  if (path.empty()) {
    return fail(fs_error_new(FsErrorKind::PermissionDenied, op, "cannot remove mount root"));
  }
  MemoryFsState& state = *state_;
  auto dir = state.dirs.find(path);
  if (dir == state.dirs.end()) {
    return fail(fs_error_new(FsErrorKind::NotFound, op, std::string(path)));
  }
  auto below = [&](const std::string& p) { return lies_below(p, path); };
  // Both sets are searched, since an empty subdirectory also makes the directory non-empty.
  if (std::any_of(state.dirs.begin(), state.dirs.end(), below) ||
      std::any_of(state.files.begin(), state.files.end(),
                  [&](const auto& file) { return below(file.first); })) {
    return fail(fs_error_new(FsErrorKind::IoError, op, cat("directory not empty: ", path)));
  }
  state.dirs.erase(dir);
  return {};
}

FsStatus MemoryFs::remove_dir_all(std::string_view path) {
  constexpr const char* op = "fs.remove_dir_all";
  if (path.empty()) {
    return fail(fs_error_new(FsErrorKind::PermissionDenied, op, "cannot remove mount root"));
  }
  MemoryFsState& state = *state_;
  if (!state.dirs.contains(path)) {
    return fail(fs_error_new(FsErrorKind::NotFound, op, std::string(path)));
  }
  // Files have to go as well as directories, or they would stay reachable by full path with no
  // parent directory.
  std::erase_if(state.files, [&](const auto& file) { return lies_below(file.first, path); });
  std::erase_if(state.dirs,
                [&](const std::string& dir) { return dir == path || lies_below(dir, path); });
  return {};
}

// Moves files only: a directory is not in the files map, so naming one as the source gives
// NotFound.
FsStatus MemoryFs::rename(std::string_view from, std::string_view to) {
  constexpr const char* op = "fs.rename";
  MemoryFsState& state = *state_;
  auto source = state.files.find(from);
  if (source == state.files.end()) {
    return fail(fs_error_new(FsErrorKind::NotFound, op, std::string(from)));
  }
  // Tested before anything moves, so a refused rename leaves the source as it was.
  std::string_view parent = parent_of(to);
  if (!parent.empty() && !state.dirs.contains(parent)) {
    return fail(fs_error_new(FsErrorKind::NotFound, op,
                             cat("target parent directory does not exist: ", parent)));
  }
  if (from == to) return {};
  // The contents are taken out before the erase destroys the entry. They are moved, not copied,
  // and a file already stored under the target name is replaced.
  Bytes content = std::move(source->second);
  state.files.erase(source);
  state.files.insert_or_assign(std::string(to), std::move(content));
  return {};
}

}  // namespace vesk_pal
