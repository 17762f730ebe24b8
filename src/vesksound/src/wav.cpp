// WAV files of clips: 16-bit PCM with the output thread's sample conversion.
#include "vesksound/wav.h"

#include "vesksound/output.h"

namespace vesksound {

namespace {

// Writes the low byte first, as RIFF requires, whatever the machine's own byte order.
void put_u16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put_u32(std::string& out, uint32_t v) {
  put_u16(out, v & 0xFFFF);
  put_u16(out, v >> 16);
}

}  // namespace

std::string encode_wav_pcm16(const SoundClip& clip) {
  const uint32_t channels = clip.channels == 0 ? 1 : clip.channels;
  const auto data_bytes = static_cast<uint32_t>(clip_frame_count(clip) * channels * 2);
  std::string out;
  out.reserve(44 + data_bytes);
  out += "RIFF";
  // The RIFF size leaves out its first 8 bytes: 100 stereo frames have 400 data bytes, so 436 goes
  // here in a file of 444.
  put_u32(out, 36 + data_bytes);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, 1);  // PCM
  put_u16(out, channels);
  put_u32(out, clip.sample_rate);
  put_u32(out, clip.sample_rate * channels * 2);
  put_u16(out, channels * 2);
  put_u16(out, 16);
  out += "data";
  put_u32(out, data_bytes);
  // Covers the samples of whole frames, so a trailing partial frame is left out; without channels
  // the loop does not run.
  for (std::size_t i = 0; i < data_bytes / 2; ++i)
    put_u16(out, static_cast<uint16_t>(sample_to_pcm16(clip.samples[i])));
  return out;
}

}  // namespace vesksound
