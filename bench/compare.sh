#!/bin/bash
# Compares tesmar with the lossless tools users pick instead (cjxl -d 0 -e 9,
# cwebp -lossless -z 9 -exact, optipng -o7) on the corpus images and on
# generated images, in one run on this machine, and prints one table: sizes,
# times, peak memory, the tesmar/anchor ratios, format 2.0 beside the
# default 1.1 (size, compression and expansion time) and every round trip
# checked.
#
# usage: bench/compare.sh [BUILD_DIR]
#   BUILD_DIR  Release build to use or create (default: build-bench in the checkout)
#   TESMAR_CORPUS  folder of BMP images (default: the ten public images in tests/data/corpus/images)
#   TESMAR_SKIP_LARGE=1  leaves out the 4095 x 4095 image (it takes minutes)
#   TESMAR_REPEATS=N  runs of each command on images below 1,000,000 pixels,
#     the shortest counts (default 3; larger images run once)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
corpus=${TESMAR_CORPUS:-$root/tests/data/corpus/images}

# The anchors come from Debian's packages.
source "$root/bench/install_missing.sh"
install_missing cjxl:libjxl-tools cwebp:webp optipng:optipng python3:python3 /usr/bin/time:time

mkdir -p "$build"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESMAR_TESTS=OFF -DTESMAR_BENCH=ON &&
       cmake --build "$build" -j"$(nproc)" --target tesmar write_structured_bmp stage_times; } >"$build/compare-build.log" 2>&1; then
  cat "$build/compare-build.log" >&2
  exit 1
fi
tesmar=$build/tesmar
tool="python3 $root/bench/bmp_tool.py"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/images" "$work/out" "$work/outn" "$work/anchors" "$work/v2" "$work/out2"
cp "$corpus"/*.bmp "$work/images/"
"$build/bench/write_structured_bmp" 640 400 16 1 "$work/images/gen_640x400_16.bmp"
"$build/bench/write_structured_bmp" 1024 768 256 2 "$work/images/gen_1024x768_256.bmp"
[ "${TESMAR_SKIP_LARGE:-0}" = 1 ] || "$build/bench/write_structured_bmp" 4095 4095 16 3 "$work/images/gen_4095x4095_16.bmp"

# run OUT CMD...: runs CMD $repeats times, leaves "ms peak_kib" in OUT: the
# shortest wall clock time (the least disturbed by other load) and the
# largest peak resident memory (getrusage, via /usr/bin/time).
run() {
  local out=$1; shift
  local start end best=-1 peak=0 i
  for (( i = 0; i < repeats; ++i )); do
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$out.mem" "$@" >/dev/null 2>"$out.err"
    end=$(date +%s%N)
    local took=$(( (end - start) / 1000000 )) kib
    kib=$(cat "$out.mem")
    if (( best < 0 || took < best )); then best=$took; fi
    if (( kib > peak )); then peak=$kib; fi
  done
  echo "$best $peak" > "$out"
}
ms() { cut -d' ' -f1 "$1"; }
kib() { cut -d' ' -f2 "$1"; }
size() { stat -c %s "$1"; }

rows=$work/rows.txt
: > "$rows"
failures=0
cd "$work/images"
for bmp in *.bmp; do
  name=${bmp%.bmp}
  read -r width height < <(python3 -c "import struct,sys; d=open(sys.argv[1],'rb').read(26); print(*struct.unpack_from('<ii', d, 18))" "$bmp")
  pixels=$(( width * ${height#-} ))
  repeats=${TESMAR_REPEATS:-3}
  (( pixels < 1000000 )) || repeats=1
  run "$work/c.$name" "$tesmar" -f "$bmp"
  run "$work/d.$name" "$tesmar" -d -f -o "$work/out" "$name.qvz"
  run "$work/n.$name" "$tesmar" -d -n -f -o "$work/outn" "$name.qvz"
  run "$work/f.$name" "$tesmar" --format=2.0 -f -o "$work/v2" "$bmp"
  run "$work/g.$name" "$tesmar" -d -f -o "$work/out2" "$work/v2/$name.qvz"
  trip=ok
  $tool same "$bmp" "$work/out/$bmp" >/dev/null || trip=FAIL
  $tool same "$bmp" "$work/outn/$bmp" >/dev/null || trip=FAIL
  $tool same "$bmp" "$work/out2/$bmp" >/dev/null || trip=FAIL
  [ "$trip" = ok ] || failures=$((failures + 1))
  read -r model estimation encoding decoding nodes < <(for (( i = 0; i < repeats; ++i )); do
    "$build/bench/stage_times" "$bmp"; done | awk '{ for (f = 1; f <= 4; ++f) if (NR == 1 || $f < m[f]) m[f] = $f; n = $5 }
      END { print m[1], m[2], m[3], m[4], n }')

  $tool png "$bmp" "$work/anchors/$name.png"
  run "$work/j.$name" cjxl -d 0 -e 9 "$work/anchors/$name.png" "$work/anchors/$name.jxl"
  run "$work/w.$name" cwebp -quiet -lossless -z 9 -exact "$work/anchors/$name.png" -o "$work/anchors/$name.webp"
  run "$work/o.$name" optipng -quiet -o7 -force -clobber -out "$work/anchors/$name.opt.png" "$work/anchors/$name.png"

  echo "$name $pixels $(size "$bmp") $(size "$name.qvz") $(ms "$work/c.$name") $(ms "$work/d.$name") \
$(ms "$work/n.$name") $(kib "$work/c.$name") $(size "$work/anchors/$name.jxl") $(ms "$work/j.$name") \
$(size "$work/anchors/$name.webp") $(ms "$work/w.$name") $(size "$work/anchors/$name.opt.png") $(ms "$work/o.$name") \
$model $estimation $encoding $decoding $nodes $trip $(size "$work/v2/$name.qvz") $(ms "$work/f.$name") \
$(ms "$work/g.$name")" >> "$rows"
  rm -f "$name.qvz"
done

awk -v failures="$failures" '
function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
BEGIN {
  printf "%-24s %9s %9s %8s %6s %8s %7s %7s %7s %8s %8s %8s %8s %8s %8s %6s %5s %5s %4s %8s %6s %8s %8s %5s\n",
    "image", "pixels", "BMP", "QVZ", "bpp", "comp ms", "exp ms", "-n ms", "MiB", "jxl", "jxl ms", "webp", "webp ms",
    "png", "png ms", "c/jxl", "est%", "d/e", "trip", "2.0", "2.0bpp", "2.0 c ms", "2.0 e ms", "2/1.1"
}
{
  name = $1; px = $2; bmp = $3; qvz = $4; c = $5; d = $6; n = $7; mem = $8
  jxl = $9; jt = $10; webp = $11; wt = $12; png = $13; pt = $14
  model = $15; est = $16; enc = $17; dec = $18; nodes = $19; trip = $20; v2 = $21; v2c = $22; v2d = $23
  printf "%-24s %9d %9d %8d %6.3f %8d %7d %7d %7.1f %8d %8d %8d %8d %8d %8d %6s %5.1f %5s %4s %8d %6.3f %8d %8d %5s\n",
    name, px, bmp, qvz, 8 * qvz / px, c, d, n, mem / 1024, jxl, jt, webp, wt, png, pt, ratio(c, jt),
    100 * est / (model + est + enc + dec), ratio(dec, enc), trip, v2, 8 * v2 / px, v2c, v2d, ratio(v2, qvz)
  T["v2"] += v2; T["v2c"] += v2c; T["v2d"] += v2d
  T["px"] += px; T["bmp"] += bmp; T["qvz"] += qvz; T["c"] += c; T["d"] += d; T["n"] += n
  T["jxl"] += jxl; T["jt"] += jt; T["webp"] += webp; T["wt"] += wt; T["png"] += png; T["pt"] += pt
  if (mem > T["mem"]) T["mem"] = mem
  budget = (40 * nodes + 32 * px) / 1024 + 65536
  check[NR] = sprintf("  %-24s peak %7.1f MiB, budget %7.1f MiB (%d nodes); expansion/compression %s; comp/cjxl %s%s",
    name, mem / 1024, budget / 1024, nodes, ratio(d, c), ratio(c, jt), px >= 64000 ? "" : " (below 64,000 pixels)")
  if (name == "gen_640x400_16") small = c / px
  if (name == "gen_4095x4095_16") large = c / px
}
END {
  printf "%-24s %9d %9d %8d %6.3f %8d %7d %7d %7.1f %8d %8d %8d %8d %8d %8d %6s\n",
    "total", T["px"], T["bmp"], T["qvz"], 8 * T["qvz"] / T["px"], T["c"], T["d"], T["n"], T["mem"] / 1024,
    T["jxl"], T["jt"], T["webp"], T["wt"], T["png"], T["pt"], ratio(T["c"], T["jt"])
  print ""
  printf "tesmar / anchor, totals:      size    compression time\n"
  printf "  cjxl -d 0 -e 9            %6s    %6s\n", ratio(T["qvz"], T["jxl"]), ratio(T["c"], T["jt"])
  printf "  cwebp -lossless -z 9      %6s    %6s\n", ratio(T["qvz"], T["webp"]), ratio(T["c"], T["wt"])
  printf "  optipng -o7               %6s    %6s\n", ratio(T["qvz"], T["png"]), ratio(T["c"], T["pt"])
  printf "expansion / compression, totals: %s (default), %s (-n)\n", ratio(T["d"], T["c"]), ratio(T["n"], T["c"])
  printf "format 2.0, totals: %d bytes, %.3f bpp; 2.0 / 1.1: size %s, compression time %s, expansion time %s\n",
    T["v2"], 8 * T["v2"] / T["px"], ratio(T["v2"], T["qvz"]), ratio(T["v2c"], T["c"]), ratio(T["v2d"], T["d"])
  if (small > 0 && large > 0) printf "compression time per pixel, 4095 x 4095 / 640 x 400: %.2f\n", large / small
  print "per image:"
  for (i = 1; i <= NR; ++i) print check[i]
  print ""
  print "times: wall clock in ms, the shortest of the runs; MiB: peak resident memory of the compression"
  print "(verification included); budget: 40 bytes per context store node + 32 bytes per pixel + 64 MiB;"
  print "c/jxl: tesmar compression time / cjxl time; est%: weight estimation share of the four compression"
  print "stages (bench/tools/stage_times); d/e: general decoding / encoding pass time; trip: expanded"
  print "pixels and palette equal the source, with and without -n, and from 2.0; 2.0: the size, compression"
  print "(verified) and expansion time of --format=2.0, 2/1.1 its size over that of the 1.1 file."
  if (failures > 0) { printf "%d ROUND TRIP FAILURES\n", failures; exit 1 }
}' "$rows"
