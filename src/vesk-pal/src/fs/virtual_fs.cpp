// The behaviour VirtualFs and VirtualFile provide to every mount and file that does not override it.
#include "vesk-pal/fs/virtual_fs.h"

#include <algorithm>

namespace vesk_pal {

// Builds whole-file transfers from the open, read, write and stat of the concrete mount or file:
// VirtualFs::read opens a file and drains it through read_to_end, while VirtualFs::write opens
// one, passes the bytes to write_all and ends with flush.
FsStatus VirtualFile::flush() { return {}; }

FsResult<std::size_t> VirtualFile::read_to_end(Bytes& out) {
  std::uint8_t buffer[4096];
  std::size_t total = 0;
  for (;;) {
    std::size_t n = VESK_TRY(read(buffer));
    // Zero bytes mean the end of the file. An error returns sooner, and chunks appended before it
    // stay in out.
    if (n == 0) return total;
    out.insert(out.end(), buffer, buffer + n);
    total += n;
  }
}

FsStatus VirtualFile::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    std::size_t n = VESK_TRY(write(bytes));
    // Without progress the loop would never end, so zero counts as a failure.
    if (n == 0) return fail(fs_error_new(FsErrorKind::IoError, "fs.write_all", "wrote zero bytes"));
    // The clamp keeps subspan within its bounds.
    bytes = bytes.subspan(std::min(n, bytes.size()));
  }
  return {};
}

// A stat that fails for whatever reason reads as absent.
bool VirtualFs::exists(std::string_view path) { return stat(path).has_value(); }

std::optional<std::uint64_t> VirtualFs::quota() const { return std::nullopt; }

FsResult<Bytes> VirtualFs::read(std::string_view path) {
  FsOpenOptions options;
  options.read = true;
  std::unique_ptr<VirtualFile> file = VESK_TRY(open(path, options));
  Bytes out;
  VESK_TRY(file->read_to_end(out));
  return out;
}

FsStatus VirtualFs::write(std::string_view path, std::span<const std::uint8_t> bytes) {
  FsOpenOptions options;
  options.write = true;
  options.create = true;
  options.truncate = true;
  std::unique_ptr<VirtualFile> file = VESK_TRY(open(path, options));
  VESK_TRY(file->write_all(bytes));
  return file->flush();
}

}  // namespace vesk_pal
