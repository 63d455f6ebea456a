#!/usr/bin/env bash
# Installs what is missing, checks that every C++ file is formatted, builds Zelnor with its tests
# (warnings are errors), and runs every test twice: in a normal build and in one with
# AddressSanitizer and UndefinedBehaviorSanitizer; builds the Debian package and checks it; runs the
# listing's tests and a 10,000-form listing with workers under ThreadSanitizer; then runs each fuzz
# target for a minute. Fails on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh test
jobs=$(nproc)

# Every C++ file that git knows, formatted by the .clang-format at the root.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELNOR_WERROR=ON >/dev/null
cmake --build build -j"$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$jobs"
# The Debian package built from debian/ as a distribution builds it, and checked.
bash scripts/check-package.sh

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DZELNOR_SANITIZE=ON -DZELNOR_WERROR=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -LE no-sanitize
# ThreadSanitizer over the listing's threads (a build of its own: it excludes AddressSanitizer).
bash scripts/check-threads.sh

# The fuzz targets, a minute each, with clang, AddressSanitizer and UndefinedBehaviorSanitizer.
bash fuzz/run-ci.sh
