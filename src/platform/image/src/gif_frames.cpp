// GIF frames through giflib's record-level reader: one frame at a time, rows decoded one by one
// and cut to the logical screen, so memory follows the screen size, not what a frame claims.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform-image/frames.h"

namespace platform_image {

namespace {

// Feeds giflib from a byte span and turns its records into RGBA frames. Opening reads the screen
// size; then each call for a frame walks the records, remembering the latest graphic control
// values until an image record consumes them. Pixels pass from a line of colour indices through a
// 256-entry palette into the caller's frame. The position in the bytes is shared between giflib
// and the callback, so frames come strictly in file order and there is no going back.
struct Source {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

int read_bytes(GifFileType* gif, GifByteType* out, int n) {
  auto* s = static_cast<Source*>(gif->UserData);
  if (n <= 0) return 0;
  // pos never passes the end, so the subtraction cannot wrap. With 10 bytes left and 64 asked for,
  // 10 are copied and returned; giflib takes the short count as a read failure.
  const size_t k = std::min<size_t>(static_cast<size_t>(n), s->bytes.size() - s->pos);
  std::memcpy(out, s->bytes.data() + s->pos, k);
  s->pos += k;
  return static_cast<int>(k);
}

class Reader final : public GifFrameReader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) { source_.bytes = bytes; }
  ~Reader() override {
    if (gif_) DGifCloseFile(gif_, nullptr);
  }

  bool start() {
    int error = 0;
    // giflib keeps the pointer to source_ and calls read_bytes during this very call, so source_
    // must be filled beforehand and the Reader must stay at one address.
    gif_ = DGifOpen(&source_, read_bytes, &error);
    return gif_ != nullptr && gif_->SWidth > 0 && gif_->SHeight > 0;
  }

  uint32_t screen_width() const override { return static_cast<uint32_t>(gif_->SWidth); }
  uint32_t screen_height() const override { return static_cast<uint32_t>(gif_->SHeight); }

  Next next(GifFrame& out) override {
    if (done_) return Next::End;
    try {
      Next n = read_next(out);
      // End and Error are both final: giflib is not called again, and later calls answer End.
      if (n != Next::Frame) done_ = true;
      return n;
    } catch (const std::bad_alloc&) {
      done_ = true;
      return Next::Error;
    }
  }

 private:
  Next read_next(GifFrame& out) {
    while (true) {
      GifRecordType type;
      // Data that stops without a terminator record fails here, so it ends in Error, not End.
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return Next::Error;
      switch (type) {
        case EXTENSION_RECORD_TYPE:
          if (!read_extension()) return Next::Error;
          break;
        case IMAGE_DESC_RECORD_TYPE:
          return read_image(out) ? Next::Frame : Next::Error;
        case TERMINATE_RECORD_TYPE:
          return Next::End;
        default:
          return Next::Error;
      }
    }
  }

  bool read_extension() {
    int code = 0;
    GifByteType* ext = nullptr;
    if (DGifGetExtension(gif_, &code, &ext) == GIF_ERROR) return false;
    // ext[0] is the sub-block's length and its bytes start at ext + 1; a graphic control block
    // needs four of them.
    if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
      GraphicsControlBlock gcb;
      if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) {
        delay_cs_ = static_cast<uint16_t>(std::clamp(gcb.DelayTime, 0, 65535));
        disposal_ = static_cast<uint8_t>(std::clamp(gcb.DisposalMode, 0, 7));
        transparent_ = gcb.TransparentColor;
      }
    }
    // The remaining sub-blocks must be read until giflib hands back null, or the next record type
    // would be taken from the middle of this extension.
    while (ext) {
      if (DGifGetExtensionNext(gif_, &ext) == GIF_ERROR) return false;
    }
    return true;
  }

  bool read_image(GifFrame& out) {
    if (DGifGetImageDesc(gif_) == GIF_ERROR) return false;
    const GifImageDesc& d = gif_->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
    if (!map || d.Width <= 0 || d.Height <= 0 || d.Left < 0 || d.Top < 0) return false;
    const uint64_t fw = static_cast<uint64_t>(d.Width), fh = static_cast<uint64_t>(d.Height);
    if (fw * fh > kMaxGifFramePixels) return false;
    const uint64_t sw = screen_width(), sh = screen_height();
    // Clamping the corner to the screen keeps the subtractions below from wrapping. On a 100-wide
    // screen, a 20-wide frame at left 90 gets vis_w 10; one at left 150 gets left 100, vis_w 0 and
    // an empty pixel buffer, yet still counts as a frame.
    const uint64_t left = std::min<uint64_t>(static_cast<uint64_t>(d.Left), sw);
    const uint64_t top = std::min<uint64_t>(static_cast<uint64_t>(d.Top), sh);
    const uint64_t vis_w = std::min(fw, sw - left), vis_h = std::min(fh, sh - top);
    out.left = static_cast<uint32_t>(left);
    out.top = static_cast<uint32_t>(top);
    out.width = static_cast<uint32_t>(vis_w);
    out.height = static_cast<uint32_t>(vis_h);
    out.delay_cs = delay_cs_;
    out.disposal = disposal_;
    out.rgba.assign(static_cast<size_t>(vis_w * vis_h * 4), 0);
    // giflib writes whole lines, so the buffer takes the frame's full width, not the visible part.
    line_.resize(static_cast<size_t>(fw));

    uint8_t palette[256][4];
    for (int i = 0; i < 256; ++i) {
      if (i < map->ColorCount) {
        palette[i][0] = map->Colors[i].Red;
        palette[i][1] = map->Colors[i].Green;
        palette[i][2] = map->Colors[i].Blue;
        palette[i][3] = 255;
      } else {
        // Indices past the end of the colour map come out opaque black; filling all 256 entries
        // means any index byte can be looked up.
        palette[i][0] = palette[i][1] = palette[i][2] = 0;
        palette[i][3] = 255;
      }
    }
    if (transparent_ >= 0 && transparent_ < 256) std::memset(palette[transparent_], 0, 4);

    auto put_row = [&](uint64_t y) {
      // Rows below the screen are still decoded by the loops, since the compressed data is one
      // continuous stream, but they are not stored.
      if (y >= vis_h) return;
      uint8_t* dst = out.rgba.data() + static_cast<size_t>(y * vis_w * 4);
      for (uint64_t x = 0; x < vis_w; ++x) std::memcpy(dst + x * 4, palette[line_[x]], 4);
    };
    if (d.Interlace) {
      // For 10 rows the passes deliver 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      static constexpr uint64_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (uint64_t y = kStart[pass]; y < fh; y += kStep[pass]) {
          if (DGifGetLine(gif_, line_.data(), d.Width) == GIF_ERROR) return false;
          put_row(y);
        }
    } else {
      for (uint64_t y = 0; y < fh; ++y) {
        if (DGifGetLine(gif_, line_.data(), d.Width) == GIF_ERROR) return false;
        put_row(y);
      }
    }
    // A graphic control block applies to the one image that follows it.
    delay_cs_ = 0;
    disposal_ = 0;
    transparent_ = -1;
    return true;
  }

  Source source_;
  GifFileType* gif_ = nullptr;
  std::vector<GifPixelType> line_;
  uint16_t delay_cs_ = 0;
  uint8_t disposal_ = 0;
  int transparent_ = -1;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<GifFrameReader> GifFrameReader::open(std::span<const uint8_t> bytes) {
  try {
    auto r = std::make_unique<Reader>(bytes);
    if (!r->start()) return nullptr;
    return r;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace platform_image
