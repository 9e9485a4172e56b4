#!/bin/bash
# The main job on the bundled sample movie (made by the build): what it holds, its
# conversion to an AVI file, its frames as pictures and its sound as a WAV file.
set -euo pipefail
build=${1:-build}
psxmedia="$build/bin/psxmedia"
sample="$build/sample/sample.str"
out="$build/sample/out"

mkdir -p "$out/frames"
echo "== psxmedia info $sample"
"$psxmedia" info "$sample"
echo "== psxmedia convert $sample $out/sample.avi"
"$psxmedia" convert "$sample" "$out/sample.avi" --overwrite
echo "== psxmedia frames $sample $out/frames"
"$psxmedia" frames -y "$sample" "$out/frames"
echo "== psxmedia audio $sample $out/sample.wav"
"$psxmedia" audio -y "$sample" "$out/sample.wav"
echo "== done: the AVI file is $out/sample.avi, pictures in $out/frames, sound in $out/sample.wav"
echo "   (psxmedia play $sample plays it with sound)"
