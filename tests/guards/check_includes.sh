#!/bin/sh
# check_includes.sh [ROOT]: fails, naming the file and line, when a core reaches upwards or
# sideways: Qt (headers or macros), platform/ui, a front end, or a core it may not use.
#   formats       formats and the standard library only
#   platform      formats and platform (platform/ui is the Qt layer and is not checked)
#   authoring     formats and authoring
#   program cores themselves, formats and platform; quorra/quorra.h, the bridge's C interface
#   testsupport   formats, platform and authoring
# Tests may also include authoring, which makes their fixtures (not in formats, below it), and
# testsupport, the helpers they share.
set -eu
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"

dirs=
for d in formats platform authoring testsupport consoletools quorra reelix/engine vidmora/core zorvel/core \
    lunaud/core; do
  [ -d "$d" ] && dirs="$dirs $d"
done
[ -n "$dirs" ] || { echo "check_includes: no core folders under $root" >&2; exit 2; }

files=$(find $dirs -path platform/ui -prune -o -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.c' -o -name '*.inc' \) \
  -print | LC_ALL=C sort)
[ -n "$files" ] || { echo "check_includes: no sources under$dirs" >&2; exit 2; }

# shellcheck disable=SC2086
awk '
function core_of(path) {
  if (path ~ /^platform\/ui\//) return "platform/ui"
  if (path ~ /^(reelix|vidmora|zorvel|lunaud)\/app\// || path ~ /^(strandor|cli)\//) return "front end"
  if (path ~ /^reelix\/engine\//) return "reelix"
  if (path ~ /^(vidmora|zorvel|lunaud)\/core\//) { split(path, p, "/"); return p[1] }
  if (path ~ /^(formats|platform|authoring|testsupport|consoletools|quorra|bench|fuzz)\//) {
    split(path, p, "/"); return p[1]
  }
  if (path ~ /^(reelix|vidmora|zorvel|lunaud)\//) return "front end"
  return ""
}
# Folds "a/./b/../c" into "a/c"; a path that climbs above the root comes back as is.
function normalize(path,    n, parts, out, i, k) {
  n = split(path, parts, "/")
  k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == "..") { if (k == 0) return path; k--; continue }
    out[++k] = parts[i]
  }
  path = ""
  for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
  return path
}
function dir_of(path) { sub(/\/[^\/]*$/, "", path); return path }
function may_use(core, target, is_test) {
  if (target == core) return 1
  if (target == "formats") return 1
  if (target == "platform") return core != "formats" && core != "authoring"
  if (target == "authoring") return (is_test && core != "formats") || core == "testsupport"
  if (target == "testsupport") return is_test
  return 0
}
function report(why) {
  printf "%s:%d: %s\n    %s\n", FILENAME, FNR, why, $0
  bad++
}
BEGIN {
  n = split("algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv " \
            "chrono cinttypes climits clocale cmath compare complex concepts condition_variable " \
            "coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar " \
            "cwchar cwctype deque exception execution expected filesystem format forward_list " \
            "fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator " \
            "latch limits list locale map memory memory_resource mutex new numbers numeric optional " \
            "ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex " \
            "source_location span sstream stack stdexcept stop_token streambuf string string_view " \
            "syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map " \
            "unordered_set utility valarray variant vector version", names, " ")
  for (i = 1; i <= n; i++) standard[names[i]] = 1
}
FNR == 1 { core = core_of(FILENAME); is_test = FILENAME ~ /\/tests\// }
{
  line = $0
  sub(/\/\/.*/, "", line)
  if (line ~ /(^|[^A-Za-z0-9_])QT?_[A-Z0-9_]+/) { report("Qt macro in a core"); next }
  if (line !~ /^[ \t]*#[ \t]*include[ \t]*[<"]/) next
  quoted = line ~ /^[ \t]*#[ \t]*include[ \t]*"/
  header = line
  sub(/^[ \t]*#[ \t]*include[ \t]*[<"]/, "", header)
  sub(/[>"].*$/, "", header)
  if (!quoted && header ~ /^Q/) { report("Qt header in a core"); next }
  target_path = normalize(quoted ? dir_of(FILENAME) "/" header : header)
  target = core_of(target_path)
  if (quoted && (target == "" || target == core) && header !~ /^\.\./) {
    # Either beside the file or, from the root, a folder of this core.
    target_path = normalize(header)
    target = core_of(target_path)
  }
  if (target == "platform/ui") { report("platform/ui is the windows'\'' layer; cores stay headless"); next }
  if (target == "front end") { report("a core includes a front end"); next }
  if (target != "") {
    bridge_user = core != "formats" && core != "platform" && core != "authoring"
    if (target_path == "quorra/quorra.h" && bridge_user) next
    if (!may_use(core, target, is_test)) report(core " may not include " target)
    next
  }
  if (core == "formats" && !quoted && !(header in standard) && !(is_test && header ~ /^(gtest|gmock)\//))
    report("formats uses the standard library only")
}
END { if (bad) { printf "%d include rule violation(s)\n", bad; exit 1 } }
' $files
