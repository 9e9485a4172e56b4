#!/bin/bash
# Converts the same long authored movie to AVI with `psxmedia convert` (one thread, then
# every core) and with ffmpeg, and prints the times and the ratios.
#
#   bench/convert_vs_ffmpeg.sh [PSXMEDIA] [WORK_DIR]
#
# PSXMEDIA defaults to build/bin/psxmedia. WORK_DIR (default: psxmedia-bench in the
# temporary folder) holds the movie, which is authored once and kept, and the outputs,
# which are removed after each run. Both programs write the same 0.9 GB of uncompressed
# AVI, so the file system's cost of taking it sets a floor under both times: the last line
# times writing as many bytes and nothing else, and the ratio no converter can pass here.
# Each figure is the best of RUNS runs (default 3); psxmedia's analysis cache is removed
# before each of its runs, so its times include reading the whole movie once more.
# The movie: SECONDS (default 60) of the moving test picture at SIZE (640x480), 15 fps,
# with stereo sound at 37,800 Hz.
set -euo pipefail
cd "$(dirname "$0")/.."

psxmedia=${1:-build/bin/psxmedia}
work=${2:-${TMPDIR:-/tmp}/psxmedia-bench}
runs=${RUNS:-3}
seconds=${SECONDS_OF_MOVIE:-60}
size=${SIZE:-640x480}
cores=$(nproc 2>/dev/null || echo 1)

source bench/bench_movie.sh
bench_prepare
out="$work/out.avi"

frames=$("$psxmedia" info "$movie" 2>/dev/null | grep -o 'frames: [0-9]*' | head -1 || true)
echo "movie: $movie ($size, ${seconds} s, ${frames:-? frames}), outputs in $work, best of $runs"

ffmpeg_args=(-nostdin -v error -y -i "$movie" -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le -ar 44100 "$out")
ffmpeg_one=$(best_of ffmpeg -threads 1 "${ffmpeg_args[@]}")
ffmpeg_time=$(best_of ffmpeg "${ffmpeg_args[@]}")
one_time=$(best_of "$psxmedia" convert "$movie" "$out" --threads 1)
all_time=$(best_of "$psxmedia" convert "$movie" "$out" --threads "$cores")
# The floor under both: the same number of bytes written into a file whose space is set aside
# first, as psxmedia sets it aside, from a buffer that is already in the cache.
bytes=$(stat -c %s "$out")
write_time=$(best_of sh -c ": > '$out' && fallocate -n -l $bytes '$out' && \
  dd if=/dev/zero of='$out' bs=1M iflag=count_bytes count=$bytes conv=notrunc status=none")
rm -f "$out"

# One thread against ffmpeg on one thread; every core against ffmpeg with its default threads.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf 'ffmpeg, 1 thread              %8.3f s
' "$ffmpeg_one"
printf 'ffmpeg, default threads       %8.3f s
' "$ffmpeg_time"
printf 'psxmedia convert, 1 thread    %8.3f s   %sx as fast as ffmpeg on 1 thread
' "$one_time" "$(ratio "$ffmpeg_one" "$one_time")"
printf 'psxmedia convert, %2d threads  %8.3f s   %sx as fast as ffmpeg with its threads
' "$cores" "$all_time" "$(ratio "$ffmpeg_time" "$all_time")"
printf '%-30s%8.3f s   %sx: no converter can pass this here
' "writing its $(( bytes / 1000000 )) MB alone" "$write_time" "$(ratio "$ffmpeg_time" "$write_time")"
