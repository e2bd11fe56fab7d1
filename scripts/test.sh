#!/usr/bin/env bash
# Installs what is missing, builds the Linux and Windows viewers, the tools
# and the tests, and runs every test (under a fresh Xvfb).
source "$(dirname "$0")/common.sh"
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_linux -DVORIT_TESTS=ON  # run.sh may have left them off in the same build folder
build_windows
export VORIT_WIN_EXE="$BUILD-win/vorit.exe"

start_xvfb 1024x768
TEST_TMPDIR="$(mktemp -d)"
export TEST_TMPDIR="$TEST_TMPDIR/"
trap 'kill $XVFB_PID 2>/dev/null || true; rm -rf "$TEST_TMPDIR"' EXIT
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)" --timeout 600
