#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
# As root it runs apt-get; otherwise it prints the apt-get line to run.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config libncurses-dev libserialport-dev
          libcairo2-dev libfontconfig-dev libgtest-dev libgmock-dev libbenchmark-dev
          tmux locales
          # the graph's fonts, and the clients the tests draw its files with
          fonts-dejavu-core fonts-liberation ghostscript librsvg2-bin imagemagick
          # the print spooler's client, and the plotter output's client
          cups-client hp2xx)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || true
  apt-get install -y -qq "${missing[@]}"
else
  echo "These Debian packages are missing. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
