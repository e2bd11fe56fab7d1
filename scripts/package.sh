#!/usr/bin/env bash
# The downloads, made from the sources in one go (installs what is missing,
# builds both platforms):
#   dist/vorit_VERSION_amd64.deb           the Linux programs for Debian 12 and later
#   dist/vorit-VERSION-windows-x64.zip     the Windows programs, a sample tour and a README
# VERSION is the CMake project's.
source "$(dirname "$0")/common.sh"
install_packages "${BUILD_PACKAGES[@]}" dpkg-dev lintian zip g++-mingw-w64-x86-64-posix \
  mingw-w64-x86-64-dev mingw-w64-tools nasm
VERSION="$(sed -n 's/^project(Vorit VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
DIST="$ROOT/dist"
STAGE="$BUILD/package"
# Files carry the time of the last commit, so that the same sources make the same files.
export SOURCE_DATE_EPOCH="$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)"
mkdir -p "$DIST"
rm -rf "$STAGE" && mkdir -p "$STAGE"

# What the programs carry built in, with the licence of each as Debian
# ships it for the very version linked: "NAME|DEBIAN PACKAGE".
BUILT_IN=("libjpeg-turbo|libturbojpeg0" "libpng|libpng16-16" "zlib|zlib1g" "expat|libexpat1"
  "the DejaVu fonts the interface pictures are drawn from|fonts-dejavu-core"
  "the GCC runtime (libstdc++, libgcc)|libstdc++6")
LINUX_BUILT_IN=("SDL2|libsdl2-2.0-0")
WINDOWS_BUILT_IN=("the mingw-w64 runtime and winpthreads|mingw-w64-x86-64-dev")

# notices NAME|PACKAGE...: one section per component, its Debian copyright file.
notices() {
  local entry title
  for entry in "$@"; do
    title="${entry%%|*}"
    printf '\n%s\n%s\n\n' "$title" "$(printf '%*s' ${#title} '' | tr ' ' '-')"
    cat "/usr/share/doc/${entry##*|}/copyright"
  done
}

copyright() {
  cat <<EOF
Vorit $VERSION: a viewer for full-sphere panoramas that travels as one file.
Copyright: the Vorit developers.

So that a viewer handed to someone runs there alone, the programs carry the
following libraries and data built in. Their copyright and licence terms,
as Debian distributes them for the versions built in, follow.
EOF
  notices "$@"
}

# --- Debian package ---------------------------------------------------------
build_linux >/dev/null
deb="$STAGE/deb"
DESTDIR="$deb" cmake --install "$BUILD" --prefix /usr >/dev/null
gzip -9n "$deb/usr/share/man/man1/"*.1
doc="$deb/usr/share/doc/vorit"
mkdir -p "$doc" "$deb/usr/share/lintian/overrides" "$deb/DEBIAN"
copyright "${BUILT_IN[@]}" "${LINUX_BUILT_IN[@]}" >"$doc/copyright"
printf 'vorit (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' "$VERSION" \
  "$VERSION" "Vorit developers <vorit@example.org>" "$(date -R -u -d "@$SOURCE_DATE_EPOCH")" |
  gzip -9n >"$doc/changelog.gz"
# The libraries are built in on purpose: the viewer must run on systems
# that do not have them.
cat >"$deb/usr/share/lintian/overrides/vorit" <<EOF
vorit: embedded-library *
EOF
# dpkg-shlibdeps wants a source tree's control file.
mkdir -p "$STAGE/shlibs/debian"
printf 'Source: vorit\n\nPackage: vorit\nArchitecture: amd64\n' >"$STAGE/shlibs/debian/control"
depends="$(cd "$STAGE/shlibs" && dpkg-shlibdeps -O "-e$deb/usr/bin/vorit" \
  "-e$deb/usr/bin/vorit-pack" "-e$deb/usr/bin/vorit-thumbnail" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')"
# SDL loads X11's extension libraries at run time: libXext it needs, the
# others it uses where they are.
# (The maintainer's address is a placeholder until the project has one.)
cat >"$deb/DEBIAN/control" <<EOF
Package: vorit
Version: $VERSION
Architecture: amd64
Maintainer: Vorit developers <vorit@example.org>
Installed-Size: $(du -sk --exclude=DEBIAN "$deb" | cut -f1)
Depends: $depends, libxext6
Recommends: libgl1-mesa-dri, libxcursor1, libxi6, libxrandr2, libxss1, libxfixes3, libxkbcommon0
Suggests: xscreensaver
Section: graphics
Priority: optional
Description: full-sphere panorama viewer that travels as one file
 Vorit shows full-sphere panoramas (360 degrees around, 180 from pole to
 pole) on the whole screen: look around with the mouse and keys, zoom,
 follow tour links from one panorama to the next, keep places and browse
 them, and run as a screen saver. It opens photos of 360-degree cameras
 directly.
 .
 vorit-pack makes viewers that carry their panorama and tour in the one
 file, to hand to someone; vorit-thumbnail gives file managers their
 pictures.
EOF
find "$deb" -type d -exec chmod 0755 {} +
deb_file="$DIST/vorit_${VERSION}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$deb" "$deb_file" >/dev/null
lintian --fail-on error "$deb_file"
echo "$deb_file"

# --- Windows zip --------------------------------------------------------------
build_windows >/dev/null
name="vorit-$VERSION-windows-x64"
win="$STAGE/windows/$name"
mkdir -p "$win/Sample tour" "$win/licences"
for exe in vorit.exe vorit-pack.exe; do
  [ -f "$BUILD-win/$exe" ] && x86_64-w64-mingw32-strip -o "$win/$exe" "$BUILD-win/$exe"
done
# The sample tour: the Linux build's panoramas on the Windows viewer.
"$BUILD/tools/vorit-pack" tour --viewer "$win/vorit.exe" --out "$win/Sample tour" \
  "$ROOT/tools/sample/360.pan" "$BUILD/sample/pictures/Sample.360" \
  "$BUILD/sample/pictures/Garden.360" >/dev/null
for entry in "${BUILT_IN[@]}" "${WINDOWS_BUILT_IN[@]}"; do
  sed 's/$/\r/' "/usr/share/doc/${entry##*|}/copyright" >"$win/licences/${entry##*|}.txt"
done
copyright "${BUILT_IN[@]}" "${WINDOWS_BUILT_IN[@]}" | sed 's/$/\r/' >"$win/licences/COPYRIGHT.txt"
sed "s/@VERSION@/$VERSION/" "$ROOT/tools/package/README-windows.txt" | sed 's/$/\r/' >"$win/README.txt"
find "$STAGE/windows" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zip_file="$DIST/$name.zip"
rm -f "$zip_file"
(cd "$STAGE/windows" && find "$name" -print | LC_ALL=C sort | zip -X -q "$zip_file" -@)
echo "$zip_file"
