#!/bin/sh
# The include check must refuse the fixture tree, naming exactly the planted lines.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if out=$(sh "$here/check_includes.sh" "$here/fixture"); then
  echo "check_includes accepted the fixture tree:"; echo "$out"; exit 1
fi
found=$(printf '%s\n' "$out" | grep -oE '^[^ ]+:[0-9]+:' || true)
if [ "$found" != "$(cat "$here/fixture/expected.txt")" ]; then
  echo "reported:"; echo "$out"; echo "expected:"; cat "$here/fixture/expected.txt"; exit 1
fi
