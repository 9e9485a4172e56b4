#!/bin/bash
# Pure decoding of one stream file: every decoder of bench_decode_stream beside ffmpeg on
# one thread decoding to YUV (its native output) and to 32-bit RGB, with the ratios.
#
#   bench/decode_vs_ffmpeg.sh FILE [BENCH]
#
# BENCH defaults to build/bench/bench_decode_stream. ffmpeg's figure is the best of RUNS
# (default 3) wall times of the whole command over the frame count, so it carries the file
# reading that the in-memory bench leaves out; on a 60 s movie that is a few milliseconds.
set -euo pipefail
cd "$(dirname "$0")/.."

file=${1:?usage: $0 FILE [BENCH]}
bench=${2:-build/bench/bench_decode_stream}
runs=${RUNS:-3}
command -v ffmpeg >/dev/null || { echo "ffmpeg is not on PATH" >&2; exit 1; }
[ -x "$bench" ] || { echo "$bench: not built" >&2; exit 1; }

frames=$(ffmpeg -nostdin -v error -threads 1 -i "$file" -an -map 0:v:0 -c:v copy -f null - -stats 2>&1 \
  | grep -o 'frame= *[0-9]*' | tail -1 | grep -o '[0-9]*' || true)
[ -n "$frames" ] || frames=$(ffprobe -v error -count_packets -select_streams v:0 \
  -show_entries stream=nb_read_packets -of csv=p=0 "$file")

best_time() {
  local best=""
  for _ in $(seq "$runs"); do
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

yuv_time=$(best_time ffmpeg -nostdin -v error -threads 1 -i "$file" -an -f null -)
rgb_time=$(best_time ffmpeg -nostdin -v error -threads 1 -i "$file" -an -pix_fmt bgr0 -f null -)
yuv_fps=$(awk -v n="$frames" -v t="$yuv_time" 'BEGIN { printf "%.1f", n / t }')
rgb_fps=$(awk -v n="$frames" -v t="$rgb_time" 'BEGIN { printf "%.1f", n / t }')

echo "file: $file ($frames frames)"
printf '%-10s %-6s %9s %8s %8s\n' DECODER PATH FPS "x-yuv" "x-rgb"
printf '%-10s %-6s %9s\n' ffmpeg yuv "$yuv_fps" ffmpeg bgr0 "$rgb_fps"
"$bench" "$file" 2>/dev/null | while read -r decoder path fps; do
  awk -v d="$decoder" -v p="$path" -v f="$fps" -v y="$yuv_fps" -v r="$rgb_fps" \
    'BEGIN { printf "%-10s %-6s %9.1f %7.2fx %7.2fx\n", d, p, f, f / y, f / r }'
done
