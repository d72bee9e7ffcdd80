#!/bin/bash
# Format 2.1 against its targets, side by side with 2.0: on the BMP images,
# sizes beside paq8px's -9A and -9LA (from the anchors table) with the ratios
# the targets name (total, total without the largest image, geometric mean
# of the per-image ratios, images 2,000 bytes or more above 1.03x), the
# compression time (default threads, with verification, as the program
# runs) against paq8px -9A's and the expansion time against the
# compression's; on the PNG and GIF files, the totals against cwebp
# -lossless -z 9 -exact and cjxl -d 0 -e 9. Every round trip is checked.
#
# usage: bench/density.sh [BUILD_DIR]
#   BUILD_DIR  Release build to use or create (default: build-bench in the checkout)
#   TESMAR_ANCHORS  folder with density.tsv and paq8px.tsv (default: ../shared/anchors
#     beside the checkout); paq8px is not run here
#   TESMAR_CORPUS  folder of BMP images (default: tests/data/corpus/images)
#   TESMAR_ORIGINALS  folder of PNG and GIF files (default: tests/data/corpus/originals)
#   TESMAR_SET=NAME  the BMP images of tests/data/corpus/NAME against the paq8px
#     sizes and times of bench/anchors/NAME.tsv (images-debian: the larger real
#     set), without the PNG and GIF table
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
anchors=${TESMAR_ANCHORS:-$root/../shared/anchors}
sizes=$anchors/density.tsv times=$anchors/paq8px.tsv
corpus=${TESMAR_CORPUS:-$root/tests/data/corpus/images}
originals=${TESMAR_ORIGINALS:-$root/tests/data/corpus/originals}
if [ -n "${TESMAR_SET:-}" ]; then
  sizes=$root/bench/anchors/$TESMAR_SET.tsv times=$sizes
  corpus=$root/tests/data/corpus/$TESMAR_SET originals=
  [ -f "$sizes" ] && [ -d "$corpus" ] || { echo "no set $TESMAR_SET (bench/anchors/$TESMAR_SET.tsv, tests/data/corpus/$TESMAR_SET)" >&2; exit 1; }
fi

source "$root/bench/install_missing.sh"
install_missing cjxl:libjxl-tools cwebp:webp python3:python3

mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESMAR_BENCH=ON &&
       cmake --build "$build" -j4 --target tesmar same_picture; } >"$build/density-build.log" 2>&1; then
  cat "$build/density-build.log" >&2
  exit 1
fi
exec python3 "$root/bench/density.py" "$build" "$sizes" "$times" "$corpus" "$originals"
