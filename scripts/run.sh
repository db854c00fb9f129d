#!/usr/bin/env bash
# Sets up, builds and starts the program. Extra arguments go to zel.
# The program runs in a working folder of its own, outside the sources, so
# ZEL.INI, profiles and results files never land among them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TESTS=OFF -DZEL_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null
work="${ZEL_WORK_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/zel}"
mkdir -p "$work"
cd "$work"
# Against the simulated unit unless a device is named.
case " $* " in
  *" --device "*|*" --device="*) exec "$build/bin/zel" "$@" ;;
  *) exec "$build/bin/zel" --device sim "$@" ;;
esac
