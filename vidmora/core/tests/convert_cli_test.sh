#!/bin/bash
# psxmedia convert as a user runs it: exit statuses, the messages on stderr, outputs it
# refuses to replace, a movie on a disc image, and Ctrl-C leaving a readable file.
set -uo pipefail
psxmedia=$(realpath "$1")
work=$(mktemp -d)
# Analysis caches go to the user's cache folder, here one of this run only.
name=clitest$$
export XDG_CACHE_HOME="$work/cache"
trap 'rm -rf "$work"' EXIT
cd "$work"
passes=0
failures=0
check() {  # description, then a command that must succeed
  local what=$1; shift
  if "$@"; then echo "ok: $what"; passes=$((passes + 1)); else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
frames_of() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
have_ffprobe=$(command -v ffprobe >/dev/null && echo yes || echo no)

"$psxmedia" author movie $name.str --pattern --tone --seconds 2 --size 96x64 --fps 15 --audio 37800 --stereo >/dev/null

"$psxmedia" convert $name.str >out.txt 2>err.txt
check "a conversion succeeds" test $? -eq 0
check "it writes NAME.avi beside the movie" test -s $name.avi
check "it says where it writes" grep -qx "psxmedia: writing $name.avi" err.txt
check "it sums up what the file holds" grep -q "^$name.avi: 31 frames, 96x64 at 15 fps, 0:02.07" out.txt
check "the analysis cache is in the user's cache folder" test -s "$XDG_CACHE_HOME/psxmedia/$name.krz"
check "nothing is written beside the program" test ! -e "$(dirname "$psxmedia")/$name.krz"
if [ "$have_ffprobe" = yes ]; then
  check "ffprobe counts N + 1 pictures" test "$(frames_of $name.avi)" = 31
fi

"$psxmedia" convert $name.str 2>err.txt
check "an existing output is not replaced" test $? -eq 1
check "... and the reason is given" grep -q "exists" err.txt
"$psxmedia" convert $name.str --overwrite --fps 30 --width 160 --height 120 --sampling bilinear >out.txt 2>err.txt
check "--overwrite replaces it" test $? -eq 0
check "... and the summary says so" grep -q "^$name.avi: 31 frames, 160x120 at 30 fps" out.txt

"$psxmedia" convert nothing.str out.avi 2>err.txt
check "a missing movie fails" test $? -eq 1
check "... with the system's reason" grep -qx "psxmedia: nothing.str: No such file or directory" err.txt
head -c 5000 /dev/urandom >noise.str
"$psxmedia" convert noise.str out.avi 2>err.txt
check "a file that is no movie is refused" grep -q "^psxmedia: noise.str: not a" err.txt
"$psxmedia" convert $name.str /dev/null --overwrite 2>err.txt
check "a device is never replaced" test $? -eq 1 -a -c /dev/null
"$psxmedia" convert $name.str x.avi --gamma 300 2>err.txt
check "a gamma out of range is a usage error" test $? -eq 2

# A height of 0xFFFF in the first header: one line and status 1, never an abort.
cp $name.str tall.str
sectors=$(( ($(stat -c %s tall.str) - 44) / 2352 ))
for ((i = 0; i < sectors; i++)); do
  at=$((44 + i * 2352))
  if [ "$(od -An -tx1 -j $((at + 24)) -N1 tall.str | tr -d ' ')" = 60 ]; then
    printf '\xff\xff' | dd of=tall.str bs=1 seek=$((at + 42)) conv=notrunc status=none
  fi
done
"$psxmedia" convert tall.str tall.avi 2>err.txt
check "a picture size no stream holds is refused" test $? -eq 1 -a "$(wc -l <err.txt)" -eq 1
check "... and writes nothing" test ! -e tall.avi

# A full disk (a file size limit here): a non-zero exit, the reason, and no broken file.
(trap '' XFSZ; ulimit -f 64; exec "$psxmedia" convert $name.str full.avi 2>err.txt)
check "a failed write fails the conversion" test $? -eq 1
check "... says so" grep -qx "psxmedia: AVIfile can't write.(FILEWRITE)" err.txt
check "... and leaves no file" test ! -e full.avi

disc_name=${name^^}
"$psxmedia" author disc game.cue --add "/MOVIE/$disc_name.STR=$name.str" >/dev/null
"$psxmedia" convert "D:\\MOVIE\\$disc_name.STR" disc.avi --disc game.cue 2>err.txt
check "a movie on a disc image converts" test $? -eq 0
"$psxmedia" convert $name.str file.avi 2>/dev/null
check "... to the same file as from its copy" cmp -s disc.avi file.avi
"$psxmedia" convert /MOVIE/NONE.STR none.avi --disc game.cue 2>err.txt
check "a path not on the disc fails" grep -qx "psxmedia: /MOVIE/NONE.STR: cannot be opened" err.txt

# Ctrl-C: whenever it comes, the file that is left can be read and holds what was said.
"$psxmedia" author movie ${name}long.str --pattern --seconds 10 --size 320x240 --fps 15 --audio 37800 --stereo >/dev/null
"$psxmedia" convert ${name}long.str long.avi --threads 1 2>err.txt &
pid=$!
sleep 0.02
kill -INT "$pid"
wait "$pid"
status=$?
check "Ctrl-C ends with 130, or the run was already done ($status)" test "$status" -eq 130 -o "$status" -eq 0
if [ "$status" -eq 130 ] && grep -q "holds" err.txt && [ "$have_ffprobe" = yes ]; then
  held=$(sed -n 's/.*holds \([0-9]*\) of.*/\1/p' err.txt)
  check "the stopped file holds the frames it reports" test "$(frames_of long.avi)" = "$held"
fi

echo "$passes passed, $failures failed"
exit $((failures > 0))
