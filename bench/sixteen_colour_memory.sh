#!/bin/sh
# Peak resident memory and time of expanding the sixteen-colour benchmark's
# generated pictures (640 x 400 and 2000 x 2000, seed 11) with the dedicated
# decoder (tesmar -d) and the general path (tesmar -d -n), in both formats;
# checks that both give the same BMP.
# usage: bench/sixteen_colour_memory.sh BUILD_DIR
set -eu
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
tesmar=$build/tesmar
writer=$build/bench/write_structured_bmp
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Prints "seconds kilobytes" of one run.
measure() {
    /usr/bin/time -o run.txt -f "%e %M" "$@" 2>/dev/null >/dev/null
    cat run.txt
}

printf '%-10s %-7s %22s %22s %7s\n' picture format "dedicated s / peak KiB" "general s / peak KiB" ratio
for size in 640x400 2000x2000; do
    "$writer" "${size%x*}" "${size#*x}" 16 11 picture.bmp
    for format in 1.1 1.0; do
        option=; [ "$format" = 1.0 ] && option=-c
        rm -f picture.qvz
        "$tesmar" -v $option picture.bmp 2>/dev/null
        mkdir -p dedicated general
        set -- $(measure "$tesmar" -d -f -o dedicated picture.qvz)
        dedicatedTime=$1 dedicatedPeak=$2
        set -- $(measure "$tesmar" -d -n -f -o general picture.qvz)
        generalTime=$1 generalPeak=$2
        cmp -s dedicated/picture.bmp general/picture.bmp || { echo "$size $format: the BMP files differ" >&2; exit 1; }
        printf '%-10s %-7s %13s / %6s %13s / %6s %7s\n' "$size" "$format" "$dedicatedTime" "$dedicatedPeak" \
            "$generalTime" "$generalPeak" "$(echo "$generalTime $dedicatedTime" | awk '{ printf "%.2f", $1 / $2 }')"
    done
done
