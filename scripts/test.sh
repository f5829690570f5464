#!/usr/bin/env bash
# Sets up the machine, builds everything warning-free and runs every test: the
# normal build (the desktop tests on a virtual X screen last, as they run a window
# manager and a tray of their own), then the link and client libraries again
# under AddressSanitizer with UndefinedBehaviorSanitizer and under
# ThreadSanitizer, then a short fuzzing run.
# KIVO_QUICK=1 runs the normal build only.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh

run_ctest() {
    ctest --test-dir "$1" --output-on-failure --parallel "$(nproc)" "${@:2}"
}

scripts/build.sh build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_WERROR=ON
run_ctest build/test -LE xvfb
ctest --test-dir build/test --output-on-failure -L xvfb

if [[ "${KIVO_QUICK:-0}" != 1 ]]; then
    scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DKIVO_WERROR=ON \
        -DKIVO_SANITIZE=address -DKIVO_GUI=OFF
    run_ctest build/asan -L sanitize

    scripts/build.sh build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_WERROR=ON \
        -DKIVO_SANITIZE=thread -DKIVO_GUI=OFF
    run_ctest build/tsan -L threaded

    scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_FUZZ=ON \
        -DKIVO_GUI=OFF -DKIVO_TESTS=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
    run_ctest build/fuzz -L fuzz
fi
