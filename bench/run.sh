#!/usr/bin/env bash
# Builds Zelnor in release mode in its own build folder, generates the benchmark data and times each
# run against its baseline, side by side in one go: the runs alternate, each is repeated, and the
# table shows medians of wall time and of peak memory (maximum resident set, from /usr/bin/time).
#
#   bench/run.sh            # the whole table
#   RUNS=3 bench/run.sh     # fewer repetitions (default 7; LibreOffice conversions: 3)
#   KEEP=1 bench/run.sh     # keep the generated data and outputs (the folder is printed)
#   LISTING_ONLY=1 bench/run.sh   # only the text listing's rows (warm, from the window, cold)
#   FORMATS_ONLY=1 bench/run.sh   # only the warm listing's rows and the record formats' rows
#   REAL_ONLY=1 bench/run.sh      # only the rows of the tree shaped like a real code base
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build-bench}
runs=${RUNS:-7}
office_runs=${OFFICE_RUNS:-3}
jobs=$(nproc)

# /usr/bin/time measures the peak memory; LibreOffice is the baseline of the workbook saves.
[[ -x /usr/bin/time ]] && command -v soffice >/dev/null || bash "$root/scripts/install-deps.sh" test
office=$(command -v soffice)
# ripgrep is a baseline of the listing: the tool a user reaches for to scan a tree. Only the
# benchmark needs it, so the test tools leave it out.
if ! command -v rg >/dev/null; then
  sudo=()
  [[ $(id -u) -ne 0 ]] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" apt-get install -y -q --no-install-recommends ripgrep
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zelnor-bench.XXXXXX")
if [[ -z "${KEEP:-}" ]]; then
  trap 'rm -rf "$work"' EXIT
else
  echo "data and outputs stay in $work" >&2
fi

echo "building (Release) in $build ..." >&2
cmake -S "$root/bench" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
cli=$build/zelnor/cli/zelnor-cli
generate=$build/zelnor-bench-generate
save=$build/zelnor-bench-save

# measure NAME COMMAND...: one timed run, appended to $work/NAME.samples as "seconds kilobytes".
# The command's stdout and stderr go to files, as a script would keep them; STDERR=/dev/null sends
# its stderr there instead.
measure() {
  local name=$1
  shift
  local start=$EPOCHREALTIME
  if ! /usr/bin/time -f '%M' -o "$work/time.out" "$@" >"$work/$name.stdout" 2>"${STDERR:-$work/$name.stderr}"; then
    echo "failed: $*" >&2
    tail -5 "$work/$name.stderr" >&2
    exit 1
  fi
  local end=$EPOCHREALTIME
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }') $(tail -1 "$work/time.out")" \
    >>"$work/$name.samples"
}

# median NAME COLUMN: the median of one column of NAME's samples.
median() {
  sort -g -k"$2" "$work/$1.samples" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}

rows=()
# row LABEL ZELNOR BASELINE_LABEL BASELINE GOAL: a table row from the medians of two sample sets.
row() {
  local label=$1 ours=$2 baseline_label=$3 theirs=$4 goal=$5
  local t1 t2 m1 m2
  t1=$(median "$ours" 1) t2=$(median "$theirs" 1) m1=$(median "$ours" 2) m2=$(median "$theirs" 2)
  rows+=("$(awk -v l="$label" -v b="$baseline_label" -v t1="$t1" -v t2="$t2" -v m1="$m1" -v m2="$m2" -v g="$goal" \
    'BEGIN { printf "| %s | %s | %.3f s | %.3f s | **%.2f×** | %.1f MB | %.1f MB | %.2f× | %s |", \
             l, b, t1, t2, t1 / t2, m1 / 1024, m2 / 1024, m1 / m2, g }')")
}
# note TEXT: a row of the table that is a sentence, not a measurement.
note() { rows+=("| $1 | | | | | | | | |"); }
bytes() { find "$1" -name '*.frm' -print0 | du -cb --files0-from=- | tail -1 | cut -f1; }
megabytes() { awk -v b="$1" 'BEGIN { printf "%.0f MB", b / 1e6 }'; }

# Cold: the page cache dropped before every run. Where the machine does not let it be dropped (a
# container), the pages of the tree's files are evicted instead (posix_fadvise, after a sync): the
# files' bytes then come from the disk, the folders' entries still from memory, for both sides.
cold_runs=${COLD_RUNS:-3}
drop_caches() { sync && echo 3 >/proc/sys/vm/drop_caches; }
evict_files() {
  sync
  /usr/bin/python3 - "$1" <<'PYTHON'
import os, sys
for folder, _, names in os.walk(sys.argv[1]):
    for name in names:
        descriptor = os.open(os.path.join(folder, name), os.O_RDONLY)
        os.posix_fadvise(descriptor, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(descriptor)
PYTHON
}
if drop_caches 2>/dev/null; then
  make_cold() { drop_caches; }
  cold="cold"
else
  make_cold() { evict_files "$1"; }
  cold="cold (file pages evicted)"
fi

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
# The table of every row so far.
print_table() {
  echo
  echo "Medians of $runs runs (LibreOffice: $office_runs), $(date -u +%Y-%m-%d), $(nproc) × $cpu, load $(cut -d' ' -f1 /proc/loadavg)"
  echo
  echo "| Run | Baseline | Zelnor time | Baseline time | Time ratio | Zelnor peak memory | Baseline peak memory | Memory ratio | Goal |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---|"
  printf '%s\n' "${rows[@]}"
}

# ---- (a0) The tree shaped like a real code base against reading its bytes in parallel ----
# 4,000 forms in 340 folders, sizes from 1.5 KB to 1.4 MB (median 33 KB), and the same shape at the
# listing's limit of 32,767 forms for the peak memory. The baselines read the same files: a 15-way
# parallel cat, and ripgrep counting the forms' Begin lines.
echo "generating the real-shaped trees (4,000 and 32,767 forms) ..." >&2
"$generate" real "$work/real" 4000 1
"$generate" real "$work/real32767" 32767 1
real_size=$(megabytes "$(bytes "$work/real")")
real32767_size=$(megabytes "$(bytes "$work/real32767")")
parallel_cat() { find "$1" -name '*.frm' -print0 | xargs -0 -P15 -n64 cat >/dev/null; }
ripgrep_begins() { rg -uu --iglob '*.frm' -c '^\s*Begin ' "$1" >/dev/null; }
export -f parallel_cat ripgrep_begins
# same A B: the two outputs must be the same bytes.
same() { cmp -s "$1" "$2" || { echo "the listing with workers wrote other bytes than --jobs 1: $1 $2" >&2; exit 1; }; }
# The help names the default as a rule ("two fewer than the cores, at least 2, at most 13"): the
# same rule here.
default_jobs=$(( jobs > 2 ? jobs - 2 : jobs ))
(( default_jobs < (jobs < 2 ? jobs : 2) )) && default_jobs=$(( jobs < 2 ? jobs : 2 ))
(( default_jobs > 13 )) && default_jobs=13
echo "timing the real-shaped tree, warm ($runs runs each) ..." >&2
"$cli" text "$work/real" -o "$work/real.txt" 2>/dev/null
bash -c 'parallel_cat "$0"' "$work/real"
for ((i = 0; i < runs; ++i)); do
  measure real-text "$cli" text "$work/real" -o "$work/real.txt"
  measure real-cat bash -c 'parallel_cat "$0"' "$work/real"
  measure real-rg bash -c 'ripgrep_begins "$0"' "$work/real"
  measure real-utf8 "$cli" text "$work/real" -o "$work/real.utf8.txt" --utf8
  measure real-csv "$cli" text "$work/real" -o "$work/real.csv" --format csv
  measure real-jsonl "$cli" text "$work/real" -o "$work/real.jsonl" --format jsonl
  measure real-text1 "$cli" text "$work/real" -o "$work/real.1.txt" --jobs 1
  same "$work/real.txt" "$work/real.1.txt"
done
row "Text listing, 4,000 real-shaped forms ($real_size), warm, --jobs $default_jobs" real-text \
  "15-way parallel \`cat\`" real-cat "time ≤ 1.0×"
row "Text listing, 4,000 real-shaped forms ($real_size), warm, --jobs $default_jobs" real-text \
  "\`rg -c '^\\s*Begin '\`" real-rg "time ≤ 1.5×"
row "Text listing, 4,000 real-shaped forms ($real_size), warm, --utf8" real-utf8 \
  "the byte listing, --jobs $default_jobs" real-text "time ≤ 1.5×"
row "CSV listing, 4,000 real-shaped forms ($real_size), warm" real-csv "tilde listing" real-text "time ≤ 1.3×"
row "JSON Lines listing, 4,000 real-shaped forms ($real_size), warm" real-jsonl "tilde listing" real-text \
  "time ≤ 1.3×"
row "CSV listing, 4,000 real-shaped forms ($real_size), warm" real-csv "tilde listing, --utf8" real-utf8 ""
row "Text listing, 4,000 real-shaped forms ($real_size), warm, --jobs $default_jobs" real-text "--jobs 1" \
  real-text1 ""
echo "timing the real-shaped tree, $cold ($cold_runs runs each) ..." >&2
for ((i = 0; i < cold_runs; ++i)); do
  make_cold "$work/real"
  measure real-textcold "$cli" text "$work/real" -o "$work/real.txt"
  make_cold "$work/real"
  measure real-catcold bash -c 'parallel_cat "$0"' "$work/real"
  make_cold "$work/real"
  measure real-rgcold bash -c 'ripgrep_begins "$0"' "$work/real"
  same "$work/real.txt" "$work/real.1.txt"
done
row "Text listing, 4,000 real-shaped forms, $cold, --jobs $default_jobs" real-textcold \
  "15-way parallel \`cat\`, $cold" real-catcold "time ≤ 1.0× (medians of $cold_runs)"
row "Text listing, 4,000 real-shaped forms, $cold, --jobs $default_jobs" real-textcold \
  "\`rg\`, $cold" real-rgcold "time ≤ 1.0× (medians of $cold_runs)"
echo "timing the real-shaped tree of 32,767 forms, warm ($cold_runs runs each) ..." >&2
"$cli" text "$work/real32767" -o "$work/real32767.txt" 2>/dev/null
for ((i = 0; i < cold_runs; ++i)); do
  measure real32767-text "$cli" text "$work/real32767" -o "$work/real32767.txt"
  measure real32767-cat bash -c 'parallel_cat "$0"' "$work/real32767"
  measure real32767-utf8 "$cli" text "$work/real32767" -o "$work/real32767.utf8.txt" --utf8
  measure real32767-csv "$cli" text "$work/real32767" -o "$work/real32767.csv" --format csv
done
"$cli" text "$work/real32767" -o "$work/real32767.1.txt" --jobs 1 2>/dev/null
same "$work/real32767.txt" "$work/real32767.1.txt"
row "Text listing, 32,767 real-shaped forms ($real32767_size), warm, --jobs $default_jobs" real32767-text \
  "15-way parallel \`cat\`" real32767-cat "peak memory ≤ 40 MB (medians of $cold_runs)"
row "Text listing, 32,767 real-shaped forms, warm, --utf8" real32767-utf8 "the byte listing" real32767-text \
  "peak memory ≤ 40 MB (medians of $cold_runs)"
row "CSV listing, 32,767 real-shaped forms, warm" real32767-csv "tilde listing" real32767-text \
  "peak memory ≤ 40 MB (medians of $cold_runs)"
if [[ -n "${REAL_ONLY:-}" ]]; then
  rm -rf "$work/real32767"
  print_table
  exit 0
fi
rm -rf "$work/real32767"

# ---- (a) Text listing of two 10,000-form trees against reading their bytes ----
echo "generating two trees of 10,000 forms ..." >&2
"$generate" tree "$work/tree" 10000 1 1
"$generate" tree "$work/tree10" 10000 10 1
tree_size=$(megabytes "$(bytes "$work/tree")")
tree10_size=$(megabytes "$(bytes "$work/tree10")")
cat_tree() { find "$1" -name '*.frm' -exec cat {} + >/dev/null; }
export -f cat_tree
declare -A tree_label=(
  [tree]="10,000 forms of 30-300 lines ($tree_size)"
  [tree10]="10,000 long forms, 10× the controls ($tree10_size)"
)

echo "timing the text listing, warm ($runs runs each) ..." >&2
# One untimed pass of each, so every run finds the files in the page cache.
for tree in tree tree10; do
  "$cli" text "$work/$tree" -o "$work/$tree.txt" 2>/dev/null
  bash -c 'cat_tree "$0"' "$work/$tree"
done
for ((i = 0; i < runs; ++i)); do
  for tree in tree tree10; do
    measure "text-$tree" "$cli" text "$work/$tree" -o "$work/$tree.txt"
    measure "text1-$tree" "$cli" text "$work/$tree" -o "$work/$tree.1.txt" --jobs 1
    measure "cat-$tree" bash -c 'cat_tree "$0"' "$work/$tree"
    same "$work/$tree.txt" "$work/$tree.1.txt"
  done
done
for tree in tree tree10; do
  row "Text listing, ${tree_label[$tree]}, warm, --jobs $default_jobs" "text-$tree" \
    "\`find -exec cat\`" "cat-$tree" "time ≤ 0.5×"
  row "Text listing, ${tree_label[$tree]}, warm, --jobs 1" "text1-$tree" "\`find -exec cat\`" "cat-$tree" ""
  row "Text listing, ${tree_label[$tree]}, warm, --jobs $default_jobs" "text-$tree" "--jobs 1" "text1-$tree" ""
done

# ---- (a1) The record formats against the tilde listing, and --keep-going on a tree without errors ----
# CSV and JSON Lines decode every form, as --utf8 does: the tilde listing with --utf8 shows what the
# decoding alone costs.
echo "timing the record formats ($runs runs each) ..." >&2
for ((i = 0; i < runs; ++i)); do
  for tree in tree tree10; do
    measure "tilde-$tree" "$cli" text "$work/$tree" -o "$work/$tree.tilde.txt"
    measure "csv-$tree" "$cli" text "$work/$tree" -o "$work/$tree.csv" --format csv
    measure "jsonl-$tree" "$cli" text "$work/$tree" -o "$work/$tree.jsonl" --format jsonl
    measure "utf8-$tree" "$cli" text "$work/$tree" -o "$work/$tree.utf8.txt" --utf8
    measure "keep-$tree" "$cli" text "$work/$tree" -o "$work/$tree.keep.txt" --keep-going
    cmp -s "$work/$tree.tilde.txt" "$work/$tree.keep.txt" ||
      { echo "--keep-going wrote other bytes on a tree without errors" >&2; exit 1; }
  done
done
for tree in tree tree10; do
  row "CSV listing, ${tree_label[$tree]}, warm" "csv-$tree" "tilde listing" "tilde-$tree" "time ≤ 1.3×"
  row "JSON Lines listing, ${tree_label[$tree]}, warm" "jsonl-$tree" "tilde listing" "tilde-$tree" "time ≤ 1.3×"
  row "CSV listing, ${tree_label[$tree]}, warm" "csv-$tree" "tilde listing, --utf8" "utf8-$tree" ""
  row "Tilde listing, --keep-going, ${tree_label[$tree]}, warm" "keep-$tree" "without it" "tilde-$tree" \
    "no measurable cost"
done
if [[ -n "${FORMATS_ONLY:-}" ]]; then
  LISTING_ONLY=1
fi

# ---- (a2) The same listing started from the window against the command line ----
if [[ -z "${FORMATS_ONLY:-}" ]]; then
window=$build/zelnor-bench-window
echo "timing the window's text run ($runs runs each) ..." >&2
"$window" "$work/tree" "$work/window.txt" 2>/dev/null
cmp -s "$work/window.txt" "$work/tree.txt" || { echo "the window's records differ from zelnor-cli's" >&2; exit 1; }
for ((i = 0; i < runs; ++i)); do
  measure window-tree "$window" "$work/tree" "$work/window.txt"
  # The run alone, from the click on "&Start" to its end, as the program reports it.
  echo "$(sed -n 's/^run: //p' "$work/window-tree.stderr") $(tail -1 "$work/window-tree.samples" | cut -d' ' -f2)" \
    >>"$work/window-run.samples"
  measure cli-tree "$cli" text "$work/tree" -o "$work/cli.txt"
done
row "Text listing from the window, click to end (offscreen platform), 10,000 forms ($tree_size)" window-run \
  "\`zelnor-cli text\`, whole program" cli-tree "time ≤ 1.2×"
row "The same, the window's whole program (Qt's start included)" window-tree \
  "\`zelnor-cli text\`, whole program" cli-tree ""

echo "timing the text listing, $cold ($cold_runs runs each) ..." >&2
for ((i = 0; i < cold_runs; ++i)); do
  for tree in tree tree10; do
    make_cold "$work/$tree"
    measure "textcold-$tree" "$cli" text "$work/$tree" -o "$work/$tree.txt"
    make_cold "$work/$tree"
    measure "text1cold-$tree" "$cli" text "$work/$tree" -o "$work/$tree.1.txt" --jobs 1
    make_cold "$work/$tree"
    measure "catcold-$tree" bash -c 'cat_tree "$0"' "$work/$tree"
    same "$work/$tree.txt" "$work/$tree.1.txt"
  done
done
for tree in tree tree10; do
  row "Text listing, ${tree_label[$tree]}, $cold, --jobs $default_jobs" "textcold-$tree" \
    "\`find -exec cat\`, $cold" "catcold-$tree" "time ≤ 0.7× (medians of $cold_runs)"
  row "Text listing, ${tree_label[$tree]}, $cold, --jobs $default_jobs" "textcold-$tree" "--jobs 1, $cold" \
    "text1cold-$tree" ""
done
fi

if [[ -n "${LISTING_ONLY:-}" ]]; then
  print_table
  exit 0
fi

# ---- (b) Spreadsheet export of one form, heading on each page or not ----
sizes=(1000 3000 10000 30000)
echo "timing the spreadsheet export ($runs runs each, ${sizes[*]} controls) ..." >&2
for n in "${sizes[@]}"; do
  "$generate" form "$work/Form$n.frm" "$n" 1
done
"$cli" sheet "$work/Form30000.frm" -o "$work/warm.xls" 2>/dev/null
for ((i = 0; i < runs; ++i)); do
  for n in "${sizes[@]}"; do
    measure "sheet-heading-$n" "$cli" sheet "$work/Form$n.frm" -o "$work/heading.xls"
    measure "sheet-plain-$n" "$cli" sheet "$work/Form$n.frm" -o "$work/plain.xls" --no-repeat-heading
  done
done
row "Spreadsheet export (.xls), one form of 30,000 controls, heading on each page" sheet-heading-30000 \
  "the same without repetition" sheet-plain-30000 "time ≤ 1.1×"

# The same export's 60,000 status lines into a file against nowhere: what writing them costs.
echo "timing the export's status lines, stderr into a file or /dev/null ($runs runs each) ..." >&2
for ((i = 0; i < runs; ++i)); do
  measure sheet-stderr-file "$cli" sheet "$work/Form30000.frm" -o "$work/status.xls"
  STDERR=/dev/null measure sheet-stderr-null "$cli" sheet "$work/Form30000.frm" -o "$work/status.xls"
done
row "Spreadsheet export (.xls), 30,000 controls, its $(wc -l <"$work/sheet-stderr-file.stderr") status lines into a file" \
  sheet-stderr-file "the same, stderr to /dev/null" sheet-stderr-null "time ≤ 1.05×"
# fit UNIT SCALE PER_UNIT PER_SCALE: from lines "controls with without", the extra cost of the
# repetition at each size (in UNIT, SCALE times the difference; PER_UNIT a control, PER_SCALE times
# it) and the straight line through them (least squares): linear when the line fits (R² near 1) and
# the extra cost per control does not grow.
fit() {
  awk -v unit="$1" -v scale="$2" -v perUnit="$3" -v perScale="$4" '
    { n[NR] = $1; e[NR] = ($2 - $3) * scale
      per = per sprintf("%s%d: %.1f %s (%.2f %s a control)", NR > 1 ? ", " : "", $1, e[NR], unit,
                        ($2 - $3) * perScale / $1, perUnit) }
    END { for (i = 1; i <= NR; ++i) { sx += n[i]; sy += e[i]; sxx += n[i] * n[i]; sxy += n[i] * e[i] }
          b = (NR * sxy - sx * sy) / (NR * sxx - sx * sx); a = (sy - b * sx) / NR
          for (i = 1; i <= NR; ++i) { r = e[i] - a - b * n[i]; ssr += r * r; d = e[i] - sy / NR; sst += d * d }
          printf "%s; fit %.2f %s + %.2f %s × controls, R² %.3f", per, a, unit, b * perScale / scale, perUnit,
                 (sst > 0 ? 1 - ssr / sst : 1) }'
}
note "Heading repetition's extra time by controls (medians): $(for n in "${sizes[@]}"; do
  echo "$n $(median "sheet-heading-$n" 1) $(median "sheet-plain-$n" 1)"; done | fit ms 1000 µs 1e6)"
# Instructions do not depend on what else the machine runs, as times on a busy machine do.
if command -v valgrind >/dev/null; then
  echo "counting the spreadsheet export's instructions (callgrind) ..." >&2
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
  }
  counted=$(for n in "${sizes[@]}"; do
    echo "$n $(instructions "$cli" sheet "$work/Form$n.frm" -o "$work/counted.xls") $(instructions "$cli" sheet \
      "$work/Form$n.frm" -o "$work/counted.xls" --no-repeat-heading)"
  done)
  note "Heading repetition's extra instructions by controls: $(fit "M instructions" 1e-6 instructions 1 <<<"$counted")"
  ratio=$(awk -v n=30000 '$1 == n { printf "%.3f", $2 / $3 }' <<<"$counted")
  note "Spreadsheet export of 30,000 controls, instructions with the heading on each page: ${ratio}× those without"
fi

# ---- (c) Saving a 32,000-row worksheet against LibreOffice converting the same cells ----
"$save" csv "$work/cells.csv" 32000
profile="file://$work/office-profile"
echo "starting LibreOffice once (its first start builds a profile) ..." >&2
"$office" -env:UserInstallation="$profile" --headless --convert-to xls --outdir "$work/office" "$work/cells.csv" \
  >/dev/null 2>&1
echo "timing the workbook saves ($runs runs each, LibreOffice $office_runs) ..." >&2
for ((i = 0; i < runs; ++i)); do
  measure save-xls "$save" xls "$work/saved.xls" 32000
  measure save-xlsx "$save" xlsx "$work/saved.xlsx" 32000
  if [[ $i -lt $office_runs ]]; then
    measure office "$office" -env:UserInstallation="$profile" --headless --convert-to xls \
      --outdir "$work/office" "$work/cells.csv"
  fi
done
row "Save .xls, 32,000 rows × 6 wrapped cells" save-xls "\`soffice --convert-to xls\` of the CSV" office \
  "time ≤ 0.1×, memory ≤ 0.25×"
row "Save .xlsx, 32,000 rows × 6 wrapped cells" save-xlsx "\`soffice --convert-to xls\` of the CSV" office \
  "memory ≤ 0.25× (no time goal: libxlsxwriter writes it)"

print_table
