#!/bin/bash
# Sizes and times of tesmar's 2.1 streams on the real animated GIF files
# (tests/data/corpus/animated), each file's round trip through plain -d
# checked by tesmar's reader (every frame as stored, palettes, loop), beside
# the other tools' sizes of ../shared/anchors/animated.tsv when that file is
# there (gif2webp, paq8px -9A and its seconds per file; t/paq: tesmar's size
# over paq8px's).
#
# usage: bench/animated.sh [BUILD_DIR]
#   BUILD_DIR  Release build to use or create (default: build-bench in the checkout)
#   TESMAR_ANIMATED  folder of GIF files (default: tests/data/corpus/animated)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
animated=${TESMAR_ANIMATED:-$root/tests/data/corpus/animated}
anchors=$root/../shared/anchors/animated.tsv

mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESMAR_BENCH=ON &&
       cmake --build "$build" -j4 --target tesmar same_picture; } >"$build/animated-build.log" 2>&1; then
  cat "$build/animated-build.log" >&2
  exit 1
fi
tesmar=$build/tesmar
same=$build/bench/same_picture

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/qvz" "$work/out"
anchor() {  # anchor FILE COLUMN: the anchors' value, or "-"
  if [ -f "$anchors" ]; then
    awk -F'\t' -v f="$1" -v c="$2" 'NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
      $1 == f { print $col[c]; found = 1 } END { if (!found) print "-" }' "$anchors"
  else
    echo -
  fi
}

printf '%-36s %6s %7s %7s %8s %8s %6s %6s %6s\n' file frames gif tesmar gif2webp paq8px t/paq t_s paq_s
total_t=0 total_g=0 total_w=0 total_p=0 total_s=0 total_ps=0 failures=0
for file in "$animated"/*.gif; do
  base=$(basename "$file")
  start=$(date +%s.%N)
  "$tesmar" -f -o "$work/qvz" "$file" 2>"$work/log" || { echo "$base: compression failed"; cat "$work/log"; failures=$((failures + 1)); continue; }
  seconds=$(echo "$(date +%s.%N) - $start" | bc)
  frames=$(grep -oE '^[0-9]+ frames' "$work/log" | cut -d' ' -f1 || echo 1)
  qvz=$work/qvz/${base%.*}.qvz
  "$tesmar" -d -f -o "$work/out" "$qvz" 2>/dev/null
  if ! "$same" "$file" "$work/out/$base"; then failures=$((failures + 1)); fi
  t=$(stat -c %s "$qvz") g=$(stat -c %s "$file")
  w=$(anchor "$base" gif2webp_min_size) p=$(anchor "$base" paq8px_9A) ps=$(anchor "$base" paq8px_s)
  ratio=-
  if [ "$p" != - ]; then ratio=$(echo "scale=3; $t / $p" | bc); fi
  printf '%-36s %6s %7d %7d %8s %8s %6s %6.2f %6s\n' "$base" "$frames" "$g" "$t" "$w" "$p" "$ratio" "$seconds" "$ps"
  total_t=$((total_t + t)) total_g=$((total_g + g))
  total_s=$(echo "$total_s + $seconds" | bc)
  if [ "$w" != - ]; then total_w=$((total_w + w)) total_p=$((total_p + p)) total_ps=$(echo "$total_ps + $ps" | bc); fi
done
printf '%-36s %6s %7d %7d %8s %8s %6s %6.2f %6s\n' total "" "$total_g" "$total_t" "$total_w" "$total_p" "" "$total_s" "$total_ps"
if [ "$total_p" -gt 0 ]; then
  echo "tesmar / paq8px: $(echo "scale=3; $total_t / $total_p" | bc), tesmar / gif2webp: $(echo "scale=3; $total_t / $total_w" | bc), time / paq8px's: $(echo "scale=3; $total_s / $total_ps" | bc)"
fi
[ "$failures" -eq 0 ] || { echo "$failures files did not come back"; exit 1; }
