#!/usr/bin/env bash
# Installs the Debian packages the engine, its tests and the demo game need.
# Only missing packages are installed; a machine that has them all is left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang libclang-rt-14-dev lld
  qt6-base-dev libqt6opengl6-dev libgl-dev qt6-translations-l10n
  # Qt's Wayland platform plugin: without it a desktop with no X server cannot show the window
  qt6-wayland
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho
  libjpeg62-turbo-dev libvorbis-dev libopenal-dev libopenal1 libasound2-dev libmpv-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev nlohmann-json3-dev espeak-ng vorbis-tools sox xvfb xauth
  python3 file desktop-file-utils appstream lintian
  # ffmpeg makes the movies of the movie tests and the demo's opening movie
  ffmpeg
  # a real browser opens the route explorer's report in its tests
  chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q </dev/null
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
