// Component-by-component path resolution below a mount root.
#include "beneath_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vesk-pal/text.h"

namespace vesk_pal::fs_detail {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

namespace {

void append_parts(std::string_view text, std::vector<std::string>& out) {
  for (std::string_view part : split(text, '/')) {
    if (!part.empty() && part != ".") out.emplace_back(part);
  }
}

}  // namespace

FsResult<std::string> read_link_at(int dir_fd, const char* name, const char* op) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = ::readlinkat(dir_fd, name, target.data(), target.size());
    if (n < 0) return fail(fs_error_from_io(op, errno));
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

BeneathWalk::BeneathWalk(int root_fd, std::string_view canonical_root, std::string_view relative,
                         const char* op)
    : root_fd_(root_fd), relative_(relative), op_(op) {
  append_parts(canonical_root, root_parts_);
}

FsError BeneathWalk::escape_error() {
  escaped_ = true;
  return fs_error_new(FsErrorKind::PermissionDenied, op_,
                      cat("path escapes mount root via link: ", relative_));
}

FsResult<std::string> BeneathWalk::to_parent(bool create_missing) {
  std::deque<std::string> parts;
  for (std::string_view part : split(relative_, '/')) parts.emplace_back(part);
  return walk(std::move(parts), create_missing);
}

FsStatus BeneathWalk::expand_link(const std::string& target, std::deque<std::string>& parts) {
  if (++links_ > kMaxLinks) return fail(fs_error_from_io(op_, ELOOP));
  std::vector<std::string> target_parts;
  if (!target.empty() && target[0] == '/') {
    // An absolute target is taken only when it names the root or a place below it; the rest of
    // it is then walked from the root like any other path.
    std::vector<std::string> absolute;
    append_parts(target, absolute);
    if (absolute.size() < root_parts_.size() ||
        !std::equal(root_parts_.begin(), root_parts_.end(), absolute.begin())) {
      return fail(escape_error());
    }
    held_.clear();
    target_parts.assign(absolute.begin() + static_cast<std::ptrdiff_t>(root_parts_.size()),
                        absolute.end());
  } else {
    for (std::string_view part : split(target, '/')) target_parts.emplace_back(part);
  }
  parts.insert(parts.begin(), target_parts.begin(), target_parts.end());
  return {};
}

FsResult<std::string> BeneathWalk::walk(std::deque<std::string> parts, bool create_missing) {
  while (!parts.empty()) {
    std::string part = std::move(parts.front());
    parts.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (held_.empty()) return fail(escape_error());
      held_.pop_back();
      continue;
    }
    if (parts.empty()) return part;

    // O_DIRECTORY with O_NOFOLLOW opens only a real folder; a link (or a file) fails with
    // ENOTDIR and is looked at more closely below, so the common case costs one call.
    UniqueFd next;
    for (int attempt = 0;; ++attempt) {
      next = UniqueFd(
          ::openat(dir(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next || errno != ENOENT || !create_missing || attempt == 8) break;
      if (::mkdirat(dir(), part.c_str(), 0777) != 0 && errno != EEXIST) break;
    }
    if (next) {
      held_.push_back(std::move(next));
      continue;
    }
    if (errno != ENOTDIR) return fail(fs_error_from_io(op_, errno));

    UniqueFd other(::openat(dir(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!other) return fail(fs_error_from_io(op_, errno));
    struct stat st;
    if (::fstat(other.get(), &st) != 0) return fail(fs_error_from_io(op_, errno));
    if (S_ISDIR(st.st_mode)) {
      held_.push_back(std::move(other));  // it was swapped for a folder in between
      continue;
    }
    if (!S_ISLNK(st.st_mode)) return fail(fs_error_from_io(op_, ENOTDIR));
    // Read through the descriptor, so the target is that of the very link just opened.
    std::string target = VESK_TRY(read_link_at(other.get(), "", op_));
    VESK_TRY(expand_link(target, parts));
  }
  return std::string();
}

FsResult<std::optional<std::string>> BeneathWalk::follow_if_link(const std::string& name) {
  UniqueFd link(::openat(dir(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!link) return fail(fs_error_from_io(op_, errno));
  struct stat st;
  if (::fstat(link.get(), &st) != 0) return fail(fs_error_from_io(op_, errno));
  if (!S_ISLNK(st.st_mode)) return std::optional<std::string>();
  std::string target = VESK_TRY(read_link_at(link.get(), "", op_));
  std::deque<std::string> parts;
  VESK_TRY(expand_link(target, parts));
  std::string last = VESK_TRY(walk(std::move(parts), false));
  return std::optional<std::string>(std::move(last));
}

}  // namespace vesk_pal::fs_detail
