#!/usr/bin/env bash
# Builds the Debian package (zel_VERSION_ARCH.deb) from a plain Release
# build in build-pkg/, without the tests and benchmarks, and prints its path.
# ZEL_JOBS sets the build's parallel jobs (default: half the cores).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build="$top/build-pkg"
cores=$(nproc)
jobs=${ZEL_JOBS:-$(( cores > 1 ? cores / 2 : 1 ))}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" >/dev/null
rm -f "$build"/zel_*.deb
if ! (cd "$build" && cpack -G DEB) >"$build/cpack.log" 2>&1; then
  cat "$build/cpack.log" >&2
  exit 1
fi
ls "$build"/zel_*.deb
