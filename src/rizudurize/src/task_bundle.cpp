// .task bundles are ZIP archives whose entries are stored, not compressed: an entry is found
// through the central directory and copied out as it lies in the file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bytes.h"
#include "rizudurize/tflite.h"
#include "vesk-pal/text.h"

namespace rizudurize {
namespace {

using detail::fits;
using detail::le16;
using detail::le32;

// Pulls one named entry, or the list of entry names, out of an archive held in memory. Both
// readers go through walk_central, which finds the end record from the back of the file, follows
// it to the central directory and hands each entry to a visitor. Offsets and lengths come from the
// file itself, so fits checks a range before the bytes there are read. Failures come back as a
// failed Result.
constexpr uint32_t kEocdSig = 0x06054B50;
constexpr uint32_t kCentralSig = 0x02014B50;
constexpr uint32_t kLocalSig = 0x04034B50;
constexpr uint64_t kEocdSize = 22;
// 22 bytes of record plus a comment of up to 65535, since its length is a 16-bit field.
constexpr uint64_t kEocdSearch = 65557;  // the record plus the longest comment

struct CentralEntry {
  // A view into the archive bytes, valid only while they live.
  std::string_view name;
  bool name_ok;
  uint16_t method;
  uint32_t compressed_size;
  uint32_t local_offset;
};

// Walks the central directory; `visit` returns true to stop.
template <class Visit>
Status walk_central(std::span<const uint8_t> zip, Visit&& visit) {
  if (zip.size() < kEocdSize) return vesk_pal::fail("file too small to be a ZIP/.task bundle");
  uint64_t lowest = zip.size() > kEocdSearch ? zip.size() - kEocdSearch : 0;
  std::optional<uint64_t> eocd;
  // Backwards, so the match nearest the end wins. A 100-byte file is tried from 78 down to 0; the
  // break at lowest comes before --at could wrap below zero.
  for (uint64_t at = zip.size() - kEocdSize;; --at) {
    if (le32(zip, at) == kEocdSig) { eocd = at; break; }
    if (at == lowest) break;
  }
  if (!eocd) return vesk_pal::fail("ZIP EOCD signature not found");
  uint16_t count = le16(zip, *eocd + 10);
  uint64_t at = le32(zip, *eocd + 16);
  for (uint32_t i = 0; i < count; ++i) {
    // A record that doesn't fit or lacks the signature ends the walk without an error, keeping
    // what was already visited.
    if (!fits(zip, at, 46) || le32(zip, at) != kCentralSig) break;
    uint16_t name_len = le16(zip, at + 28);
    // Name, extra field and comment follow the 46 fixed bytes. next may lie past the end; the
    // check at the top of the next turn catches that.
    uint64_t next = at + 46 + name_len + le16(zip, at + 30) + le16(zip, at + 32);
    if (!fits(zip, at + 46, name_len))
      return vesk_pal::fail("invalid ZIP central directory entry: name runs past the end of the file");
    std::string_view name(reinterpret_cast<const char*>(zip.data() + at + 46), name_len);
    CentralEntry e{name, vesk_pal::is_valid_utf8(name), le16(zip, at + 10), le32(zip, at + 20), le32(zip, at + 42)};
    if (visit(e)) return {};
    at = next;
  }
  return {};
}

}  // namespace

Result<std::vector<uint8_t>> read_task_entry(std::span<const uint8_t> zip, std::string_view entry,
                                             std::string_view path) {
  // Empty means no entry matched; a held failure means one matched but couldn't be read. The first
  // match stops the walk, so later duplicates are ignored.
  std::optional<Result<std::vector<uint8_t>>> found;
  auto walked = walk_central(zip, [&](const CentralEntry& e) {
    if (!e.name_ok || e.name != entry) return false;
    if (e.method != 0) {
      found = vesk_pal::fail("entry " + std::string(e.name) + " uses compression method " +
                             std::to_string(e.method) + " (expected STORE=0)");
      return true;
    }
    uint64_t lh = e.local_offset;
    if (!fits(zip, lh, 30) || le32(zip, lh) != kLocalSig) {
      found = vesk_pal::fail("invalid ZIP local header");
      return true;
    }
    // The local header has its own name and extra lengths, which may differ from the central ones.
    // With lh 0, a 10-byte name and 6 extra bytes, data starts at 46.
    uint64_t start = lh + 30 + le16(zip, lh + 26) + le16(zip, lh + 28);
    if (!fits(zip, start, e.compressed_size)) {
      found = vesk_pal::fail("truncated ZIP payload");
      return true;
    }
    found = std::vector<uint8_t>(zip.begin() + static_cast<ptrdiff_t>(start),
                                 zip.begin() + static_cast<ptrdiff_t>(start + e.compressed_size));
    return true;
  });
  if (!walked) return vesk_pal::fail(std::move(walked).error());
  if (found) return std::move(*found);
  return vesk_pal::fail("entry '" + std::string(entry) + "' not found in " + std::string(path));
}

Result<std::vector<std::string>> list_task_entries(std::span<const uint8_t> zip) {
  std::vector<std::string> names;
  auto walked = walk_central(zip, [&](const CentralEntry& e) {
    if (e.name_ok) names.emplace_back(e.name);
    return false;
  });
  if (!walked) return vesk_pal::fail(std::move(walked).error());
  return names;
}

namespace {

Result<std::vector<uint8_t>> read_whole_file(const std::string& path) {
  auto failed = [&](int err) {
    return vesk_pal::fail("failed to read " + path + ": " + std::strerror(err));
  };
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return failed(err);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

}  // namespace

Result<std::vector<uint8_t>> read_task_bundle(const std::string& path, std::string_view entry) {
  auto bytes = read_whole_file(path);
  if (!bytes) return vesk_pal::fail(std::move(bytes).error());
  // The result is its own copy, so the archive buffer can go on return.
  return read_task_entry(*bytes, entry, path);
}

}  // namespace rizudurize
