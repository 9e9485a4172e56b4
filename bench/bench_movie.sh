# Sourced by the comparisons with ffmpeg: checks the tools, authors the long movie once
# (kept in the work folder) and times commands. The caller sets psxmedia, work, runs,
# seconds and size; afterwards movie and cache name the movie and psxmedia's analysis cache.

bench_prepare() {
  command -v ffmpeg >/dev/null || { echo "ffmpeg is not on PATH" >&2; exit 1; }
  [ -x "$psxmedia" ] || { echo "$psxmedia: not built" >&2; exit 1; }
  psxmedia=$(realpath "$psxmedia")
  mkdir -p "$work"
  movie="$work/benchmovie_${size}_${seconds}s.str"
  if [ ! -s "$movie" ]; then
    echo "authoring $movie ..." >&2
    "$psxmedia" author movie "$movie" --pattern --tone --seconds "$seconds" --size "$size" --fps 15 \
      --audio 37800 --stereo >&2
  fi
  # psxmedia keeps its analysis caches in the user's cache folder; the runs get their own.
  export XDG_CACHE_HOME="$work/cache"
  cache="$XDG_CACHE_HOME/psxmedia/$(basename "$movie" .str | cut -d. -f1).krz"
}

# Best wall time in seconds of `runs` runs of the command, which writes $out; the output
# and the cache are removed before each run, and the last run's output stays.
best_of() {
  local best=""
  for _ in $(seq "$runs"); do
    rm -f "$out" "$cache"
    sync
    local start end t
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  rm -f "$cache"
  echo "$best"
}
