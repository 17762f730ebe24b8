// The gzip reader of dataset files: the member header is parsed here and the data after it is
// inflated by zlib as one raw deflate stream, into a buffer that may grow to a fixed limit.
#include "gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "file_io.h"
#include "vesk-pal/text.h"

namespace veskai_core::detail {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// Loads a file whole and, when it looks like gzip, inflates its first member in memory.
// read_data_file() checks length and leading bytes, then gunzip() steps over the optional header
// fields these flags announce and feeds the data to zlib through an Inflater, which owns the zlib
// state. The output buffer doubles as needed up to one byte past the limit, and that extra byte
// tells output that is too long from output that fits exactly.
constexpr unsigned char kFlagHeaderCrc = 2, kFlagExtra = 4, kFlagName = 8, kFlagComment = 16;

// Past the next zero byte from `at`, or one past the end when there is none.
size_t skip_zero_terminated(std::string_view bytes, size_t at) {
  size_t zero = bytes.find('\0', std::min(at, bytes.size()));
  // The position past the end makes the length check in gunzip() report a truncated stream.
  return zero == std::string_view::npos ? bytes.size() + 1 : zero + 1;
}

// Not copyable, because two copies would release the same zlib state.
class Inflater {
 public:
  // Negative window bits tell zlib to expect raw deflate data with a window of up to 32 KiB,
  // without header or trailer.
  Inflater() { ok_ = inflateInit2(&zs_, -15) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&zs_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return ok_; }
  z_stream& stream() { return zs_; }

 private:
  z_stream zs_{};
  bool ok_ = false;
};

}  // namespace

// Needs at least 18 bytes, as the fixed header and trailer are read without a length test;
// read_data_file() ensures that.
Result<std::string> gunzip(std::string_view bytes, const std::string& path, uint64_t limit) {
  auto error = [&](std::string_view what) { return fail(cat("gunzip ", path, ": ", what)); };
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (byte(2) != 8) return error(cat("unsupported compression method ", unsigned(byte(2))));
  const unsigned char flags = byte(3);
  size_t start = 10;
  // The extra field has a two-byte little-endian length: bytes 5 and 1 mean 261, so the next field
  // starts at 273.
  if (flags & kFlagExtra) start = 12 + (size_t(byte(10)) | size_t(byte(11)) << 8);
  // The format fixes the order extra field, name, comment, header checksum, so these tests cannot
  // be rearranged.
  if (flags & kFlagName) start = skip_zero_terminated(bytes, start);
  if (flags & kFlagComment) start = skip_zero_terminated(bytes, start);
  if (flags & kFlagHeaderCrc) start += 2;
  if (start + 8 > bytes.size()) return error("truncated gzip stream");
  std::string_view data = bytes.substr(start, bytes.size() - 8 - start);

  // The trailer's size (modulo 2^32) is only a hint for the first allocation.
  uint64_t hint = uint64_t(byte(bytes.size() - 4)) | uint64_t(byte(bytes.size() - 3)) << 8 |
                  uint64_t(byte(bytes.size() - 2)) << 16 | uint64_t(byte(bytes.size() - 1)) << 24;
  std::string out;
  out.resize(static_cast<size_t>(std::clamp<uint64_t>(hint, 1 << 16, limit + 1)));
  size_t used = 0;

  Inflater inflater;
  if (!inflater.ok()) return error("cannot start the inflater");
  z_stream& zs = inflater.stream();
  size_t fed = 0;
  for (;;) {
    // With a limit of 100000 and a first buffer of 65536, the next size is 100001, not 131072.
    if (used == out.size()) {
      if (used > limit) break;
      out.resize(static_cast<size_t>(std::min<uint64_t>(uint64_t(out.size()) * 2, limit + 1)));
    }
    if (zs.avail_in == 0 && fed < data.size()) {
      // zlib's counters are narrower than size_t on 64-bit platforms, so large input is fed in
      // pieces.
      size_t chunk = std::min<size_t>(data.size() - fed, UINT_MAX);
      zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
      zs.avail_in = static_cast<uInt>(chunk);
      fed += chunk;
    }
    size_t room = std::min<size_t>(out.size() - used, UINT_MAX);
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    zs.avail_out = static_cast<uInt>(room);
    int ret = inflate(&zs, Z_NO_FLUSH);
    used += room - zs.avail_out;
    // Tested before the end of the stream, so a last block that crosses the limit is still
    // refused.
    if (used > limit) break;
    if (ret == Z_STREAM_END) {
      out.resize(used);
      return out;
    }
    // This code only means that no progress was possible; it is final once all input has been
    // handed over and used up.
    if (ret == Z_BUF_ERROR && zs.avail_in == 0 && fed == data.size())
      return error("unexpected end of deflate stream");
    if (ret != Z_OK && ret != Z_BUF_ERROR) return error(zs.msg ? zs.msg : zError(ret));
  }
  return error(cat("output exceeds ", limit, " bytes"));
}

Result<std::string> read_data_file(const std::string& path, uint64_t limit) {
  Result<std::string> read = read_file(path);
  if (!read) return read;
  std::string_view bytes = *read;
  if (bytes.size() < 18 || bytes.substr(0, 2) != "\x1F\x8B") return read;
  return gunzip(bytes, path, limit);
}

}  // namespace veskai_core::detail
