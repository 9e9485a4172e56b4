// Generated material for the sample movie, the command line and tests: a moving picture
// with real detail and a tone. Both are deterministic (the same arguments give the same
// bytes).
#pragma once

#include <cstddef>
#include <memory>

#include "authoring/pcm_audio.h"
#include "authoring/pcm_reader.h"
#include "authoring/rgb_picture.h"

namespace psx::authoring {

// Frame `frame` of a moving test picture: colour gradients, colour bars with hard edges,
// lines of small text (the frame number among them), a patch of one-pixel stripes, and
// shapes that move with the frame number.
RgbPicture test_picture(int width, int height, int frame);

// `frames` sample frames of a tone: a chord on the left (and mono) channel, a repeating
// rising sweep on the right.
PcmAudio test_tone(int sample_rate, int channels, std::size_t frames);
// The same tone computed as it is read, for tracks too long to hold.
std::unique_ptr<PcmReader> test_tone_reader(int sample_rate, int channels, std::size_t frames);

}  // namespace psx::authoring
