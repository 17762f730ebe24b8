// JPEG through libjpeg, its errors turned into a longjmp back to the decoder (libjpeg's default
// would exit the process). Damaged data that libjpeg would paper over with grey counts as
// undecodable.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <new>

#include <jpeglib.h>

#include "platform-image/frames.h"

namespace platform_image {

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

// Level -1 is a warning about damaged data (a truncated stream, say). Trace messages are dropped.
void jpeg_message(j_common_ptr cinfo, int level) {
  if (level < 0) jpeg_fail(cinfo);
}

// Nothing here has a destructor that a longjmp could skip: the vectors are the caller's.
bool decode_into(std::span<const uint8_t> bytes, uint64_t max_bytes, JpegImage& out,
                 std::vector<uint8_t>& row) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  err.mgr.emit_message = jpeg_message;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // Progressive pictures keep every coefficient in memory; hold that to the same limit.
  cinfo.mem->max_memory_to_use = static_cast<long>(max_bytes);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  const uint64_t w = cinfo.image_width, h = cinfo.image_height;
  if (w == 0 || h == 0 || w * h * 4 > max_bytes) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_RGB;  // grey and YCbCr both come out as RGB
  jpeg_start_decompress(&cinfo);
  bool ok = cinfo.output_width == w && cinfo.output_height == h && cinfo.output_components == 3;
  if (ok) {
    try {
      out.rgba.assign(static_cast<size_t>(w * h * 4), 255);
      row.resize(static_cast<size_t>(w * 3));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  out.width = static_cast<uint32_t>(w);
  out.height = static_cast<uint32_t>(h);
  while (cinfo.output_scanline < cinfo.output_height) {
    const size_t y = cinfo.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) {
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
    uint8_t* dst = out.rgba.data() + y * w * 4;
    for (size_t x = 0; x < w; ++x) {
      dst[x * 4 + 0] = row[x * 3 + 0];
      dst[x * 4 + 1] = row[x * 3 + 1];
      dst[x * 4 + 2] = row[x * 3 + 2];
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

std::optional<JpegImage> jpeg_decode_rgba(std::span<const uint8_t> bytes, uint64_t max_bytes) {
  JpegImage out;
  std::vector<uint8_t> row;
  if (!decode_into(bytes, max_bytes, out, row)) return std::nullopt;
  return out;
}

}  // namespace platform_image
