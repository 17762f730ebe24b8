// PNG reading and writing through libpng's simplified interface.
#include "png.h"

#include <png.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform-image/decode.h"

namespace tolva_render {

bool write_png_premultiplied(const std::string& path, const vesk_render::PixelBuffer& pixels) {
  if (pixels.width == 0 || pixels.height == 0) return false;
  std::vector<uint8_t> straight(pixels.pixels.size());
  for (size_t i = 0; i + 3 < pixels.pixels.size(); i += 4) {
    const uint32_t a = pixels.pixels[i + 3];
    if (a == 0) continue;  // stays (0, 0, 0, 0)
    for (int c = 0; c < 3; ++c)
      straight[i + c] = static_cast<uint8_t>(std::min<uint32_t>((pixels.pixels[i + c] * 255u + a / 2) / a, 255));
    straight[i + 3] = static_cast<uint8_t>(a);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = pixels.width;
  image.height = pixels.height;
  image.format = PNG_FORMAT_RGBA;
  bool ok = png_image_write_to_file(&image, path.c_str(), 0, straight.data(),
                                    static_cast<png_int_32>(pixels.width * 4), nullptr) != 0;
  png_image_free(&image);
  return ok;
}

std::optional<StraightImage> read_png(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot be read";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  auto image = platform_image::image_decode_rgba(bytes);
  if (!image) {
    error = "not a readable PNG";
    return std::nullopt;
  }
  return StraightImage{image->width, image->height, std::move(image->pixels)};
}

}  // namespace tolva_render
