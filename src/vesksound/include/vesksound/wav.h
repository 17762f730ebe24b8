// Writing a clip as a WAV file.
#pragma once

#include <string>

#include "vesksound/mixer.h"

namespace vesksound {

// The bytes of a 16-bit PCM WAV file of the clip's whole frames, each sample converted as the
// output thread converts it (clamped, times 32767, truncated). A clip of no channels gives an
// empty mono file.
std::string encode_wav_pcm16(const SoundClip& clip);

}  // namespace vesksound
