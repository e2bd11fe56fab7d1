#!/usr/bin/env bash
# Makes the README's pictures again (docs/*.jpg): the end-to-end test that
# shoots what a user sees at 1920 x 1080 (tests/e2e/test_pictures.py) runs
# on a fresh build, and its shots are scaled down to small JPEG files.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_linux
VORIT_BUILD="$BUILD" VORIT_SOURCE="$ROOT" python3 "$ROOT/tests/e2e/test_pictures.py"
mkdir -p "$ROOT/docs"
for name in panorama help places; do
  convert "$BUILD/e2e-shots/readme-$name.png" -resize 1280x720 -strip -quality 85 \
    "$ROOT/docs/$name.jpg"
done
ls -l "$ROOT"/docs/*.jpg
