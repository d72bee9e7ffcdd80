#!/bin/bash
# Sizes of tesmar's streams against optipng -o7 and cwebp -lossless -z 9
# -exact on the real PNG and GIF files (tests/data/corpus/originals), each
# written in the format tesmar picks for it, with every accepted file's
# round trip checked by tesmar's reader (pixels, palette, alpha; for an
# animation every frame as stored) and the refused ones listed with their
# message. A GIF comes back through -d --gif, a PNG through -d --png: an
# APNG cannot hold a GIF animation's frames as stored (their own tables,
# each frame's transparent index), so a GIF animation read back from one
# differs.
#
# usage: bench/originals.sh [BUILD_DIR]
#   BUILD_DIR  Release build to use or create (default: build-bench in the checkout)
#   TESMAR_ORIGINALS  folder of PNG and GIF files (default: tests/data/corpus/originals)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
originals=${TESMAR_ORIGINALS:-$root/tests/data/corpus/originals}

# The anchors come from Debian's packages.
source "$root/bench/install_missing.sh"
install_missing cwebp:webp optipng:optipng

mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESMAR_BENCH=ON &&
       cmake --build "$build" -j4 --target tesmar same_picture; } >"$build/originals-build.log" 2>&1; then
  cat "$build/originals-build.log" >&2
  exit 1
fi
tesmar=$build/tesmar
same=$build/bench/same_picture

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/qvz" "$work/png" "$work/optipng" "$work/webp"
cp "$originals"/*.png "$originals"/*.gif "$work/in/"
size() { stat -c %s "$1"; }

printf '%-28s %7s %-8s %8s %8s %8s %8s %8s\n' file bytes format tesmar optipng cwebp t/opti t/webp
total_t=0 total_o=0 total_w=0 accepted=0 refused=0 failures=0
cd "$work"
for file in in/*; do
  base=$(basename "$file")
  stem=${base%.*}
  # optipng converts a GIF file to PNG; cwebp reads that PNG for a GIF input.
  optipng -quiet -o7 -out "optipng/$stem.png" "$file" >/dev/null 2>&1 || true
  webp_input=$file
  [ "${base##*.}" = gif ] && webp_input=optipng/$stem.png
  opti=- webp=-
  [ -f "optipng/$stem.png" ] && opti=$(size "optipng/$stem.png")
  if [ -f "$webp_input" ] && cwebp -quiet -lossless -z 9 -exact "$webp_input" -o "webp/$stem.webp" 2>/dev/null; then
    webp=$(size "webp/$stem.webp")
  fi
  if "$tesmar" -o qvz "$file" 2>"qvz/$stem.err"; then
    format=$(head -n 1 "qvz/$stem.err" | sed -n 's/.*(\(.*\)-format)$/\1/p')
    bytes=$(size "qvz/$stem.qvz")
    kind=${base##*.}
    if ! "$tesmar" -d "--$kind" -o png "qvz/$stem.qvz" 2>/dev/null || ! "$same" "$file" "png/$stem.$kind"; then
      echo "ROUND TRIP FAILED: $base" >&2
      failures=$((failures + 1))
    fi
    ratio_o=- ratio_w=-
    [ "$opti" != - ] && ratio_o=$(awk -v a="$bytes" -v b="$opti" 'BEGIN { printf "%.2f", a / b }')
    [ "$webp" != - ] && ratio_w=$(awk -v a="$bytes" -v b="$webp" 'BEGIN { printf "%.2f", a / b }')
    printf '%-28s %7d %-8s %8d %8s %8s %8s %8s\n' "$base" "$(size "$file")" "$format" "$bytes" "$opti" "$webp" "$ratio_o" "$ratio_w"
    if [ "$opti" != - ] && [ "$webp" != - ]; then
      total_t=$((total_t + bytes)) total_o=$((total_o + opti)) total_w=$((total_w + webp))
    fi
    accepted=$((accepted + 1))
  else
    printf '%-28s %7d refused: %s\n' "$base" "$(size "$file")" "$(tail -n 1 "qvz/$stem.err")"
    refused=$((refused + 1))
  fi
done
printf '%-28s %7s %-8s %8d %8d %8d %8s %8s\n' "total ($accepted accepted)" "" "" "$total_t" "$total_o" "$total_w" \
  "$(awk -v a="$total_t" -v b="$total_o" 'BEGIN { printf "%.2f", a / b }')" \
  "$(awk -v a="$total_t" -v b="$total_w" 'BEGIN { printf "%.2f", a / b }')"
echo "$refused refused; round trips: $([ "$failures" = 0 ] && echo "all identical" || echo "$failures FAILED")"
[ "$failures" = 0 ]
