#!/bin/bash
# Decoding time of QVZ files: the program (tesmar -d, a process writing the
# BMP file, or the kind of file a 2.1 picture came from), the library's
# decompressPicture and gdk-pixbuf through the QVZ loader (both in one
# process, pixbuf_load_time), best of RUNS each, in ms.
#
#   desktop/bench/decode_time.sh BUILD_DIR [RUNS] QVZ...
# BUILD_DIR is a build configured with -DTESMAR_DESKTOP=ON and built.
set -euo pipefail
build=$(cd "${1:?usage: decode_time.sh BUILD_DIR [RUNS] QVZ...}" && pwd)
shift
runs=3
if [[ ${1:-} =~ ^[0-9]+$ ]]; then runs=$1; shift; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A loaders cache that knows the built loader only.
"$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)" \
    "$build/desktop/libpixbufloader-qvz.so" > "$work/loaders.cache"
export GDK_PIXBUF_MODULE_FILE=$work/loaders.cache

printf 'file\tpixels\tprogram ms\tlibrary ms\tgdk-pixbuf ms\n'
for qvz in "$@"; do
    best=
    for ((run = 0; run < runs; run++)); do
        start=$(date +%s%N)
        "$build/tesmar" -d -f -o "$work" "$qvz" 2> /dev/null
        elapsed=$((($(date +%s%N) - start) / 100000))
        [ -z "$best" ] || [ "$elapsed" -lt "$best" ] && best=$elapsed
    done
    IFS=$'\t' read -r _ pixels library pixbuf < <("$build/desktop/bench/pixbuf_load_time" "$runs" "$qvz")
    printf '%s\t%s\t%d.%d\t%s\t%s\n' "${qvz##*/}" "$pixels" $((best / 10)) $((best % 10)) "$library" "$pixbuf"
done
