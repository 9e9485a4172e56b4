// Zorvel's faces in psxmedia: `index` is a command of its own; the others are the Zorvel
// variants of existing commands, wired in by those commands. Every one takes all sector
// forms and discs, handed to Zorvel's core in a form it takes.
#pragma once

#include <optional>
#include <string>

#include "authoring/wav_file.h"
#include "cli/frame_output.h"

namespace psx::cli {

// psxmedia frames --decoder zorvel [--fast] [--vzoom] FILE DIR: the frames as Zorvel
// gathers and shows them (w x h, or w x 2h with line doubling), by its integer decoder, or
// by its fast one with --fast.
int zorvel_frames(const std::string& file, const FrameOutput& output, bool fast, bool vzoom,
                  const std::optional<std::string>& disc = std::nullopt, bool quiet = false);

// psxmedia audio --decoder zorvel FILE OUT.wav: every audio sector in order, whatever its
// channel, with Zorvel's arithmetic and the format of the first audio sector.
int zorvel_audio(const std::string& file, const std::string& wav,
                 const std::optional<std::string>& disc = std::nullopt);

// psxmedia play --engine zorvel FILE [options]: `argv` holds what follows "--engine zorvel"
// (FILE, --disc IMAGE, --mute, --no-smooth, --no-prescan, --tmp DIR, -q).
int zorvel_play(int argc, char** argv);

}  // namespace psx::cli
