#!/bin/bash
# What playing costs: CPU seconds per second of playback for `psxmedia play` (Reelix's
# engine), `play --engine zorvel` and `xaplay`, with sound sent to SDL's dummy driver, and
# the context switches per second.
#
#   bench/playback_cost.sh [PSXMEDIA] [WORK_DIR]
#
# The movie (authored once into WORK_DIR and kept): SECONDS (default 10) of the moving test
# picture at SIZE (320x240), 15 fps, with stereo sound at 37,800 Hz; the XA file: four
# channels of the same length.
set -euo pipefail
cd "$(dirname "$0")/.."

psxmedia=${1:-build/bin/psxmedia}
work=${2:-${TMPDIR:-/tmp}/psxmedia-bench}
seconds=${SECONDS_OF_MOVIE:-10}
size=${SIZE:-320x240}
[ -x "$psxmedia" ] || { echo "$psxmedia: not built" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing" >&2; exit 1; }
psxmedia=$(realpath "$psxmedia")
mkdir -p "$work"
export SDL_AUDIODRIVER=dummy

movie="$work/playmovie_${size}_${seconds}s.str"
xa="$work/playxa_${seconds}s.xa"
[ -s "$movie" ] || "$psxmedia" author movie "$movie" --pattern --tone --seconds "$seconds" --size "$size" \
  --fps 15 --audio 37800 --stereo >/dev/null
[ -s "$xa" ] || "$psxmedia" author xa "$xa" --channels 4 --first-channel 0 --audio 37800 --stereo \
  --seconds "$seconds" >/dev/null

echo "movie: $movie ($size, 15 fps, ${seconds} s); xa: $xa"
printf '%-22s %8s %8s %10s %12s\n' PLAYER "CPU s" "wall s" "CPU/s" "switches/s"
measure() { # name, command...
  local name=$1; shift
  local times="$work/time.txt"
  /usr/bin/time -o "$times" -f "%U %S %e %w %c" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  awk -v n="$name" '{ cpu = $1 + $2; printf "%-22s %8.2f %8.2f %9.2f%% %12.0f\n", n, cpu, $3, 100 * cpu / $3, ($4 + $5) / $3 }' "$times"
}
measure "play" "$psxmedia" play --quiet "$movie"
measure "play --engine zorvel" "$psxmedia" play --engine zorvel "$movie"
measure "xaplay" "$psxmedia" xaplay "$xa" --channel 1
