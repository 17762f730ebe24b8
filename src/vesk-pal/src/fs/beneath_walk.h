// BeneathWalk: resolves a mount-relative path below an open root folder, one component at a time,
// expanding links itself so that nothing it reaches lies outside the root.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/fs/fs_error.h"

namespace vesk_pal::fs_detail {

// An owned file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd();
  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Every step is an openat relative to a folder the walk already holds, with O_NOFOLLOW; a link
// is read and its target walked by the same rules: ".." climbs back along the folders held (never
// above the root) and an absolute target must name a place inside the canonical root. A folder
// swapped for a link mid-walk therefore leads nowhere outside, whatever the timing.
class BeneathWalk {
 public:
  // Links expanded in one walk before it fails as a loop (ELOOP), as the host does.
  static constexpr int kMaxLinks = 40;

  BeneathWalk(int root_fd, std::string_view canonical_root, std::string_view relative,
              const char* op);

  // Resolves every component of the path but the last and gives the last; "" when the path
  // names dir() itself (the empty path: the root). With `create_missing`, missing folders on the
  // way are made.
  FsResult<std::string> to_parent(bool create_missing = false);

  // When `name` in dir() is a link, walks its target (all but its last component) and gives the
  // new last component; none when `name` is not a link.
  FsResult<std::optional<std::string>> follow_if_link(const std::string& name);

  // The folder the walk stands in.
  int dir() const { return held_.empty() ? root_fd_ : held_.back().get(); }

  // Whether the walk failed because a link led outside the root.
  bool escaped() const { return escaped_; }

 private:
  FsResult<std::string> walk(std::deque<std::string> parts, bool create_missing);
  FsStatus expand_link(const std::string& target, std::deque<std::string>& parts);
  FsError escape_error();

  int root_fd_;
  std::vector<std::string> root_parts_;
  std::vector<UniqueFd> held_;  // folders below the root, outermost first
  std::string relative_;
  const char* op_;
  int links_ = 0;
  bool escaped_ = false;
};

// The target text of the link `name` in `dir_fd` ("" name: the link `dir_fd` itself).
FsResult<std::string> read_link_at(int dir_fd, const char* name, const char* op);

}  // namespace vesk_pal::fs_detail
