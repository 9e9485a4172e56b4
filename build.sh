#!/bin/bash
# ./build.sh run    install what is missing, build, make the sample movie and run the main job on it
# ./build.sh test   install what is missing, build, run every test, then the sanitizer builds' tests
# ./build.sh build  build only (Release, into build/)
# ./build.sh bench  build and run the benchmarks, then convert against ffmpeg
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
    for b in build/bench/bench_*; do [ -x "$b" ] && "$b"; done
    bench/convert_vs_ffmpeg.sh build/bin/psxmedia ;;
  *)
    echo "usage: $0 run|test|build|bench|deps" >&2; exit 2 ;;
esac
