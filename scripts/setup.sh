#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# As root it runs apt-get; otherwise it prints the apt-get line to run.
set -euo pipefail

# clang is for the fuzz build only (scripts/fuzz.sh); the program and the
# tests build with g++.
packages=(g++ cmake ninja-build pkg-config libncurses-dev libserialport-dev
          libcairo2-dev libgtest-dev libgmock-dev libbenchmark-dev tmux locales
          clang)

updated=0
install_missing() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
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
# with clang itself.
version=$(clang++ -dumpversion 2>/dev/null | cut -d. -f1 || true)
if [ -n "$version" ] && apt-cache show "libclang-rt-$version-dev" >/dev/null 2>&1; then
  install_missing "libclang-rt-$version-dev"
fi
