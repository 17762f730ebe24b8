// The PNG writer over libpng: 8-bit RGBA, one pass, fast compression (screenshots are written
// while the user waits) and the Paeth-free "up" filter that suits drawn user interfaces.
#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>

#include "platform-image/frames.h"

namespace platform_image {

namespace {

// Turns rows of RGBA pixels into a PNG held in a byte vector. png_encode_rgba checks the input and
// owns the vector, encode drives libpng, and libpng hands its output to write_bytes, which appends
// it. An error raised in libpng jumps back to the setjmp point in encode, which frees the writer
// and returns false, so the caller gets nullopt rather than half a picture.
void write_bytes(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  try {
    out->insert(out->end(), data, data + n);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}
void flush(png_structp) {}
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp, png_const_charp) {}

bool encode(const uint8_t* rgba, uint32_t width, uint32_t height, size_t stride,
            std::vector<uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Both pointers are set before setjmp and not changed until the end, so they can still be read
  // after a jump. Calls that may fail must stay below this point, or their error has nowhere to
  // land.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, write_bytes, flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 3);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  for (uint32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba + size_t{y} * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::optional<std::vector<uint8_t>> png_encode_rgba(const uint8_t* rgba, uint32_t width,
                                                    uint32_t height, size_t stride) {
  // PNG limits each side to 31 bits. A row of 10 pixels needs a stride of at least 40; bytes
  // beyond that are padding the row loop steps over.
  if (!rgba || width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
      stride < size_t{width} * 4)
    return std::nullopt;
  std::vector<uint8_t> out;
  if (!encode(rgba, width, height, stride, out)) return std::nullopt;
  return out;
}

}  // namespace platform_image
