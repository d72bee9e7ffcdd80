#!/bin/bash
# Counts the instructions two builds run to compress (one thread, without
# the verification) and to expand each image in formats 2.0 and 2.1, under
# callgrind: the count does not depend on the machine's load, so two builds
# compare on a busy machine where timings drift. Prints each count in
# millions and new/old, and fails when the two builds' outputs differ.
#
# usage: bench/format2_instructions.sh OLD_BUILD NEW_BUILD [IMAGE.bmp...]
#   OLD_BUILD, NEW_BUILD  build folders holding tesmar
#   IMAGE.bmp             default: angband_tiles, jumpnbump_topsy and
#                         freedoom1_help1 of tests/data/corpus/images
# Needs valgrind (Debian: valgrind); about a minute per small image.
set -euo pipefail
[ $# -ge 2 ] || { sed -n 2,12p "$0"; exit 2; }
old=$1/tesmar new=$2/tesmar
shift 2
here=$(cd "$(dirname "$0")/.." && pwd)
images=("$@")
[ ${#images[@]} -gt 0 ] || images=("$here"/tests/data/corpus/images/{angband_tiles,jumpnbump_topsy,freedoom1_help1}.bmp)
command -v valgrind >/dev/null || { echo "valgrind is missing (apt-get install valgrind)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# instructions OUT COMMAND...: runs COMMAND under callgrind with standard
# input from $input, its output in OUT; prints the instruction count.
instructions() {
    local out=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" <"$input" 2>&1 >"$out" |
        sed -n 's/.*refs: *//p' | tr -d ,
}

printf '%-24s %-4s %-9s %12s %12s %8s\n' image ver stage old_M new_M new/old
for image in "${images[@]}"; do
    name=$(basename "$image" .bmp)
    for version in 2.0 2.1; do
        input=$image
        a=$(instructions "$work/old.qvz" "$old" --threads=1 -v --quiet --stdin --format=$version)
        b=$(instructions "$work/new.qvz" "$new" --threads=1 -v --quiet --stdin --format=$version)
        cmp -s "$work/old.qvz" "$work/new.qvz" || { echo "$name $version: the builds' streams differ" >&2; exit 1; }
        printf '%-24s %-4s %-9s %12d %12d %8.4f\n' "$name" "$version" compress $((a / 1000000)) $((b / 1000000)) \
            "$(awk -v a="$a" -v b="$b" 'BEGIN { print b / a }')"
        input=$work/new.qvz
        a=$(instructions "$work/old.bmp" "$old" -d --quiet --stdin)
        b=$(instructions "$work/new.bmp" "$new" -d --quiet --stdin)
        cmp -s "$work/old.bmp" "$work/new.bmp" || { echo "$name $version: the builds' expansions differ" >&2; exit 1; }
        printf '%-24s %-4s %-9s %12d %12d %8.4f\n' "$name" "$version" expand $((a / 1000000)) $((b / 1000000)) \
            "$(awk -v a="$a" -v b="$b" 'BEGIN { print b / a }')"
    done
done
