#!/bin/bash
# Time and size of every output codec of `psxmedia convert` against ffmpeg's command line
# making the same file from the same movie (its own decoder, the same encoder settings), on
# one thread and on every core.
#
#   bench/codecs_vs_ffmpeg.sh [PSXMEDIA] [WORK_DIR]
#
# PSXMEDIA defaults to build/bin/psxmedia; WORK_DIR (default: psxmedia-bench in the
# temporary folder) keeps the authored movie between runs. The movie: SECONDS_OF_MOVIE
# (default 60) of the moving test picture at SIZE (640x480), 15 fps, stereo sound. Each
# time is the best of RUNS runs (default 1); psxmedia's analysis cache is removed first, so
# its times include reading the movie once more. CODECS limits the rows (default: all).
# Settings on both sides: MJPEG quantiser 2, H.264 CRF 18 (zero latency in AVI, as each
# AVI chunk must follow its picture), FFV1 version 3 with slice checksums on RGB, Ut Video
# and HuffYUV on RGB; sound PCM in AVI, FLAC in Matroska, AAC in MP4.
set -euo pipefail
cd "$(dirname "$0")/.."

psxmedia=${1:-build/bin/psxmedia}
work=${2:-${TMPDIR:-/tmp}/psxmedia-bench}
runs=${RUNS:-1}
seconds=${SECONDS_OF_MOVIE:-60}
size=${SIZE:-640x480}
cores=$(nproc 2>/dev/null || echo 1)
codecs=${CODECS:-"raw mjpeg ffv1 utvideo huffyuv h264 h264.mkv ffv1.mkv h264.mp4"}

source bench/bench_movie.sh
bench_prepare

# ffmpeg's options for a row: video encoder settings, then sound.
ffmpeg_args() {
  case "$1" in
    raw) echo "-c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le" ;;
    mjpeg) echo "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p -c:a pcm_s16le" ;;
    ffv1) echo "-c:v ffv1 -level 3 -slicecrc 1 -pix_fmt bgr0 -c:a pcm_s16le" ;;
    utvideo) echo "-c:v utvideo -pix_fmt gbrp -c:a pcm_s16le" ;;
    huffyuv) echo "-c:v huffyuv -pix_fmt rgb24 -c:a pcm_s16le" ;;
    h264) echo "-c:v libx264 -crf 18 -tune zerolatency -pix_fmt yuv420p -c:a pcm_s16le" ;;
    h264.mkv) echo "-c:v libx264 -crf 18 -pix_fmt yuv420p -c:a flac" ;;
    ffv1.mkv) echo "-c:v ffv1 -level 3 -slicecrc 1 -pix_fmt bgr0 -c:a flac" ;;
    h264.mp4) echo "-c:v libx264 -crf 18 -pix_fmt yuv420p -c:a aac -b:a 192k" ;;
  esac
}
# psxmedia's options and the output's extension for a row.
psxmedia_args() {
  case "$1" in
    *.mkv | *.mp4) echo "--codec ${1%.*}" ;;
    *) echo "--codec $1" ;;
  esac
}
extension() { case "$1" in *.mkv) echo mkv ;; *.mp4) echo mp4 ;; *) echo avi ;; esac; }

frames=$("$psxmedia" info "$movie" 2>/dev/null | grep -o 'frames: [0-9]*' | head -1 || true)
echo "movie: $movie ($size, ${seconds} s, ${frames:-? frames}), $cores cores, best of $runs"
printf '%-9s %-8s %9s %9s %11s   %9s %9s %11s\n' codec threads ffmpeg_s psx_s speed ffmpeg_MB psx_MB size
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
for row in $codecs; do
  out="$work/out.$(extension "$row")"
  for threads in 1 "$cores"; do
    ft=$(best_of ffmpeg -nostdin -v error -y -threads "$threads" -i "$movie" -threads "$threads" \
      $(ffmpeg_args "$row") -ar 44100 "$out")
    fs=$(stat -c %s "$out")
    pt=$(best_of "$psxmedia" convert "$movie" "$out" --threads "$threads" $(psxmedia_args "$row"))
    ps=$(stat -c %s "$out")
    rm -f "$out"
    printf '%-9s %-8s %9.3f %9.3f %10sx   %9s %9s %10sx\n' "$row" "$threads" "$ft" "$pt" \
      "$(awk -v a="$ft" -v b="$pt" 'BEGIN { printf "%.2f", a / b }')" "$(mb "$fs")" "$(mb "$ps")" \
      "$(awk -v a="$ps" -v b="$fs" 'BEGIN { printf "%.2f", a / b }')"
  done
done
echo "speed: ffmpeg's time over psxmedia's (above 1: psxmedia is faster); size: psxmedia's over ffmpeg's"
