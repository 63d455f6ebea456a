#!/usr/bin/env bash
# ThreadSanitizer over the code that runs on several threads: the listing's tests, and text
# listings of 10,000 generated forms with workers reading ahead (as stored, and decoded: --utf8,
# CSV, JSON Lines and --frx), whose output and status texts must be the bytes of the listing in
# order. Any report fails it. Builds only the programs it runs, in build-thread/. JOBS=N builds and
# runs the tests N at a time (default one a core); the listings use up to 8 workers whatever it is.
set -euo pipefail
cd "$(dirname "$0")/.."
cores=$(nproc)
jobs=${JOBS:-$cores}
build=build-thread
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELNOR_SANITIZE=thread -DZELNOR_WERROR=ON \
  -DZELNOR_BUILD_APP=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target zelnor_listing_tests zelnor_listing_memory_tests zelnor-cli
# A report ends the program at once with a status of its own, so that no race passes unnoticed.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1"

# Only the listing's folder: the other test programs were not built here.
ctest --test-dir "$build/tests/listing" --output-on-failure -j"$jobs"

work=$(mktemp -d "${TMPDIR:-/tmp}/zelnor-threads.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The generator is not under test, so it is built plainly.
"${CXX:-c++}" -std=c++20 -O2 -o "$work/generate" bench/generate_forms.cpp
"$work/generate" tree "$work/forms" 10000 1 1
workers=$((cores < 8 ? (cores < 2 ? 2 : cores) : 8))
# The time limits stand in for CTest's: a deadlock fails the run instead of stalling it.
# compare NAME OPTIONS...: the listing with OPTIONS in order and with workers, byte for byte, the
# status texts included.
compare() {
  local name=$1
  shift
  timeout 300 "$build/cli/zelnor-cli" text "$work/forms" -o "$work/$name-in-order.txt" --jobs 1 "$@" \
    2>"$work/$name-in-order.log" || { tail -n 50 "$work/$name-in-order.log" >&2; exit 1; }
  timeout 300 "$build/cli/zelnor-cli" text "$work/forms" -o "$work/$name-workers.txt" --jobs "$workers" "$@" \
    2>"$work/$name-workers.log" || { tail -n 50 "$work/$name-workers.log" >&2; exit 1; }
  cmp "$work/$name-in-order.txt" "$work/$name-workers.txt" ||
    { echo "the $name listing with $workers workers wrote other bytes than --jobs 1" >&2; exit 1; }
  # The names of the outputs differ; everything else said must not.
  cmp <(sed "s/$name-in-order.txt/OUT/g" "$work/$name-in-order.log") \
    <(sed "s/$name-workers.txt/OUT/g" "$work/$name-workers.log") ||
    { echo "the $name listing with $workers workers said other things than --jobs 1" >&2; exit 1; }
}
compare bytes
compare utf8 --utf8
compare csv --format csv
compare jsonl --format jsonl --keep-going
compare frx --frx
echo "ThreadSanitizer: the listing's tests and 10,000 forms with $workers workers (bytes, --utf8, csv, jsonl, --frx), no report"
