#!/usr/bin/env bash
# Installs every Debian package that building, running, testing and benchmarking Quillo needs.
# Idempotent and quiet when everything is already there; works as root or through sudo.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build make pkg-config git
  # libraries
  qt6-base-dev libgl-dev
  # Qt's own texts (standard buttons, file dialogs) in Chinese
  qt6-translations-l10n
  libmagick++-6.q16-dev
  libxvidcore-dev libx264-dev
  libcairo2-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  libfreetype-dev libfontconfig-dev
  libunwind-dev
  # fonts the font engine and the tests rely on
  fonts-liberation2 fonts-noto-cjk fonts-dejavu-core
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg python3 python3-yaswfp imagemagick libvips-tools
  # a real browser plays the H.264 video (tests/support/chromium_video.py)
  chromium
  # compiles the code written for one processor for another too (tests/portability)
  g++-aarch64-linux-gnu
  # the program run on an X display of its own, which a test takes away
  xvfb
)

# `install-deps.sh fuzz`: also the compiler and runtime of the libFuzzer targets (make fuzz)
if [ "${1:-}" = fuzz ]; then packages+=(clang libclang-rt-14-dev); fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq >/dev/null
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
