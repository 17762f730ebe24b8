// Whole-buffer zlib, raw and gzip streams over libz's raw deflate and inflate, and the two
// checksums of the zlib module.
#pragma once

#include <cstddef>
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

// What inflate writes into: grown without zero-filling what inflate is about to overwrite (a
// large block grows in place by remapping), and copied once into its result.
class ZlibBuffer {
 public:
  ZlibBuffer() = default;
  ZlibBuffer(const ZlibBuffer&) = delete;
  ZlibBuffer& operator=(const ZlibBuffer&) = delete;
  ZlibBuffer(ZlibBuffer&& o) noexcept : p_(o.p_), size_(o.size_), cap_(o.cap_) {
    o.p_ = nullptr;
    o.size_ = o.cap_ = 0;
  }
  ZlibBuffer& operator=(ZlibBuffer&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(size_, o.size_);
    std::swap(cap_, o.cap_);
    return *this;
  }
  ~ZlibBuffer();

  // Room for `n` bytes in all; false when memory is short.
  bool reserve(size_t n);
  // Empty, with its memory given back.
  void release() { *this = ZlibBuffer{}; }
  char* data() { return p_; }
  size_t size() const { return size_; }
  size_t capacity() const { return cap_; }
  void set_size(size_t n) { size_ = n; }
  bool append(std::string_view bytes);
  std::string_view view() const { return {p_ ? p_ : "", size_}; }
  template <class Out>
  Out take() const {
    const std::string_view v = view();
    return Out(v.begin(), v.end());
  }

 private:
  char* p_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
};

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
  // The output as the item buffer of a bytes object; the inflater keeps nothing.
  std::vector<uint8_t> take_output();

 private:
  ZlibInflated::Status start(std::string_view piece);
  ZlibInflated::Status inflate_piece(std::string_view piece);
  ZlibInflated::Status check_trailer();

  ZlibFormat format_;
  void* stream_ = nullptr;  // the live raw z_stream once the wrapper is known
  std::string held_;        // bytes not yet given to the stream: a header, a trailer
  ZlibBuffer output_;
  bool in_trailer_ = false;
  ZlibInflated::Status status_ = ZlibInflated::Status::Incomplete;
};

uint32_t zlib_crc32(std::string_view data, uint32_t value);
// Empty data gives `value` unchanged, even when a half is 65521 or more.
uint32_t zlib_adler32(std::string_view data, uint32_t value);

}  // namespace vorara_max
