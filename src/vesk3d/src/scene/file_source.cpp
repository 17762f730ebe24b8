// The project's file source: Part files and assets below the project folder, through the same
// confinement as model companions, so a scene cannot read anything outside its project.
#include "compiler.h"
#include "vesk-pal/text.h"
#include "vesk3d/import/import.h"

namespace vesk3d {

namespace {

class ProjectFileSource final : public SceneFileSource {
 public:
  explicit ProjectFileSource(std::string root)
      : load_(import::folder_loader(root)), load_picture_(import::folder_loader(root, kMaxPictureBytes)) {}

  vesk_pal::Result<std::string> read_part_text(std::string_view path) const override {
    auto bytes = load_(std::string(path));
    if (!bytes) return vesk_pal::fail(vesk_pal::cat("找不到零件文件 ", path));
    std::string text(bytes->begin(), bytes->end());
    if (!vesk_pal::is_valid_utf8(text)) return vesk_pal::fail(vesk_pal::cat("零件文件 ", path, " 不是 UTF-8 文本"));
    return text;
  }

  vesk_pal::Result<Bytes> read_asset_bytes(std::string_view path) const override {
    auto bytes = load_(std::string(path));
    if (!bytes) return vesk_pal::fail(vesk_pal::cat("找不到 ", path));
    return std::move(*bytes);
  }

  vesk_pal::Result<Bytes> read_picture_bytes(std::string_view path) const override {
    return load_picture_(std::string(path));
  }

 private:
  Loader load_, load_picture_;
};

}  // namespace

vesk_pal::Result<Bytes> SceneFileSource::read_picture_bytes(std::string_view path) const {
  auto bytes = read_asset_bytes(path);
  if (bytes && bytes->size() > kMaxPictureBytes) return vesk_pal::fail(vesk_pal::cat("找不到 ", path));
  return bytes;
}

std::unique_ptr<SceneFileSource> project_file_source(std::string root) {
  return std::make_unique<ProjectFileSource>(std::move(root));
}

}  // namespace vesk3d
