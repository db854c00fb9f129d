#!/usr/bin/env bash
# Sets up, builds and starts the program. Extra arguments go to zel.
# The program runs in a working folder of its own, outside the sources, so
# ZEL.INI, profiles and results files never land among them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# Half the machine's cores, so a shared machine keeps some; ZEL_JOBS chooses.
jobs="${ZEL_JOBS:-}"
if [ -z "$jobs" ]; then
  jobs=$(( $(nproc) / 2 ))
  [ "$jobs" -ge 1 ] || jobs=1
elif ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "run.sh: ZEL_JOBS must be a whole number of build jobs, 1 or more (not '$jobs')" >&2
  exit 1
fi
"$top/scripts/setup.sh"
build="$top/build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_TESTS=OFF -DZEL_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$jobs" >/dev/null
work="${ZEL_WORK_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/zel}"
mkdir -p "$work"
cd "$work"
# Against the simulated unit until a unit is chosen: by --device, or by a
# port or device in ZEL.INI (here, else beside the program, as zel looks).
for arg in "$@"; do
  case "$arg" in
    --) break ;;
    --device|--device=*) exec "$build/bin/zel" "$@" ;;
  esac
done
ini=""
for dir in "$work" "$build/bin"; do
  # The exact name first, then the one name that differs in case only.
  if [ -f "$dir/ZEL.INI" ]; then
    ini="$dir/ZEL.INI"
  else
    mapfile -t found < <(find "$dir" -maxdepth 1 -type f -iname zel.ini 2>/dev/null)
    [ "${#found[@]}" -eq 1 ] && ini="${found[0]}"
  fi
  [ -n "$ini" ] && break
done
if [ -n "$ini" ] && grep -Eq '^(port=0*[1-9a-fA-F]|device=[^[:space:]])' "$ini"; then
  exec "$build/bin/zel" "$@"
fi
exec "$build/bin/zel" --device sim "$@"
