#!/bin/bash
# ./build.sh run    install what is missing, build, make the sample movie and run the main job on it
# ./build.sh test   install what is missing, build, run every test, then the sanitizer builds' tests
# ./build.sh build  build only (Release, into build/)
# ./build.sh bench  build and run the benchmarks, decoding, playback cost and convert against ffmpeg
# ./build.sh fuzz [SECONDS]  build the fuzz targets (clang) and run each for SECONDS (20)
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc 2>/dev/null || echo 2)

configure_and_build() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

cmd=${1:-build}
case "$cmd" in
  deps)
    scripts/install-deps.sh ;;
  build)
    scripts/install-deps.sh
    configure_and_build build -DCMAKE_BUILD_TYPE=Release -DPSX_WERROR=ON ;;
  run)
    scripts/install-deps.sh
    configure_and_build build -DCMAKE_BUILD_TYPE=Release -DPSX_WERROR=ON
    scripts/main-job.sh build ;;
  test)
    scripts/install-deps.sh
    configure_and_build build -DCMAKE_BUILD_TYPE=Release -DPSX_WERROR=ON
    ctest --test-dir build --output-on-failure -j "$jobs"
    "$0" fuzz 20  # every fuzz target for 20 seconds
    # The libraries and their tests again under AddressSanitizer and UBSan (the windowed
    # front ends and the command line are left to the first build).
    configure_and_build build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSX_SANITIZE=ON \
      -DPSX_BENCH=OFF "-DPSX_MODULES=formats;platform;authoring;testsupport;consoletools;reelix;quorra;vidmora;zorvel;lunaud" \
      "-DPSX_PLATFORM_SERVICES=cpu;settings;timing;tasks;image;audio;avi;cdrom"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    # The modules that run threads, under ThreadSanitizer; any report fails its test.
    configure_and_build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSX_TSAN=ON \
      -DPSX_BENCH=OFF "-DPSX_MODULES=formats;platform;authoring;testsupport;reelix;vidmora;zorvel;lunaud" \
      "-DPSX_PLATFORM_SERVICES=cpu;settings;timing;tasks;image;audio;avi;cdrom"
    TSAN_OPTIONS=second_deadlock_stack=1 \
      ctest --test-dir build-tsan --output-on-failure -j "$jobs" ;;
  bench)
    scripts/install-deps.sh
    configure_and_build build -DCMAKE_BUILD_TYPE=Release
    for b in build/bench/bench_*; do
      [ -x "$b" ] && [ "$(basename "$b")" != bench_decode_stream ] && "$b"
    done
    # Pure decoding on real streams (60 s movies authored once, kept between runs).
    work=${TMPDIR:-/tmp}/psxmedia-bench
    mkdir -p "$work"
    for size in 320x240 640x480; do
      movie="$work/decodemovie_${size}_60s.str"
      [ -s "$movie" ] || build/bin/psxmedia author movie "$movie" --pattern --tone --seconds 60 \
        --size "$size" --fps 15 --audio 37800 --stereo >/dev/null
      bench/decode_vs_ffmpeg.sh "$movie"
    done
    bench/playback_cost.sh build/bin/psxmedia "$work"
    bench/convert_vs_ffmpeg.sh build/bin/psxmedia
    bench/codecs_vs_ffmpeg.sh build/bin/psxmedia ;;
  fuzz)
    # libFuzzer targets over every reader of outside data; any finding fails the run.
    scripts/install-deps.sh fuzz
    configure_and_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPSX_FUZZ=ON \
      -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DPSX_TESTS=OFF -DPSX_BENCH=OFF \
      "-DPSX_MODULES=formats;platform;authoring;consoletools;reelix;vidmora;zorvel;fuzz" \
      "-DPSX_PLATFORM_SERVICES=cpu;settings;timing;tasks;image;audio;avi;cdrom"
    fuzz/run-fuzzers.sh build-fuzz "${2:-20}" ;;
  *)
    echo "usage: $0 run|test|build|bench|deps|fuzz" >&2; exit 2 ;;
esac
