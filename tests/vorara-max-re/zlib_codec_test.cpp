// The zlib codec: headers by level and format, the incomplete/invalid split, gzip headers and
// trailers, the output bound and both checksums.
#include <zlib.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorara-max/modules/zlib_codec.h"

namespace vorara_max {
namespace {

using Status = ZlibInflated::Status;

std::string hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string sample() {
  std::string s;
  for (int i = 0; i < 2000; ++i) s += "温度 " + std::to_string(i * 7 % 113) + ";";
  return s;
}

// Outputs far larger than the first output step (the inflate buffer grows many times) and
// inputs that do not compress: the bytes forms give exactly the bytes of the text forms, and
// both come back whole. The inflated gzip output is what its trailer checks.
TEST(ZlibCodec, LargeBuffersAndBothResultForms) {
  std::string mixed = sample();
  while (mixed.size() < 3'000'000) mixed += mixed;
  uint32_t x = 12345;
  std::string noise(200'000, '\0');
  for (char& c : noise) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  for (const std::string& data : {mixed, noise, std::string()}) {
    for (const ZlibFormat f : {ZlibFormat::Zlib, ZlibFormat::Raw, ZlibFormat::Gzip}) {
      for (const int level : {0, 1, 9}) {
        const std::string z = zlib_compress_buffer(data, level, f);
        const std::vector<uint8_t> zb = zlib_compress_bytes(data, level, f);
        ASSERT_EQ(std::string(zb.begin(), zb.end()), z) << level << " " << static_cast<int>(f);
        const ZlibInflated back = zlib_decompress_buffer(z, f);
        ASSERT_EQ(back.status, Status::Complete);
        EXPECT_TRUE(back.output == data) << data.size() << " " << level;
        const ZlibInflatedBytes bytes = zlib_decompress_bytes(z, f);
        ASSERT_EQ(bytes.status, Status::Complete);
        EXPECT_TRUE(std::string(bytes.output.begin(), bytes.output.end()) == data);
        EXPECT_EQ(zlib_decompress_bytes(z.substr(0, z.size() - 1), f).status, Status::Incomplete);
      }
    }
  }
}

TEST(ZlibCodec, HeadersByLevelAndFormat) {
  struct Case {
    int level;
    ZlibFormat format;
    const char* prefix;
  };
  const Case cases[] = {
      {0, ZlibFormat::Zlib, "7801"},  {1, ZlibFormat::Zlib, "7801"},
      {2, ZlibFormat::Zlib, "785e"},  {5, ZlibFormat::Zlib, "785e"},
      {6, ZlibFormat::Zlib, "789c"},  {7, ZlibFormat::Zlib, "78da"},
      {9, ZlibFormat::Zlib, "78da"},  {9, ZlibFormat::Gzip, "1f8b08000000000002ff"},
      {1, ZlibFormat::Gzip, "1f8b08000000000004ff"},
      {0, ZlibFormat::Gzip, "1f8b08000000000000ff"},
      {6, ZlibFormat::Gzip, "1f8b08000000000000ff"},
  };
  const std::string data = sample();
  for (const Case& c : cases) {
    const std::string z = zlib_compress_buffer(data, c.level, c.format);
    EXPECT_EQ(hex(z).substr(0, std::string(c.prefix).size()), c.prefix) << c.level;
    const ZlibInflated back = zlib_decompress_buffer(z, c.format);
    ASSERT_EQ(back.status, Status::Complete) << c.level;
    EXPECT_EQ(back.output, data);
    // Auto detects either wrapper.
    EXPECT_EQ(zlib_decompress_buffer(z, ZlibFormat::Auto).output, data);
  }
  EXPECT_EQ(hex(zlib_compress_buffer("", 6, ZlibFormat::Zlib)), "789c030000000001");
  EXPECT_EQ(hex(zlib_compress_buffer("", 6, ZlibFormat::Gzip)),
            "1f8b08000000000000ff03000000000000000000");
  const std::string raw = zlib_compress_buffer(data, 6, ZlibFormat::Raw);
  EXPECT_EQ(zlib_decompress_buffer(raw, ZlibFormat::Raw).output, data);
}

// Byte-equal with libz's own zlib wrapper at every level.
TEST(ZlibCodec, ZlibStreamsEqualLibzCompress2) {
  const std::string data = sample();
  for (int level = 0; level <= 9; ++level) {
    std::string expect(compressBound(data.size()), '\0');
    uLongf n = expect.size();
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expect.data()), &n,
                        reinterpret_cast<const Bytef*>(data.data()), data.size(), level),
              Z_OK);
    expect.resize(n);
    EXPECT_EQ(hex(zlib_compress_buffer(data, level, ZlibFormat::Zlib)), hex(expect)) << level;
  }
}

TEST(ZlibCodec, EveryCutIsIncompleteAndTrailingBytesAreIgnored) {
  const std::string data = sample().substr(0, 3000);
  for (ZlibFormat f : {ZlibFormat::Zlib, ZlibFormat::Raw, ZlibFormat::Gzip}) {
    const std::string z = zlib_compress_buffer(data, 6, f);
    for (size_t cut = 1; cut < z.size(); ++cut)
      ASSERT_EQ(zlib_decompress_buffer(z.substr(0, cut), f).status, Status::Incomplete)
          << static_cast<int>(f) << " cut " << cut;
    const ZlibInflated extra = zlib_decompress_buffer(z + "junk after the stream", f);
    ASSERT_EQ(extra.status, Status::Complete) << static_cast<int>(f);
    EXPECT_EQ(extra.output, data);
  }
}

// A stream fed in two pieces, split at every position, completes exactly on its last byte;
// bytes after the stream (a gzip trailer included) are not examined.
TEST(ZlibCodec, InflaterCompletesAtEverySplit) {
  const std::string data = sample().substr(0, 1500);
  for (ZlibFormat f : {ZlibFormat::Zlib, ZlibFormat::Raw, ZlibFormat::Gzip}) {
    const std::string z = zlib_compress_buffer(data, 6, f) + "tail";
    const size_t end = z.size() - 4;
    for (size_t cut = 0; cut <= end; ++cut) {
      ZlibInflater in(f == ZlibFormat::Raw ? f : ZlibFormat::Auto);
      const Status first = in.feed(std::string_view(z).substr(0, cut));
      ASSERT_EQ(first, cut == end ? Status::Complete : Status::Incomplete) << cut;
      if (cut < end) {
        ASSERT_EQ(in.feed(std::string_view(z).substr(cut)), Status::Complete) << cut;
      }
      const std::vector<uint8_t> out = in.take_output();
      ASSERT_EQ(std::string(out.begin(), out.end()), data) << static_cast<int>(f) << " cut " << cut;
    }
  }
  // A failure stays: later pieces raise again.
  ZlibInflater bad(ZlibFormat::Zlib);
  EXPECT_EQ(bad.feed("\x78\x9c\xff\xff\xff"), Status::Invalid);
  EXPECT_EQ(bad.feed(zlib_compress_buffer("x", 6, ZlibFormat::Zlib)), Status::Invalid);
}

TEST(ZlibCodec, InvalidStreams) {
  std::string z = zlib_compress_buffer(sample(), 6, ZlibFormat::Zlib);
  z[z.size() - 1] ^= 1;  // Adler-32 trailer
  EXPECT_EQ(zlib_decompress_buffer(z, ZlibFormat::Zlib).status, Status::Invalid);
  EXPECT_EQ(zlib_decompress_buffer("not a zlib stream at all", ZlibFormat::Zlib).status,
            Status::Invalid);
  std::string g = zlib_compress_buffer("abc", 6, ZlibFormat::Gzip);
  g[g.size() - 5] ^= 1;  // CRC-32
  EXPECT_EQ(zlib_decompress_buffer(g, ZlibFormat::Gzip).status, Status::Invalid);
  std::string len = zlib_compress_buffer("abc", 6, ZlibFormat::Gzip);
  len[len.size() - 1] ^= 1;  // length field
  EXPECT_EQ(zlib_decompress_buffer(len, ZlibFormat::Gzip).status, Status::Invalid);
  // A bad gzip header: incomplete below 18 bytes, invalid from 18 on.
  EXPECT_EQ(zlib_decompress_buffer(std::string(17, 'x'), ZlibFormat::Gzip).status,
            Status::Incomplete);
  EXPECT_EQ(zlib_decompress_buffer(std::string(18, 'x'), ZlibFormat::Gzip).status,
            Status::Invalid);
}

// What libz itself makes of a whole zlib stream: complete, cut short, or invalid.
Status libz_status(std::string_view stream) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15), Z_OK);
  std::string out(1 << 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_NO_FLUSH);
  inflateEnd(&z);
  if (rc == Z_STREAM_END) return Status::Complete;
  return rc == Z_BUF_ERROR || rc == Z_OK ? Status::Incomplete : Status::Invalid;
}

// The zlib wrapper is read by our own code: every two-byte header in front of one deflate
// body, and that stream cut inside its trailer or with its checksum changed, is judged as
// libz judges it.
TEST(ZlibCodec, ZlibWrapperJudgedAsLibz) {
  const std::string whole = zlib_compress_buffer(sample(), 6, ZlibFormat::Zlib);
  const std::string body = whole.substr(2);
  int complete = 0;
  for (unsigned h = 0; h < 65536; ++h) {
    const std::string stream = std::string{static_cast<char>(h >> 8), static_cast<char>(h & 0xFF)} + body;
    const Status want = libz_status(stream);
    complete += want == Status::Complete;
    ASSERT_EQ(zlib_decompress_buffer(stream, ZlibFormat::Zlib).status, want) << h;
  }
  EXPECT_GT(complete, 0);
  for (size_t cut : {size_t{0}, size_t{1}, whole.size() - 4, whole.size() - 1})
    EXPECT_EQ(zlib_decompress_buffer(whole.substr(0, cut), ZlibFormat::Zlib).status,
              libz_status(whole.substr(0, cut)))
        << cut;
  for (size_t at = whole.size() - 4; at < whole.size(); ++at) {
    std::string bad = whole;
    bad[at] ^= 0x40;
    EXPECT_EQ(zlib_decompress_buffer(bad, ZlibFormat::Zlib).status, Status::Invalid) << at;
  }
}

TEST(ZlibCodec, GzipOptionalHeaderFields) {
  const std::string body = zlib_compress_buffer("hello", 6, ZlibFormat::Gzip).substr(10);
  // FEXTRA (2 bytes), FNAME, FCOMMENT and FHCRC.
  std::string header("\x1f\x8b\x08\x1e\0\0\0\0\0\xff", 10);
  header += std::string("\x02\x00xy", 4) + "name.txt" + std::string(1, '\0') + "注释" +
            std::string(1, '\0') + "\x12\x34";
  const ZlibInflated r = zlib_decompress_buffer(header + body, ZlibFormat::Gzip);
  ASSERT_EQ(r.status, Status::Complete);
  EXPECT_EQ(r.output, "hello");
  // A name without its zero: the whole input is read as a header that never ends.
  std::string unterminated("\x1f\x8b\x08\x08\0\0\0\0\0\xff", 10);
  EXPECT_EQ(zlib_decompress_buffer(unterminated + "abcdef", ZlibFormat::Gzip).status,
            Status::Incomplete);
  EXPECT_EQ(zlib_decompress_buffer(unterminated + std::string(30, 'a'), ZlibFormat::Gzip).status,
            Status::Invalid);
}

// The inflater's zlib wrapper: its header is judged once two bytes are held, its Adler-32
// trailer once four are, and a fault in either is invalid data, whatever the piece sizes.
TEST(ZlibCodec, InflaterChecksTheZlibWrapper) {
  const std::string good = zlib_compress_buffer(sample(), 6, ZlibFormat::Zlib);
  std::string bad_sum = good;
  bad_sum[bad_sum.size() - 1] ^= 1;
  std::string dict = good;
  dict[1] = static_cast<char>(0xBB);  // 0x78BB: a valid check, with the preset-dictionary bit
  std::string bad_check = good;
  bad_check[1] = static_cast<char>(0x9D);
  std::string window = good;
  window[0] = static_cast<char>(0x88);  // a 64 KiB window
  window[1] = static_cast<char>(0x1C);
  const struct {
    std::string stream;
    Status want;
  } cases[] = {
      {good, Status::Complete},
      {good.substr(0, good.size() - 1), Status::Incomplete},
      {good.substr(0, 1), Status::Incomplete},
      {bad_sum, Status::Invalid},
      {dict, Status::Invalid},
      {bad_check, Status::Invalid},
      {window, Status::Invalid},
  };
  for (const auto& c : cases) {
    for (size_t step : {size_t{1}, size_t{3}, size_t{4096}, c.stream.size()}) {
      ZlibInflater in(ZlibFormat::Zlib);
      Status got = Status::Incomplete;
      for (size_t at = 0; at < c.stream.size() && got == Status::Incomplete; at += step)
        got = in.feed(std::string_view(c.stream).substr(at, step));
      ASSERT_EQ(got, c.want) << hex(c.stream.substr(0, 2)) << " step " << step;
      ASSERT_EQ(zlib_decompress_buffer(c.stream, ZlibFormat::Zlib).status, c.want);
      if (got == Status::Complete) {
        const std::vector<uint8_t> out = in.take_output();
        ASSERT_EQ(std::string(out.begin(), out.end()), sample());
      }
    }
  }
}

// Many small pieces of a long stream: the output grows by doubling, and every byte arrives.
TEST(ZlibCodec, InflaterTakesALongStreamInSmallPieces) {
  std::string data;
  for (uint64_t i = 0; data.size() < (3u << 20); ++i) data += std::to_string(i * 7919 % 100003) + ",";
  for (ZlibFormat f : {ZlibFormat::Zlib, ZlibFormat::Gzip, ZlibFormat::Raw}) {
    const std::string z = zlib_compress_buffer(data, 1, f);
    ZlibInflater in(f);
    Status got = Status::Incomplete;
    for (size_t at = 0; at < z.size(); at += 1000) {
      ASSERT_EQ(got, Status::Incomplete) << at;
      got = in.feed(std::string_view(z).substr(at, 1000));
    }
    ASSERT_EQ(got, Status::Complete);
    const std::vector<uint8_t> out = in.take_output();
    ASSERT_TRUE(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()) == data);
  }
}

// An inflate that would pass the VM's bytes limit stops instead of growing without bound.
TEST(ZlibCodec, OutputBoundedAtTheBytesLimit) {
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  const std::string zeros(1 << 20, '\0');
  std::string out(1 << 20, '\0');
  std::string stream;
  const size_t pieces = (kZlibMaxOutput >> 20) + 1;
  for (size_t i = 0; i < pieces; ++i) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(zeros.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, i + 1 == pieces ? Z_FINISH : Z_NO_FLUSH);
      stream.append(out.data(), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  EXPECT_EQ(zlib_decompress_buffer(stream, ZlibFormat::Zlib).status, Status::TooLarge);
}

TEST(ZlibCodec, Checksums) {
  EXPECT_EQ(zlib_crc32("", 0), 0u);
  EXPECT_EQ(zlib_crc32("abc", 0), 0x352441C2u);
  EXPECT_EQ(zlib_crc32("c", zlib_crc32("ab", 0)), 0x352441C2u);
  EXPECT_EQ(zlib_crc32("", 0xFFFFFFFFu), 0xFFFFFFFFu);
  EXPECT_EQ(zlib_adler32("", 1), 1u);
  EXPECT_EQ(zlib_adler32("abc", 1), 0x024D0127u);
  EXPECT_EQ(zlib_adler32("c", zlib_adler32("ab", 1)), 0x024D0127u);
  EXPECT_EQ(zlib_adler32("", 0xFFFFFFFFu), 0xFFFFFFFFu);
  // Long input from halves at their maximum: the block reduction must not overflow.
  const std::string big(100000, '\xff');
  for (uint32_t start : {1u, 0xFFF0FFF0u, 0xFFFFFFFFu})
    EXPECT_EQ(zlib_adler32(big, start),
              adler32(start, reinterpret_cast<const Bytef*>(big.data()), big.size()))
        << start;
}

// The checksums against libz over lengths around the vector widths, every start alignment
// within 16 bytes and start values at both ends; a run split in two chains to the whole.
TEST(ZlibCodec, ChecksumsEqualLibz) {
  std::string buf((1u << 20) + 3 + 16, '\0');
  uint32_t x = 12345;
  for (char& c : buf) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
  const auto* raw = reinterpret_cast<const Bytef*>(buf.data());
  for (size_t len : {0u, 1u, 7u, 8u, 15u, 16u, 31u, 63u, 64u, 255u, 4096u, (1u << 20) + 3u})
    for (size_t at = 0; at < 16; ++at)
      for (uint32_t start : {0u, 1u, 0xFFFFFFFFu}) {
        const std::string_view piece(buf.data() + at, len);
        EXPECT_EQ(zlib_crc32(piece, start), crc32_z(start, raw + at, len))
            << len << " " << at << " " << start;
        if (len > 0) {
          EXPECT_EQ(zlib_adler32(piece, start), adler32_z(start, raw + at, len))
              << len << " " << at << " " << start;
        }
        const size_t half = len / 3;
        EXPECT_EQ(zlib_crc32(piece.substr(half), zlib_crc32(piece.substr(0, half), start)),
                  zlib_crc32(piece, start));
        EXPECT_EQ(zlib_adler32(piece.substr(half), zlib_adler32(piece.substr(0, half), start)),
                  zlib_adler32(piece, start));
      }
}

}  // namespace
}  // namespace vorara_max
