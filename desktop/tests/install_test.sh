#!/bin/bash
# The installed suite: `cmake --install` into a temporary prefix, then one part checked.
#   install_test.sh PART BUILD_DIR CMAKE "PROGRAM;..." [MIME_PROBE] [AVCODEC_MODULE]
# PART: tree (the files and their validity), mime (the types recognised by content), run
# (the installed programs work and never write into the tree), completion (bash).
# AVCODEC_MODULE: the FFmpeg module's file name when the build has it.
set -uo pipefail

part=$1 build=$2 cmake=$3
IFS=';' read -r -a programs <<<"$4"
probe=${5:-}
avcodec=${6:-}
windowed=(reelix vidmora zorvel lunaud strandor)
console=(psxmedia glimvex carvelt briskel sevrin sevrinf dormaf)

work=$(mktemp -d /tmp/psx-install.XXXXXX)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
built() { [[ " ${programs[*]} " == *" $1 "* ]]; }

if ! "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
fi

check_tree() {
  for p in "${programs[@]}"; do
    [[ -x $prefix/bin/$p ]] || fail "bin/$p missing"
  done
  [[ -f $prefix/lib/libquorra.so ]] || fail "lib/libquorra.so missing"
  [[ -z $avcodec || -f $prefix/lib/$avcodec ]] || fail "lib/$avcodec missing"
  for p in "${programs[@]}"; do
    [[ -x $prefix/bin/$p ]] || continue
    readelf -d "$prefix/bin/$p" | grep -q 'R.*PATH.*\[\$ORIGIN/../lib\]' || fail "bin/$p: run path is not \$ORIGIN/../lib"
    # The FFmpeg libraries come with the module, when a compressed output asks for them.
    readelf -d "$prefix/bin/$p" | grep -q 'NEEDED.*libav' && fail "bin/$p is linked with the FFmpeg libraries"
  done
  built vidmora && { [[ -f $prefix/share/doc/psxmedia/vidmora-help.html ]] || fail "vidmora-help.html missing"; }
  built reelix && { [[ -f $prefix/share/doc/psxmedia/reelix_help.html ]] || fail "reelix_help.html missing"; }

  for p in "${windowed[@]}"; do
    built "$p" || continue
    local entry=$prefix/share/applications/$p.desktop
    if [[ ! -f $entry ]]; then
      fail "$p.desktop missing"
      continue
    fi
    # Hints count too: an entry must be clean.
    local said
    said=$(desktop-file-validate "$entry" 2>&1) || fail "$p.desktop rejected"
    [[ -z $said ]] || fail "$p.desktop: $said"
    local exec icon
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [[ -x $prefix/bin/$exec ]] || fail "$p.desktop starts '$exec', which is not installed"
    local svg=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
    xmllint --noout "$svg" 2>/dev/null || fail "$p.desktop: icon $icon.svg missing or not well-formed"
    if grep -q '^MimeType=' "$entry"; then
      grep -q '^Exec=.* %[fFuU]' "$entry" || fail "$p.desktop lists MIME types but takes no file"
      for type in $(sed -n 's/^MimeType=//p' "$entry" | tr ';' ' '); do
        grep -q "type=\"$type\"" "$prefix/share/mime/packages/psxmedia.xml" || fail "$p.desktop: $type is not ours"
      done
    fi
  done

  for p in "${console[@]}"; do
    built "$p" || continue
    local page=$prefix/share/man/man1/$p.1
    if [[ ! -f $page ]]; then
      fail "man page $p.1 missing"
      continue
    fi
    local warnings
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [[ -z $warnings ]] || fail "$p.1: $warnings"
  done
  [[ -f $prefix/share/bash-completion/completions/psxmedia ]] || fail "bash completion missing"
  xmllint --noout "$prefix/share/mime/packages/psxmedia.xml" || fail "MIME XML not well-formed"
}

# Files named so that only their content can tell them.
check_mime() {
  if [[ -z $probe ]]; then
    echo "no MIME probe (Qt missing)"
    exit 0
  fi
  local db=$work/data
  mkdir -p "$db/mime/packages" "$work/home"
  cp "$prefix/share/mime/packages/psxmedia.xml" "$db/mime/packages/"
  update-mime-database "$db/mime" >/dev/null 2>&1 || fail "update-mime-database"
  local psx=$prefix/bin/psxmedia
  "$psx" author movie "$work/movie" --seconds 1 >/dev/null || fail "author movie"
  "$psx" author movie "$work/movie_video_first" --seconds 1 --audio-after >/dev/null || fail "author movie"
  "$psx" author xa "$work/sound" --seconds 1 >/dev/null || fail "author xa"
  "$psx" author xa "$work/sound_4" --seconds 1 --channels 4 --audio 18900 --mono >/dev/null || fail "author xa"
  # 16-bit TIM of 1 x 1: id, flags, then the picture block (length, x, y, w, h, pixel).
  printf '\x10\x00\x00\x00\x02\x00\x00\x00\x0e\x00\x00\x00\x00\x00\x00\x00\x01\x00\x01\x00\xff\x7f' >"$work/picture"
  printf '\x10\x00\x00\x00\x08\x00\x00\x00' >"$work/picture_4bit"
  # Not ours: another RIFF file, and the TIM word with flags no TIM has.
  printf 'RIFF\x24\x00\x00\x00WAVEfmt ' >"$work/wave"
  printf '\x10\x00\x00\x00\x40\x00\x00\x00' >"$work/not_tim"
  local files=(movie movie_video_first sound sound_4 picture picture_4bit wave not_tim)
  local expected=(video/x-psx-str video/x-psx-str audio/x-psx-xa audio/x-psx-xa image/x-psx-tim
                  image/x-psx-tim "" "")
  local got
  mapfile -t got < <(cd "$work" && HOME=$work/home XDG_DATA_HOME=$work/home XDG_DATA_DIRS=$db "$probe" "${files[@]}")
  compare_types "Qt" files expected got
  # File managers ask GIO, with the system's own types beside ours (their generic RIFF too).
  # Qt 6.4 lets the last database that matches win, whatever the priorities, so only GIO
  # shows that ours outrank the system's.
  if command -v gio >/dev/null; then
    got=()
    for f in "${files[@]}"; do
      got+=("$(cd "$work" && HOME=$work/home XDG_DATA_HOME=$work/home XDG_DATA_DIRS=$db:/usr/share \
               gio info -a standard::content-type "$f" | sed -n 's/^ *standard::content-type: //p')")
    done
    compare_types "gio" files expected got
  fi
}

compare_types() {
  local tool=$1
  local -n names=$2 want=$3 have=$4
  for i in "${!names[@]}"; do
    if [[ -n ${want[$i]} ]]; then
      [[ ${have[$i]:-} == "${want[$i]}" ]] || fail "$tool: ${names[$i]}: ${have[$i]:-nothing}, not ${want[$i]}"
    else
      [[ ${have[$i]:-} != */x-psx-* ]] || fail "$tool: ${names[$i]} taken for ${have[$i]}"
    fi
  done
}

listing() { find "$prefix" -printf '%P %s %T@ %m\n' | sort; }

check_run() {
  local psx=$prefix/bin/psxmedia run=$work/run home=$work/home
  mkdir -p "$run" "$home"
  "$psx" author movie "$run/movie.str" --seconds 3 >/dev/null || fail "author movie"
  "$psx" author xa "$run/sound.xa" --seconds 1 >/dev/null || fail "author xa"
  "$psx" author disc "$run/disc.cue" --add "/MOVIE.STR=$run/movie.str" >/dev/null || fail "author disc"
  chmod -R a-w "$prefix"
  listing >"$work/before"

  export HOME=$home QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR=$work/runtime
  unset XDG_CONFIG_HOME XDG_CACHE_HOME PSXMEDIA_DRIVES
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  "$psx" info "$build/sample/sample.str" >"$work/info.txt" 2>&1 || fail "installed psxmedia info: $(cat "$work/info.txt")"
  grep -q 320 "$work/info.txt" || fail "psxmedia info printed no picture size"
  (cd "$run" && "$psx" convert movie.str out.avi >/dev/null 2>&1) || fail "installed psxmedia convert"
  [[ -s $run/out.avi ]] || fail "convert wrote no AVI"
  [[ -n $(ls "$home/.cache/psxmedia" 2>/dev/null) ]] || fail "the analysis cache is not in ~/.cache/psxmedia"
  # From the disc image: the bridge library is loaded from the installed lib folder.
  (cd "$run" && "$psx" convert --disc disc.cue 'D:\MOVIE.STR' disc.avi >/dev/null 2>&1) ||
    fail "installed psxmedia convert from a disc (libquorra.so not found?)"
  # The same without the run path: the program's own look-up in ../lib must find it.
  local bare=$work/bare
  mkdir -p "$bare/bin" "$bare/lib"
  cp "$psx" "$bare/bin/" && cp "$prefix/lib/libquorra.so" "$bare/lib/"
  chmod u+w "$bare/bin/psxmedia"
  echo 'file(RPATH_REMOVE FILE "${FILE}")' >"$work/no_rpath.cmake"
  "$cmake" -DFILE="$bare/bin/psxmedia" -P "$work/no_rpath.cmake" >/dev/null || fail "run path removal"
  readelf -d "$bare/bin/psxmedia" | grep -q 'R.*PATH' && fail "the copy still has a run path"
  (cd "$run" && "$bare/bin/psxmedia" convert --disc disc.cue 'D:\MOVIE.STR' bare.avi >/dev/null 2>&1) ||
    fail "psxmedia without a run path does not find ../lib/libquorra.so"
  if [[ -n $avcodec ]]; then
    (cd "$run" && "$psx" convert movie.str out.mkv >/dev/null 2>&1) || fail "installed psxmedia convert to Matroska"
    [[ -s $run/out.mkv ]] || fail "convert wrote no Matroska file"
    cp "$prefix/lib/$avcodec" "$bare/lib/"
    (cd "$run" && "$bare/bin/psxmedia" convert movie.str ffv1.avi --codec ffv1 >/dev/null 2>&1) ||
      fail "psxmedia without a run path does not find ../lib/$avcodec"
  fi

  # The windows, briefly: those given a file play it and close at its end.
  local loaded
  built lunaud && timeout 20 "$prefix/bin/lunaud" "$run/sound.xa" >/dev/null 2>&1
  built zorvel && timeout 20 "$prefix/bin/zorvel" "$run/movie.str" >/dev/null 2>&1
  built reelix && timeout 5 "$prefix/bin/reelix" -play -close "$run/movie.str" >/dev/null 2>&1
  built strandor && timeout 3 "$prefix/bin/strandor" >/dev/null 2>&1
  if built vidmora; then
    loaded=$(LD_DEBUG=files timeout 3 "$prefix/bin/vidmora" 2>&1 >/dev/null | grep -c "file=$prefix/.*libquorra.so .*dynamically loaded")
    [[ $loaded -ge 1 ]] || fail "the installed vidmora did not load libquorra.so from $prefix"
  fi
  listing >"$work/after"
  diff "$work/before" "$work/after" >&2 || fail "something was written into the installed tree"
  # Vidmora writes its settings at once: they went to the user's folder.
  if built vidmora; then
    [[ -f $home/.config/psxmedia/user-store.ini ]] || fail "Vidmora's settings are not in ~/.config/psxmedia"
  fi
}

# What `psxmedia help` and the commands' own --help list is offered.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _psxmedia; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$prefix/share/bash-completion/completions/psxmedia" "$@"
}

check_completion() {
  local psx=$prefix/bin/psxmedia
  local commands
  commands=$("$psx" help | sed -n 's/^  \([a-z]\+\) .*/\1/p')
  [[ -n $commands ]] || fail "psxmedia help lists no commands"
  local offered
  offered=$(complete_words psxmedia "")
  for c in $commands; do
    grep -qx "$c" <<<"$offered" || fail "command $c not completed"
    local documented
    documented=$("$psx" help | grep -E "^  $c " | grep -oE -- '--[a-z0-9-]+' | sort -u)
    [[ $c == convert || $c == author ]] && documented+=$'\n'$("$psx" "$c" --help 2>&1 | grep -oE -- '--[a-z0-9-]+' | sort -u)
    local options
    if [[ $c == author ]]; then options=$(complete_words psxmedia author movie --); else options=$(complete_words psxmedia "$c" --); fi
    for o in $documented; do
      grep -qx -- "$o" <<<"$options" || fail "$c $o not completed"
    done
  done
  [[ $(complete_words psxmedia con) == convert ]] || fail "'con' does not complete to convert"
  [[ $(complete_words psxmedia convert --mode "" | tr '\n' ' ') == "normal ff7 vedud " ]] ||
    fail "convert --mode values"
  [[ $(complete_words psxmedia frames --decoder "" | tr '\n' ' ') == "reelix vidmora zorvel " ]] ||
    fail "frames --decoder values"
  [[ -z $(complete_words psxmedia info "") ]] || fail "a file argument must fall back to file names"
}

case "$part" in
  tree) check_tree ;;
  mime) check_mime ;;
  run) check_run ;;
  completion) check_completion ;;
  *) echo "unknown part $part" >&2; exit 2 ;;
esac
[[ $failures -eq 0 ]] || { echo "$failures failure(s)" >&2; exit 1; }
echo "install $part: ok"
