// Wave output through SDL2's audio, on whatever driver SDL finds (or SDL_AUDIODRIVER
// names). The device is opened with exactly the stream's format; when the hardware cannot
// take the rate (37800 and 18900 Hz rarely can), SDL converts inside its audio thread, so
// the buffers, the done notifications and the position all stay in the stream's samples.
//
// SDL's audio thread pulls blocks of about 20 ms; a buffer is done once its last byte was
// pulled, and the position is interpolated between pulls from the steady clock.
#pragma once

#include "platform/audio/wave_out.h"

namespace psx::platform {

// Fails with no_device when SDL has no usable driver or device (detail carries SDL's
// message) and with bad_format for formats other than 16-bit mono or stereo PCM.
WaveOpenResult open_sdl_wave_out(const PcmFormat& format, WaveDoneCallback on_done);

// The opener the players use outside tests.
WaveOpener sdl_wave_opener();

}  // namespace psx::platform
