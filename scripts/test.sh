#!/usr/bin/env bash
# Installs what is missing, builds the Linux and Windows viewers, the tools
# and the tests, and runs every test (under a fresh Xvfb); then, in the
# sanitizer build, the unit tests, the Linux end-to-end tests that drive the
# viewer broadly, and a short pass of every fuzz target.
# Every stage runs even when an earlier one failed (only a stage whose build
# failed is skipped); a table at the end gives each stage's result, and the
# script fails if any stage did.
source "$(dirname "$0")/common.sh"

# The end-to-end files run a second time against the sanitizer-built viewer
# (a file's name, then the test classes to run of it, if not all): start-up
# and its failures, rendering and loading, input, the overlay, photos and the
# places browser; about six minutes on two cores. Left out: the mouse-steering
# formula, whose tolerance assumes frames shorter than the sanitizer build's.
SANITIZED_E2E=(test_start test_panorama "test_interaction DebugPage Navigation ScreenSaver"
  test_overlay test_photos test_places)

STAGES=() RESULTS=() SECONDS_TAKEN=()

# Runs one stage: a subshell with errexit, so that a failing command ends
# the stage and not the script.
stage() {
  local name="$1" started=$SECONDS status
  shift
  echo "=== $name"
  set +e
  (set -e; "$@")
  status=$?
  set -e
  STAGES+=("$name")
  SECONDS_TAKEN+=("$((SECONDS - started)) s")
  if [ "$status" -eq 0 ]; then RESULTS+=(passed); else RESULTS+=("FAILED (exit status $status)"); fi
}

# The stage named, unless the stage it needs ($2) did not pass.
stage_after() {
  local needed="$2" i
  for i in "${!STAGES[@]}"; do
    if [ "${STAGES[$i]}" = "$needed" ] && [ "${RESULTS[$i]}" != passed ]; then
      echo "=== $1: skipped, $needed did not pass"
      STAGES+=("$1") SECONDS_TAKEN+=("-") RESULTS+=("skipped ($needed did not pass)")
      return 0
    fi
  done
  local name="$1"
  shift 2
  stage "$name" "$@"
}

run_ctest() {
  cd "$BUILD"
  ctest --output-on-failure -j"$(nproc)" --timeout 600
}

sanitized_unit_tests() {
  ASAN_OPTIONS=detect_leaks=1 "$BUILD-asan/tests/vorit_unit_tests" --gtest_brief=1
}

# Each file against build-asan/vorit (and its tools). The sanitizers' reports
# go to files, so that a viewer the test ended with SIGTERM is heard too: any
# report fails the stage. A file's output is shown when it failed.
sanitized_e2e() {
  local reports="$BUILD-asan/e2e-reports" failed=0 entry test started
  rm -rf "$reports" && mkdir -p "$reports"
  for entry in "${SANITIZED_E2E[@]}"; do
    read -r -a test <<<"$entry"
    started=$SECONDS
    if ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan" \
      UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$reports/ubsan" \
      VORIT_BUILD="$BUILD-asan" VORIT_SOURCE="$ROOT" \
      python3 "$ROOT/tests/e2e/${test[0]}.py" "${test[@]:1}" >"$reports/${test[0]}.log" 2>&1; then
      echo "$entry: passed ($((SECONDS - started)) s)"
    else
      echo "$entry: FAILED ($((SECONDS - started)) s)"
      cat "$reports/${test[0]}.log"
      failed=1
    fi
  done
  local report
  for report in "$reports"/asan.* "$reports"/ubsan.*; do
    [ -e "$report" ] || continue
    echo "--- sanitizer report $report"
    cat "$report"
    if leak_checker_failed_alone "$report"; then
      echo "(the leak checker itself failed in this process at its exit: no finding, not counted)"
    else
      failed=1
    fi
  done
  return "$failed"
}

# LeakSanitizer's own tracer sometimes faults while it stops a process's
# threads at exit ("Tracer caught signal 11", seen in a few viewers of each
# run with clang 14); it then says nothing about the program. Such a report
# fails no stage; any other report does (an address or undefined-behaviour
# error, a leak).
leak_checker_failed_alone() {
  grep -q "LeakSanitizer has encountered a fatal error" "$1" &&
    ! grep -q -E "ERROR: AddressSanitizer|ERROR: LeakSanitizer: detected|runtime error" "$1"
}

install_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# The tests are on: run.sh may have left them off in the same build folder.
stage "build: Linux" build_linux -DVORIT_TESTS=ON
stage_after "build: Windows" "build: Linux" build_windows
stage "build: sanitizers" build_sanitized
export VORIT_WIN_EXE="$BUILD-win/vorit.exe"
# The downloads: the minimal-root test installs the package, the Wine photo
# test runs the programs of the zip.
stage_after "downloads" "build: Windows" "$ROOT/scripts/package.sh"
VERSION="$(sed -n 's/^project(Vorit VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")"
if [ -f "$ROOT/dist/vorit-$VERSION-windows-x64.zip" ]; then
  export VORIT_WIN_ZIP="$ROOT/dist/vorit-$VERSION-windows-x64.zip"
fi

start_xvfb 1024x768
TEST_TMPDIR="$(mktemp -d)"
export TEST_TMPDIR="$TEST_TMPDIR/"
trap 'kill $XVFB_PID 2>/dev/null || true; rm -rf "$TEST_TMPDIR"' EXIT

stage_after "tests (ctest)" "build: Linux" run_ctest
stage_after "unit tests, sanitizers" "build: sanitizers" sanitized_unit_tests
stage_after "end-to-end (Linux), sanitizers" "build: sanitizers" sanitized_e2e
stage_after "fuzz pass" "build: sanitizers" "$ROOT/scripts/fuzz.sh" all 20

passed=0 failed=0
echo
printf '%-34s %-10s %s\n' Stage Time Result
for i in "${!STAGES[@]}"; do
  printf '%-34s %-10s %s\n' "${STAGES[$i]}" "${SECONDS_TAKEN[$i]}" "${RESULTS[$i]}"
  case "${RESULTS[$i]}" in
    passed) passed=$((passed + 1)) ;;
    FAILED*) failed=$((failed + 1)) ;;
  esac
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
