#!/usr/bin/env bash
# Sets up, builds the fuzz targets with clang++ and runs each for a few
# seconds, then builds with the sanitizers and runs the whole test suite
# (last, so that its summary closes the output).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" --fuzz
ZEL_BUILD_JOBS=$(nproc) "$top/scripts/fuzz.sh" --time 3
build="$top/build-test"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
