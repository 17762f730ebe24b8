// Whole-buffer zlib, raw and gzip streams over libz's raw deflate and inflate, and the two
// checksums of the zlib module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorara_max {

enum class ZlibFormat : uint8_t { Zlib = 0, Raw = 1, Gzip = 2, Auto = 3 };

// The largest output an inflate may produce: the VM's bytes limit.
inline constexpr uint64_t kZlibMaxOutput = uint64_t{1} << 28;

// `data` deflated at `level` (0 to 9) and wrapped as `format` (never Auto).
std::string zlib_compress_buffer(std::string_view data, int level, ZlibFormat format);

struct ZlibInflated {
  enum class Status : uint8_t { Complete, Incomplete, Invalid, TooLarge } status;
  std::string output;  // filled only when Complete
};
// The first whole stream of `format` at the start of `data`; bytes after it are not examined.
ZlibInflated zlib_decompress_buffer(std::string_view data, ZlibFormat format);

// The same two as the item buffer of a bytes object.
std::vector<uint8_t> zlib_compress_bytes(std::string_view data, int level, ZlibFormat format);
struct ZlibInflatedBytes {
  ZlibInflated::Status status;
  std::vector<uint8_t> output;  // filled only when Complete
};
ZlibInflatedBytes zlib_decompress_bytes(std::string_view data, ZlibFormat format);

// One stream inflated piece by piece: each piece is fed once to a live inflate stream, and
// the output is handed over only when the whole stream has arrived.
class ZlibInflater {
 public:
  explicit ZlibInflater(ZlibFormat format);
  ~ZlibInflater();
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;

  // Complete (output in `take_output`), Incomplete (more input wanted), or a failure that
  // every later call repeats.
  ZlibInflated::Status feed(std::string_view piece);
  std::string take_output() { return std::move(output_); }

 private:
  ZlibInflated::Status inflate_piece(std::string_view piece);

  ZlibFormat format_;
  void* stream_ = nullptr;  // the live z_stream once the wrapper is known
  std::string held_;        // bytes not yet given to the stream: a gzip header, a trailer
  std::string output_;
  bool in_trailer_ = false;
  ZlibInflated::Status status_ = ZlibInflated::Status::Incomplete;
};

uint32_t zlib_crc32(std::string_view data, uint32_t value);
// Empty data gives `value` unchanged, even when a half is 65521 or more.
uint32_t zlib_adler32(std::string_view data, uint32_t value);

}  // namespace vorara_max
