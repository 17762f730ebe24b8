// PNG reading and writing through the image codec.
#include "png.h"

#include <fstream>
#include <iterator>

#include "vesk2d/codec.h"

namespace tolva_render {

// Encodes before opening the file, so an encoding failure leaves an existing file at that path
// untouched.
bool write_png_premultiplied(const std::string& path, std::span<const uint8_t> pixels,
                             uint32_t width, uint32_t height) {
  auto png = vesk2d::encode_png_rgba(pixels, width, height);
  if (!png) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return static_cast<bool>(out);
}

// An empty file gives an empty vector, not nullopt; nullopt means the file could not be opened.
// Binary mode keeps the bytes unchanged on Windows.
std::optional<std::vector<uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}};
}

// Sets the error text only on failure. For a picture with several frames, the first one is
// returned.
std::optional<StraightImage> read_png(const std::string& path, std::string& error) {
  auto bytes = read_file(path);
  if (!bytes) {
    error = "cannot be read";
    return std::nullopt;
  }
  auto image = vesk2d::decode_image(*bytes);
  if (!image) {
    error = "not a readable picture";
    return std::nullopt;
  }
  return StraightImage{image->width, image->height, std::move(image->frames[0].rgba)};
}

}  // namespace tolva_render
