# Shared by run.sh and test.sh: installs what is missing and builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"

BUILD_PACKAGES=(build-essential cmake pkg-config libsdl2-dev libx11-dev libgl-dev libgl1-mesa-dri
  libturbojpeg0-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev libexpat1-dev libfreetype-dev fonts-dejavu-core
  xvfb xdotool imagemagick x11-utils python3)
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev g++-mingw-w64-x86-64-posix
  mingw-w64-x86-64-dev mingw-w64-tools wine wine64 libpano13-bin xscreensaver desktop-file-utils
  exiv2 shared-mime-info xdg-utils libfile-mimeinfo-perl nasm dpkg-dev clang libclang-rt-14-dev locales
  debootstrap man-db openbox)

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

# The viewer links SDL statically, and an SDL that loads X11, Wayland and GL
# itself when it runs, so that it starts on any Linux desktop: Debian's
# source of the installed SDL (whose own libSDL2.a calls them all directly)
# built so, with only the subsystems the viewer uses, and kept in the build
# folder for later builds.
build_linux_sdl() {
  local top="$BUILD/sdl2"
  SDL_DIR="$top/install"
  fetch_debian_source libsdl2-dev libsdl2 "$top" || return 0
  cmake -S "$top/src" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$SDL_DIR" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_STATIC_PIC=ON -DSDL_TEST=OFF -DSDL_AUDIO=OFF \
    -DSDL_RENDER=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF \
    -DSDL_POWER=OFF >/dev/null
  cmake --build "$top/build" -j"${JOBS:-$(nproc)}" >/dev/null
  cmake --install "$top/build" >/dev/null
  touch "$top/built-$SOURCE_VERSION"
}

build_linux() {
  build_linux_sdl
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORIT_SDL2_DIR="$SDL_DIR" "$@" \
    >/dev/null
  cmake --build "$BUILD" -j"${JOBS:-$(nproc)}"
}

# The sanitizer build: clang with AddressSanitizer and UndefinedBehaviorSanitizer,
# the unit tests, the tools they run and the fuzz targets (tests/fuzz/targets)
# with their corpora.
SANITIZED_TARGETS=(vorit_unit_tests vorit-fuzz-corpora vorit-fuzz-targets)
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
build_sanitized() {
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORIT_SANITIZE=ON >/dev/null
  cmake --build "$BUILD-asan" -j"${JOBS:-$(nproc)}" --target "${SANITIZED_TARGETS[@]}"
}

# The Windows build links the very libraries that the Linux build links, and
# the Linux build its own SDL: Debian's source packages of the installed
# versions, fetched through an apt source list of the build folder's own (the
# machine's apt configuration is read, never changed), built as static
# libraries and kept in the build folder for later builds.
# fetch_debian_source PACKAGE SOURCE DIR: the source of the installed binary
# PACKAGE unpacked into DIR/src; returns 1 when DIR already holds that version
# built (DIR/built-VERSION, VERSION the installed one, left in SOURCE_VERSION).
fetch_debian_source() {
  local package="$1" source="$2" top="$3" version
  version="$(dpkg-query -W -f='${source:Version}' "$package")"
  [ -f "$top/built-$version" ] && return 1
  rm -rf "$top" && mkdir -p "$top/apt/sources.list.d" "$top/apt/lists/partial" \
    "$top/apt/cache/archives/partial"
  # The machine's binary package sources, as source package sources.
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f"
  done >"$top/apt/sources.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$top/apt/sources.list.d/$(basename "$f")"
  done
  local apt=(-o Dir::Etc::sourcelist="$top/apt/sources.list"
    -o Dir::Etc::sourceparts="$top/apt/sources.list.d" -o Dir::State::Lists="$top/apt/lists"
    -o Dir::Cache="$top/apt/cache" -o APT::Sandbox::User=root)
  apt-get "${apt[@]}" update -qq
  # A security update may have replaced the installed version's source in
  # the archive (or a mirror may lack one): then the archive's others, of the
  # same upstream release, newest first.
  local upstream="${version#*:}" candidate
  upstream="${upstream%-*}"
  for candidate in "$version" $(apt-cache "${apt[@]}" showsrc "$source" |
      sed -n 's/^Version: //p' | sort -rV); do
    case "$candidate" in "$version" | *"$upstream"-*) ;; *) continue ;; esac
    (cd "$top" && apt-get "${apt[@]}" source -qq --download-only "$source=$candidate" 2>/dev/null) &&
      break
  done
  (cd "$top" && dpkg-source -x --no-check "$source"_*.dsc src >/dev/null)
  SOURCE_VERSION="$version"
}

# libjpeg-turbo with its SIMD code (nasm), for the viewer and vorit-pack.
build_windows_jpeg() {
  local top="$BUILD-win/libjpeg-turbo"
  JPEG_WIN_DIR="$top/install"
  fetch_debian_source libturbojpeg0-dev libjpeg-turbo "$top" || return 0
  cmake -S "$top/src" -B "$top/build" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON \
    -DWITH_JAVA=OFF -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm \
    -DCMAKE_INSTALL_PREFIX="$JPEG_WIN_DIR" >/dev/null
  cmake --build "$top/build" -j"${JOBS:-$(nproc)}" --target turbojpeg-static >/dev/null
  mkdir -p "$JPEG_WIN_DIR/include" "$JPEG_WIN_DIR/lib"
  cp "$top/src/turbojpeg.h" "$JPEG_WIN_DIR/include/"
  cp "$top/build/libturbojpeg.a" "$JPEG_WIN_DIR/lib/"
  touch "$top/built-$SOURCE_VERSION"
}

# zlib, libpng and expat (pictures in PNG, the photos' XMP metadata) into
# one folder, LIBS_WIN_DIR (include/, lib/).
build_windows_libraries() {
  LIBS_WIN_DIR="$BUILD-win/libraries"
  local toolchain=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$LIBS_WIN_DIR")
  local top="$BUILD-win/zlib"
  if fetch_debian_source zlib1g-dev zlib "$top"; then
    cmake -S "$top/src" -B "$top/build" "${toolchain[@]}" >/dev/null
    cmake --build "$top/build" -j"${JOBS:-$(nproc)}" --target zlibstatic >/dev/null
    mkdir -p "$LIBS_WIN_DIR/include" "$LIBS_WIN_DIR/lib"
    cp "$top/src/zlib.h" "$top/build/zconf.h" "$LIBS_WIN_DIR/include/"
    cp "$top/build/libzlibstatic.a" "$LIBS_WIN_DIR/lib/libz.a"
    touch "$top/built-$SOURCE_VERSION"
  fi
  top="$BUILD-win/libpng"
  if fetch_debian_source libpng-dev libpng1.6 "$top"; then
    cmake -S "$top/src" -B "$top/build" "${toolchain[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
      -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_INCLUDE_DIR="$LIBS_WIN_DIR/include" \
      -DZLIB_LIBRARY="$LIBS_WIN_DIR/lib/libz.a" >/dev/null
    cmake --build "$top/build" -j"${JOBS:-$(nproc)}" --target install >/dev/null
    touch "$top/built-$SOURCE_VERSION"
  fi
  top="$BUILD-win/expat"
  if fetch_debian_source libexpat1-dev expat "$top"; then
    cmake -S "$top/src/expat" -B "$top/build" "${toolchain[@]}" -DEXPAT_SHARED_LIBS=OFF \
      -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
      -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF >/dev/null
    # Debian's patches test XML_DTD == 1, as its own (autotools) build defines it.
    sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$top/build/expat_config.h"
    cmake --build "$top/build" -j"${JOBS:-$(nproc)}" --target install >/dev/null
    touch "$top/built-$SOURCE_VERSION"
  fi
}

# The Windows viewer's debug font is the Linux build's baked one: build_linux first.
build_windows() {
  build_windows_jpeg
  build_windows_libraries
  cmake --build "$BUILD" --target vorit-font-data >/dev/null
  cmake -S "$ROOT" -B "$BUILD-win" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVORIT_TURBOJPEG_DIR="$JPEG_WIN_DIR" \
    -DVORIT_WINDOWS_LIBRARIES="$LIBS_WIN_DIR" \
    -DVORIT_FONT_DATA="$BUILD/generated/debug_font_data.inc" >/dev/null
  cmake --build "$BUILD-win" -j"${JOBS:-$(nproc)}"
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
