// Image sources of controls: inline base64 or a file (through the form's asset resolver or
// against its folder), decoded once per form and source.
#include "platform-hostfs/hostfs.h"
#include "vesk-pal/base64.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk2d/codec.h"
#include "vesk-ui/form.h"

namespace vesk_ui {

// The equals sign is among the skipped characters, so padding is dropped together with line breaks
// and spaces and need not be present or well placed.
std::optional<std::vector<uint8_t>> base64_decode_lenient(std::string_view text) {
  return vesk_pal::base64_decode_skipping(text, "\n\r =");
}

// Compares whole path components, split at both kinds of slash: "a/../b.png" is refused while
// "a..b/c.png" passes. A colon anywhere is refused too, which covers drive letters such as
// "C:x.png".
bool image_source_stays_inside(std::string_view path) {
  if (platform_hostfs::is_absolute(path) || path.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    // After the last component end equals path.size(), so start becomes size + 1 and the loop
    // ends.
    start = end + 1;
  }
  return true;
}

// Base64 of a PNG begins with "iVBOR" and of a JPEG with "/9j/". These are tested first because
// "/9j/" would otherwise read as an absolute path.
bool inline_data(std::string_view s) {
  if (s.starts_with("iVBOR") || s.starts_with("/9j/")) return true;
  return s.size() > 256 && s.find('/') == std::string_view::npos &&
         s.find('\\') == std::string_view::npos;
}

std::optional<std::vector<uint8_t>> image_source_resolve(const FormState& form,
                                                         std::string_view source) {
  if (inline_data(source)) return base64_decode_lenient(source);
  const bool relative = !platform_hostfs::is_absolute(source);
  // A confined form returns from inside this block whatever the outcome, so the disk read below is
  // not reached for it.
  if (form.assets_confined) {
    if (!image_source_stays_inside(source)) {
      vesk_platform::log_line(vesk_pal::cat("image source ", source, ": 图片只能用工程里的相对路径"));
      return std::nullopt;
    }
    auto bytes = form.asset_resolver ? form.asset_resolver(source) : std::nullopt;
    if (!bytes) vesk_platform::log_line(vesk_pal::cat("image source ", source, ": 工程里没有这个图片"));
    return bytes;
  }
  // A relative source that the resolver does not know falls through to the disk.
  if (relative && form.asset_resolver) {
    if (auto bytes = form.asset_resolver(source)) return bytes;
  }
  const std::string path = relative && form.base_dir ? platform_hostfs::join_path(*form.base_dir, source)
                                                     : std::string(source);
  // Only a regular file within the decoder's limit: a FIFO or a device would hold the UI
  // thread, a huge file exhaust its memory.
  auto bytes = platform_hostfs::read_regular_file(path, kMaxImageFileBytes);
  if (!bytes) {
    vesk_platform::log_line(vesk_pal::cat("image source ", path, ": ", bytes.error().text));
    return std::nullopt;
  }
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

SharedFormImage form_image_get(const FormState& form, std::string_view source) {
  if (source.empty()) return nullptr;
  auto it = form.image_cache.find(std::string(source));
  if (it != form.image_cache.end()) return it->second;
  SharedFormImage image;
  if (auto bytes = image_source_resolve(form, source)) {
    if (auto decoded = vesk2d::image_decode_rgba(*bytes)) {
      auto out = std::make_shared<FormImage>();
      out->width = decoded->width;
      out->height = decoded->height;
      for (const vesk2d::ImageFrame& f : decoded->frames) {
        auto px = vesk_render::image_from_rgba(f.rgba, static_cast<uint32_t>(decoded->width),
                                               static_cast<uint32_t>(decoded->height), false);
        // A frame that cannot be converted ends the list but keeps the earlier ones; frames and
        // delays_ms stay equal in length.
        if (!px) break;
        out->frames.push_back(std::move(px));
        out->delays_ms.push_back(f.delay_ms);
      }
      if (!out->frames.empty()) image = std::move(out);
    }
  }
  // A failure is stored as null, so a broken source is not read and logged again while its entry
  // stays in the cache.
  form.image_cache.emplace(std::string(source), image);
  return image;
}

}  // namespace vesk_ui
