#!/usr/bin/env bash
# ThreadSanitizer over the code that runs on several threads: the listing's tests, and a text
# listing of 10,000 generated forms with workers reading ahead, whose output must be the bytes of
# the listing in order. Any report fails it. Builds only the two programs it runs, in build-thread/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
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
workers=$((jobs < 8 ? (jobs < 2 ? 2 : jobs) : 8))
# The time limits stand in for CTest's: a deadlock fails the run instead of stalling it.
timeout 300 "$build/cli/zelnor-cli" text "$work/forms" -o "$work/in-order.txt" --jobs 1 2>"$work/in-order.log" ||
  { tail -n 50 "$work/in-order.log" >&2; exit 1; }
timeout 300 "$build/cli/zelnor-cli" text "$work/forms" -o "$work/workers.txt" --jobs "$workers" 2>"$work/workers.log" ||
  { tail -n 50 "$work/workers.log" >&2; exit 1; }
cmp "$work/in-order.txt" "$work/workers.txt" ||
  { echo "the listing with $workers workers wrote other bytes than --jobs 1" >&2; exit 1; }
echo "ThreadSanitizer: the listing's tests and 10,000 forms with $workers workers, no report"
