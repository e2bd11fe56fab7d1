#!/usr/bin/env bash
# A fuzzing campaign in the sanitizer build (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer), built first when needed:
#   scripts/fuzz.sh NAME SECONDS [WORKERS]
# NAME is a target named in tests/fuzz/targets, or "all" for each in turn. The
# corpus grows in build-asan/fuzz-work/NAME from the seeds made at build
# time; a crashing input lands in build-asan/fuzz-findings/NAME and ends
# the script with a failure.
source "$(dirname "$0")/common.sh"
[ $# -ge 2 ] || { echo "usage: scripts/fuzz.sh NAME|all SECONDS [WORKERS]" >&2; exit 2; }
name="$1" seconds="$2" workers="${3:-1}"
build_sanitized

fuzz_one() {
  local target="$1" work="$BUILD-asan/fuzz-work/$1" findings="$BUILD-asan/fuzz-findings/$1"
  mkdir -p "$work" "$findings"
  local parallel=()
  [ "$workers" -gt 1 ] && parallel=(-fork="$workers")
  echo "fuzz_$target: $seconds s"
  ASAN_OPTIONS="detect_leaks=1:${ASAN_OPTIONS:-}" "$BUILD-asan/tests/fuzz/fuzz_$target" \
    "${parallel[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$work" "$BUILD-asan/fuzz-corpora/$target" \
    2>"$work.log" || { tail -n 60 "$work.log"; return 1; }
  grep -E "^#[0-9]+.*(DONE|cov:)" "$work.log" | tail -n 1
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work.log" || true
}

if [ "$name" = all ]; then
  for target in $(cat "$ROOT/tests/fuzz/targets"); do
    fuzz_one "$target"
  done
else
  fuzz_one "$name"
fi
