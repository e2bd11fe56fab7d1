# Shared by run.sh and test.sh: installs what is missing and builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"

BUILD_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libx11-dev libgl-dev libgl1-mesa-dri
  libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev libexiv2-dev libfreetype-dev fonts-dejavu-core
  xvfb xdotool imagemagick x11-utils python3)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev g++-mingw-w64-x86-64-posix
  mingw-w64-x86-64-dev mingw-w64-tools wine wine64 libpano13-bin xscreensaver desktop-file-utils
  exiv2 shared-mime-info xdg-utils libfile-mimeinfo-perl)

install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >/dev/null
}

build_linux() {
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
}

build_windows() {
  cmake -S "$ROOT" -B "$BUILD-win" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD-win" -j"$(nproc)"
}

# Starts Xvfb on a free display at the given size; sets DISPLAY and XVFB_PID.
# Xvfb chooses the display itself and reports it, so runs side by side never share one.
start_xvfb() {
  local size="$1" report
  report="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$report" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    [ -s "$report" ] && export DISPLAY=":$(head -n1 "$report")" && xdpyinfo >/dev/null 2>&1 &&
      rm -f "$report" && return 0
    sleep 0.1
  done
  rm -f "$report"
  echo "Xvfb did not start" >&2
  return 1
}
