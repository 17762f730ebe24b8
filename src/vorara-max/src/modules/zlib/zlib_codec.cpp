// The zlib module's codec: libz does raw deflate and raw or zlib inflate; the gzip wrapper,
// the level-dependent headers and the output bound are ours.
#include "vorara-max/modules/zlib_codec.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vorara_max {

namespace {

using Status = ZlibInflated::Status;

// What libz writes into: grown without zero-filling what libz is about to overwrite (a large
// block grows in place by remapping), copied once into the result.
class OutBuffer {
 public:
  OutBuffer() = default;
  OutBuffer(const OutBuffer&) = delete;
  OutBuffer& operator=(const OutBuffer&) = delete;
  OutBuffer(OutBuffer&& o) noexcept : p_(o.p_), size_(o.size_), cap_(o.cap_) {
    o.p_ = nullptr;
    o.size_ = o.cap_ = 0;
  }
  ~OutBuffer() { std::free(p_); }

  // Room for `n` bytes in all; false when memory is short.
  bool reserve(size_t n) {
    if (n <= cap_) return true;
    void* q = std::realloc(p_, n);
    if (!q) return false;
    p_ = static_cast<char*>(q);
    cap_ = n;
    return true;
  }
  char* data() { return p_; }
  size_t size() const { return size_; }
  size_t capacity() const { return cap_; }
  void set_size(size_t n) { size_ = n; }
  bool append(std::string_view bytes) {
    if (!reserve(size_ + bytes.size())) return false;
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), p_ + size_);
    size_ += bytes.size();
    return true;
  }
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

// Appends the raw deflate stream of `data` to `out`.
bool raw_deflate(std::string_view data, int level, OutBuffer& out) {
  z_stream z{};
  // Window 15 and memory level 8 as every zlib binding uses, so streams are byte-equal.
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  const size_t at = out.size();
  // The bound and the longest trailer (gzip's eight bytes) in one reservation: no regrowth.
  if (!out.reserve(at + deflateBound(&z, static_cast<uLong>(data.size())) + 8)) {
    deflateEnd(&z);
    return false;
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
  z.avail_out = static_cast<uInt>(out.capacity() - at);
  deflate(&z, Z_FINISH);
  out.set_size(at + z.total_out);
  deflateEnd(&z);
  return true;
}

struct Inflated {
  Status status;
  OutBuffer output;
  size_t consumed = 0;  // input bytes the stream took
};

// Inflates in bounded steps into a growing buffer, stopping before the output passes the
// VM's bytes limit.
Inflated inflate_stream(std::string_view data) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return {Status::Invalid, {}};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  OutBuffer out;
  size_t left = data.size();
  int rc = Z_OK;
  for (;;) {
    if (z.avail_in == 0 && left > 0) {
      const size_t piece = std::min<size_t>(left, 1u << 30);
      z.avail_in = static_cast<uInt>(piece);
      left -= piece;
    }
    if (out.size() >= kZlibMaxOutput + 1) {
      inflateEnd(&z);
      return {Status::TooLarge, {}};
    }
    const size_t have = out.size();
    const size_t grow = std::min<size_t>(std::max<size_t>(have, 16384), 1u << 24);
    if (!out.reserve(std::min<size_t>(have + grow, kZlibMaxOutput + 1))) {
      inflateEnd(&z);
      return {Status::TooLarge, {}};
    }
    z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
    z.avail_out = static_cast<uInt>(out.capacity() - have);
    rc = inflate(&z, Z_NO_FLUSH);
    out.set_size(out.capacity() - z.avail_out);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    if (rc == Z_BUF_ERROR && z.avail_out != 0 && z.avail_in == 0 && left == 0) {
      inflateEnd(&z);
      return {Status::Incomplete, {}};
    }
    if (rc == Z_BUF_ERROR) continue;  // output full: grow and go on
    inflateEnd(&z);
    return {Status::Invalid, {}};
  }
  const size_t consumed = data.size() - left - z.avail_in;
  inflateEnd(&z);
  if (out.size() > kZlibMaxOutput) return {Status::TooLarge, {}};
  return {Status::Complete, std::move(out), consumed};
}

uint32_t read_le32(std::string_view d, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(d[at + static_cast<size_t>(i)]);
  return v;
}

uint32_t read_be32(std::string_view d, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(d[at + i]);
  return v;
}

void put_be32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}
void put_le32(std::string& out, uint32_t v) {
  for (int s = 0; s <= 24; s += 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// The length of the gzip header at the start of `data`, or 0 when it cannot be read.
size_t gzip_header_length(std::string_view d) {
  if (d.size() < 10 || static_cast<uint8_t>(d[0]) != 0x1F || static_cast<uint8_t>(d[1]) != 0x8B ||
      d[2] != 8)
    return 0;
  const auto flags = static_cast<uint8_t>(d[3]);
  size_t at = 10;
  if (flags & 0x04) {
    if (d.size() < 12) return 0;
    at = 12 + (static_cast<uint8_t>(d[10]) | (size_t{static_cast<uint8_t>(d[11])} << 8));
  }
  for (uint8_t field : {uint8_t{0x08}, uint8_t{0x10}}) {
    if (!(flags & field)) continue;
    if (at >= d.size()) return 0;
    const size_t zero = d.find('\0', at);
    if (zero == std::string_view::npos) return 0;
    at = zero + 1;
  }
  if (flags & 0x02) at += 2;
  return at > d.size() ? 0 : at;
}

Inflated gunzip(std::string_view data) {
  const size_t header = gzip_header_length(data);
  if (header == 0) return {data.size() < 18 ? Status::Incomplete : Status::Invalid, {}};
  Inflated body = inflate_stream(data.substr(header));
  if (body.status != Status::Complete) return {body.status, {}};
  // The trailer follows the deflate data directly; anything after it is not examined.
  const size_t trailer = header + body.consumed;
  if (data.size() - trailer < 8) return {Status::Incomplete, {}};
  const std::string_view out = body.output.view();
  if (read_le32(data, trailer) != zlib_crc32(out, 0) ||
      read_le32(data, trailer + 4) != static_cast<uint32_t>(out.size()))
    return {Status::Invalid, {}};
  return {Status::Complete, std::move(body.output)};
}

// A zlib stream: its two-byte header and its Adler-32 trailer are read here, under the rules
// libz applies, and the deflate data between them inflated raw, so the trailer is checked by
// the fast checksum instead of libz's own.
Inflated unwrap_zlib(std::string_view data) {
  if (data.size() < 2) return {Status::Incomplete, {}};
  const auto cmf = static_cast<uint8_t>(data[0]);
  const auto flg = static_cast<uint8_t>(data[1]);
  // The check bits, the method (deflate), a window of at most 32 KiB, and no preset dictionary.
  if (((cmf << 8) | flg) % 31 != 0 || (cmf & 0x0F) != 8 || (cmf >> 4) > 7 || (flg & 0x20))
    return {Status::Invalid, {}};
  Inflated body = inflate_stream(data.substr(2));
  if (body.status != Status::Complete) return {body.status, {}};
  const size_t trailer = 2 + body.consumed;
  if (data.size() - trailer < 4) return {Status::Incomplete, {}};
  if (read_be32(data, trailer) != zlib_adler32(body.output.view(), 1)) return {Status::Invalid, {}};
  body.consumed = trailer + 4;
  return body;
}

// The header, the deflate stream and the trailer in one buffer.
OutBuffer compress_whole(std::string_view data, int level, ZlibFormat format) {
  OutBuffer out;
  std::string header;
  if (format == ZlibFormat::Zlib) {
    header = "\x78";
    header.push_back(static_cast<char>(level <= 1 ? 0x01 : level <= 5 ? 0x5E : level == 6 ? 0x9C : 0xDA));
  } else if (format == ZlibFormat::Gzip) {
    header.assign("\x1F\x8B\x08\x00\x00\x00\x00\x00", 8);
    header.push_back(static_cast<char>(level == 9 ? 2 : level == 1 ? 4 : 0));
    header.push_back(static_cast<char>(0xFF));
  }
  out.append(header);
  raw_deflate(data, level, out);
  std::string trailer;
  if (format == ZlibFormat::Zlib) put_be32(trailer, zlib_adler32(data, 1));
  if (format == ZlibFormat::Gzip) {
    put_le32(trailer, zlib_crc32(data, 0));
    put_le32(trailer, static_cast<uint32_t>(data.size()));
  }
  out.append(trailer);
  return out;
}

Inflated decompress_whole(std::string_view data, ZlibFormat format) {
  if (format == ZlibFormat::Auto)
    format = data.size() >= 2 && static_cast<uint8_t>(data[0]) == 0x1F &&
                     static_cast<uint8_t>(data[1]) == 0x8B
                 ? ZlibFormat::Gzip
                 : ZlibFormat::Zlib;
  if (format == ZlibFormat::Gzip) return gunzip(data);
  if (format == ZlibFormat::Zlib) return unwrap_zlib(data);
  return inflate_stream(data);
}

}  // namespace

std::string zlib_compress_buffer(std::string_view data, int level, ZlibFormat format) {
  return compress_whole(data, level, format).take<std::string>();
}

std::vector<uint8_t> zlib_compress_bytes(std::string_view data, int level, ZlibFormat format) {
  return compress_whole(data, level, format).take<std::vector<uint8_t>>();
}

ZlibInflated zlib_decompress_buffer(std::string_view data, ZlibFormat format) {
  const Inflated r = decompress_whole(data, format);
  if (r.status != Status::Complete) return {r.status, {}};
  return {r.status, r.output.take<std::string>()};
}

ZlibInflatedBytes zlib_decompress_bytes(std::string_view data, ZlibFormat format) {
  const Inflated r = decompress_whole(data, format);
  if (r.status != Status::Complete) return {r.status, {}};
  return {r.status, r.output.take<std::vector<uint8_t>>()};
}

ZlibInflater::ZlibInflater(ZlibFormat format) : format_(format) {}

ZlibInflater::~ZlibInflater() {
  if (stream_) {
    auto* z = static_cast<z_stream*>(stream_);
    inflateEnd(z);
    delete z;
  }
}

Status ZlibInflater::feed(std::string_view piece) {
  if (status_ != Status::Incomplete) return status_;
  if (!stream_) {
    held_.append(piece);
    if (format_ == ZlibFormat::Auto) {
      if (held_.size() < 2) return status_;
      format_ = static_cast<uint8_t>(held_[0]) == 0x1F && static_cast<uint8_t>(held_[1]) == 0x8B
                    ? ZlibFormat::Gzip
                    : ZlibFormat::Zlib;
    }
    size_t header = 0;
    if (format_ == ZlibFormat::Gzip) {
      header = gzip_header_length(held_);
      if (header == 0) return status_ = held_.size() < 18 ? Status::Incomplete : Status::Invalid;
    }
    auto* z = new z_stream{};
    if (inflateInit2(z, format_ == ZlibFormat::Zlib ? 15 : -15) != Z_OK) {
      delete z;
      return status_ = Status::Invalid;
    }
    stream_ = z;
    const std::string rest = held_.substr(header);
    held_.clear();
    return status_ = inflate_piece(rest);
  }
  return status_ = inflate_piece(piece);
}

Status ZlibInflater::inflate_piece(std::string_view piece) {
  auto* z = static_cast<z_stream*>(stream_);
  if (!in_trailer_) {
    z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
    size_t left = piece.size();
    for (;;) {
      if (z->avail_in == 0 && left > 0) {
        const size_t part = std::min<size_t>(left, 1u << 30);
        z->avail_in = static_cast<uInt>(part);
        left -= part;
      }
      if (output_.size() > kZlibMaxOutput) {
        output_.clear();
        output_.shrink_to_fit();
        return Status::TooLarge;
      }
      const size_t have = output_.size();
      const size_t grow = std::min<size_t>(std::max<size_t>(have, 16384), 1u << 24);
      output_.resize(std::min<size_t>(have + grow, kZlibMaxOutput + 1));
      z->next_out = reinterpret_cast<Bytef*>(output_.data() + have);
      z->avail_out = static_cast<uInt>(output_.size() - have);
      const int rc = inflate(z, Z_NO_FLUSH);
      output_.resize(output_.size() - z->avail_out);
      if (rc == Z_STREAM_END) break;
      if (rc == Z_OK || (rc == Z_BUF_ERROR && z->avail_out == 0)) continue;
      if (rc == Z_BUF_ERROR && z->avail_in == 0 && left == 0) return Status::Incomplete;
      output_.clear();
      return Status::Invalid;
    }
    if (output_.size() > kZlibMaxOutput) {
      output_.clear();
      return Status::TooLarge;
    }
    if (format_ != ZlibFormat::Gzip) return Status::Complete;
    in_trailer_ = true;
    held_.assign(reinterpret_cast<const char*>(z->next_in), z->avail_in);
    held_.append(piece.substr(piece.size() - left));
  } else {
    held_.append(piece);
  }
  if (held_.size() < 8) return Status::Incomplete;
  if (read_le32(held_, 0) != zlib_crc32(output_, 0) ||
      read_le32(held_, 4) != static_cast<uint32_t>(output_.size())) {
    output_.clear();
    return Status::Invalid;
  }
  held_.clear();
  return Status::Complete;
}

// Both checksums come from ISA-L, which picks its vector code for this CPU at the first call;
// for every length, alignment and start value they equal libz's (the unit tests hold them to
// it). Its gzip CRC takes and returns the finished value, as libz does, so runs chain.
uint32_t zlib_crc32(std::string_view data, uint32_t value) {
  if (data.empty()) return value;
  return crc32_gzip_refl(value, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

uint32_t zlib_adler32(std::string_view data, uint32_t value) {
  // An empty buffer gives the value back as it came, even with a half of 65521 or more (zlib
  // itself would reduce it).
  if (data.empty()) return value;
  return isal_adler32(value, reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

}  // namespace vorara_max
