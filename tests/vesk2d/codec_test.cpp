// Image decoding against Pillow (the oracle, in Debian's python3), hostile and truncated input,
// BMP and icon parsing, and PNG encoding checked with pngcheck.
#include "vesk2d/codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "run_program.h"
#include "test_pictures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty result and no error, so a missing fixture shows up
// as a failed decode in the calling test. The stream buffer iterators copy raw bytes, where
// formatted reading would skip whitespace.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes{std::istreambuf_iterator<char>(in), {}};
}

// The source directory is fixed at compile time, so the tests do not depend on the directory they
// are run from.
std::string fixture(const std::string& name) {
  return std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/images/" + name;
}

// The process id keeps test processes that run at the same time from sharing a file. The caller
// removes the file.
std::string temp_file(const std::string& name, const Bytes& bytes) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("vesk2d-" + std::to_string(::getpid()) + "-" + name);
  // The stream is a temporary, destroyed at the end of this statement. The bytes are therefore
  // flushed and the file closed before another program gets the path.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// Pillow's view of a file: "W H N" and, per frame, its duration and its RGBA bytes in hex.
struct PillowFrames {
  uint32_t width = 0, height = 0;
  // In milliseconds, one entry for each entry of `frames`; 0 where Pillow reports no duration.
  std::vector<uint32_t> durations;
  std::vector<Bytes> frames;
};

// Decodes the file in a separate Python process and parses what it prints. If that process fails,
// the expectation records its error output and the counts stay 0, so callers must check the number
// of frames before they index into them.
PillowFrames pillow(const std::string& path) {
  const char* script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
n = getattr(im, 'n_frames', 1)
print(im.size[0], im.size[1], n)
for i in range(n):
    im.seek(i)
    im.load()
    print(int(im.info.get('duration') or 0), im.convert('RGBA').tobytes().hex())
)";
  // After -c and the script, Python hands the path over as sys.argv[1].
  auto r = tolva_test::run_program("/usr/bin/python3", {"-c", script, path});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  PillowFrames out;
  std::istringstream in(r.out);
  size_t n = 0;
  in >> out.width >> out.height >> n;
  for (size_t i = 0; i < n; ++i) {
    uint32_t d = 0;
    std::string hex;
    in >> d >> hex;
    out.durations.push_back(d);
    Bytes px;
    // Two hex digits make one byte, so "ff00" gives 255 and 0.
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
      px.push_back(static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    out.frames.push_back(px);
  }
  return out;
}

// For comparisons where only colour counts. Copies the first three bytes of each complete pixel.
Bytes without_alpha(const Bytes& rgba) {
  Bytes out;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + i, rgba.begin() + i + 3);
  return out;
}

int max_delta(const Bytes& a, const Bytes& b) {
  // Two bytes differ by at most 255, so 1000 fails any tolerance used here and tells a size
  // mismatch from a wrong colour.
  if (a.size() != b.size()) return 1000;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

// ---- building test pictures ------------------------------------------------------------

void put_be32(Bytes& out, uint32_t v) {
  // The shift runs 24, 16, 8, 0. It has to be signed, because the loop ends when it reaches -8.
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
void put_le16(Bytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_le32(Bytes& out, uint32_t v) {
  // Low half first, so 0x11223344 is stored as 44 33 22 11.
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}

// Appends a PNG chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers the type as well. That is why `start` is taken after the length is written and the CRC
// runs over data.size() + 4 bytes.
void chunk(Bytes& out, const char* type, const Bytes& data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(data.size() + 4))));
}

using tolva_test::encode_png;

// The concatenated IDAT data of a PNG file.
Bytes idat_of(const Bytes& png) {
  Bytes data;
  // Starts after the 8-byte signature. Besides its data a chunk has 12 bytes: length, type and CRC
  // with 4 each. Expects a well-formed file, such as encode_png returns, since the stored length
  // sets both the copy and the step.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t n = uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    if (std::equal(png.begin() + at + 4, png.begin() + at + 8, "IDAT"))
      data.insert(data.end(), png.begin() + at + 8, png.begin() + at + 8 + n);
    at += 12 + n;
  }
  return data;
}

// Red changes with the column, green with the row and blue with the seed, so a shifted, transposed
// or wrong frame does not compare equal. Values wrap at 256: seed 200 gives a green of 600 - 512 =
// 88 in row 0.
Bytes card(uint32_t w, uint32_t h, uint8_t seed, uint8_t alpha = 255) {
  Bytes px(size_t{w} * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &px[(size_t{y} * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 40 + seed);
      p[1] = static_cast<uint8_t>(y * 50 + seed * 3);
      p[2] = seed;
      p[3] = alpha;
    }
  return px;
}

// One animation frame, in the order the tests initialise it. `rgba` holds w × h pixels, placed at
// (x, y) on the canvas. The delay is num / den seconds. Dispose 0 leaves the canvas, 1 clears the
// frame's area and 2 restores what was there before; blend 0 replaces pixels and 1 composites over
// them.
struct ApngFrame {
  Bytes rgba;
  uint32_t w, h, x, y;
  uint16_t num, den;
  uint8_t dispose, blend;
};

// An APNG of `frames`; with `default_is_frame` false the default image has no frame control.
Bytes make_apng(uint32_t w, uint32_t h, const std::vector<ApngFrame>& frames, bool default_is_frame,
                const Bytes& default_rgba = {}) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  // Eight bits per channel, colour type 6 (RGBA), then the standard compression and filter methods
  // and no interlacing.
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  Bytes actl;
  // Counts animation frames only. A default image outside the animation is not included.
  put_be32(actl, static_cast<uint32_t>(frames.size()));
  // Zero plays means the animation repeats without end.
  put_be32(actl, 0);
  chunk(out, "acTL", actl);
  // One counter serves both fcTL and fdAT chunks. PNG requires a single unbroken sequence over the
  // two kinds, in file order.
  uint32_t seq = 0;
  auto fctl = [&](const ApngFrame& f) {
    Bytes d;
    put_be32(d, seq++);
    put_be32(d, f.w);
    put_be32(d, f.h);
    put_be32(d, f.x);
    put_be32(d, f.y);
    d.push_back(static_cast<uint8_t>(f.num >> 8));
    d.push_back(static_cast<uint8_t>(f.num));
    d.push_back(static_cast<uint8_t>(f.den >> 8));
    d.push_back(static_cast<uint8_t>(f.den));
    d.push_back(f.dispose);
    d.push_back(f.blend);
    chunk(out, "fcTL", d);
  };
  size_t first = 0;
  if (default_is_frame) {
    // A frame control ahead of IDAT is what makes the default image the first frame. IDAT has the
    // size given in IHDR, so this frame must fill the whole canvas.
    fctl(frames[0]);
    chunk(out, "IDAT", idat_of(encode_png(frames[0].rgba, w, h)));
    first = 1;
  } else {
    chunk(out, "IDAT", idat_of(encode_png(default_rgba, w, h)));
  }
  for (size_t i = first; i < frames.size(); ++i) {
    fctl(frames[i]);
    const Bytes data = idat_of(encode_png(frames[i].rgba, frames[i].w, frames[i].h));
    Bytes d;
    d.reserve(4 + data.size());
    // An fdAT chunk is IDAT data with a sequence number in front, so the compressed stream of an
    // ordinary PNG can be reused unchanged.
    put_be32(d, seq++);
    d.insert(d.end(), data.begin(), data.end());
    chunk(out, "fdAT", d);
  }
  chunk(out, "IEND", {});
  return out;
}

// A BMP file: 14-byte header, 40-byte info header, optional palette, rows as given.
Bytes make_bmp(int32_t w, int32_t h, uint16_t bpp, const Bytes& rows, uint32_t compression = 0,
               const Bytes& palette = {}, uint32_t colors_used = 0) {
  Bytes out = {'B', 'M'};
  // The pixel rows follow the two headers, 14 + 40 = 54 bytes, and the palette, whose entries take
  // four bytes each.
  const uint32_t offset = 54 + static_cast<uint32_t>(palette.size());
  put_le32(out, offset + static_cast<uint32_t>(rows.size()));
  put_le32(out, 0);
  put_le32(out, offset);
  put_le32(out, 40);
  put_le32(out, static_cast<uint32_t>(w));
  // A negative height, which marks rows stored from the top down, keeps its two's complement bits
  // through the cast: -2 is written as FE FF FF FF.
  put_le32(out, static_cast<uint32_t>(h));
  put_le16(out, 1);
  put_le16(out, bpp);
  put_le32(out, compression);
  // The image size may be 0 for uncompressed bitmaps. The two fields after it are the resolution.
  put_le32(out, 0);
  put_le32(out, 0);
  put_le32(out, 0);
  put_le32(out, colors_used);
  put_le32(out, 0);
  out.insert(out.end(), palette.begin(), palette.end());
  // Rows are copied as they are, so the caller adds the padding to a multiple of four bytes.
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

// The 58-byte file of a 1 × 1 24-bit bitmap: one pixel (blue 10, green 20, red 30) and padding.
Bytes one_pixel_bmp() { return make_bmp(1, 1, 24, {10, 20, 30, 0}); }

// ---- tests ---------------------------------------------------------------------------------

TEST(Decode, FormatsAgreeWithPillow) {
  struct Case {
    const char* file;
    // Expected delay of each frame in milliseconds, after the decoder has raised very short ones
    // to 10.
    std::vector<uint32_t> delays;
    int tolerance;
  };
  // Pillow reports delays 0 and 1 (hundredths) as 0 and 10 ms; we show both for 10 ms.
  const Case cases[] = {
      {"anim.gif", {10, 10, 70}, 0},
      {"anim.webp", {40, 10, 120}, 0},
      {"still.webp", {100}, 0},
      {"icon.ico", {100}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto image = vesk2d::decode_image(read_file(fixture(c.file)));
    ASSERT_TRUE(image);
    PillowFrames p = pillow(fixture(c.file));
    EXPECT_EQ(image->width, p.width);
    EXPECT_EQ(image->height, p.height);
    // Fatal on a mismatch, because the loop below indexes both lists and the expected delays by
    // the same number.
    ASSERT_EQ(image->frames.size(), p.frames.size());
    for (size_t i = 0; i < p.frames.size(); ++i) {
      EXPECT_EQ(image->frames[i].delay_ms, c.delays[i]) << "frame " << i;
      // Delays of 10 ms and less are left out, since the decoder may have raised them and would
      // rightly differ from Pillow. From 11 ms on both must agree.
      if (p.durations[i] >= 11) {
        EXPECT_EQ(image->frames[i].delay_ms, p.durations[i]);
      }
      EXPECT_LE(max_delta(image->frames[i].rgba, p.frames[i]), c.tolerance) << "frame " << i;
    }
  }
}

TEST(Decode, ApngFramesDelaysAndCompositing) {
  const uint32_t W = 6, H = 5;
  // Frame 0 fills the canvas; frame 1 blends a half-transparent patch over it and is then
  // cleared; frame 2 replaces a patch and is then undone.
  std::vector<ApngFrame> frames = {
      {card(W, H, 10), W, H, 0, 0, 1, 0, 0, 0},
      {card(3, 2, 90, 128), 3, 2, 1, 1, 3, 20, 1, 1},
      {card(2, 2, 200, 100), 2, 2, 4, 3, 1, 100, 2, 0},
      {card(1, 1, 7), 1, 1, 0, 4, 7, 1000, 0, 0},
  };
  const Bytes apng = make_apng(W, H, frames, true);
  auto image = vesk2d::decode_image(apng);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->frames.size(), 4u);
  // APNG reads a denominator of 0 as 100, so 1/0 is a hundredth of a second. The last frame's 7 ms
  // are raised to the minimum of 10.
  EXPECT_EQ(image->frames[0].delay_ms, 10u) << "1/0 lasts 1000/100";
  EXPECT_EQ(image->frames[1].delay_ms, 150u) << "3/20";
  EXPECT_EQ(image->frames[2].delay_ms, 10u) << "1/100";
  EXPECT_EQ(image->frames[3].delay_ms, 10u) << "7/1000";
  const std::string path = temp_file("anim.png", apng);
  PillowFrames p = pillow(path);
  std::filesystem::remove(path);
  ASSERT_EQ(p.frames.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_LE(max_delta(without_alpha(image->frames[i].rgba), without_alpha(p.frames[i])), 1)
        << "frame " << i;
  // Pillow pastes an "over" frame through its own alpha, which lowers the canvas alpha as well;
  // blended over an opaque canvas the result stays opaque.
  EXPECT_EQ(image->frames[1].rgba[(1 * W + 1) * 4 + 3], 255);
  // Nothing is blended in the first frame, so here alpha is compared too and no rounding is
  // allowed for.
  EXPECT_EQ(image->frames[0].rgba, p.frames[0]);

  // A default image outside the animation is shown first, for 100 ms.
  std::vector<ApngFrame> later = {{card(W, H, 50), W, H, 0, 0, 3, 20, 0, 0}};
  auto hidden = vesk2d::decode_image(make_apng(W, H, later, false, card(W, H, 1)));
  ASSERT_TRUE(hidden);
  // The file announces one animation frame; the second one here is the default image, put in
  // front.
  ASSERT_EQ(hidden->frames.size(), 2u);
  EXPECT_EQ(hidden->frames[0].delay_ms, 100u);
  EXPECT_EQ(hidden->frames[0].rgba, card(W, H, 1));
  EXPECT_EQ(hidden->frames[1].delay_ms, 150u);

  // Cut inside the last frame, or with a frame placed outside the canvas: the frames before
  // it are kept.
  Bytes cut(apng.begin(), apng.end() - 30);
  // The 30 missing bytes are the 12 of IEND and the last 18 of the fourth frame's data chunk.
  auto partial = vesk2d::decode_image(cut);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->frames.size(), 3u);
  // A patch 2 wide at x = 5 would end at 7 on a canvas of 6. Decoding stops there, so the valid
  // frame after it is lost too and two remain.
  frames[2].x = 5;
  auto outside = vesk2d::decode_image(make_apng(W, H, frames, true));
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->frames.size(), 2u);
}

TEST(Decode, HostileAndTruncatedInputGivesNone) {
  const Bytes png = encode_png(card(7, 5, 3), 7, 5);
  Bytes huge_png = png;  // IHDR of 20000 × 20000 with a valid CRC: 1.6 GB of pixels
  // Overwrites four bytes in place, where put_be32 appends.
  auto set_be32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  // After the signature (8 bytes) and the length and type of IHDR (8), the width is at 16 and the
  // height at 20. The 13 data bytes end at 29, where the CRC is stored.
  set_be32(huge_png, 16, 20000);
  set_be32(huge_png, 20, 20000);
  // The CRC covers type and data, 4 + 13 = 17 bytes from offset 12. With a correct CRC the refusal
  // must come from the size and not from a checksum error.
  set_be32(huge_png, 29, static_cast<uint32_t>(crc32(0, huge_png.data() + 12, 17)));
  Bytes long_chunk = png;  // the first chunk after IHDR claims 0x7FFFFFF0 bytes
  // 8 bytes of signature and 25 of IHDR put the next chunk's length at 33.
  set_be32(long_chunk, 33, 0x7FFFFFF0);
  Bytes gif_screen = read_file(fixture("anim.gif"));  // logical screen of 65535 × 65535
  // A GIF stores the screen width and height as little-endian 16-bit values in bytes 6 to 9.
  gif_screen[6] = gif_screen[7] = gif_screen[8] = gif_screen[9] = 0xFF;
  // A genuine RIFF container of another type, so looking at the first four bytes is not enough to
  // call a file WebP.
  Bytes riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ', 0, 0};
  const Bytes webp = read_file(fixture("still.webp"));

  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"three bytes", {0x89, 'P', 'N'}},
      {"unknown", {'h', 'e', 'l', 'l', 'o'}},
      {"riff not webp", riff},
      {"png signature only", Bytes(png.begin(), png.begin() + 8)},
      {"png cut", Bytes(png.begin(), png.begin() + static_cast<ptrdiff_t>(png.size() / 2))},
      {"png huge", huge_png},
      {"png long chunk", long_chunk},
      {"gif huge screen", gif_screen},
      {"gif cut", Bytes(gif_screen.begin(), gif_screen.begin() + 13)},
      {"webp cut", Bytes(webp.begin(), webp.begin() + 30)},
      {"jpeg marker only", {0xFF, 0xD8, 0xFF, 0xE0}},
      {"bmp 53 bytes", Bytes(53, 'B')},
      {"icon no entries", {0, 0, 1, 0, 0, 0, 0}},
  };
  for (const auto& [name, bytes] : cases) {
    Bytes b = bytes;
    // Gives the bytes a real BMP signature, so the file is turned down for being one byte shorter
    // than the 54 bytes of headers.
    if (std::string(name) == "bmp 53 bytes") b[1] = 'M';
    EXPECT_FALSE(vesk2d::decode_image(b)) << name;
  }
}

TEST(Decode, JpegIsOpaqueAndHeldToTheLimit) {
  Bytes jpeg = tolva_test::encode_jpeg(16, 8, 128, 128, 128);
  auto image = vesk2d::image_decode_rgba(jpeg);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 16);
  EXPECT_EQ(image->height, 8);
  ASSERT_EQ(image->frames.size(), 1u);
  EXPECT_EQ(image->frames[0].delay_ms, 100u);
  EXPECT_EQ(image->frames[0].rgba[3], 255);
  // JPEG is lossy, so even a flat grey may come back slightly changed.
  EXPECT_NEAR(image->frames[0].rgba[0], 128, 3);
  // The start-of-frame marker claims 60000 × 60000 (14 GB of pixels): refused before decoding.
  for (size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      // After the two marker bytes come the segment length (2 bytes) and the precision (1), so the
      // height is at i + 5 and the width at i + 7, both big-endian. 0xEA60 is 60000.
      jpeg[i + 5] = jpeg[i + 7] = 0xEA;
      jpeg[i + 6] = jpeg[i + 8] = 0x60;
      break;
    }
  EXPECT_FALSE(vesk2d::decode_image(jpeg));
}

TEST(Decode, BitmapsAndIcons) {
  auto one = vesk2d::decode_image(one_pixel_bmp());
  ASSERT_EQ(one_pixel_bmp().size(), 58u);
  ASSERT_TRUE(one);
  // BMP stores blue first, so 10, 20, 30 comes back as 30, 20, 10. A 24-bit file has no alpha, and
  // the decoder fills in 255.
  EXPECT_EQ(one->frames[0].rgba, (Bytes{30, 20, 10, 255}));
  EXPECT_EQ(one->frames[0].delay_ms, 100u);
  Bytes cut = one_pixel_bmp();
  // Only a padding byte is lost and the pixel is complete, yet the decoder insists on the whole
  // padded row.
  cut.pop_back();
  EXPECT_FALSE(vesk2d::decode_image(cut));

  // A 58-byte file claiming 65535 × 65535: refused before anything is allocated.
  Bytes claim = one_pixel_bmp();
  // The low two bytes of the width at 18 and of the height at 22; the upper two stay 0.
  claim[18] = claim[19] = claim[22] = claim[23] = 0xFF;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(vesk2d::decode_image(claim));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

  // Two rows of two pixels: a positive height stores the bottom row first.
  const Bytes rows24 = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  auto up = vesk2d::decode_image(make_bmp(2, 2, 24, rows24));
  auto down = vesk2d::decode_image(make_bmp(2, -2, 24, rows24));
  ASSERT_TRUE(up && down);
  EXPECT_EQ(up->frames[0].rgba[0], 9) << "stored row 1 is the top";
  EXPECT_EQ(down->frames[0].rgba[0], 3);

  const Bytes zero_alpha = {1, 2, 3, 0, 4, 5, 6, 0};
  auto opaque = vesk2d::decode_image(make_bmp(2, 1, 32, zero_alpha));
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->frames[0].rgba[3], 255) << "all alpha bytes 0: the picture is opaque";
  EXPECT_EQ(opaque->frames[0].rgba[7], 255);
  // A single alpha byte other than 0 makes the alpha channel count, so the first pixel stays
  // transparent and is not made opaque.
  const Bytes one_alpha = {1, 2, 3, 0, 4, 5, 6, 9};
  auto kept = vesk2d::decode_image(make_bmp(2, 1, 32, one_alpha, 3));
  ASSERT_TRUE(kept) << "bit fields read as plain BGRA";
  EXPECT_EQ(kept->frames[0].rgba[3], 0);
  EXPECT_EQ(kept->frames[0].rgba[7], 9);

  const Bytes palette = {10, 20, 30, 0, 40, 50, 60, 0};
  // Index 1 selects 40, 50, 60 in blue, green, red order. Index 5 lies past the two colours. The
  // fourth byte is row padding and gives no pixel.
  auto pal = vesk2d::decode_image(make_bmp(3, 1, 8, {1, 0, 5, 0}, 0, palette, 2));
  ASSERT_TRUE(pal);
  EXPECT_EQ(pal->frames[0].rgba, (Bytes{60, 50, 40, 255, 30, 20, 10, 255, 0, 0, 0, 0}))
      << "an index past the palette is transparent black";

  // The row data has the right length for 16 and for 4 bits per pixel, so it is the depth that is
  // refused.
  EXPECT_FALSE(vesk2d::decode_image(make_bmp(2, 1, 16, {0, 0, 0, 0})));
  EXPECT_FALSE(vesk2d::decode_image(make_bmp(8, 1, 4, {0, 0, 0, 0})));
  EXPECT_FALSE(vesk2d::decode_image(make_bmp(2, 1, 8, {0, 0, 0, 0}, 1, palette, 2))) << "RLE";

  // An icon with entries of 16, 0 (256) and 48 pixels picks the 256 one; an entry reaching past
  // the end of the file is never chosen. Bitmap entries count their mask rows in the height.
  auto dib = [](uint32_t w, uint32_t rows) {
    Bytes b;
    put_le32(b, 40);
    put_le32(b, w);
    // The stored height counts the colour rows and the mask rows together, so a picture of 16 rows
    // says 32.
    put_le32(b, rows * 2);
    put_le16(b, 1);
    put_le16(b, 32);
    for (int i = 0; i < 6; ++i) put_le32(b, 0);
    for (uint32_t i = 0; i < w * rows; ++i) b.insert(b.end(), {9, 8, 7, 255});
    b.insert(b.end(), (w * rows + 7) / 8, 0);  // the AND mask, ignored
    return b;
  };
  const Bytes e16 = dib(16, 16), e256 = dib(256, 256), e48 = dib(48, 48);
  auto icon = [&](bool truncate_big) {
    Bytes f;
    put_le16(f, 0);
    put_le16(f, 1);
    put_le16(f, 3);
    // Picture data starts after the 6-byte icon header and three directory entries of 16 bytes.
    uint32_t offset = 6 + 3 * 16;
    // The directory has one byte for each dimension, which cannot hold 256, so 0 stands for it.
    for (auto [size, data] : {std::pair{16, &e16}, std::pair{0, &e256}, std::pair{48, &e48}}) {
      f.insert(f.end(), {static_cast<uint8_t>(size), static_cast<uint8_t>(size), 0, 0, 1, 0, 32, 0});
      // Only the claimed size grows by a million. The offset below still advances by the real
      // size, so the 48-pixel entry stays readable and is the largest left.
      const uint32_t n = static_cast<uint32_t>(data->size()) + (truncate_big && size == 0 ? 1000000 : 0);
      put_le32(f, n);
      put_le32(f, offset);
      offset += static_cast<uint32_t>(data->size());
    }
    for (const Bytes* d : {&e16, &e256, &e48}) f.insert(f.end(), d->begin(), d->end());
    return f;
  };
  auto big = vesk2d::decode_image(icon(false));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 256u);
  EXPECT_EQ(big->height, 256u) << "half the stored height";
  EXPECT_EQ(big->frames[0].rgba[0], 7);
  auto skipped = vesk2d::decode_image(icon(true));
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->width, 48u);
}

TEST(CompositeFrame, BlendingAndReplacing) {
  Bytes canvas = {255, 0, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255};
  const Bytes frame = {0, 0, 255, 128, 1, 2, 3, 77, 4, 5, 6, 0};
  // Three cases in one row: translucent over translucent, onto an empty pixel, and a frame pixel
  // with alpha 0. The first has the result alpha 0.502 + 0.502 × 0.498 = 0.752, which is stored as
  // 192.
  vesk2d::composite_frame(canvas, 3, 1, frame, 0, 0, 3, 1, true);
  // s = d = 128/255: r = 0.751; red = round(255 · d · (1 − s) / r) = 85, blue = round(255 · s / r).
  EXPECT_EQ(Bytes(canvas.begin(), canvas.begin() + 4), (Bytes{85, 0, 170, 192}));
  EXPECT_EQ(Bytes(canvas.begin() + 4, canvas.begin() + 8), (Bytes{1, 2, 3, 77})) << "onto nothing";
  EXPECT_EQ(Bytes(canvas.begin() + 8, canvas.end()), (Bytes{10, 20, 30, 255})) << "alpha 0 keeps";
  // At x = 2 only the frame's first pixel lands on the canvas; the other two fall off the right
  // side. Without blending it replaces the opaque pixel, alpha included.
  vesk2d::composite_frame(canvas, 3, 1, frame, 2, 0, 3, 1, false);
  EXPECT_EQ(Bytes(canvas.begin() + 8, canvas.end()), (Bytes{0, 0, 255, 128})) << "cut to the canvas";
  // The 5 × 5 area starting at x = 1 is cut to columns 1 and 2, so column 0 must survive.
  vesk2d::clear_frame_rect(canvas, 3, 1, 1, 0, 5, 5);
  EXPECT_EQ(canvas, (Bytes{85, 0, 170, 192, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(PngEncode, UnpremultipliesAndWritesAValidFile) {
  // Colours are divided by alpha: 128 × 255 / 128 = 255, and 64 × 255 / 128 = 127.5 rounds to 128.
  // With alpha 0 there is nothing to divide by, and the leftover 9s are written as 0.
  auto png = vesk2d::encode_png_premultiplied(Bytes{128, 64, 0, 128, 9, 9, 9, 0}, 2, 1, 8);
  ASSERT_TRUE(png);
  auto back = vesk2d::decode_image(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->frames[0].rgba, (Bytes{255, 128, 0, 128, 0, 0, 0, 0}));

  const std::string path = temp_file("check.png", *png);
  // Our own decoder has read the file already. A separate program also finds errors that encoder
  // and decoder might share.
  auto check = tolva_test::run_program("/usr/bin/pngcheck", {path});
  EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("OK"), std::string::npos) << check.out;
  std::filesystem::remove(path);

  // A row stride with room for padding, and the refusals.
  Bytes padded = {1, 2, 3, 255, 0xEE, 4, 5, 6, 255, 0xEE};
  auto strided = vesk2d::encode_png_premultiplied(padded, 1, 2, 5);
  ASSERT_TRUE(strided);
  EXPECT_EQ(vesk2d::decode_image(*strided)->frames[0].rgba, (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  EXPECT_FALSE(vesk2d::encode_png_premultiplied(Bytes(8), 2, 1, 7)) << "stride of width × 4 − 1";
  // Two rows with a stride of 8 need 16 bytes.
  EXPECT_FALSE(vesk2d::encode_png_premultiplied(Bytes(8), 2, 2, 8)) << "too few bytes";
  EXPECT_FALSE(vesk2d::encode_png_premultiplied(Bytes(8), 2, 0, 8));
  EXPECT_FALSE(vesk2d::encode_png_rgba(Bytes(8), 0, 1));
}

}  // namespace
