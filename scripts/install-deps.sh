#!/bin/bash
# Installs the Debian 12 packages the project needs, only those that are missing.
# Safe to run again; needs root (or sudo) only when something is missing.
# Groups named on the command line add their packages: fuzz (clang and libFuzzer).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev
  libpng-dev
  qt6-base-dev libgl-dev fonts-vlgothic
  ffmpeg libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  desktop-file-utils shared-mime-info libglib2.0-bin groff-base libxml2-utils
)
fuzz_packages=(clang-14 libfuzzer-14-dev)

for group in "$@"; do
  case "$group" in
    fuzz) packages+=("${fuzz_packages[@]}") ;;
    *) echo "install-deps: unknown package group $group" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
