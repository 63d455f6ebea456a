#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer) in
# build-fuzz/ and runs each for a while, from the seed corpora under fuzz/corpus/. Fails when a target
# does not build, or finds a crash, a sanitizer report, a failed check, a hang or a leak; the input
# that did it is written to build-fuzz/findings/.
#
#   fuzz/run-ci.sh            # 60 seconds a target
#   SECONDS_EACH=600 fuzz/run-ci.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-fuzz}
seconds=${SECONDS_EACH:-60}

CC=clang CXX=clang++ cmake -S "$root/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELNOR_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

mkdir -p "$build/findings"
work=$(mktemp -d "${TMPDIR:-/tmp}/zelnor-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The targets' scratch folders go with it.
export ZELNOR_FUZZ_SCRATCH="$work/scratch"
mkdir -p "$ZELNOR_FUZZ_SCRATCH"

# target, seed folder, longest input, dictionary: the form targets go past the line reader's 64 KiB
# buffer.
targets=(
  "fuzz_text_listing forms 70000 forms.dict"
  "fuzz_sheet_listing forms 70000 forms.dict"
  "fuzz_workbook_save cells 4096 -"
  "fuzz_apply apply 512 -"
)
for entry in "${targets[@]}"; do
  read -r target seeds max_len dictionary <<<"$entry"
  options=(-max_len="$max_len" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
  [[ "$dictionary" == - ]] || options+=(-dict="$root/fuzz/$dictionary")
  # A target that did not build is a failure: CI must never pass without fuzzing it.
  if [[ ! -x "$build/$target" ]]; then
    echo "$target: FAILED, not built in $build" >&2
    exit 1
  fi
  mkdir -p "$work/$target"
  echo "$target: ${seconds} s" >&2
  "$build/$target" "$work/$target" "$root/fuzz/corpus/$seeds" "${options[@]}" \
    -artifact_prefix="$build/findings/$target-" 2>"$work/$target.log" || {
    tail -60 "$work/$target.log" >&2
    echo "$target: FAILED, the input is in $build/findings/" >&2
    exit 1
  }
  grep -E 'stat::number_of_executed_units' "$work/$target.log" | sed "s/^/$target: /" >&2
done
