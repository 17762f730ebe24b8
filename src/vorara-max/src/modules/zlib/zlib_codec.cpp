// The zlib module's codec: libz does raw deflate, raw inflate and every streaming inflate;
// ISA-L inflates whole zlib and gzip streams; the wrappers, the level-dependent headers and
// the output bound are ours.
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

// Room for inflate to write into, for an output of at most the limit: the buffer grows only
// once it is full, by its own size (at least 16 KiB, at most 16 MiB at a time), and never past
// one byte more than the limit, so that an overlong output shows. False when memory is short.
bool make_room(ZlibBuffer& out) {
  const size_t have = out.size();
  if (have < out.capacity()) return true;
  const size_t grow = std::min<size_t>(std::max<size_t>(have, 16384), 1u << 24);
  return out.reserve(std::min<size_t>(have + grow, kZlibMaxOutput + 1));
}

// Appends the raw deflate stream of `data` to `out`.
bool raw_deflate(std::string_view data, int level, ZlibBuffer& out) {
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
  ZlibBuffer output;
  size_t consumed = 0;  // input bytes the stream took
};

// Inflates in bounded steps into a growing buffer, stopping before the output passes the
// VM's bytes limit.
Inflated inflate_stream(std::string_view data) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return {Status::Invalid, {}};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  ZlibBuffer out;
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
    if (!make_room(out)) {
      inflateEnd(&z);
      return {Status::TooLarge, {}};
    }
    const size_t have = out.size();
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

// The same with ISA-L's inflate, several times faster than libz's, for a stream whose wrapper
// carries a checksum of the output: corrupt data that one inflater might take where the
// other refuses it still fails the check. The bytes of the stream that ISA-L's bit buffer
// holds beyond its end are given back, so `consumed` ends where the trailer begins.
Inflated inflate_checked_stream(std::string_view data) {
  inflate_state s;
  isal_inflate_init(&s);
  s.crc_flag = ISAL_DEFLATE;
  s.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(data.data()));
  ZlibBuffer out;
  size_t left = data.size();
  for (;;) {
    if (s.avail_in == 0 && left > 0) {
      const size_t piece = std::min<size_t>(left, 1u << 30);
      s.avail_in = static_cast<uint32_t>(piece);
      left -= piece;
    }
    if (out.size() >= kZlibMaxOutput + 1 || !make_room(out)) return {Status::TooLarge, {}};
    const size_t have = out.size();
    s.next_out = reinterpret_cast<uint8_t*>(out.data() + have);
    s.avail_out = static_cast<uint32_t>(out.capacity() - have);
    const int rc = isal_inflate(&s);
    out.set_size(out.capacity() - s.avail_out);
    if (rc != ISAL_DECOMP_OK && rc != ISAL_END_INPUT && rc != ISAL_OUT_OVERFLOW) return {Status::Invalid, {}};
    if (s.block_state == ISAL_BLOCK_FINISH) break;
    if (s.avail_out == 0) continue;  // output full: grow and go on
    if (s.avail_in == 0 && left == 0) return {Status::Incomplete, {}};
  }
  const size_t buffered = static_cast<size_t>(std::max<int32_t>(s.read_in_length, 0)) / 8;
  const size_t consumed = data.size() - left - s.avail_in - buffered;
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
  Inflated body = inflate_checked_stream(data.substr(header));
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

// The check bits, the method (deflate), a window of at most 32 KiB, and no preset dictionary,
// in the first two bytes of `d`.
bool zlib_header_ok(std::string_view d) {
  const auto cmf = static_cast<uint8_t>(d[0]);
  const auto flg = static_cast<uint8_t>(d[1]);
  return ((cmf << 8) | flg) % 31 == 0 && (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && !(flg & 0x20);
}

// A zlib stream: its two-byte header and its Adler-32 trailer are read here, under the rules
// libz applies, and the deflate data between them inflated raw, so the trailer is checked by
// the fast checksum instead of libz's own.
Inflated unwrap_zlib(std::string_view data) {
  if (data.size() < 2) return {Status::Incomplete, {}};
  if (!zlib_header_ok(data)) return {Status::Invalid, {}};
  Inflated body = inflate_checked_stream(data.substr(2));
  if (body.status != Status::Complete) return {body.status, {}};
  const size_t trailer = 2 + body.consumed;
  if (data.size() - trailer < 4) return {Status::Incomplete, {}};
  if (read_be32(data, trailer) != zlib_adler32(body.output.view(), 1)) return {Status::Invalid, {}};
  body.consumed = trailer + 4;
  return body;
}

// The header, the deflate stream and the trailer in one buffer.
ZlibBuffer compress_whole(std::string_view data, int level, ZlibFormat format) {
  ZlibBuffer out;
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

ZlibBuffer::~ZlibBuffer() { std::free(p_); }

bool ZlibBuffer::reserve(size_t n) {
  if (n <= cap_) return true;
  void* q = std::realloc(p_, n);
  if (!q) return false;
  p_ = static_cast<char*>(q);
  cap_ = n;
  return true;
}

bool ZlibBuffer::append(std::string_view bytes) {
  if (!reserve(size_ + bytes.size())) return false;
  if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), p_ + size_);
  size_ += bytes.size();
  return true;
}

ZlibInflater::ZlibInflater(ZlibFormat format) : format_(format) {}

ZlibInflater::~ZlibInflater() {
  if (stream_) {
    auto* z = static_cast<z_stream*>(stream_);
    inflateEnd(z);
    delete z;
  }
}

std::vector<uint8_t> ZlibInflater::take_output() {
  std::vector<uint8_t> out = output_.take<std::vector<uint8_t>>();
  output_.release();
  return out;
}

Status ZlibInflater::feed(std::string_view piece) {
  if (status_ != Status::Incomplete) return status_;
  return status_ = stream_ ? inflate_piece(piece) : start(piece);
}

// Gathers the wrapper's header; once it is whole, the deflate data after it goes to a raw
// inflate stream. Both wrappers' trailers are checked here, by the fast checksums.
Status ZlibInflater::start(std::string_view piece) {
  held_.append(piece);
  if (format_ == ZlibFormat::Auto) {
    if (held_.size() < 2) return Status::Incomplete;
    format_ = static_cast<uint8_t>(held_[0]) == 0x1F && static_cast<uint8_t>(held_[1]) == 0x8B
                  ? ZlibFormat::Gzip
                  : ZlibFormat::Zlib;
  }
  size_t header = 0;
  if (format_ == ZlibFormat::Gzip) {
    header = gzip_header_length(held_);
    if (header == 0) return held_.size() < 18 ? Status::Incomplete : Status::Invalid;
  } else if (format_ == ZlibFormat::Zlib) {
    if (held_.size() < 2) return Status::Incomplete;
    if (!zlib_header_ok(held_)) return Status::Invalid;
    header = 2;
  }
  auto* z = new z_stream{};
  if (inflateInit2(z, -15) != Z_OK) {
    delete z;
    return Status::Invalid;
  }
  stream_ = z;
  const std::string rest = held_.substr(header);
  held_.clear();
  return inflate_piece(rest);
}

Status ZlibInflater::inflate_piece(std::string_view piece) {
  if (in_trailer_) {
    held_.append(piece);
    return check_trailer();
  }
  auto* z = static_cast<z_stream*>(stream_);
  z->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
  size_t left = piece.size();
  for (;;) {
    if (z->avail_in == 0 && left > 0) {
      const size_t part = std::min<size_t>(left, 1u << 30);
      z->avail_in = static_cast<uInt>(part);
      left -= part;
    }
    if (output_.size() > kZlibMaxOutput || !make_room(output_)) {
      output_.release();
      return Status::TooLarge;
    }
    const size_t have = output_.size();
    z->next_out = reinterpret_cast<Bytef*>(output_.data() + have);
    z->avail_out = static_cast<uInt>(output_.capacity() - have);
    const int rc = inflate(z, Z_NO_FLUSH);
    output_.set_size(output_.capacity() - z->avail_out);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK || (rc == Z_BUF_ERROR && z->avail_out == 0)) continue;
    if (rc == Z_BUF_ERROR && z->avail_in == 0 && left == 0) return Status::Incomplete;
    output_.release();
    return Status::Invalid;
  }
  if (output_.size() > kZlibMaxOutput) {
    output_.release();
    return Status::TooLarge;
  }
  if (format_ == ZlibFormat::Raw) return Status::Complete;
  in_trailer_ = true;
  held_.assign(reinterpret_cast<const char*>(z->next_in), z->avail_in);
  held_.append(piece.substr(piece.size() - left));
  return check_trailer();
}

// Gzip's CRC-32 and length, or zlib's Adler-32 (most significant byte first), once all of
// the trailer is held; what follows it is not examined.
Status ZlibInflater::check_trailer() {
  const bool gzip = format_ == ZlibFormat::Gzip;
  if (held_.size() < (gzip ? 8u : 4u)) return Status::Incomplete;
  const std::string_view out = output_.view();
  const bool ok = gzip ? read_le32(held_, 0) == zlib_crc32(out, 0) &&
                             read_le32(held_, 4) == static_cast<uint32_t>(out.size())
                       : read_be32(held_, 0) == zlib_adler32(out, 1);
  held_.clear();
  if (ok) return Status::Complete;
  output_.release();
  return Status::Invalid;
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
