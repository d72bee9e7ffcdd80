#!/bin/bash
# Measures tesmar on the largest images it accepts, too slow for the test
# suite: a 4095 x 4095 256-colour structured image (compressed, expanded,
# expanded through the general decoder), the same size of random noise (which
# must end with "out of hash space.\n", exit code 8, leaving no files), a
# single-colour image (a tiny file that claims 16.7 million pixels), and the
# header of a large file followed by garbage. Prints time and peak memory of
# every run and fails when a run does not end as it must.
#
# usage: tests/reliability/huge_images.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target tesmar write_structured_bmp > /dev/null
tesmar=$build/tesmar
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0

# measure NAME EXPECTED_EXIT COMMAND...: runs it under /usr/bin/time -v.
measure() {
    local name=$1 expected=$2 status=0
    shift 2
    /usr/bin/time -v -o time.txt "$@" 2> stderr.txt || status=$?
    local seconds rss
    seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
    printf '%-34s exit %d  wall %8s  peak %6d MiB\n' "$name" "$status" "$seconds" $((rss / 1024))
    if [ "$status" -ne "$expected" ]; then
        echo "  expected exit $expected; stderr ends: $(tail -c 200 stderr.txt)"
        failures=$((failures + 1))
    fi
}

# 4095 x 4095 256-colour BMPs: random pixels and palette, or all pixels 0.
python3 - <<'PY'
import os, struct
width = height = 4095
stride = (width + 3) // 4 * 4
pixels = height * stride
header = b"BM" + struct.pack("<IHHI", 54 + 1024 + pixels, 0, 0, 54 + 1024)
header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, pixels, 2835, 2835, 256, 0)
with open("noise.bmp", "wb") as out:
    out.write(header + os.urandom(1024) + os.urandom(pixels))
with open("single.bmp", "wb") as out:
    out.write(header + bytes(range(256)) * 4 + bytes(pixels))
PY
"$build/bench/write_structured_bmp" 4095 4095 256 7 structured.bmp

measure "structured: compress" 0 "$tesmar" structured.bmp
echo "  QVZ size $(stat -c %s structured.qvz) bytes"
mv structured.bmp structured.source.bmp
measure "structured: expand" 0 "$tesmar" -d structured.qvz
cmp <(tail -c +1079 structured.source.bmp) <(tail -c +1079 structured.bmp) || { echo "  pixels differ"; failures=$((failures + 1)); }
measure "structured: expand, general path" 0 "$tesmar" -d -n -f structured.qvz
rm -f structured.bmp structured.source.bmp

measure "noise: compress" 8 "$tesmar" noise.bmp
[ "$(cat stderr.txt | tail -c 19)" = "out of hash space." ] || { echo "  wrong message"; failures=$((failures + 1)); }
leftover=$(ls | grep -v -e '^noise.bmp$' -e '\.txt$' -e '^single.bmp$' -e '^structured.qvz$' || true)
[ -z "$leftover" ] || { echo "  files left: $leftover"; failures=$((failures + 1)); }
rm -f noise.bmp

measure "single colour: compress" 0 "$tesmar" single.bmp
echo "  QVZ size $(stat -c %s single.qvz) bytes for $((4095 * 4095)) pixels"
rm single.bmp
measure "single colour: expand" 0 "$tesmar" -d single.qvz
rm -f single.bmp

# The first 16 bytes of the structured file (magic, header, the palette's
# start) and 16 bytes of garbage: the decoder runs out of data at once.
{ head -c 16 structured.qvz; head -c 16 /dev/urandom; } > garbage.qvz
measure "4095 x 4095 header, then garbage" 3 "$tesmar" -d garbage.qvz
echo "  stderr: $(tail -c 60 stderr.txt | tr '\n' '|')"
[ ! -e garbage.bmp ] || { echo "  partial output left"; failures=$((failures + 1)); }

echo "$failures failures"
[ $failures -eq 0 ]
