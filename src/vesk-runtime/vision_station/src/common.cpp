// The helpers every inspection shares: rounding, gray levels, the region rule, the recipe
// kinds, the conveyor tracker and file replacement.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "vesk-pal/strict_json.h"
#include "vesk-runtime-vision/inspect.h"

namespace vesk_runtime {

// Turns frames, property text and encoder counts into plain values, and replaces files.
// encoder_update changes only the tracker passed to it, and write_file_replacing is the one
// function that touches the disk. station_roi reads its text leniently through number_piece and
// rounded_u32 and falls back to a centred region, so callers get a rectangle rather than an error.
double round_decimals(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

std::vector<uint8_t> frame_gray(const CameraFrame& frame) {
  // A short buffer converts only the whole pixels it has; the rest of the plane stays 0.
  const size_t n = std::min<size_t>(size_t{frame.width} * frame.height, frame.rgba.size() / 4);
  std::vector<uint8_t> gray(size_t{frame.width} * frame.height, 0);
  const uint8_t* p = frame.rgba.data();
  // The weights add up to 256, so the shift is the division and white stays 255.
  for (size_t i = 0; i < n; ++i, p += 4)
    gray[i] = static_cast<uint8_t>((77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8);
  return gray;
}

namespace {

// A piece that reads whole as a number; hexadecimal and leading blanks are not numbers here.
std::optional<float> number_piece(std::string_view piece) {
  if (piece.empty() || std::isspace(static_cast<unsigned char>(piece[0]))) return std::nullopt;
  std::string s(piece);
  for (char c : s)
    if (c == 'x' || c == 'X') return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const float v = std::strtof(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return std::nullopt;
  return v;  // out of range reads as ±infinity or 0, as a float parse of such digits does
}

// Rounded half away from zero, saturating into 0 ..= u32 max (NaN as 0).
uint32_t rounded_u32(float v) {
  const float r = std::round(v);
  if (!(r > 0)) return 0;
  // The float literal is really 2^32; any float below it fits the cast.
  if (r >= 4294967295.0f) return UINT32_MAX;
  return static_cast<uint32_t>(r);
}

}  // namespace

std::optional<Json> json_parse_file_text(std::string_view text) {
  // Template and calibration files nest eight deep at most.
  auto j = vesk_pal::parse_strict_json(text, 32);
  if (!j) return std::nullopt;
  return Json(*j);
}

rizudurize::Roi station_roi(std::string_view text, uint32_t fw, uint32_t fh) {
  std::vector<float> values;
  size_t i = 0;
  // Pieces that are not numbers are dropped, so "10, 20; 64 x 48" yields four values.
  while (i <= text.size()) {
    size_t j = text.find_first_of(", ;", i);
    if (j == std::string_view::npos) j = text.size();
    if (auto v = number_piece(text.substr(i, j - i))) values.push_back(*v);
    i = j + 1;
  }
  rizudurize::Roi r;
  if (values.size() >= 4 && values[2] >= 8 && values[3] >= 8) {
    // Leaves room for 8 pixels: x = 700 in a 640 wide frame becomes 632, and the width is then cut
    // to 8.
    r.x = std::min(rounded_u32(values[0]), fw >= 8 ? fw - 8 : 0);
    r.y = std::min(rounded_u32(values[1]), fh >= 8 ? fh - 8 : 0);
    // At least 8, inside the frame; a frame under 8 pixels gets what it has (at least 1).
    r.width = std::max<uint32_t>(std::min(std::max(rounded_u32(values[2]), 8u), fw - r.x), fw > r.x ? 1 : 0);
    r.height = std::max<uint32_t>(std::min(std::max(rounded_u32(values[3]), 8u), fh - r.y), fh > r.y ? 1 : 0);
    return r;
  }
  // A centred third of the frame: 640 x 480 gives 213 x 160 at (213, 160).
  r.width = std::min(std::max(16u, fw / 3), fw);
  r.height = std::min(std::max(16u, fh / 3), fh);
  r.x = (fw - r.width) / 2;
  r.y = (fh - r.height) / 2;
  return r;
}

RecipeKind recipe_kind(std::string_view recipe) {
  auto has = [&](std::string_view w) { return recipe.find(w) != std::string_view::npos; };
  // The first hit wins: a name with both "qr" and "measure" is Codes.
  if (has("barcode") || has("qr")) return RecipeKind::Codes;
  if (has("ai_")) return RecipeKind::Ai;
  if (has("measure")) return RecipeKind::Measure;
  return RecipeKind::Templates;
}

void encoder_update(EncoderTracker& t, int64_t ticks) {
  // Once the count runs backwards the stored windows no longer fit it, so unfinished parts are
  // given up.
  if (t.phase == 1 && (!t.last_ticks || ticks < *t.last_ticks)) {
    for (TrackedPart& p : t.parts)
      if (p.state != 3 && p.state != 4) {
        p.state = 5;
        p.reason = "encoder reset or reverse motion";
      }
  } else {
    for (TrackedPart& p : t.parts) {
      // Both window ends are inclusive: for 100 to 200, ticks 200 gives state 2 and 201 gives
      // state 4.
      if (p.state > 2) continue;
      if (!p.epoch_valid) {
        p.state = 5;
        p.reason = "encoder epoch mismatch";
      } else if (p.window_end < ticks) {
        p.state = 4;
        p.reason = "passed tracking window or timed out";
      } else if (ticks >= p.window_start) {
        p.state = 2;
      }
    }
  }
  t.phase = 1;
  t.last_ticks = ticks;
}

vesk_pal::Status write_file_replacing(const std::string& path, std::string_view text) {
  // The temporary file sits beside the target because rename cannot cross filesystems.
  const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  auto sys = [](const std::string& what) { return what + ": " + std::strerror(errno) + " (" + std::to_string(errno) + ")"; };
  if (fd < 0) return vesk_pal::fail(sys(tmp));
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The text is built before close and unlink, which may overwrite errno.
      std::string e = sys(tmp);
      ::close(fd);
      ::unlink(tmp.c_str());
      return vesk_pal::fail(e);
    }
    done += static_cast<size_t>(n);
  }
  // Data must reach the disk before the rename, or a power loss could leave the new name on a
  // partial file.
  const bool synced = ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    std::string e = sys(tmp);
    ::unlink(tmp.c_str());
    return vesk_pal::fail(e);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string e = sys(path);
    ::unlink(tmp.c_str());
    return vesk_pal::fail(e);
  }
  return {};
}

}  // namespace vesk_runtime
