// Finding the mapped file that holds an address, from the kernel's list of mappings. Runs inside
// a fatal-signal handler: no allocation, no stdio, only read(2) on a stack buffer.
#include "platform-crash/crash_handler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace platform_crash {

namespace {

// Parses a hexadecimal number at p (up to end), advancing p past it.
bool parse_hex(const char*& p, const char* end, uintptr_t* out) {
  uintptr_t v = 0;
  const char* start = p;
  while (p < end) {
    char c = *p;
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else break;
    v = (v << 4) | d;
    ++p;
  }
  *out = v;
  return p != start;
}

void skip_field(const char*& p, const char* end) {
  while (p < end && *p != ' ') ++p;
  while (p < end && *p == ' ') ++p;
}

// One line of the mappings list: "start-end perms offset dev inode   path".
struct Mapping {
  uintptr_t start = 0, end = 0, offset = 0;
  const char* path = nullptr;
  size_t path_len = 0;
};

bool parse_line(const char* p, const char* end, Mapping* m) {
  if (!parse_hex(p, end, &m->start) || p >= end || *p != '-') return false;
  ++p;
  if (!parse_hex(p, end, &m->end)) return false;
  while (p < end && *p == ' ') ++p;
  skip_field(p, end);  // perms
  if (!parse_hex(p, end, &m->offset)) return false;
  while (p < end && *p == ' ') ++p;
  skip_field(p, end);  // dev
  skip_field(p, end);  // inode
  m->path = p;
  m->path_len = static_cast<size_t>(end - p);
  return true;
}

// Walks the lines of the mappings text, remembering where the most recent file image began, so
// that the base of a file is the start of its first mapping (the one at file offset 0).
class Finder {
 public:
  Finder(uintptr_t address, char* path, size_t cap, uintptr_t* base)
      : address_(address), out_(path), cap_(cap), base_(base) {}

  // Returns true once the address has been found (later lines can be skipped).
  bool line(const char* p, const char* end) {
    Mapping m;
    if (!parse_line(p, end, &m)) return false;
    bool is_file = m.path_len > 0 && m.path[0] == '/';
    if (!is_file) return false;
    if (m.offset == 0 || !same_as_image(m)) remember_image(m);
    if (address_ < m.start || address_ >= m.end) return false;
    size_t n = m.path_len < cap_ - 1 ? m.path_len : cap_ - 1;
    std::memcpy(out_, m.path, n);
    out_[n] = '\0';
    *base_ = same_as_image(m) ? image_start_ : m.start - m.offset;
    return true;
  }

 private:
  bool same_as_image(const Mapping& m) const {
    return image_len_ == m.path_len && std::memcmp(image_path_, m.path, m.path_len) == 0;
  }
  void remember_image(const Mapping& m) {
    if (m.path_len >= sizeof image_path_) {
      image_len_ = 0;
      return;
    }
    std::memcpy(image_path_, m.path, m.path_len);
    image_len_ = m.path_len;
    image_start_ = m.start - m.offset;
  }

  uintptr_t address_;
  char* out_;
  size_t cap_;
  uintptr_t* base_;
  char image_path_[1024] = {};
  size_t image_len_ = 0;
  uintptr_t image_start_ = 0;
};

}  // namespace

bool find_module_in_maps(const char* maps, size_t maps_len, uintptr_t address, char* path,
                         size_t path_cap, uintptr_t* base) {
  if (path_cap == 0) return false;
  path[0] = '\0';
  *base = 0;
  Finder finder(address, path, path_cap, base);
  const char* p = maps;
  const char* end = maps + maps_len;
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* line_end = nl ? nl : end;
    if (finder.line(p, line_end)) return true;
    p = nl ? nl + 1 : end;
  }
  path[0] = '\0';
  *base = 0;
  return false;
}

bool find_module(uintptr_t address, char* path, size_t path_cap, uintptr_t* base) {
  if (path_cap == 0) return false;
  path[0] = '\0';
  *base = 0;
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  Finder finder(address, path, path_cap, base);
  char buf[8192];
  size_t fill = 0;
  bool found = false;
  bool skipping = false;  // inside a line longer than the buffer
  for (;;) {
    ssize_t r = read(fd, buf + fill, sizeof buf - fill);
    if (r <= 0) {
      if (fill > 0 && !skipping) found = finder.line(buf, buf + fill);
      break;
    }
    fill += static_cast<size_t>(r);
    size_t pos = 0;
    while (!found) {
      char* nl = static_cast<char*>(std::memchr(buf + pos, '\n', fill - pos));
      if (!nl) break;
      if (!skipping) found = finder.line(buf + pos, nl);
      skipping = false;
      pos = static_cast<size_t>(nl - buf) + 1;
    }
    if (found) break;
    if (pos == 0 && fill == sizeof buf) {
      skipping = true;  // an overlong line: drop what we have of it
      fill = 0;
      continue;
    }
    std::memmove(buf, buf + pos, fill - pos);
    fill -= pos;
  }
  close(fd);
  if (!found) {
    path[0] = '\0';
    *base = 0;
  }
  return found;
}

}  // namespace platform_crash
