#!/usr/bin/env bash
# Installs the Debian packages a part of the work needs:
#
#   install-deps.sh runtime   what the installed engine needs to run
#   install-deps.sh build     + what compiling the engine and its tools needs (make install)
#   install-deps.sh package   + what building the demo game needs (make package)
#   install-deps.sh [all]     + the tests, fuzz targets and benchmarks (make run, make test)
#
# Each set holds the ones before it. Only missing packages are installed; a machine that
# has them all is left alone. When another apt or dpkg holds its lock (an automatic
# update, a second terminal), the installation waits for it instead of failing.
set -euo pipefail

set_name=${1:-all}
case "$set_name" in
  runtime | build | package | all) ;;
  *)
    echo "usage: $0 [runtime|build|package|all]" >&2
    exit 2
    ;;
esac

# The engine at run time; the engine's Debian package depends on the same.
runtime=(
  libopenal1 libopusfile0 fonts-ipafont-gothic fonts-ipafont-mincho qt6-translations-l10n
  # Qt's platform plugin for Wayland sessions without X
  qt6-wayland
  # text read aloud through the desktop's speech service
  libspeechd2
  # game controllers, through SDL's controller database
  libsdl2-2.0-0
)
build=(
  build-essential cmake pkg-config clang lld python3 file
  qt6-base-dev libqt6opengl6-dev libgl-dev
  libfreetype-dev libfontconfig-dev libjpeg62-turbo-dev libvorbis-dev libopusfile-dev libopenal-dev libasound2-dev libmpv-dev
  libpng-dev nlohmann-json3-dev
  libspeechd-dev
  libsdl2-dev
)
# The demo game's sounds and movie (ffmpeg also makes the movies of the movie tests).
package=(espeak-ng vorbis-tools sox ffmpeg)
all=(
  libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  # opusdec gives the reference samples the Opus decoder is compared with
  opus-tools
  xvfb xauth desktop-file-utils appstream lintian
  # a real browser opens the route explorer's report in its tests
  chromium
)

packages=("${runtime[@]}")
case "$set_name" in
  build) packages+=("${build[@]}") ;;
  package) packages+=("${build[@]}" "${package[@]}") ;;
  all) packages+=("${build[@]}" "${package[@]}" "${all[@]}") ;;
esac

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
# Seconds to wait for another apt or dpkg to let go of its lock.
lock_wait=600
apt=("${SUDO[@]}" apt-get -q -o "DPkg::Lock::Timeout=$lock_wait")

# apt waits for dpkg's lock by itself; the package lists have a lock of their own that
# older apt versions do not wait for, so a busy one is waited out here.
update_lists() {
  local start=$SECONDS out
  while true; do
    if out=$("${apt[@]}" update </dev/null 2>&1); then
      printf '%s\n' "$out"
      return 0
    fi
    if ! grep -q 'Could not get lock' <<<"$out" || ((SECONDS - start >= lock_wait)); then
      printf '%s\n' "$out" >&2
      return 1
    fi
    echo "Another apt is updating the package lists; waiting for it" >&2
    sleep 5
  done
}

update_lists
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null
