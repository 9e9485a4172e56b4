#!/bin/bash
# long_movie.sh PSXMEDIA [MINUTES]: memory against a movie's length. Authors a movie of
# MINUTES (30) and one a tenth as long, converts both and plays both with each engine
# (muted: the capture sink, in real time), and prints each run's peak resident memory.
# Memory that is flat in the length shows as the same figure on both rows. Meant for the
# sanitizer build too (ASAN_OPTIONS=detect_leaks=1): any report fails the run.
set -euo pipefail
psxmedia=$(realpath "$1")
minutes=${2:-30}
# AUTHOR=PSXMEDIA authors with another build (the plain one is faster than a sanitizer's).
author=$(realpath "${AUTHOR:-$1}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export SDL_AUDIODRIVER=dummy
peak() {  # label, command...: runs it and prints its peak RSS in MiB and its time
  local label=$1; shift
  local start=$SECONDS name=${label//[^a-z]/_}
  /usr/bin/time -f "%M" -o $name.rss "$@" >/dev/null 2>$name.log || { echo "$label: FAILED"; cat $name.log; exit 1; }
  printf '%-28s %6d MiB  %5ds\n' "$label" $(( $(cat $name.rss) / 1024 )) $(( SECONDS - start ))
}
short=$(( minutes * 6 ))
"$author" author movie long.str --pattern --tone --seconds $(( minutes * 60 )) --size 320x240 --fps 15 \
  --audio 37800 --stereo >/dev/null
"$author" author movie short.str --pattern --tone --seconds $short --size 320x240 --fps 15 \
  --audio 37800 --stereo >/dev/null
for movie in short long; do
  peak "convert $movie" "$psxmedia" convert $movie.str $movie.avi
  rm -f $movie.avi
done
# All four at once: the long ones set the time.
pids=()
for movie in short long; do
  peak "play (reelix) $movie" "$psxmedia" play --mute --quiet $movie.str & pids+=($!)
  peak "play (zorvel) $movie" "$psxmedia" play --engine zorvel --mute $movie.str & pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
