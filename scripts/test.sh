#!/usr/bin/env bash
# Installs what is missing, builds the Linux and Windows viewers, the tools
# and the tests, and runs every test (under a fresh Xvfb); then the unit
# tests again in the sanitizer build, and a short pass of every fuzz target.
source "$(dirname "$0")/common.sh"
install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
build_linux -DVORIT_TESTS=ON  # run.sh may have left them off in the same build folder
build_windows
build_sanitized
export VORIT_WIN_EXE="$BUILD-win/vorit.exe"
# The downloads (the minimal-root test installs the package).
"$ROOT/scripts/package.sh"

start_xvfb 1024x768
TEST_TMPDIR="$(mktemp -d)"
export TEST_TMPDIR="$TEST_TMPDIR/"
trap 'kill $XVFB_PID 2>/dev/null || true; rm -rf "$TEST_TMPDIR"' EXIT
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)" --timeout 600

echo "Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer (leak checking on)"
ASAN_OPTIONS=detect_leaks=1 "$BUILD-asan/tests/vorit_unit_tests" --gtest_brief=1
"$ROOT/scripts/fuzz.sh" all 20
