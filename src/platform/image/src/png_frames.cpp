// PNG frames through libpng. libpng has no APNG support, so the animation chunks are split out
// here: each frame's fdAT data is rebuilt into a small PNG of its own (the file's header chunks,
// an IHDR of the frame's size, the data as IDAT) and decoded like any other picture.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "platform-image/frames.h"

namespace platform_image {

namespace {

// Walks the chunks of a PNG, hands the untouched file to libpng for the default image, and then
// rebuilds each later frame as a standalone PNG in memory for the same decoder. Opening checks the
// signature and IHDR and collects what the rebuilt files need; pixel decoding waits for the first
// request. A scan offset carries the position from one frame to the next, so frames come out in
// file order. Errors inside libpng jump back to the decoding function, which frees its state and
// reports failure.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

uint32_t be32(const uint8_t* p) {
  // Each byte is widened to uint32_t first; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

struct Chunk {
  size_t offset = 0;  // of the length field
  uint32_t length = 0;
  uint32_t type = 0;
  const uint8_t* data = nullptr;
  // The 12 are the length, type and CRC fields, 4 bytes each. An IHDR at offset 8 with 13 data
  // bytes ends at 33, where the next chunk starts.
  size_t end() const { return offset + 12 + length; }
};

// Gives the same number be32 reads from the file, so types compare as integers: "IHDR" is
// 0x49484452.
constexpr uint32_t tag(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

// The chunk at `offset`; none when it is cut short, too long or fails its CRC.
std::optional<Chunk> chunk_at(std::span<const uint8_t> bytes, size_t offset) {
  // The checks subtract from the size instead of adding to the offset, so a huge length cannot
  // wrap past them. 12 bytes is the smallest chunk, one with no data.
  if (offset > bytes.size() || bytes.size() - offset < 12) return std::nullopt;
  Chunk c;
  c.offset = offset;
  c.length = be32(bytes.data() + offset);
  if (c.length > 0x7FFFFFFFu || bytes.size() - offset - 12 < c.length) return std::nullopt;
  c.type = be32(bytes.data() + offset + 4);
  c.data = bytes.data() + offset + 8;
  const uint32_t stored = be32(c.data + c.length);
  // The CRC covers the type and the data but not the length field.
  uLong crc = crc32(0, bytes.data() + offset + 4, 4);
  crc = crc32(crc, c.data, c.length);
  if (crc != stored) return std::nullopt;
  return c;
}

void append_chunk(std::vector<uint8_t>& out, uint32_t type, const uint8_t* data, size_t n) {
  put_be32(out, static_cast<uint32_t>(n));
  // Marks the type field, where the CRC's range begins; the length written just before stays
  // outside it.
  const size_t start = out.size();
  put_be32(out, type);
  out.insert(out.end(), data, data + n);
  put_be32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(n + 4))));
}

// ---- decoding one complete PNG with libpng ----------------------------------------------------

struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void read_bytes(png_structp png, png_bytep out, size_t n) {
  auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // png_error does not return, so the copy below runs only when all n bytes are there.
  if (r->size - r->pos < n) png_error(png, "truncated");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}

[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

// Palette, low-bit grey, transparency and 16-bit samples all come out as 8-bit RGBA.
// The vectors are the caller's: nothing with a destructor lives in this frame across setjmp.
bool decode_rgba(std::span<const uint8_t> bytes, uint32_t& width, uint32_t& height,
                 std::vector<uint8_t>& rgba, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  MemoryReader reader{bytes.data(), bytes.size(), 0};
  // Every libpng error from here on lands in this branch. By then width, height and rgba may
  // already have been written, so callers must not use them after a false result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, read_bytes);
  png_read_info(png, info);
  width = png_get_image_width(png, info);
  height = png_get_image_height(png, info);
  // The order of the requests is free, but all must precede png_read_update_info, which makes
  // png_get_rowbytes report the converted layout. The alpha filler is added only where the picture
  // has no alpha of its own.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  // Makes png_read_image run all the passes of an interlaced picture.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_bytes = size_t{width} * 4;
  // Confirms that the conversions gave exactly 4 bytes per pixel, 400 for a width of 100, before
  // libpng writes through row pointers spaced that far apart.
  bool ok = width > 0 && height > 0 && png_get_rowbytes(png, info) == row_bytes;
  if (ok) {
    try {
      rgba.assign(row_bytes * height, 0);
      rows.resize(height);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  for (uint32_t y = 0; y < height; ++y) rows[y] = rgba.data() + size_t{y} * row_bytes;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool decode_frame(std::span<const uint8_t> bytes, PngFrame& out) {
  // Lives here, outside the function that calls setjmp, so that its destructor still runs after a
  // jump.
  std::vector<png_bytep> rows;
  return decode_rgba(bytes, out.width, out.height, out.rgba, rows);
}

// The fields start at offset 4, after the chunk's sequence number. Unknown dispose or blend values
// reject the whole chunk, so callers only see the values listed for PngFrameControl.
std::optional<PngFrameControl> parse_fctl(const Chunk& c) {
  if (c.length != 26) return std::nullopt;
  const uint8_t* d = c.data;
  PngFrameControl f;
  f.width = be32(d + 4);
  f.height = be32(d + 8);
  f.x = be32(d + 12);
  f.y = be32(d + 16);
  f.delay_num = be16(d + 20);
  f.delay_den = be16(d + 22);
  f.dispose_op = d[24];
  f.blend_op = d[25];
  if (f.dispose_op > 2 || f.blend_op > 1) return std::nullopt;
  return f;
}

class Reader final : public PngFrameReader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  bool scan_header() {
    // Offset 8 is just past the signature, which open has already checked.
    auto ihdr = chunk_at(bytes_, 8);
    if (!ihdr || ihdr->type != tag("IHDR") || ihdr->length != 13) return false;
    std::memcpy(ihdr_, ihdr->data, 13);
    width_ = be32(ihdr_);
    height_ = be32(ihdr_ + 4);
    if (width_ == 0 || height_ == 0 || width_ > 0x7FFFFFFFu || height_ > 0x7FFFFFFFu) return false;
    // The chunks before the image data: the palette and transparency travel with every frame.
    size_t at = ihdr->end();
    while (true) {
      auto c = chunk_at(bytes_, at);
      // after_header_ stays 0 here, which later tells read_next that there is no place to look for
      // more frames.
      if (!c) return true;  // the default image's decode reports the damage
      if (c->type == tag("IDAT") || c->type == tag("IEND")) {
        after_header_ = at;
        return true;
      }
      if (c->type == tag("acTL")) {
        animated_ = true;
      } else if (c->type == tag("fcTL")) {
        // A frame control ahead of the image data makes the default image part of the animation. A
        // malformed one is only noted here: opening still succeeds and the first read fails.
        default_control_ = parse_fctl(*c);
        if (!default_control_) broken_ = true;
      } else if (c->type == tag("PLTE") || c->type == tag("tRNS")) {
        // Copied whole, with length and CRC, so the chunks can be spliced unchanged into each
        // rebuilt PNG.
        header_chunks_.insert(header_chunks_.end(), bytes_.data() + c->offset,
                              bytes_.data() + c->end());
      }
      at = c->end();
    }
  }

  uint32_t width() const override { return width_; }
  uint32_t height() const override { return height_; }
  bool animated() const override { return animated_; }

  Next next(PngFrame& out) override {
    try {
      return read_next(out);
    } catch (const std::bad_alloc&) {
      return Next::Error;
    }
  }

 private:
  Next read_next(PngFrame& out) {
    if (done_) return Next::End;
    if (!default_read_) {
      default_read_ = true;
      // libpng gets the complete file and skips the animation chunks, which it does not know.
      if (broken_ || !decode_frame(bytes_, out)) return fail();
      out.control = default_control_;
      if (out.control) {
        // The default image is the animation's first frame: it covers the whole canvas.
        const PngFrameControl& f = *out.control;
        if (f.x != 0 || f.y != 0 || f.width != width_ || f.height != height_) return fail();
      }
      if (!animated_ || after_header_ == 0) done_ = true;
      // Scanning restarts at the first IDAT; IDAT chunks match no branch of the loop below and are
      // stepped over.
      scan_ = after_header_;
      return Next::Frame;
    }
    // Past the image data, each fcTL starts a frame whose fdAT chunks follow it.
    std::optional<PngFrameControl> control;
    std::vector<uint8_t> png(kSignature, kSignature + 8);
    bool has_data = false;
    while (true) {
      auto c = chunk_at(bytes_, scan_);
      if (!c) {
        // Without a pending control, an unreadable chunk counts as the end, so the frames already
        // delivered stand.
        if (control) return fail();  // a frame cut short
        done_ = true;
        return Next::End;
      }
      // Breaks before scan_ moves, so the next call sees this same chunk again: an fcTL opens the
      // following frame, an IEND gives End.
      if (c->type == tag("IEND") || (c->type == tag("fcTL") && control)) break;
      scan_ = c->end();
      if (c->type == tag("fcTL")) {
        control = parse_fctl(*c);
        if (!control || control->width == 0 || control->height == 0 ||
            uint64_t{control->x} + control->width > width_ ||
            uint64_t{control->y} + control->height > height_)
          return fail();
        uint8_t ihdr[13];
        // Bit depth, colour type and interlacing stay the file's own; only the first eight bytes,
        // the size, are replaced. Width 300 becomes 0, 0, 1, 44.
        std::memcpy(ihdr, ihdr_, 13);
        for (int i = 0; i < 4; ++i) {
          ihdr[i] = static_cast<uint8_t>(control->width >> (24 - 8 * i));
          ihdr[4 + i] = static_cast<uint8_t>(control->height >> (24 - 8 * i));
        }
        append_chunk(png, tag("IHDR"), ihdr, 13);
        // The palette and transparency must come after IHDR and before the first IDAT, so they go
        // in as soon as the frame opens.
        png.insert(png.end(), header_chunks_.begin(), header_chunks_.end());
      } else if (c->type == tag("fdAT") && control) {
        if (c->length < 4) return fail();
        // Drops the fdAT sequence number: a 104-byte fdAT becomes a 100-byte IDAT. A frame split
        // over several fdAT chunks becomes several IDATs in a row, which libpng reads as one
        // stream.
        append_chunk(png, tag("IDAT"), c->data + 4, c->length - 4);
        has_data = true;
      }
    }
    if (!control) {
      done_ = true;
      return Next::End;
    }
    if (!has_data) return fail();
    append_chunk(png, tag("IEND"), nullptr, 0);
    if (!decode_frame(png, out)) return fail();
    out.control = control;
    return Next::Frame;
  }

  Next fail() {
    done_ = true;
    return Next::Error;
  }

  std::span<const uint8_t> bytes_;
  uint8_t ihdr_[13] = {};
  uint32_t width_ = 0, height_ = 0;
  bool animated_ = false, broken_ = false, default_read_ = false, done_ = false;
  std::optional<PngFrameControl> default_control_;
  std::vector<uint8_t> header_chunks_;
  size_t after_header_ = 0;  // the first IDAT (or IEND) chunk
  size_t scan_ = 0;
};

}  // namespace

std::unique_ptr<PngFrameReader> PngFrameReader::open(std::span<const uint8_t> bytes) {
  // The size test comes first, as memcmp reads eight bytes.
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0) return nullptr;
  try {
    auto r = std::make_unique<Reader>(bytes);
    if (!r->scan_header()) return nullptr;
    return r;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace platform_image
