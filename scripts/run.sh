#!/usr/bin/env bash
# Installs what is missing, builds, and runs the viewer on its built-in
# sample. Without a display it runs under Xvfb for a few seconds and saves
# a screenshot.
source "$(dirname "$0")/common.sh"
install_packages "${BUILD_PACKAGES[@]}"
build_linux -DVORIT_TESTS=OFF

VIEWER="$BUILD/vorit"
[ -x "$BUILD/sample/360_Sample.exe" ] && VIEWER="$BUILD/sample/360_Sample.exe"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$VIEWER"
fi

start_xvfb 1024x768
trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
"$VIEWER" &
VIEWER_PID=$!
sleep 4  # loaded, and before the idle drift starts at five seconds
SHOT="$BUILD/screenshot.png"
import -window root "$SHOT"
kill "$VIEWER_PID" 2>/dev/null || true
wait "$VIEWER_PID" 2>/dev/null || true
echo "Screenshot of the viewer: $SHOT"
