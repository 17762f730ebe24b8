// Capture over V4L2 with libv4l2's wrappers, so a device without YUYV still delivers RGB24.
#include "rizudurize/camera.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rizudurize {
namespace {

using vesk_pal::fail;

// Lists V4L2 capture devices, converts their samples to RGBA and runs the capture loop for one
// camera. open_camera picks a device by its index in list_cameras' order, negotiates YUYV or else
// RGB24, maps and queues the buffers, and then polls until `stop` is set. Each dequeued buffer
// goes through sample_to_rgba, which uses yuyv_to_rgba for YUYV rows, and the copy is offered to
// the frame channel before the buffer returns to the driver. A Stream owns the descriptor and the
// mappings, so any early return releases what had been set up by then.
int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = v4l2_ioctl(fd, request, arg);
  while (r == -1 && errno == EINTR);
  return r;
}

bool is_capture_device(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_capability cap{};
  bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &cap) == 0;
  ::close(fd);
  if (!ok) return false;
  // `capabilities` covers the whole physical device, `device_caps` just this node. Where the
  // driver supplies the latter it has to be used, or a camera's metadata node would pass as a
  // capture device.
  uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

inline uint8_t clip(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// One open, streaming device; everything is released by the destructor.
struct Stream {
  int fd = -1;
  struct Buffer {
    // MAP_FAILED marks a buffer that isn't mapped yet, which the destructor skips.
    void* start = MAP_FAILED;
    size_t length = 0;
  };
  std::vector<Buffer> buffers;
  // Set only once VIDIOC_STREAMON has succeeded, so the destructor doesn't stop a stream that
  // never started.
  bool streaming = false;

  // The order matters: streaming stops before the buffers are unmapped, and the descriptor closes
  // last because stopping needs it.
  ~Stream() {
    if (streaming) {
      v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      xioctl(fd, VIDIOC_STREAMOFF, &type);
    }
    for (auto& b : buffers)
      if (b.start != MAP_FAILED) v4l2_munmap(b.start, b.length);
    if (fd >= 0) v4l2_close(fd);
  }
};

// Reads errno, so call it directly after the failing call.
std::string os_error(const char* what) { return std::string(what) + " failed: " + std::strerror(errno); }

}  // namespace

std::vector<std::string> list_cameras(const std::string& dev_dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dev_dir, ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind("video", 0) == 0 && is_capture_device(e.path().string())) out.push_back(e.path().string());
  }
  // The sort is by text, so "video10" comes before "video2". CameraConfig's device_index counts in
  // this order.
  std::sort(out.begin(), out.end());
  return out;
}

// Treats the picture as one unbroken run of pixels: `in` holds 2 bytes and `out` takes 4 bytes per
// pixel, with no row padding. For padded rows, call it once per row with height 1, as
// sample_to_rgba does.
void yuyv_to_rgba(const uint8_t* in, uint32_t width, uint32_t height, uint8_t* out) {
  // BT.601 video range in 8.8 fixed point: R = 1.164(Y−16) + 1.596 V′, G = 1.164(Y−16) − 0.391 U′
  // − 0.813 V′, B = 1.164(Y−16) + 2.018 U′. The SSE2 path computes the same integer sums (exact
  // 32-bit products, the same rounding and clamping), eight pixels at a time.
  const uint64_t pixels = uint64_t{width} * height;
  uint64_t i = 0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi16(0x00FF), y_off = _mm_set1_epi16(16), c_off = _mm_set1_epi16(128);
  const __m128i one = _mm_set1_epi16(1), alpha = _mm_set1_epi8(static_cast<char>(0xFF));
  // _mm_set_epi16 lists the highest lane first, so each pair in memory order is (298, 128).
  // Multiplied with (Y′, 1) and added, it yields the scaled luma and the rounding term in one
  // step. The sums need 32 bits: 298 · 239 = 71222 is beyond a signed 16-bit lane.
  const __m128i k_y = _mm_set_epi16(128, 298, 128, 298, 128, 298, 128, 298);
  const __m128i k_rv = _mm_set_epi16(0, 409, 0, 409, 0, 409, 0, 409);
  const __m128i k_guv = _mm_set_epi16(-208, -100, -208, -100, -208, -100, -208, -100);
  const __m128i k_bu = _mm_set_epi16(0, 516, 0, 516, 0, 516, 0, 516);
  const __m128i zero = _mm_setzero_si128();
  // Drops the 8 fraction bits and packs two groups of four sums into eight 16-bit lanes in pixel
  // order. Values here run from about −277 to 534, so the signed pack loses nothing.
  auto channel = [&](__m128i lo_sum, __m128i hi_sum) {
    return _mm_packs_epi32(_mm_srai_epi32(lo_sum, 8), _mm_srai_epi32(hi_sum, 8));
  };
  for (; i + 8 <= pixels; i += 8, in += 16, out += 32) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    // Each little-endian 16-bit lane holds luma in its low byte and chroma in its high byte, hence
    // the mask here and the shift for `uv`.
    __m128i y = _mm_sub_epi16(_mm_and_si128(v, low), y_off);       // Y0..Y7
    __m128i uv = _mm_sub_epi16(_mm_srli_epi16(v, 8), c_off);       // U0 V0 U1 V1 ...
    // 0xA0 picks lanes 0, 0, 2, 2 of each half and 0xF5 picks 1, 1, 3, 3, so both pixels of a pair
    // get the same U and V.
    __m128i u = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, 0xA0), 0xA0);  // U0 U0 U1 U1 ...
    __m128i vv = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, 0xF5), 0xF5);  // V0 V0 V1 V1 ...
    __m128i y_lo = _mm_madd_epi16(_mm_unpacklo_epi16(y, one), k_y);  // 298·Y′ + 128
    __m128i y_hi = _mm_madd_epi16(_mm_unpackhi_epi16(y, one), k_y);
    __m128i r = channel(_mm_add_epi32(y_lo, _mm_madd_epi16(_mm_unpacklo_epi16(vv, zero), k_rv)),
                        _mm_add_epi32(y_hi, _mm_madd_epi16(_mm_unpackhi_epi16(vv, zero), k_rv)));
    __m128i g = channel(_mm_add_epi32(y_lo, _mm_madd_epi16(_mm_unpacklo_epi16(u, vv), k_guv)),
                        _mm_add_epi32(y_hi, _mm_madd_epi16(_mm_unpackhi_epi16(u, vv), k_guv)));
    __m128i b = channel(_mm_add_epi32(y_lo, _mm_madd_epi16(_mm_unpacklo_epi16(u, zero), k_bu)),
                        _mm_add_epi32(y_hi, _mm_madd_epi16(_mm_unpackhi_epi16(u, zero), k_bu)));
    // The unsigned pack clamps to 0..255, matching clip() in the scalar loop.
    __m128i r8 = _mm_packus_epi16(r, zero), g8 = _mm_packus_epi16(g, zero), b8 = _mm_packus_epi16(b, zero);
    // Interleaving bytes gives R G and B 255 pairs; interleaving those as 16-bit units gives R G B
    // A per pixel.
    __m128i rg = _mm_unpacklo_epi8(r8, g8), ba = _mm_unpacklo_epi8(b8, alpha);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rg, ba));
  }
#endif
  // Handles the pixels left over from the SSE2 loop, or all of them without SSE2. Example: Y 81, U
  // 90, V 240 gives c = 19370, rv = 45936, guv = −19368 and bu = −19480; the sums shift to 255, 0
  // and −1, and clip() makes that (255, 0, 0).
  for (; i + 2 <= pixels; i += 2, in += 4, out += 8) {
    int u = in[1] - 128, v = in[3] - 128;
    int rv = 409 * v + 128, guv = -100 * u - 208 * v + 128, bu = 516 * u + 128;
    for (int k = 0; k < 2; ++k) {
      int c = 298 * (in[2 * k] - 16);
      out[4 * k] = clip((c + rv) >> 8);
      out[4 * k + 1] = clip((c + guv) >> 8);
      out[4 * k + 2] = clip((c + bu) >> 8);
      out[4 * k + 3] = 255;
    }
  }
  if (i < pixels) {  // an odd pixel count: the last Y has no colour pair
    out[0] = out[1] = out[2] = clip((298 * (in[0] - 16) + 128) >> 8);
    out[3] = 255;
  }
}

std::optional<std::vector<uint8_t>> sample_to_rgba(std::span<const uint8_t> sample, uint32_t width, uint32_t height,
                                                   int64_t stride, SampleLayout layout, bool mirror) {
  const uint64_t bpp = layout == SampleLayout::Bgrx32 ? 4 : layout == SampleLayout::Rgb24 ? 3 : 2;
  // The sign of the stride only tells the row order; its magnitude is the distance between rows.
  const uint64_t pitch = static_cast<uint64_t>(stride < 0 ? -stride : stride);
  // Every row, the last included, has to be present with its full pitch. A truncated sample gives
  // none instead of a partly filled picture.
  if (width == 0 || height == 0 || pitch < width * bpp || sample.size() < uint64_t{height} * pitch) return std::nullopt;
  std::vector<uint8_t> out(uint64_t{width} * height * 4);
  std::vector<uint8_t> line(layout == SampleLayout::Yuyv ? uint64_t{width} * 4 : 0);
  for (uint32_t y = 0; y < height; ++y) {
    // A negative stride means the rows are stored bottom up: with height 480, output row 0 comes
    // from stored row 479.
    uint32_t src_row = stride < 0 ? height - 1 - y : y;
    const uint8_t* s = sample.data() + uint64_t{src_row} * pitch;
    uint8_t* o = out.data() + uint64_t{y} * width * 4;
    const uint8_t* px = s;
    if (layout == SampleLayout::Yuyv) {
      // Converting row by row leaves out the padding at each row's end. Mirroring waits until
      // after this, since reversing raw YUYV would break the shared chroma pairs.
      yuyv_to_rgba(s, width, 1, line.data());
      px = line.data();
    }
    for (uint32_t x = 0; x < width; ++x) {
      // Mirroring changes only the target column: with width 4, source pixel 0 lands in column 3.
      uint8_t* d = o + uint64_t{mirror ? width - 1 - x : x} * 4;
      if (layout == SampleLayout::Bgrx32) {
        const uint8_t* p = px + uint64_t{x} * 4;
        d[0] = p[2], d[1] = p[1], d[2] = p[0];
      } else if (layout == SampleLayout::Rgb24) {
        const uint8_t* p = px + uint64_t{x} * 3;
        d[0] = p[0], d[1] = p[1], d[2] = p[2];
      } else {
        const uint8_t* p = px + uint64_t{x} * 4;
        d[0] = p[0], d[1] = p[1], d[2] = p[2];
      }
      // Alpha is set to opaque for all layouts; the fourth byte of Bgrx32 is not read.
      d[3] = 255;
    }
  }
  return out;
}

// Blocks the calling thread for the whole capture, so it belongs on a thread of its own. It
// returns success only after `stop` is set; each other exit is an error text.
vesk_pal::Status open_camera(CameraConfig config, const std::string& dev_dir) {
  // Closes the frame channel on every exit, errors included, so a receiver learns that no more
  // frames will come. Being declared before the Stream, it is destroyed after it: the device is
  // already released when the channel closes.
  struct Closer {
    std::shared_ptr<CameraChannel> ch;
    ~Closer() {
      if (ch) ch->close();
    }
  } closer{config.frames};
  auto devices = list_cameras(dev_dir);
  // With no devices the size is 0, so this refuses every index.
  if (config.device_index >= devices.size())
    return fail("camera:" + std::to_string(config.device_index) + " not found (total=" +
                std::to_string(devices.size()) + ")");
  Stream st;
  // Non-blocking mode keeps VIDIOC_DQBUF from waiting, so the loop can go on checking `stop`.
  st.fd = v4l2_open(devices[config.device_index].c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (st.fd < 0) return fail("camera device slot is null");

  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (xioctl(st.fd, VIDIOC_G_FMT, &fmt) < 0) return fail(os_error("VIDIOC_G_FMT"));
  // VIDIOC_S_FMT overwrites its argument with what the driver chose, so the device's own format is
  // kept apart for the retries.
  const v4l2_format device_default = fmt;
  // Width and height count only together; if either is absent or zero, the device's current size
  // is used.
  bool sized = config.width && config.height && *config.width > 0 && *config.height > 0;
  if (sized) {
    fmt.fmt.pix.width = *config.width;
    fmt.fmt.pix.height = *config.height;
  }
  // YUYV is converted here; anything else is asked of libv4l2 as RGB24. A device that refuses
  // the size gets its own once more.
  SampleLayout layout = SampleLayout::Yuyv;
  fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
  fmt.fmt.pix.field = V4L2_FIELD_ANY;
  // The driver may accept the call yet substitute another pixel format, so the returned format is
  // compared too.
  if (xioctl(st.fd, VIDIOC_S_FMT, &fmt) < 0 || fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_YUYV) {
    fmt = sized ? fmt : device_default;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    layout = SampleLayout::Rgb24;
    if (xioctl(st.fd, VIDIOC_S_FMT, &fmt) < 0) {
      fmt = device_default;
      fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
      if (xioctl(st.fd, VIDIOC_S_FMT, &fmt) < 0) return fail(os_error("SetCurrentMediaType(RGB24)"));
    }
    if (fmt.fmt.pix.pixelformat != V4L2_PIX_FMT_RGB24) return fail("camera offers no format libv4l2 can convert");
  }
  // Use the size the driver returned, not the requested one, because a driver may adjust it.
  const uint32_t width = fmt.fmt.pix.width, height = fmt.fmt.pix.height;
  if (width == 0 || height == 0) return fail("camera reported zero frame size");
  const uint32_t bpp = layout == SampleLayout::Yuyv ? 2 : 3;
  // Guards against a reported row length below the packed one: 640 YUYV pixels with bytesperline 0
  // give 1280, while a padded 1344 is kept.
  const int64_t stride = std::max<int64_t>(fmt.fmt.pix.bytesperline, int64_t{width} * bpp);

  v4l2_requestbuffers req{};
  req.count = 4;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  if (xioctl(st.fd, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) return fail(os_error("VIDIOC_REQBUFS"));
  // Four buffers are a request and the driver may grant another number, so the vector follows the
  // returned count.
  st.buffers.resize(req.count);
  for (uint32_t i = 0; i < req.count; ++i) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = i;
    if (xioctl(st.fd, VIDIOC_QUERYBUF, &b) < 0) return fail(os_error("VIDIOC_QUERYBUF"));
    st.buffers[i].length = b.length;
    st.buffers[i].start = v4l2_mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, st.fd, b.m.offset);
    if (st.buffers[i].start == MAP_FAILED) return fail(os_error("mmap"));
    // Every buffer is queued before streaming starts, so the driver has somewhere to put the first
    // frames.
    if (xioctl(st.fd, VIDIOC_QBUF, &b) < 0) return fail(os_error("VIDIOC_QBUF"));
  }
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (xioctl(st.fd, VIDIOC_STREAMON, &type) < 0) return fail(os_error("VIDIOC_STREAMON"));
  st.streaming = true;

  // A camera that stops answering (unplugged) ends the capture after 250 failures in a row.
  int failures = 0;
  while (!config.stop->load()) {
    pollfd pfd{st.fd, POLLIN, 0};
    // The 5 ms timeout bounds how long a set `stop` goes unnoticed. A timeout or an interrupted
    // wait isn't counted as a failure.
    int ready = ::poll(&pfd, 1, 5);
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (ready < 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) || xioctl(st.fd, VIDIOC_DQBUF, &b) < 0) {
      if (ready > 0 && errno == EAGAIN) continue;
      if (++failures >= 250) return fail("camera stopped answering");
      // On a device error poll() returns at once, so the pause keeps the loop from spinning; 250
      // failures at 20 ms take about 5 seconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    failures = 0;
    if (b.index < st.buffers.size()) {
      const auto& buf = st.buffers[b.index];
      // The view covers only the bytes the driver filled, capped at the mapped length. A frame
      // that comes up short is refused by sample_to_rgba and dropped.
      std::span<const uint8_t> sample(static_cast<const uint8_t*>(buf.start), std::min<size_t>(b.bytesused, buf.length));
      if (auto rgba = sample_to_rgba(sample, width, height, stride, layout, config.mirror))
        config.frames->try_send(CameraFrame{std::move(*rgba), width, height});
    }
    // Comes after the conversion, because `sample` looks straight into the mapped buffer and the
    // driver may overwrite it once it is queued. Dropped frames are requeued as well, or the
    // driver would run out of buffers.
    xioctl(st.fd, VIDIOC_QBUF, &b);
  }
  return {};
}

}  // namespace rizudurize
