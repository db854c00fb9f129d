#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need;
# with --fuzz also clang and libFuzzer, for the fuzz build (scripts/fuzz.sh;
# the program and the tests build with g++).
# As root it runs apt-get; otherwise it prints the apt-get line to run.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libncurses-dev libserialport-dev
          libcairo2-dev libfontconfig-dev libgtest-dev libgmock-dev libbenchmark-dev
          tmux locales
          # the graph's fonts, and the clients the tests draw its files with
          fonts-dejavu-core fonts-liberation ghostscript librsvg2-bin imagemagick
          # the print spooler's client, and the plotter output's client
          cups-client hp2xx
          # the manual pages (the install test reads them), and what the
          # Debian package is built with (dpkg-shlibdeps)
          man-db groff-base dpkg-dev)
fuzz=0
[ "${1:-}" = --fuzz ] && fuzz=1 && packages+=(clang)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

updated=0
install_missing() {
  local missing=()
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    if [ "$updated" = 0 ]; then
      apt-get update -qq || true
      updated=1
    fi
    apt-get install -y -qq "${missing[@]}"
  else
    echo "These Debian packages are missing. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
}

install_missing "${packages[@]}"

# libFuzzer comes with clang's runtime libraries, which Debian packages per
# clang version (libclang-rt-14-dev on bookworm); older releases ship it
# with clang itself. Whether it is there, a link of an empty target tells.
fuzzer_runtime_found() {
  local dir status=0
  dir=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    > "$dir/t.cpp"
  clang++ -fsanitize=fuzzer "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1 || status=1
  rm -rf "$dir"
  return $status
}
if [ "$fuzz" = 1 ]; then
  runtime="libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
  if ! installed "$runtime" && ! fuzzer_runtime_found; then
    install_missing "$runtime"
  fi
fi
