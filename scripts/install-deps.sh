#!/usr/bin/env bash
# Installs every Debian package that Lumaret needs to build, run and test.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

packages=(
  cmake ninja-build ccache g++ pkg-config
  libraw-dev libtiff-dev libopencv-core-dev libopencv-imgproc-dev
  libglfw3-dev libspdlog-dev libfmt-dev libtomlplusplus-dev
  libimgui-dev libstb-dev python3-glad fonts-roboto-unhinted libcli11-dev nlohmann-json3-dev
  liblcms2-dev zlib1g-dev help2man dpkg-dev
  googletest libgtest-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri libtiff-tools libraw-bin
  xdotool openbox imagemagick
  clang-14 libfuzzer-14-dev libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "All dependencies are installed."
  exit 0
fi

sudo_prefix=()
[ "$(id -u)" -ne 0 ] && sudo_prefix=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_prefix[@]}" apt-get update
"${sudo_prefix[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
