#!/usr/bin/env bash
# Installs what is missing, builds Zelnor, lists the controls of the example forms with the command
# line, and opens the window when a display is there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DZELNOR_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
./build-release/cli/zelnor-cli text examples -o build-release/examples.txt
echo "--- build-release/examples.txt" >&2
cat build-release/examples.txt
if [[ -x build-release/app/zelnor && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
  exec ./build-release/app/zelnor
fi
